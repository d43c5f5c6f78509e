// The key under which the XML helper configuration may list a printer model instead of its
// name.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// model must already be upper-cased. A model containing "DEFAULT" is its own key; any other
// gets the MD5 of "kqw" + the model in the ANSI code page + "mvk" + one zero byte, as 32
// upper-case hexadecimal digits. Empty when the digest cannot be made.
std::u16string ModelKey(std::u16string_view upperModel);

}  // namespace kv
