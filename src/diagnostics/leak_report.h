// The leak report: a binary file of block headers and a text file of report lines, both created
// on the first report, and the same lines on the debugger output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "diagnostics/mem_block_header.h"
#include "diagnostics/tracking_settings.h"
#include "platform/win_types.h"

namespace kv {

enum class ReportType { Leak = 0, AccessViolation = 1, InUse = 2 };

class LeakReport {
 public:
  // `module` is the tracked module, named in the files' names.
  LeakReport(const TrackingSettings& settings, HMODULE module);
  ~LeakReport();
  LeakReport(const LeakReport&) = delete;
  LeakReport& operator=(const LeakReport&) = delete;

  // Appends the header and its line; the files are created on the first call. The line also
  // goes to the debugger output, files or not.
  void Add(const MemBlockHeader& block, ReportType type);
  void Close();
  bool IsOpen() const { return text_ != nullptr; }
  // The text file's path (ANSI), empty before the first report.
  const char* TextPath() const { return textPath_; }

  // The symbol services used for function, file and line of callers.
  void StartSymbols();
  void StopSymbols();

 private:
  bool Open();

  const TrackingSettings& settings_;
  HMODULE module_;
  FILE* binary_ = nullptr;
  FILE* text_ = nullptr;
  bool attempted_ = false;
  bool symbols_ = false;
  char textPath_[600] = {};
};

// One report line as written to the text file and the debugger (at most 1023 characters).
void FormatReportLine(const MemBlockHeader& block, ReportType type, const char* module,
                      const char* function, const char* file, unsigned line, char* out,
                      size_t size);

}  // namespace kv
