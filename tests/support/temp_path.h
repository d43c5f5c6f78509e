// Names of this test process's own for the files and folders tests make in the temporary
// folder: several test runs share the machine and ctest runs suites at once, so a fixed name
// would be written (and removed) by two of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/sim/host_folder.h"

// The process's id as text, for a name the temporary folder does not give.
inline std::string TestProcessTag() {
  return std::to_string(sim::HostProcessId());
}

// TempDir()/kvPID_`name`: a file or folder of this process's own.
inline std::string UniqueTempPath(std::string_view name) {
  return ::testing::TempDir() + "kv" + TestProcessTag() + "_" + std::string(name);
}
