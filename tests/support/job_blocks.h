// The core's side of one job, without GoogleTest so the fuzz targets share it with the tests:
// the public DEVMODE of a Letter portrait page, the working settings and the stored private
// section made from them, the device blocks of a 600-dpi page, a spool callback that keeps what
// it is given, and a service interface that answers feature options from a map.
#pragma once

#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/layout_defaults.h"
#include "frame/per_job_enable.h"
#include "host/core/core_services.h"
#include "platform/spooler.h"

class JobBlocks {
 protected:
  JobBlocks() {
    pub_.dmSize = sizeof(DEVMODEW);
    pub_.dmOrientation = 1;
    pub_.dmDuplex = 1;
    pub_.dmPaperWidth = 2159;
    pub_.dmPaperLength = 2794;
    pub_.dmCopies = 1;
    pub_.dmMediaType = 1;
    procs_.DrvWriteSpoolBuf = &SpoolBuf;
    gdi_.ptlPhysOffset = {50, 60};
    gdi_.ulHorzRes = 4900;
    gdi_.ulVertRes = 6400;
    gdi_.szlPhysSize = {5100, 6600};
    gdi_.ulLogPixelsX = gdi_.ulLogPixelsY = 600;
    gdi_.ulNumColors = 2;
  }

  // The defaults for the public DEVMODE as it stands, as the working settings.
  kv::devmode::Record DefaultSettings() {
    working_.assign(kv::devmode::kWorkingFormSize, 0);
    kv::devmode::FillDefaults(working_.data(), {&pub_, u"USER", 1});
    return kv::devmode::Record(working_.data());
  }
  // The working settings compressed into the core's section; false when they do not fit.
  bool StoreSection() {
    section_.assign(kv::kStoredSectionSize, 0);
    return kv::devmode::StoreWorkingForm(working_.data(), working_.size(), section_.data(),
                                         section_.size());
  }
  // A fresh device object for the queue, pointing at the public DEVMODE and the section.
  void BindDevice(HANDLE printer) {
    devobj_ = DEVOBJ{};
    devobj_.dwSize = sizeof(DEVOBJ);
    devobj_.hPrinter = printer;
    devobj_.pPublicDM = &pub_;
    devobj_.pOEMDM = section_.data();
    devobj_.pDrvProcs = &procs_;
  }
  kv::PerJobRecord* EnableRecord() {
    return kv::EnablePerJobRecord(
        {&devobj_, &services_, &gdi_, sizeof gdi_, &devinfo_, sizeof devinfo_, nullptr});
  }

  static std::string& spooled() {
    static std::string bytes;
    return bytes;
  }
  static DWORD SpoolBuf(PDEVOBJ, PVOID buffer, DWORD size) {
    spooled().append(static_cast<const char*>(buffer), size);
    return size;
  }

  DEVMODEW pub_{};
  std::vector<BYTE> working_;
  std::vector<BYTE> section_;
  DEVOBJ devobj_{};
  DRVPROCS procs_{};
  GDIINFO gdi_{};
  DEVINFO devinfo_{};
  host::CoreServices services_;
};
