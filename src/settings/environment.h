// Facts about the process the plug-in runs in and the user it runs for: platform version
// class, account domain, application, spooler or isolation host, remote (ICA) session, and the
// user-name lookups with the NetWare override. One object per process; each stored fact is
// worked out once, on first request, and then never changes. Safe for any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "decoration/app_flags.h"
#include "platform/version.h"
#include "platform/win_types.h"

namespace kv {

// Version classes: 0 other 5.x, 1 = 5.0, 2 = 5.1, 3 = 5.2, 4 = 6.x, 6 = any other major
// version; 5 is never given, 7 means not determined yet.
inline constexpr int kVersionClassUnknown = 7;
int VersionClassOf(DWORD major, DWORD minor);

class Environment {
 public:
  Environment() = default;
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The platform's version record; zeroed when the query failed.
  const OSVERSIONINFOEXW& GetPlatformVersion();
  int GetPlatformVersionClass();

  // The account domain of the process's user (possibly empty text), or null when it could not
  // be found; the next call then tries again. Owned by this object.
  const WCHAR* GetAccountDomain();

  // The NWUSERNAME override, else the name of the thread's user, in a new buffer (kind Record)
  // the caller releases. With record, an override is written to the user-name file, or the
  // caller's stale record removed from it.
  bool LookupCurrentUserName(bool record, WCHAR** name);
  // The override recorded by the calling user, in a new buffer (kind Record) of 128 units.
  bool ReadNetWareUserName(WCHAR** name);

  // The application's behaviour-flag object, created on first request; null when it could not be
  // allocated (the next request tries again). Never released by the caller.
  CTandorAppFlags* GetAppFlags();

  // 1 when the executable's file name is "spoolsv.exe" / "PrintIsolationHost.exe" exactly.
  int IsSpoolerProcess();
  int IsPrintIsolationHostProcess();

  // True when SESSIONNAME contains "ICA" (case matters).
  bool IsIcaSession();

 private:
  int ProcessAnswer(std::once_flag& once, int& answer, std::string_view executable);

  std::once_flag versionOnce_;
  OSVERSIONINFOEXW version_{};
  int versionClass_ = kVersionClassUnknown;

  std::mutex lock_;  // guards creating the domain and the application object
  std::atomic<bool> hasDomain_{false};
  std::u16string domain_;
  std::atomic<CTandorAppFlags*> appFacts_{nullptr};

  std::once_flag spoolerOnce_;
  int inSpooler_ = 0;
  std::once_flag isolationHostOnce_;
  int inIsolationHost_ = 0;
};

// The process's environment object.
Environment& TheEnvironment();

// For tests only: replaces the process's object by a fresh one, so that facts are worked out
// again on a newly set-up machine. Must not run while another thread uses the object.
void ResetEnvironmentForTesting();

}  // namespace kv
