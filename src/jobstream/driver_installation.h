// The queue's installed driver as the spooler records it (name, driver file, dependent files)
// and the fixed file versions of its modules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace kv {

struct DriverInstallation {
  std::u16string name;
  std::u16string driverPath;
  std::vector<std::u16string> dependentFiles;
};

// Nothing when the spooler cannot give the record.
std::optional<DriverInstallation> ReadDriverInstallation(HANDLE printer);

// The file name part of a path (after its last backslash).
std::u16string_view FileNameOf(std::u16string_view path);

// A module's fixed file version as four decimal numbers joined by "."; nothing without one.
std::optional<std::string> FileVersionText(std::u16string_view path);

}  // namespace kv
