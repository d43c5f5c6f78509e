// Text in the system's ANSI code page, as the platform's "A" calls and files hold it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Characters the code page cannot hold become '?'.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

}  // namespace platform
