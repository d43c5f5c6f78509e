// The preview library's process-wide diagnostic log: levels, one prefixed line per write,
// indentation per thread for trace scopes. Created on first use; the file is the preference
// "LogFilePath" or a name in the process's current folder, standard error when it cannot be
// opened.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/win_types.h"

namespace kv {

inline constexpr int kLogSession = 1;  // the session and the document hooks
inline constexpr int kLogPreferences = 10;
inline constexpr int kLogProcess = 11;
inline constexpr int kSeverityError = 1;
inline constexpr int kSeverityException = 2;
inline constexpr int kSeverityTrace = 5;

namespace Fenwick {

// A lock that refuses to work before it was set up.
class AMutex {
 public:
  void Initialise() { initialised_ = true; }
  void lock();
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
  bool initialised_ = false;
};

}  // namespace Fenwick

class PreviewLog {
 public:
  // The log, created with the caller's category on first use.
  static PreviewLog& Get(int category);
  // Writes one line when the level allows it; the format and arguments are printf's. Nothing
  // is written while the log itself is being created.
  static void Write(int category, int severity, const char* function, int line, const char* format,
                    ...);
  void VWrite(int category, int severity, const char* function, int line, const char* format,
              va_list args);

  int Level() const { return level_; }
  bool ToStandardError() const { return stream_ == stderr; }
  void Indent(int delta);

  // Forgets the log, closing its file (a new machine, in tests).
  static void ResetForTesting();
  // Closes the process's log and gives its memory back (at unload); a later write opens it anew.
  static void Release();

 private:
  explicit PreviewLog(int category);
  ~PreviewLog();

  FILE* stream_ = nullptr;
  int level_ = -1;
  std::map<DWORD, int> depth_;
  double start_ = 0;
  Fenwick::AMutex mutex_;
};

// Writes "{ Entering NAME" now and "Leaving NAME }" when it ends; the thread's lines in
// between are indented.
class TraceScope {
 public:
  TraceScope(int category, int severity, const char* name);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  int category_;
  int severity_;
  const char* name_;
};

}  // namespace kv
