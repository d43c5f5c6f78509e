/*
 * Turns a job description's time text into a SYSTEMTIME and fills a simulated spooler entry's
 * sending machine, user, parameters and submission time. ParseUtcTime checks the text's fixed
 * shape before it reads any digit, then checks each field's range and works out the day of the
 * week itself. ApplyJobRecordFields first gives a new entry this machine's name and the machine's
 * user, then lets each member the job sets override it.
 */
#include "host/core/job_record_fields.h"

#include "platform/ansi_text.h"
#include "platform/sim/machine.h"
#include "platform/system_info.h"
#include "platform/time.h"

namespace host {

namespace {

// This computer as the spooler names a job's sending machine ("\\NAME"), from the machine's
// own computer name.
std::u16string LocalMachine() {
  // On success GetComputerNameA sets size to the characters copied without the terminating null,
  // so the view takes just the name; on failure the fixed name below is returned.
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return u"\\\\WS-LOCAL";
  return u"\\\\" + platform::FromAnsi(std::string_view(name, size));
}

// month must be 1 to 12, which ParseUtcTime checks before calling. A year divisible by 100 but not
// by 400 is not leap, so its February has 28 days.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool ParseUtcTime(const std::string& t, SYSTEMTIME* time) {
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      // A non-digit makes the whole number -1, which every range check below refuses.
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  // Only two lengths pass: 20 characters, or 24 with a dot at index 19 and three millisecond
  // digits; with the separators at fixed places the digit reads below stay inside the text.
  const bool shape = (t.size() == 20 || (t.size() == 24 && t[19] == '.')) && t[4] == '-' &&
                     t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' && t.back() == 'Z';
  if (!shape) return false;
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  const int ms = t.size() == 24 ? number(20, 3) : 0;
  // Seconds stop at 59, and years before 1601 are refused.
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0)
    return false;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(ms);
  // The day of the week as the spooler records it (0 = Sunday).
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February are counted in the year before, so the leap-year terms only take effect
  // from March.
  const int y = month < 3 ? year - 1 : year;
  st.wDayOfWeek = static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7);
  *time = st;
  return true;
}

void ApplyJobRecordFields(const JobRecordFields& fields, bool entryExisted, sim::JobConfig* entry) {
  if (!entryExisted) {
    entry->machineName = LocalMachine();
    // The machine's lock is held while its user's name is read.
    auto guard = sim::machine().lock();
    entry->userName = sim::machine().User().account.user.name;
  }
  if (fields.machine) entry->machineName = *fields.machine;
  if (fields.user) entry->userName = *fields.user;
  if (fields.parameters) entry->parameters = *fields.parameters;
  // Without a time from the job, an entry that already has one keeps it (a zero wYear marks none)
  // and any other gets the current UTC time.
  if (fields.submitted)
    entry->submitted = *fields.submitted;
  else if (entry->submitted.wYear == 0)
    GetSystemTime(&entry->submitted);
}

}  // namespace host
