// What the printer's installed options allow for job storage: the refresh of the installed
// hard disk, job retention and memory from the driver features, and the check that decides
// whether the job storage block is written at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "devmode/devmode_record.h"
#include "platform/oem.h"

namespace kv {

// Megabytes named by a memory option ("64MB", "128-256MB", "M 32"); 0 when it names none.
int32_t ParseInstalledMemory(std::string_view option);

// Refreshes hardDiskInstalled, jobRetentionInstalled and installedMemory from the features
// (a missing feature leaves its field alone) and drops a quick copy or stored job the disk
// job modes do not allow.
void RefreshInstalledOptions(PDEVOBJ pdevobj, const devmode::Record& settings);

// Whether the installed options allow the stored-job kinds the settings ask for.
bool JobStorageCheckPasses(const devmode::Record& settings);

}  // namespace kv
