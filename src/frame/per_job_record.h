// The plug-in's per-job record (its PDEV), created at EnablePDEV and reached through the device
// object's pdevOEM. The core's own graphics functions come first, in hook-table order.
#pragma once

#include "frame/hook_table.h"
#include "platform/oem.h"

namespace kv {

struct PerJobRecord {
  CoreFunction coreHooks[kHookCount];
};

// The record behind a device object, or null.
inline PerJobRecord* RecordOf(PDEVOBJ pdevobj) {
  return pdevobj ? static_cast<PerJobRecord*>(pdevobj->pdevOEM) : nullptr;
}

}  // namespace kv
