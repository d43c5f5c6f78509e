// The status-notification record: an INI file in the driver directory in which the notification
// component finds, per job, who sent it and under which identifier.
#include <string>

#include "jobstream/job_accounting.h"
#include "platform/files.h"
#include "platform/printer_driver.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

// The record file's path is this name appended to the printer driver directory.
constexpr const WCHAR* kRecordFile = u"\\vxmknvp.job";
constexpr const WCHAR* kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

// Any failure to open the key or to read a 4-byte REG_DWORD leaves notifications on. Any nonzero
// byte turns them all off, so the check does not depend on byte order.
bool NotificationsDisabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvantis\\VX KNVP", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> data;
  DWORD type = 0;
  const bool read = ReadRegistryBytes(key, u"KNVPDisableAll", &data, &type, 4);
  RegCloseKey(key);
  if (!read || type != REG_DWORD || data.size() != 4) return false;
  return (data[0] | data[1] | data[2] | data[3]) != 0;
}

std::u16string RecordFile() {
  DWORD needed = 0;
  // The first call only asks for the size in bytes. A size outside 2 to 2*MAX_PATH bytes gives an
  // empty path, and the caller then writes nothing.
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
  if (needed < 2 || needed > 2 * MAX_PATH) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), needed, &needed)) return {};
  std::u16string path = TextOfValue(buffer.data(), buffer.size()) + kRecordFile;
  return path.size() < MAX_PATH ? path : std::u16string();
}

std::u16string ComputerName() {
  std::u16string name;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kComputerNameKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    ReadRegistryText(key, u"ComputerName", 259, &name);
    RegCloseKey(key);
  }
  return name;
}

void WriteKey(const std::u16string& section, const WCHAR* key, const std::optional<std::string>& v,
              const std::u16string& file) {
  // An absent or empty value writes nothing, so a key left in the same section by an earlier
  // record keeps its old value.
  if (!v || v->empty()) return;
  WritePrivateProfileStringW(section.c_str(), key, platform::FromUtf8(*v).c_str(), file.c_str());
}

}  // namespace

void WriteNotificationRecord(HANDLE printer, DWORD jobId, const AccountingAttributes& a) {
  if (!a.machine || NotificationsDisabled()) return;
  // Only a stored setting of exactly 1 enables the record; an absent setting reads as 0.
  if (ReadPrinterDword(printer, nullptr, u"KNVPNotifyEventSetting").value_or(0) != 1) return;
  const std::u16string file = RecordFile();
  if (file.empty()) return;
  const std::u16string machine = platform::FromUtf8(*a.machine);
  // There is one section per sender and job: machine "PC1" and job 42 give section "PC1-42".
  const std::u16string section = machine + u"-" + platform::FromUtf8(std::to_string(jobId));
  WriteKey(section, u"user", a.user, file);
  WriteKey(section, u"domain", a.domain, file);
  WriteKey(section, u"guid", a.guid, file);
  // A remote sender's record two jobs back has been read by now. Job ids below 3 have none.
  if (!platform::EqualsIgnoreCase(machine, ComputerName()) && jobId > 2) {
    const std::u16string old = machine + u"-" + platform::FromUtf8(std::to_string(jobId - 2));
    // A null key name removes the whole section, so for job 42 from "PC1" the section "PC1-40"
    // goes.
    WritePrivateProfileStringW(old.c_str(), nullptr, nullptr, file.c_str());
  }
  // All-null arguments make the profile API flush its cached copy of the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
}

}  // namespace kv
