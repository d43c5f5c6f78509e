/*
 * Keeps one process-wide Environment in static storage, built at module load, which answers facts
 * about the platform, the account and the process and caches them. The platform version is read
 * once under call_once. The account domain and the application facts object are built under one
 * mutex, behind atomic values that are first checked without it. The spooler and isolation-host
 * answers are each fixed by their own once flag. User names and environment values come back in
 * zero-filled buffers from the diagnostics allocator, and creating the application facts also
 * starts the domain lookup.
 */
#include "settings/environment.h"

#include <cstring>
#include <memory>
#include <optional>

#include "diagnostics/allocator.h"
#include "platform/environment_vars.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/user.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"
#include "settings/netware_user_file.h"
#include "settings/token_user.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr const WCHAR* kWinlogonKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr DWORD kDomainValueBytes = 256;
constexpr DWORD kAccountUnits = 128;
// The size of GetUserNameW's buffer, in units.
constexpr DWORD kUserNameUnits = 257;
// Largest environment value we read, in units with the terminator.
constexpr DWORD kMaxVariableUnits = kMaxValueBytes / sizeof(WCHAR);

// Failure sets ERROR_OUTOFMEMORY for the caller; the zero fill makes any shorter copy terminated.
WCHAR* AllocateText(size_t units) {
  auto* text = static_cast<WCHAR*>(Allocate(units * sizeof(WCHAR), AllocKind::Record));
  if (!text) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  std::memset(text, 0, units * sizeof(WCHAR));
  return text;
}

void ReleaseText(WCHAR* text) {
  void* p = text;
  Release(&p, AllocKind::Record);
}

WCHAR* CopyToNewText(std::u16string_view text, size_t units) {
  WCHAR* out = AllocateText(units);
  // At most units - 1 are copied, so the last unit stays zero: with 4 units, "abcdef" becomes
  // "abc".
  if (out) std::memcpy(out, text.data(), std::min(text.size(), units - 1) * sizeof(WCHAR));
  return out;
}

// The variable's value in a new buffer, or null when it is unset, empty or unreadable.
WCHAR* ReadVariable(const WCHAR* name) {
  const DWORD probe = GetEnvironmentVariableW(name, nullptr, 0);
  // The probe counts the terminator; values needing kMaxVariableUnits or more are not read.
  if (probe == 0 || probe >= kMaxVariableUnits) return nullptr;
  WCHAR* value = AllocateText(probe + 1);
  if (!value) return nullptr;
  const DWORD n = GetEnvironmentVariableW(name, value, probe + 1);
  // A value that grew past the buffer between the two calls reports more than probe and is
  // dropped.
  if (n == 0 || n > probe) {
    ReleaseText(value);
    return nullptr;
  }
  return value;
}

std::optional<std::u16string> DomainFromToken() {
  TokenUserRecord record;
  if (!record.Read(false)) return std::nullopt;
  WCHAR name[kAccountUnits] = {};
  WCHAR domain[kAccountUnits] = {};
  DWORD nameChars = kAccountUnits, domainChars = kAccountUnits;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, record.Sid(), name, &nameChars, domain, &domainChars, &use))
    return std::nullopt;
  // The domain is taken up to its first zero within 127 units.
  return std::u16string(domain, platform::BoundedLength(domain, kAccountUnits - 1));
}

// DefaultDomainName, else CachePrimaryDomain, else the empty text; nothing when the key
// cannot be opened. Values are taken within their reported length and terminated here.
std::optional<std::u16string> DomainFromWinlogon() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string text;
  for (const WCHAR* value : {u"DefaultDomainName", u"CachePrimaryDomain"}) {
    WCHAR buffer[kDomainValueBytes / sizeof(WCHAR)] = {};
    // A value longer than 256 bytes fails the query, and the loop tries the next name.
    DWORD size = kDomainValueBytes;
    if (RegQueryValueExW(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
      continue;
    const size_t units = std::min<DWORD>(size, kDomainValueBytes) / sizeof(WCHAR);
    text.assign(buffer, platform::BoundedLength(buffer, units));
    break;
  }
  RegCloseKey(key);
  // When neither value is present, the empty text is returned, and GetAccountDomain caches it like
  // any other answer.
  return text;
}

// In static storage rather than allocated: the object must exist even when memory tracking
// refuses allocations (a fail size) from the module's load on.
std::optional<Environment>& Slot() {
  static std::optional<Environment> slot{std::in_place};
  return slot;
}

// The object exists from the module's load on.
[[maybe_unused]] const bool g_created = (Slot(), true);

}  // namespace

int VersionClassOf(DWORD major, DWORD minor) {
  // 5.0, 5.1 and 5.2 give 1, 2 and 3, and later 5.x minors give 0; any 6.x gives 4; every other
  // major, including 0 after a failed version read, gives 6.
  if (major == 5) return minor <= 2 ? static_cast<int>(minor) + 1 : 0;
  return major == 6 ? 4 : 6;
}

