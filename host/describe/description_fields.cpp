/*
 * Converts between JSON text and time, translation and numeric-key values for the field templates.
 * ReadTime and ShowTime map a SYSTEMTIME to ISO-8601 UTC text and back. ReadTranslation and
 * TranslationKey map a language and code page pair to eight hex digits, and DecimalKey checks a
 * table key before it becomes a number. Bad input goes to the node's Fail with a message naming
 * the expected form.
 */
#include "host/describe/description_fields.h"

namespace host::description {

namespace {

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Finds the weekday from a month offset table, counting January and February in the previous year:
// 2024-03-14 gives (2024 + 506 - 20 + 5 + 2 + 14) % 7 = 4, a Thursday.
WORD DayOfWeek(int y, int m, int d) {  // 0 = Sunday
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) --y;
  return static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7);
}

}  // namespace

SYSTEMTIME ReadTime(const Node& node) {
  // A JSON null reads as a zeroed SYSTEMTIME, which ShowTime shows as null again.
  if (node.value().is_null()) return {};
  const std::string t = node.Utf8();
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  // Accepts exactly 20 characters, or 24 with milliseconds after a point, as in
  // "2024-03-14T09:41:27.123Z". A wrong shape makes every part -1, so the range check fails.
  const bool shape = (t.size() == 20 || (t.size() == 24 && t[19] == '.')) && t[4] == '-' &&
                     t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' && t.back() == 'Z';
  const int year = shape ? number(0, 4) : -1, month = shape ? number(5, 2) : -1;
  const int day = shape ? number(8, 2) : -1, hour = shape ? number(11, 2) : -1;
  const int minute = shape ? number(14, 2) : -1, second = shape ? number(17, 2) : -1;
  const int ms = shape && t.size() == 24 ? number(20, 3) : 0;
  // The 1601 floor keeps wYear nonzero, so a read time never looks unset to ShowTime. The day is
  // checked against its month, so 2023-02-29 fails and 2024-02-29 passes.
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || ms < 0)
    node.Fail("expected a UTC time as YYYY-MM-DDThh:mm:ssZ");
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDayOfWeek = DayOfWeek(year, month, day);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

Json ShowTime(const SYSTEMTIME& st) {
  if (st.wYear == 0) return nullptr;  // never set
  char text[40];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  std::string out = text;
  // Milliseconds are added only when nonzero, matching the two lengths ReadTime accepts.
  if (st.wMilliseconds) {
    std::snprintf(text, sizeof(text), ".%03u", st.wMilliseconds);
    out += text;
  }
  return out + "Z";
}

// A translation as the key of its version strings: language and code page in hex, "040904b0".
Translation ReadTranslation(const Node& node) {
  const std::string text = node.Utf8();
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    node.Fail("expected a language and code page as 8 hexadecimal digits");
  // With all eight characters hex digits, the value fits in 32 bits: "040904b0" splits into 0x0409
  // and 0x04b0.
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  return {static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF)};
}

std::string TranslationKey(const Translation& t) {
  char text[9];
  std::snprintf(text, sizeof(text), "%04x%04x", t.first, t.second);
  return text;
}

ULONGLONG DecimalKey(const Node& at, const std::string& key, ULONGLONG max) {
  // Allows at most ten digits and no leading zero except for "0" itself, so stoull cannot overflow
  // and each number has one spelling; "007" and "" are rejected.
  const bool digits =
      !key.empty() && key.size() <= 10 && (key == "0" || key[0] != '0') &&
      std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoull(key) > max)
    at.Fail("expected a decimal number up to " + std::to_string(max) + " as key");
  return std::stoull(key);
}

}  // namespace host::description
