// What the filter tells CUPS on standard error. CUPS reads it line by line and acts on the
// prefix ("ERROR:", "PAGE:", "STATE:", ...), so text from outside (titles, user names, option
// names and values, file names) must never start a line of its own or carry bytes CUPS cannot
// show.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` as valid UTF-8 (each malformed byte becomes U+FFFD); *changed says whether it had to.
std::string MendUtf8(std::string_view text, bool* changed = nullptr);

// `text` fit for one message line: valid UTF-8 with control characters (C0, DEL and C1,
// newline and carriage return among them) shown as '?'.
std::string MessageText(std::string_view text);

// Writes "LEVEL: message" as one line; the message goes through MessageText.
void CupsSay(const char* level, std::string_view message);

// "PAGE: n copies".
void CupsPage(unsigned long sheet, int copies);

}  // namespace host