Environment::~Environment() {
  DeleteObject(appFacts_.load());
}

const OSVERSIONINFOEXW& Environment::GetPlatformVersion() {
  std::call_once(versionOnce_, [this] {
    version_.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    // On failure the whole structure is zeroed, so the class becomes 6.
    if (!GetVersionExW(&version_)) version_ = OSVERSIONINFOEXW{};
    versionClass_ = VersionClassOf(version_.dwMajorVersion, version_.dwMinorVersion);
  });
  return version_;
}

int Environment::GetPlatformVersionClass() {
  GetPlatformVersion();
  return versionClass_;
}

const WCHAR* Environment::GetAccountDomain() {
  // Once the domain is stored it is never replaced, so this read needs no lock.
  if (hasDomain_.load(std::memory_order_acquire)) return domain_.c_str();
  // Taken before locking; the version is read under its own once flag.
  const int versionClass = GetPlatformVersionClass();
  std::lock_guard<std::mutex> guard(lock_);
  if (hasDomain_.load(std::memory_order_relaxed)) return domain_.c_str();
  std::optional<std::u16string> found;
  // The token is tried only for classes 4 to 6, that is, for any major version other than 5.
  if (versionClass >= 4 && versionClass <= 6) found = DomainFromToken();
  if (!found) found = DomainFromWinlogon();
  // When neither source gives an answer, nothing is cached and the next call tries again.
  if (!found) return nullptr;
  domain_ = std::move(*found);
  hasDomain_.store(true, std::memory_order_release);
  return domain_.c_str();
}

bool Environment::LookupCurrentUserName(bool record, WCHAR** name) {
  if (!name) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  *name = nullptr;
  // A set NWUSERNAME wins over the logon name and, when record is set, is stored against the
  // user's SID text.
  if (WCHAR* override = ReadVariable(u"NWUSERNAME")) {
    if (record) RecordNetWareUserName(override, CurrentUserSidText());
    *name = override;
    return true;
  }
  // When record is set and USERNAME exists, the stored name is cleared.
  if (record && GetEnvironmentVariableW(u"USERNAME", nullptr, 0) != 0)
    ClearNetWareUserName(CurrentUserSidText);
  WCHAR* buffer = AllocateText(kUserNameUnits);
  if (!buffer) return false;
  DWORD size = kUserNameUnits;
  if (!GetUserNameW(buffer, &size)) {
    const DWORD error = GetLastError();
    ReleaseText(buffer);
    // The error is read before the release and set again, so the caller sees GetUserNameW's error.
    SetLastError(error);
    return false;
  }
  *name = buffer;
  return true;
}

bool Environment::ReadNetWareUserName(WCHAR** name) {
  if (!name) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  *name = nullptr;
  const std::u16string recorded = RecordedNetWareUserName(CurrentUserSidText);
  if (recorded.empty()) return false;
  *name = CopyToNewText(recorded, kNetWareNameUnits);
  return *name != nullptr;
}

CTandorAppFlags* Environment::GetAppFlags() {
  if (CTandorAppFlags* facts = appFacts_.load(std::memory_order_acquire)) return facts;
  bool created = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!appFacts_.load(std::memory_order_relaxed)) {
      // A failed creation stores nothing, so the next call tries again.
      if (CTandorAppFlags* facts = NewObject<CTandorAppFlags>()) {
        appFacts_.store(facts, std::memory_order_release);
        created = true;
      }
    }
  }
  // Done after the guard is released because GetAccountDomain locks the same mutex, which is not
  // recursive; only the call that created the facts does this.
  if (created) GetAccountDomain();
  return appFacts_.load(std::memory_order_acquire);
}

int Environment::ProcessAnswer(std::once_flag& once, int& answer, std::string_view executable) {
  std::call_once(once, [&] {
    const CTandorAppFlags* facts = GetAppFlags();
    // The file name the facts report must match exactly, case included; with no facts the answer
    // is 0, and it stays 0 because the once flag has run.
    answer = facts && facts->FileName() == executable ? 1 : 0;
  });
  return answer;
}

int Environment::IsSpoolerProcess() {
  return ProcessAnswer(spoolerOnce_, inSpooler_, "spoolsv.exe");
}

int Environment::IsPrintIsolationHostProcess() {
  return ProcessAnswer(isolationHostOnce_, inIsolationHost_, "PrintIsolationHost.exe");
}

bool Environment::IsIcaSession() {
  WCHAR* session = ReadVariable(u"SESSIONNAME");
  if (!session) return false;
  // "ICA" is matched case-sensitively anywhere in SESSIONNAME; an unset or empty variable answers
  // false.
  const bool ica = platform::View(session).find(u"ICA") != std::u16string_view::npos;
  ReleaseText(session);
  return ica;
}

Environment& TheEnvironment() {
  return *Slot();
}

void ResetEnvironmentForTesting() {
  // The old object is destroyed before a fresh one is built in the same storage.
  Slot().reset();
  Slot().emplace();
}

}  // namespace kv
