/*
 * Answers the clock and date calls from the simulated machine. GetSystemTime prefers the machine's
 * fixed time when one is set, then the host's clock, then the standard library's clock. Local time
 * goes through the host only when real time is in use and no fixed clock is set, and otherwise
 * subtracts the machine's bias from the day counts. GetDateFormatW hands off to the host when the
 * real locale facility is on, and otherwise picks a picture and expands it with Expand.
 */
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/sim/host_system_facts.h"
#include "platform/sim/machine.h"
#include "platform/time.h"
#include "platform/win_errors.h"

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls last: January becomes month 11 of the
  // previous year.
  y -= m <= 2;
  // An era is a 400-year cycle, floored for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day of year is counted from March 1. For March 1 itself, (153*0+2)/5 is 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080. Then 4*146097+135080
  // is 719468, which makes the result 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same March-based years.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Strips the leap days inside the era so that the division by 365 gives the year of the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Accepts years 1601 to 30827, with each field checked against its unit's range.
bool Valid(const SYSTEMTIME& t) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= days[t.wMonth - 1] && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

SYSTEMTIME FromSeconds(int64_t seconds, WORD ms) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Floors for negative times: -1 second gives days -1 and rest 86399.
  if (rest < 0) rest += 86400, --days;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  // With Sunday as 0, day 0 gives 11%7 = 4, Thursday. Day -1 gives 10%7 = 3, Wednesday, and the
  // +11 keeps negative remainders positive.
  t.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<WORD>(rest / 3600);
  t.wMinute = static_cast<WORD>(rest / 60 % 60);
  t.wSecond = static_cast<WORD>(rest % 60);
  t.wMilliseconds = ms;
  return t;
}

// Milliseconds are not included.
int64_t ToSeconds(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 +
         t.wSecond;
}

// Expands a date picture; runs of d, M and y are the date's parts.
std::u16string Expand(std::u16string_view picture, const SYSTEMTIME& date) {
  // Runs of one character are read together. d and dd give the day, M and MM the month, y and yy
  // the year modulo 100, and three or more y the full year in four digits. Any other run,
  // including ddd or MMM, is copied as written. With "dd/MM/yy", day 5, month 3 and year 2024 give
  // "05/03/24".
  std::u16string out;
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    auto number = [&](unsigned value, int width) {
      std::string digits = std::to_string(value);
      while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
      for (char ch : digits) out.push_back(static_cast<char16_t>(ch));
    };
    if (c == u'd' && run <= 2) {
      number(date.wDay, static_cast<int>(run));
    } else if (c == u'M' && run <= 2) {
      number(date.wMonth, static_cast<int>(run));
    } else if (c == u'y') {
      if (run <= 2)
        number(date.wYear % 100, static_cast<int>(run));
      else
        number(date.wYear, 4);
    } else {
      out.append(picture.substr(i, run));
    }
    i += run;
  }
  return out;
}

}  // namespace

void GetSystemTime(SYSTEMTIME* time) {
  // A null pointer is ignored.
  if (!time) return;
  auto guard = sim::machine().lock();
  const SYSTEMTIME& set = sim::machine().Locale().now;
  // A year of 0 marks that no fixed time is set.
  if (set.wYear != 0) {
    *time = set;
    return;
  }
  if (sim::machine().UsesReal(sim::Facility::Time)) {
    const sim::HostTime now = sim::HostSystemTime();
    // The host time is copied byte for byte, which relies on the two layouts matching in size.
    static_assert(sizeof now == sizeof *time);
    std::memcpy(time, &now, sizeof now);
    return;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  *time = FromSeconds(ms / 1000, static_cast<WORD>(ms % 1000));
}

// Only a null timeZone is accepted. Without the host path, local time is UTC minus the bias in
// minutes: a bias of -60 turns 10:00 into 11:00.
BOOL SystemTimeToTzSpecificLocalTime(const void* timeZone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local) {
  if (timeZone || !utc || !local || !Valid(*utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG bias = 0;
  {
    auto guard = sim::machine().lock();
    // A fixed clock keeps its own time zone, so local times stay what the machine says.
    if (sim::machine().UsesReal(sim::Facility::Time) && sim::machine().Locale().now.wYear == 0) {
      sim::HostTime utcHost, localHost;
      std::memcpy(&utcHost, utc, sizeof utcHost);
      std::uint32_t error = 0;
      if (!sim::HostLocalFromUtc(utcHost, &localHost, &error)) {
        SetLastError(error);
        return FALSE;
      }
      std::memcpy(local, &localHost, sizeof localHost);
      return TRUE;
    }
    bias = sim::machine().Locale().timeZoneBias;
  }
  const SYSTEMTIME result = FromSeconds(ToSeconds(*utc) - int64_t{bias} * 60, utc->wMilliseconds);
  // The shifted time is checked again, because the bias can push it out of range.
  if (!Valid(result)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = result;
  return TRUE;
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int size) {
  // A size of 0 asks only for the length. An explicit format cannot be combined with
  // DATE_SHORTDATE.
  if (size < 0 || (size > 0 && !out) || (format && (flags & DATE_SHORTDATE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~(LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME when{};
  if (date) {
    if (!Valid(*date)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    when = *date;
  } else {
    // A null date means the current local time. These two calls take the lock themselves.
    GetSystemTime(&when);
    SystemTimeToTzSpecificLocalTime(nullptr, &when, &when);
  }
  if (sim::machine().UsesReal(sim::Facility::Locale)) {
    // The system's formats; the date is the machine's, so a fixed clock still holds.
    sim::HostTime date;
    std::memcpy(&date, &when, sizeof date);
    std::uint32_t error = 0;
    const int n = sim::HostGetDateFormat(locale, flags, &date, format, out, size, &error);
    if (!n) SetLastError(error);
    return n;
  }
  std::u16string picture;
  {
    auto guard = sim::machine().lock();
    const sim::LocaleState& state = sim::machine().Locale();
    // Whether the request was for the user default is recorded before the locale is replaced,
    // because the user's override applies only to those requests.
    const bool user = locale == LOCALE_USER_DEFAULT;
    if (locale == LOCALE_USER_DEFAULT) locale = state.userLocale;
    // This is checked after the user substitution, so a user locale recorded as the system default
    // resolves one step further.
    if (locale == LOCALE_SYSTEM_DEFAULT) locale = state.systemLocale;
    if (format) {
      picture = format;
    } else if (user && !(flags & LOCALE_NOUSEROVERRIDE) && !state.shortDateOverride.empty()) {
      picture = state.shortDateOverride;
    } else {
      auto it = state.shortDateFormats.find(locale);
      if (it == state.shortDateFormats.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      picture = it->second;
    }
  }
  const std::u16string text = Expand(picture, when);
  const int needed = static_cast<int>(text.size() + 1);
  // Returns the length including the terminator without writing anything.
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(out, text.size());
  out[text.size()] = 0;
  // Success also returns the count that includes the terminator.
  return needed;
}
