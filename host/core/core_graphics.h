// The reference core's own graphics functions (the ten the plug-in hooks) and the DRVENABLEDATA
// it hands to EnablePDEV. They find the job through the surface's device handle, which is the
// core's device object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/oem.h"

namespace host {

// What the graphics functions need from the running job.
class CoreJob {
 public:
  virtual ~CoreJob() = default;
  // The core's own bytes at the current point; `part` names them for the annotated view.
  virtual bool WriteCore(std::string_view bytes, std::string_view part) = 0;
  virtual bool StartDoc(const WCHAR* documentName, DWORD jobId) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndDoc() = 0;
  // Bytes the plug-in sends through the core's procedure table.
  virtual DWORD WriteSpoolBuf(const BYTE* bytes, DWORD size) = 0;
};

// The core's device: the device object the plug-in sees, first, so a PDEVOBJ leads back here.
struct CoreDevice {
  DEVOBJ devobj{};
  DRVPROCS procs{};
  std::uint32_t magic = 0;
  CoreJob* job = nullptr;
};

// Prepares `device` for `job`: device object size, procedure table, back pointer.
void InitCoreDevice(CoreDevice* device, CoreJob* job);
// The core device behind a device object or surface; null for anything else.
CoreDevice* CoreDeviceOf(PDEVOBJ pdevobj);
CoreDevice* CoreDeviceOf(SURFOBJ* surface);

// The name of a DDI function index the core knows, or "index N".
std::string DdiFunctionName(ULONG index);

// The core's table of its graphics functions, as EnablePDEV receives it.
DRVENABLEDATA* CoreEnableData();

}  // namespace host
