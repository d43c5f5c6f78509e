/*
 * Gives a stored job its number from a per-user counter in the simulated registry. NumberStoredJob
 * checks the job's private fields and finds the user key on the first printer. It then reads
 * iJobCount through CounterValue, writes the number into the job and stores the next value back.
 * The counter is read and updated while the guard from m.lock() is alive.
 */
#include "host/cups/stored_job_number.h"

#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

constexpr int kLargestNumber = 99;

// A missing field or a non-integer value counts as 0.
long Field(const nlohmann::json& fields, const char* name) {
  const auto f = fields.find(name);
  return f != fields.end() && f->is_number_integer() ? f->get<long>() : 0;
}

// The counter's digits, written as UTF-16 text or as single-byte text.
int CounterValue(const std::vector<BYTE>& data) {
  int n = 0;
  bool any = false;
  // Zero bytes are skipped, so UTF-16 digits read like single-byte ones: the bytes '1',0,'2',0,0,0
  // give 12. The first other byte ends the number, and growth stops near a million so n cannot
  // overflow.
  for (const BYTE b : data) {
    if (b == 0) continue;
    if (b < '0' || b > '9') break;
    if (n < 1000000) n = n * 10 + (b - '0');
    any = true;
  }
  return any ? n : 0;
}

}  // namespace

void NumberStoredJob(nlohmann::json* description, std::string* note) {
  const auto fields = description->find("private");
  if (fields == description->end() || !fields->is_object()) return;
  // Only storage on, a nonzero mode, automatic numbering and no custom name lead to a number;
  // anything else leaves the job untouched.
  if (Field(*fields, "jobStorageEnabled") != 1 || Field(*fields, "jobStorageMode") == 0 ||
      Field(*fields, "autoJobNumbering") != 1 || Field(*fields, "jobNameIsCustom") != 0)
    return;
  sim::Machine& m = sim::machine();
  auto guard = m.lock();
  const auto printers = m.PrinterNames();
  if (printers.empty()) return;
  const auto guid = m.PrinterValueAt(printers.front(), u"VXPresetRoot", u"VXRestrictedUserGuid");
  if (!guid || guid->data.empty()) {
    *note = "the queue names no user key (VXRestrictedUserGuid): the stored job is not numbered";
    return;
  }
  std::u16string key(reinterpret_cast<const char16_t*>(guid->data.data()),
                     guid->data.size() / sizeof(char16_t));
  while (!key.empty() && key.back() == u'\0') key.pop_back();
  const std::u16string path = u"Software\\Corvantis\\" + key;
  const auto counter = m.RegistryValueAt(HKEY_CURRENT_USER, path, u"iJobCount");
  int n = counter ? CounterValue(counter->data) : 0;
  // A missing, zero or out-of-range counter starts at 1. After 99 the counter wraps: 98 gives job
  // 98 and stores 99, and 99 gives job 99 and stores 1.
  if (n < 1 || n > kLargestNumber) n = 1;
  (*fields)["jobNumber"] = n;
  const std::u16string next = platform::FromUtf8(std::to_string(n >= kLargestNumber ? 1 : n + 1));
  // The stored REG_SZ bytes include the terminating UTF-16 null.
  std::vector<BYTE> data(reinterpret_cast<const BYTE*>(next.c_str()),
                         reinterpret_cast<const BYTE*>(next.c_str() + next.size() + 1));
  m.SetRegistryValue(HKEY_CURRENT_USER, path, u"iJobCount", REG_SZ, data);
  *note = "stored job number " + std::to_string(n);
}

}  // namespace host
