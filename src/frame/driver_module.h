// Outside modules of the driver, loaded only by their full path in the driver's folder (the
// platform's printer driver directory and its "3" subfolder), never by a bare name.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace kv {

// The folder of the driver's files (the platform's driver directory and its "3" subfolder),
// without a closing backslash; empty when it is unknown.
std::u16string DriverFilesDirectory();
// The full path of `fileName` in the driver's folder; empty when the folder is unknown or the
// name is not a plain file name.
std::u16string DriverModulePath(std::u16string_view fileName);
// Loads the module by that path; null when it cannot be loaded.
HMODULE LoadDriverModule(std::u16string_view fileName);

}  // namespace kv
