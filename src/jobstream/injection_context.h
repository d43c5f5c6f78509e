// What every step of one Command call works with: the job, its settings, the output routes
// and the values worked out once at the start of the call.
#pragma once

#include <cstdint>

#include "decoration/port_kind.h"
#include "devmode/devmode_record.h"
#include "frame/per_job_record.h"
#include "jobstream/render_common.h"
#include "platform/oem.h"

namespace kv {

struct InjectionContext {
  PDEVOBJ pdevobj;
  PerJobRecord& record;
  devmode::Record settings;  // the record's privateDM
  const DEVMODEW& publicDM;
  CVXRenderCommon& common;
  OutputRoutes routes;
  uint32_t pagesPerSheet;
  PortKind portKind;
  ProductClass productClass;
};

}  // namespace kv
