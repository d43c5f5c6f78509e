/*
 * Keeps one process-wide diagnostic log, created on first use by Get and destroyed by Release at
 * module unload or in tests. Write fetches the log and hands off to VWrite, which filters by level
 * and prints, under the log's own lock, a prefix of elapsed seconds, thread id, category and
 * severity, then the thread's indentation and the message. TraceScope raises and lowers that
 * indentation around a scope. t_creating mutes all of this on the creating thread, since the
 * constructor reads preferences that trace.
 */
#include "preview/preview_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "diagnostics/allocator.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_spawn.h"
#include "platform/text_codec.h"
#include "preview/preferences.h"

namespace kv {

namespace Fenwick {

void AMutex::lock() {
  if (!initialised_) throw std::runtime_error("Mutex isn't initialized");
  mutex_.lock();
}

}  // namespace Fenwick

namespace {

constexpr int kMaxDepth = 37;
constexpr char kTabs[] =
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// Indentation is capped at the number of tabs here, 37, so deeper nesting prints no more than
// kTabs holds.
static_assert(sizeof kTabs - 1 == kMaxDepth);
constexpr size_t kMessageBytes = 2048;

std::atomic<PreviewLog*> g_log{nullptr};
std::mutex g_creation;
// Set while this thread creates the log: the preferences it reads trace into a log that does
// not exist yet, and must not start creating it a second time.
thread_local bool t_creating = false;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A relative name is in the process's current folder.
std::u16string InCurrentFolder(const std::u16string& name) {
  // A drive-letter path such as "C:\x.log" is kept as given; anything else, even one starting with
  // a backslash, is joined to the current folder.
  if (name.size() >= 3 && name[1] == u':') return name;
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return name;
  std::u16string path(folder, n);
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + name;
}

// "-1" to "5", nothing else.
bool ParseLevel(const std::u16string& text, int* level) {
  if (text == u"-1") {
    *level = -1;
    return true;
  }
  if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'5') {
    *level = text[0] - u'0';
    return true;
  }
  return false;
}

}  // namespace

PreviewLog::PreviewLog(int category) {
  start_ = Seconds();
  mutex_.Initialise();
  NWT::IPreferences& preferences = NWT::GetPreferences();
  std::u16string path;
  if (!preferences.GetValue(u"LogFilePath", &path) || path.empty())
    path = category == kLogProcess ? u"vxzorvel.log" : u"vxprintpreview.log";
  path = InCurrentFolder(path);
  stream_ = platform::OpenFile(path, "a");
  if (stream_) {
    std::fputs("\nLog started on \n", stream_);
    std::fflush(stream_);
  } else {
    stream_ = stderr;
    std::fprintf(stderr, "Can't open logfile %s, defaulting to stderr\n",
                 platform::Utf8(path).c_str());
  }
  std::u16string levelText;
  // Without a valid NWT_LOG_LEVEL, level_ stays -1 and VWrite writes nothing.
  if (preferences.GetValue(u"NWT_LOG_LEVEL", &levelText)) {
    int level = -1;
    if (ParseLevel(levelText, &level))
      level_ = level;
    else
      std::fputs("Logging level is invalid. defaults used.\n", stderr);
  }
}

PreviewLog::~PreviewLog() {
  if (stream_ && stream_ != stderr) std::fclose(stream_);
}

PreviewLog& PreviewLog::Get(int category) {
  // Fast path without the lock; the acquire load pairs with the release store below, so a pointer
  // seen here is fully constructed.
  if (PreviewLog* log = g_log.load(std::memory_order_acquire)) return *log;
  std::lock_guard<std::mutex> guard(g_creation);
  // Checked again under the lock: another thread may have created the log while this one waited.
  if (PreviewLog* log = g_log.load(std::memory_order_acquire)) return *log;
  // Set before the constructor runs, because the preferences it reads trace; their Write calls
  // then return at once instead of re-entering Get and locking g_creation a second time.
  t_creating = true;
  PreviewLog* log = nullptr;
  try {
    void* memory = Allocate(sizeof(PreviewLog), AllocKind::Object);
    if (!memory) throw std::bad_alloc();
    log = new (memory) PreviewLog(category);
  } catch (...) {
    t_creating = false;
    throw;
  }
  t_creating = false;
  g_log.store(log, std::memory_order_release);
  return *log;
}

