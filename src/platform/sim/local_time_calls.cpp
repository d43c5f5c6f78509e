// Local time is the machine's clock through its time zone.
#include "platform/local_time.h"
#include "platform/time.h"

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, time)) *time = utc;
}
