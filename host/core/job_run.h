// One job's run through the plug-in, as the platform's core keeps it: the device, the stored
// private section, the plug-in's hook table and the stream's state. Its parts live in files of
// their own: the sequence (job_runner.cpp), the stored section, the stream's structure, the
// job's own pages, the print processor's passes and a document's pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/call_clock.h"
#include "host/core/core_graphics.h"
#include "host/core/device_layout.h"
#include "host/core/job_runner.h"
#include "host/core/pages_per_sheet.h"
#include "host/core/print_processor.h"
#include "host/core/reference_core.h"
#include "host/core/settings_facts.h"
#include "host/core/watermark_request.h"
#include "host/document/page_media.h"

namespace host {

// A last error with its name, when it is one the core meets.
std::string LastErrorText(DWORD code);
// Lines the debugger has recorded so far.
size_t DebugLines();
// What the plug-in told the debugger since `from` lines, as the reason of a failed call.
std::string PluginDebugText(size_t from);

class JobRun final : public CoreJob {
 public:
  JobRun(const MachineSetup& machine, const JobDescription& job, const JobRunSettings& settings,
         JobRunResult* result)
      : machine_(machine),
        job_(job),
        settings_(settings),
        result_(result),
        clock_(settings.timePlugin ? &result->pluginSeconds : nullptr) {}

  bool Run(std::string* error);

  // CoreJob
  bool WriteCore(std::string_view bytes, std::string_view part) override {
    Owner core(&clock_, false);
    return Emit(FragmentSource::Core, part, reinterpret_cast<const BYTE*>(bytes.data()),
                bytes.size()) == bytes.size();
  }
  bool StartDoc(const WCHAR*, DWORD) override { return !failed_; }
  bool StartPage() override;
  bool EndDoc() override;
  DWORD WriteSpoolBuf(const BYTE* bytes, DWORD size) override {
    Owner core(&clock_, false);
    return static_cast<DWORD>(Emit(FragmentSource::RouteC, where_, bytes, size));
  }

 private:
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    failed_ = true;
    return false;
  }
  size_t Emit(FragmentSource source, std::string_view where, const BYTE* bytes, size_t size);
  void Inject(DWORD point);
  bool DocumentHead();
  bool MakeStoredSection();
  // One page given to the plug-in: a job's page, a blank one, or a booklet sheet side.
  bool DrawSide(const SheetSide& side, bool lastSide);
  // The job's own pages as the print processor plays them.
  bool PrintPages(DWORD pages);
  ProcessorSettings AskJobSettings();
  bool PlayPasses(const ProcessorSettings& processor, const PrintPlan& plan, DWORD pages,
                  const std::function<bool(const SheetSide&, bool last)>& draw);
  // A document's pages held for the passes: each page's place and its bytes as written.
  struct HeldPage {
    PagePlacement place;
    std::vector<std::pair<std::string, std::string>> parts;  // part name, bytes
  };
  bool DrawDocumentSide(const SheetSide& side, bool last, const std::vector<HeldPage>& held);
  ULONG SendManualDuplexState(const ProcessorSettings& processor, bool secondPass, bool dialog);
  void Warn(const std::string& what);
  // What the application side met on a page and went past.
  void PageWarning(const std::string& what);
  bool RunDocument();
  void NoteFileFailures();
  bool DrawDocumentPages();
  void NotePageCount(const PageCount& count);
  // The sheet of the document page that begins, and the watermark request's size for it.
  void PrepareDocumentSheet(const PagePlacement& place, WatermarkPageFacts* facts);
  // A document page's request (escape 3883) before it starts, on an EMF job; on a watermarked
  // job its watermark text after escape 3884.
  void RequestDocumentWatermark(const WatermarkPageFacts& facts);
  bool DrawDocumentWatermark();
  // Writes a document's bytes as the core's own part.
  DocumentPages::Writer DocumentWriter() {
    return [this](std::string_view bytes, std::string_view part) { return WriteCore(bytes, part); };
  }
  bool EndPage();
  template <typename Fn>
  Fn Hooked(ULONG index) const;
  // What every page uses, worked out once the plug-in is enabled.
  void PreparePages();
  // A graphics call through the plug-in's hook table, timed as the plug-in's.
  template <typename Fn, typename... Args>
  auto CallHook(Fn fn, Args... args) {
    Owner plugin(&clock_, true);
    return fn(args...);
  }

  const MachineSetup& machine_;
  const JobDescription& job_;
  const JobRunSettings& settings_;
  JobRunResult* result_;
  CallClock clock_;

  ReferenceCore core_;
  CoreDevice device_{};
  DEVMODEW devmode_{};
  std::vector<BYTE> stored_;
  GDIINFO gdi_{};
  DEVINFO devInfo_{};
  DRVENABLEDATA pluginTable_{};
  SURFOBJ surface_{};
  Layout layout_;
  std::string pageSetup_;      // the core's page setup, the same on every page
  uint32_t pagesPerSide_ = 1;  // the core's own N-up
  PagesPerSheetChoice pagesPerSheet_;
  size_t dialogCalls_ = 0;  // the dialog component's calls seen so far
  // A document page's own sheet: its size and matrix, and its page setup; empty on the job's.
  std::string pageMedia_, sheetSetup_;
  bool onOwnSheet_ = false;  // the page before was on a sheet of its own
  PFN_DrvStartPage startPage_ = nullptr;
  PFN_DrvTextOut textOut_ = nullptr;
  PFN_DrvBitBlt bitBlt_ = nullptr;
  // The application's side of a watermark the job's settings carry.
  PFN_DrvEscape escape_ = nullptr;
  SettingsFacts facts_;
  std::optional<std::u16string> watermarkText_;
  std::vector<std::vector<std::u16string>> pageLines_;  // the described pages' text
  std::u16string queue_;
  HANDLE printer_ = nullptr;
  bool viaPlugin_ = false;
  bool headWritten_ = false;
  DWORD page_ = 0;  // pages started
  DWORD injection_ = 0;
  std::string_view where_ = "outside a call";
  bool failed_ = false;
  std::string error_;
  bool inEmit_ = false;  // bytes reaching the spooler now are part of the stream
  bool streamOpensPjl_ = false;
};

template <typename Fn>
Fn JobRun::Hooked(ULONG index) const {
  for (ULONG i = 0; i < pluginTable_.c && pluginTable_.pdrvfn; ++i)
    if (pluginTable_.pdrvfn[i].iFunc == index)
      return reinterpret_cast<Fn>(pluginTable_.pdrvfn[i].pfn);
  const DRVENABLEDATA* own = CoreEnableData();
  for (ULONG i = 0; i < own->c; ++i)
    if (own->pdrvfn[i].iFunc == index) return reinterpret_cast<Fn>(own->pdrvfn[i].pfn);
  return nullptr;
}

}  // namespace host
