// Behaviour flags for the application the plug-in runs in, from a table of known applications
// keyed by the executable's base name. One object per process (Environment::GetAppFlags).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/win_types.h"

namespace kv {

struct AppFlagsRow {
  const char16_t* name;  // compared exactly, case included
  int32_t bound1;        // version bounds; see RowMatches
  int32_t bound2;
  uint32_t rowFlags;  // bit 4: the row takes part in lookups
  uint32_t flags;
};

// The table, in lookup order.
std::span<const AppFlagsRow> AppFlagsTable();

inline constexpr size_t kAppFileNameBytes = 259;
inline constexpr DWORD kAppPathUnits = 260;

class CTandorAppFlags {
 public:
  // Identifies the executable: path, file name, base name and file description.
  CTandorAppFlags();
  CTandorAppFlags(const CTandorAppFlags&) = delete;
  CTandorAppFlags& operator=(const CTandorAppFlags&) = delete;

  // The process's object, created on first use.
  static CTandorAppFlags* Instance();

  // Flags of the current process, worked out once at construction; fixed after it, so threads
  // sharing the object read it without synchronisation.
  uint32_t CurrentProcessFlags() const { return currentFlags_; }
  // Flags for an executable name in the ANSI code page: cut at its last "." and upper-cased
  // when it has one, compared as given otherwise. Not cached.
  uint32_t FlagsForName(const char* ansiName) const;

  // UTF-8, after the last backslash, at most 259 bytes.
  const std::string& FileName() const { return fileName_; }
  const std::u16string& FullPath() const { return fullPath_; }
  // The file name up to its last ".", upper-cased; empty without a ".".
  const std::u16string& BaseName() const { return baseName_; }
  // FileDescription of the executable's version resource; empty without one.
  const std::u16string& Description() const { return description_; }

 private:
  void Identify();

  uint32_t currentFlags_ = 0;
  std::string fileName_;
  std::u16string fullPath_;
  std::u16string baseName_;
  std::u16string description_;
};

// The flags of the first row that matches the name.
uint32_t LookUpAppFlags(std::u16string_view baseName);

}  // namespace kv