namespace {

// The log lives until the module unloads: its block goes back then, before the leak report.
struct LogAtUnload {
  ~LogAtUnload() { PreviewLog::Release(); }
} g_logAtUnload;

}  // namespace

void PreviewLog::ResetForTesting() {
  Release();
}

void PreviewLog::Release() {
  std::lock_guard<std::mutex> guard(g_creation);
  // Exchanged to null first, so a later Get builds a new log; the destructor is called by hand
  // because the memory came from Allocate, not new.
  PreviewLog* log = g_log.exchange(nullptr);
  if (!log) return;
  log->~PreviewLog();
  void* memory = log;
  kv::Release(&memory, AllocKind::Object);
}

void PreviewLog::Write(int category, int severity, const char* function, int line,
                       const char* format, ...) {
  if (t_creating) return;
  try {
    PreviewLog& log = Get(category);
    va_list args;
    va_start(args, format);
    log.VWrite(category, severity, function, line, format, args);
    va_end(args);
  } catch (...) {
  }
}

void PreviewLog::VWrite(int category, int severity, const char* function, int line,
                        const char* format, va_list args) {
  // -1 turns logging off; otherwise a line passes when its severity is at most the level: level 2
  // writes severities 1 and 2 and drops trace (5).
  if (level_ == -1 || level_ < severity) return;
  try {
    std::lock_guard<Fenwick::AMutex> guard(mutex_);
    char message[kMessageBytes];
    std::vsnprintf(message, sizeof message, format, args);
    const double elapsed = Seconds() - start_;
    const unsigned thread = GetCurrentThreadId();
    if (function)
      std::fprintf(stream_, "[%.3f 0x%x %d %d] %s:%d ", elapsed, thread, category, severity,
                   function, line);
    else
      std::fprintf(stream_, "[%.3f 0x%x %d %d] ", elapsed, thread, category, severity);
    auto it = depth_.find(thread);
    const int depth = it == depth_.end() ? 0 : std::min(it->second, kMaxDepth);
    std::fprintf(stream_, "%.*s", depth, kTabs);
    std::fprintf(stream_, "%s\n", message);
    std::fflush(stream_);
  } catch (...) {
  }
}

void PreviewLog::Indent(int delta) {
  try {
    std::lock_guard<Fenwick::AMutex> guard(mutex_);
    const DWORD thread = GetCurrentThreadId();
    auto it = depth_.find(thread);
    // The entry appears at 1 and is erased when it would fall to 0, so threads outside any scope
    // hold no entry; a decrease with no entry does nothing.
    if (delta > 0) {
      if (it == depth_.end())
        depth_[thread] = 1;
      else
        ++it->second;
    } else if (it != depth_.end()) {
      if (it->second <= 1)
        depth_.erase(it);
      else
        --it->second;
    }
  } catch (...) {
  }
}

TraceScope::TraceScope(int category, int severity, const char* name)
    : category_(category), severity_(severity), name_(name) {
  PreviewLog::Write(category_, severity_, nullptr, 0, "{ Entering %s", name_);
  // Skipped during creation, when Get would lock g_creation again on this thread.
  if (!t_creating) {
    try {
      PreviewLog::Get(category_).Indent(1);
    } catch (...) {
    }
  }
}

TraceScope::~TraceScope() {
  if (!t_creating) {
    try {
      PreviewLog::Get(category_).Indent(-1);
    } catch (...) {
    }
  }
  // Written after the indent is dropped, so it lines up with its Entering line.
  PreviewLog::Write(category_, severity_, nullptr, 0, "Leaving %s }", name_);
}

}  // namespace kv
