#include "host/core/job_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/core/core_document.h"
#include "host/core/core_graphics.h"
#include "host/core/job_images.h"
#include "host/core/page_escapes.h"
#include "host/core/print_processor.h"
#include "host/core/reference_core.h"
#include "host/core/settings_facts.h"
#include "host/core/watermark_request.h"
#include "host/describe/devmode_json.h"
#include "host/document/page_media.h"
#include "platform/last_error.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"

namespace host {

namespace {

constexpr DWORD kStoredSize = kv::kStoredSectionSize;

std::string LastErrorText(DWORD code) {
  struct Name {
    DWORD code;
    const char* name;
  } static constexpr kNames[] = {
      {0, "ERROR_SUCCESS"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {3, "ERROR_PATH_NOT_FOUND"},
      {5, "ERROR_ACCESS_DENIED"},
      {6, "ERROR_INVALID_HANDLE"},
      {8, "ERROR_NOT_ENOUGH_MEMORY"},
      {13, "ERROR_INVALID_DATA"},
      {14, "ERROR_OUTOFMEMORY"},
      {50, "ERROR_NOT_SUPPORTED"},
      {87, "ERROR_INVALID_PARAMETER"},
      {112, "ERROR_DISK_FULL"},
      {223, "ERROR_FILE_TOO_LARGE"},
      {1801, "ERROR_INVALID_PRINTER_NAME"},
  };
  for (const auto& n : kNames)
    if (n.code == code) return std::to_string(code) + " (" + n.name + ")";
  return std::to_string(code);
}

size_t DebugLines() {
  auto guard = sim::machine().lock();
  return sim::machine().DebugOutput().size();
}

// What the plug-in told the debugger since `from` lines, as the reason of a failed call.
std::string PluginDebugText(size_t from) {
  auto guard = sim::machine().lock();
  const auto& lines = sim::machine().DebugOutput();
  return lines.size() <= from ? std::string() : ": " + lines.back();
}

struct Layout {
  PageGeometry page;
  int fontPixels = 0;
  LONG printableWidth = 0, printableHeight = 0;  // device pixels
};

// The sheet in tenths of a millimetre: the paper code's size, else the DEVMODE's own.
void PaperTenths(const DEVMODEW& dm, int* widthTenth, int* lengthTenth) {
  if (!PaperSizeFor(dm.dmPaperSize, widthTenth, lengthTenth, nullptr)) {
    *widthTenth = dm.dmPaperWidth;
    *lengthTenth = dm.dmPaperLength;
  }
}

// The job's paper, resolution and the queue's margins as the engine is told them.
void BuildDeviceInfo(const DEVMODEW& dm, GDIINFO* gdi, DEVINFO* devInfo) {
  const int resX = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 600;
  const int resY = dm.dmYResolution > 0 ? dm.dmYResolution : resX;
  int widthTenth = 0, lengthTenth = 0;
  PaperTenths(dm, &widthTenth, &lengthTenth);
  // Margins of the queue's form of that name when the spooler has one, else a sixth of an inch.
  double left = 25.4 / 6, top = left, right = left, bottom = left;  // millimetres
  {
    auto guard = sim::machine().lock();
    const std::u16string_view form(dm.dmFormName,
                                   platform::BoundedLength(dm.dmFormName, CCHFORMNAME));
    for (const auto& f : sim::machine().Spooler().forms) {
      if (f.name != form) continue;
      if (f.imageableArea.right <= f.imageableArea.left || f.size.cx <= 0) break;
      left = f.imageableArea.left / 1000.0;
      top = f.imageableArea.top / 1000.0;
      right = (f.size.cx - f.imageableArea.right) / 1000.0;
      bottom = (f.size.cy - f.imageableArea.bottom) / 1000.0;
      break;
    }
  }
  double pageW = widthTenth / 10.0, pageH = lengthTenth / 10.0;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
    // The page as drawn runs up the sheet: its left is the sheet's bottom, its top the left.
    std::swap(pageW, pageH);
    const double l = bottom, t = left, r = top, b = right;
    left = l, top = t, right = r, bottom = b;
  }
  const auto px = [](double mm, int res) {
    return static_cast<LONG>(std::lround(mm * res / 25.4));
  };
  *gdi = GDIINFO{};
  gdi->ulVersion = 0x5000;
  gdi->ulTechnology = 2;  // raster printer
  gdi->szlPhysSize = {px(pageW, resX), px(pageH, resY)};
  gdi->ptlPhysOffset = {px(left, resX), px(top, resY)};
  gdi->ulHorzRes = static_cast<ULONG>(gdi->szlPhysSize.cx - px(left + right, resX));
  gdi->ulVertRes = static_cast<ULONG>(gdi->szlPhysSize.cy - px(top + bottom, resY));
  gdi->ulHorzSize = static_cast<ULONG>(pageW - left - right);
  gdi->ulVertSize = static_cast<ULONG>(pageH - top - bottom);
  const bool colour = dm.dmColor == DMCOLOR_COLOR;
  gdi->cBitsPixel = colour ? 24 : 1;
  gdi->cPlanes = 1;
  gdi->ulNumColors = colour ? 256 : 2;
  gdi->ulLogPixelsX = static_cast<ULONG>(resX);
  gdi->ulLogPixelsY = static_cast<ULONG>(resY);
  gdi->ulAspectX = static_cast<ULONG>(resX);
  gdi->ulAspectY = static_cast<ULONG>(resY);
  gdi->ulAspectXY = static_cast<ULONG>(std::lround(std::hypot(resX, resY)));
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = colour ? 8 : 0;
  *devInfo = DEVINFO{};
  devInfo->flGraphicsCaps = 0;
  devInfo->flGraphicsCaps2 = 0;
}

// The PostScript geometry from what the engine was finally told (the plug-in may adjust it).
Layout LayoutFrom(const DEVMODEW& dm, const GDIINFO& gdi) {
  Layout l;
  int widthTenth = 0, lengthTenth = 0;
  PaperTenths(dm, &widthTenth, &lengthTenth);
  l.page.paperWidthPt = widthTenth * 72.0 / 254.0;
  l.page.paperHeightPt = lengthTenth * 72.0 / 254.0;
  l.page.resolutionX = gdi.ulLogPixelsX ? static_cast<int>(gdi.ulLogPixelsX) : 600;
  l.page.resolutionY = gdi.ulLogPixelsY ? static_cast<int>(gdi.ulLogPixelsY) : 600;
  l.page.offsetX = gdi.ptlPhysOffset.x;
  l.page.offsetY = gdi.ptlPhysOffset.y;
  l.page.landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
  l.printableWidth = static_cast<LONG>(gdi.ulHorzRes);
  l.printableHeight = static_cast<LONG>(gdi.ulVertRes);
  l.fontPixels = l.page.resolutionY * 11 / 72;  // 11 point
  return l;
}

// Splits the job's time between the plug-in and the core as calls cross between them.
class CallClock {
 public:
  // Without a place for the plug-in's seconds the clock is never read.
  explicit CallClock(double* pluginSeconds) : pluginSeconds_(pluginSeconds) {}
  bool Switch(bool toPlugin) {
    if (toPlugin == inPlugin_) return inPlugin_;  // the same owner: nothing to split
    const bool was = inPlugin_;
    inPlugin_ = toPlugin;
    if (pluginSeconds_) {
      const auto now = std::chrono::steady_clock::now();
      if (was) *pluginSeconds_ += std::chrono::duration<double>(now - since_).count();
      since_ = now;
    }
    return was;
  }

 private:
  double* pluginSeconds_;
  bool inPlugin_ = false;
  std::chrono::steady_clock::time_point since_;
};

class Owner {
 public:
  Owner(CallClock* clock, bool plugin) : clock_(clock), was_(clock->Switch(plugin)) {}
  ~Owner() { clock_->Switch(was_); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

 private:
  CallClock* clock_;
  bool was_;
};

// Marks the time the stream is being written, so bytes the spooler gets otherwise are seen.
class InStream {
 public:
  explicit InStream(bool* flag) : flag_(flag), was_(*flag) { *flag_ = true; }
  ~InStream() { *flag_ = was_; }
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

 private:
  bool* flag_;
  bool was_;
};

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
  size_t dialogCalls_ = 0;     // the dialog component's calls seen so far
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

size_t JobRun::Emit(FragmentSource source, std::string_view where, const BYTE* bytes, size_t size) {
  if (failed_ || size == 0) return failed_ ? 0 : size;
  const std::uint64_t offset = result_->streamBytes;
  DWORD written = 0;
  InStream inStream(&inEmit_);
  if (viaPlugin_) {
    Owner plugin(&clock_, true);
    const HRESULT hr = core_.plugin()->WritePrinter(&device_.devobj, const_cast<BYTE*>(bytes),
                                                    static_cast<DWORD>(size), &written);
    if (FAILED(hr)) {
      Fail("WritePrinter of the plug-in failed after " + std::to_string(offset) +
           " bytes: HRESULT " + HexText(hr) + ", last error " + LastErrorText(GetLastError()));
      return 0;
    }
  } else if (!::WritePrinter(printer_, const_cast<BYTE*>(bytes), static_cast<DWORD>(size),
                             &written) ||
             written != size) {
    Fail("WritePrinter failed after " + std::to_string(offset) + " bytes: last error " +
         LastErrorText(GetLastError()));
    return 0;
  }
  if (offset == 0) streamOpensPjl_ = size >= 9 && std::memcmp(bytes, "\x1b%-12345X", 9) == 0;
  result_->streamBytes += size;
  if (source == FragmentSource::Core)
    ++result_->coreParts;
  else
    ++result_->pluginFragments;
  if (settings_.listener)
    settings_.listener->OnFragment(
        {source, source == FragmentSource::Core ? 0 : injection_, where, offset, bytes, size});
  return size;
}

void JobRun::Inject(DWORD point) {
  if (failed_) return;
  injection_ = point;
  const std::string_view caller = where_;
  where_ = "Command";
  DWORD result = 0;
  Owner plugin(&clock_, true);
  core_.plugin()->Command(&device_.devobj, point, nullptr, 0, &result);
  injection_ = 0;
  where_ = caller;  // the hook the core was serving, if any
}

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

bool JobRun::DocumentHead() {
  headWritten_ = true;
  Inject(PSINJECT_BEGINSTREAM);
  // A stream the plug-in opened as a PJL job switches the printer's language, as the core does.
  if (streamOpensPjl_) WriteCore("@PJL ENTER LANGUAGE=POSTSCRIPT\n", "language switch");
  Inject(PSINJECT_PSADOBE);
  DocumentPages* document = settings_.document;
  std::string user = platform::Utf8(sim::machine().User().account.user.name);
  if (document && !document->header().forName.empty()) user = document->header().forName;
  // The job's owner, when the job names one, over what the document says of itself.
  if (job_.record.user && !job_.record.user->empty()) user = platform::Utf8(*job_.record.user);
  WriteCore(CoreHeaderComments({job_.document, user, layout_.page}), "header comments");
  Inject(PSINJECT_COMMENTS);
  WriteCore("%%EndComments\r\n%%BeginProlog\r\n", "end of comments");
  // The core's procedures come first, so the copies of the system's page operators they take
  // are made before any of the document's code runs.
  WriteCore(CoreProcSet(), "procset");
  if (document) {
    if (layout_.page.landscape) document->SetLandscape(layout_.page.paperWidthPt);
    document->WriteProlog(DocumentWriter());
    WriteCore("%%EndProlog\r\n%%BeginSetup\r\n", "begin setup");
    document->WriteSetup(DocumentWriter());
    WriteCore("KVCore begin\r\n", "begin setup");
  } else {
    WriteCore("%%EndProlog\r\n%%BeginSetup\r\nKVCore begin\r\n", "begin setup");
  }
  Inject(PSINJECT_BEGINSETUP);
  WriteCore(CoreSetup({layout_.page, devmode_.dmCopies, devmode_.dmCollate == 1, devmode_.dmDuplex,
                       facts_.mirror, facts_.pageScale}),
            "document setup");
  Inject(PSINJECT_ENDSETUP);
  WriteCore("%%EndSetup\r\n", "end setup");
  return !failed_;
}

bool JobRun::StartPage() {
  Owner core(&clock_, false);
  if (failed_ || (!headWritten_ && !DocumentHead())) return false;
  ++page_;
  const std::string n = std::to_string(page_);
  WriteCore("%%Page: " + n + " " + n + "\r\n%%BeginPageSetup\r\n", "page start");
  Inject(PSINJECT_BEGINPAGESETUP);
  // A document page on a sheet other than the one before: that sheet first.
  if (!pageMedia_.empty()) WriteCore(pageMedia_, "page media");
  WriteCore(sheetSetup_.empty() ? pageSetup_ : sheetSetup_, "page setup");
  Inject(PSINJECT_ENDPAGESETUP);
  WriteCore("%%EndPageSetup\r\n", "end page setup");
  return !failed_;
}

bool JobRun::EndPage() {
  WriteCore(CoreShowpageSpace(), "page end");
  Inject(PSINJECT_SHOWPAGE);
  WriteCore(std::string(CorePageEnd()) + "%%PageTrailer\r\n", "page end");
  return !failed_;
}

bool JobRun::EndDoc() {
  Owner core(&clock_, false);
  if (failed_ || (!headWritten_ && !DocumentHead())) return false;
  WriteCore("%%Trailer\r\n", "trailer");
  Inject(PSINJECT_TRAILER);
  WriteCore(CoreTrailer(page_), "trailer");
  if (settings_.document) settings_.document->WriteTrailer(DocumentWriter());
  Inject(PSINJECT_EOF);
  WriteCore("%%EOF\r\n", "end of file");
  return !failed_;
}

// One page as an application draws it: page number, the page's text, a frame.
void JobRun::PreparePages() {
  const auto& features = core_.services().features();
  const auto nup = features.find("PagesPerSheet");
  pageSetup_ = DefineNupCall(layout_.page, nup == features.end() ? "1" : nup->second) +
               CorePageSetup(layout_.fontPixels);
  pagesPerSide_ = 1;
  for (const char* n : {"2", "4", "6", "9", "16"})
    if (nup != features.end() && nup->second == n)
      pagesPerSide_ = static_cast<uint32_t>(std::atoi(n));
  startPage_ = Hooked<PFN_DrvStartPage>(INDEX_DrvStartPage);
  textOut_ = Hooked<PFN_DrvTextOut>(INDEX_DrvTextOut);
  bitBlt_ = Hooked<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  escape_ = Hooked<PFN_DrvEscape>(INDEX_DrvEscape);
  facts_ = SettingsFactsOf(stored_);
  watermarkText_ = facts_.watermarkText;
  pageLines_.clear();
  for (const JobPage& page : job_.pages) {
    auto& lines = pageLines_.emplace_back();
    for (const std::string& line : page.lines) lines.push_back(platform::FromUtf8(line));
  }
}

bool JobRun::DrawSide(const SheetSide& side, bool lastSide) {
  const DWORD count = job_.PagesToPrint();
  const uint32_t first =
      side.pages.empty() ? count + 1 : *std::min_element(side.pages.begin(), side.pages.end());
  // A blank page (one that fills a sheet) is described by nothing.
  static const JobPage kBlank;
  const JobPage& described = first <= count ? job_.Page(first - 1) : kBlank;
  const std::string named = std::to_string(first);
  // The print processor's request goes before every page of an EMF job, watermarked or not:
  // page borders and the last-page flag come from it too.
  if (job_.emf) {
    WatermarkPageFacts facts =
        SideRequestFacts(side, count, surface_.sizlBitmap.cx, surface_.sizlBitmap.cy,
                         static_cast<uint16_t>(devmode_.dmOrientation), lastSide);
    for (const auto& [name, value] : described.watermarkRequest) facts.overrides[name] = value;
    auto request = BuildWatermarkRequest(facts);
    where_ = "DrvEscape";
    const ULONG answer =
        CallHook(escape_, &surface_, kEscapeWatermarkRequest, static_cast<ULONG>(request.size()),
                 static_cast<PVOID>(request.data()), ULONG{0}, static_cast<PVOID>(nullptr));
    if (settings_.listener)
      settings_.listener->OnNote("escape 3883, the print processor's page request (" +
                                     DescribeRequest(facts) + ") answered " +
                                     std::to_string(answer),
                                 nullptr, 0);
  }
  where_ = "DrvStartPage";
  if (!CallHook(startPage_, &surface_)) return Fail("DrvStartPage failed on page " + named);
  where_ = "DrvEscape";
  for (uint32_t p : side.pages)
    if (p <= count)
      SendPageEscapes(escape_, &surface_, job_.Page(p - 1), settings_.listener,
                      watermarkText_.has_value());

  const LONG w = layout_.printableWidth, h = layout_.printableHeight;
  const LONG unit = layout_.page.resolutionX / 12;  // a sixth of an inch, halved
  const LONG lineStep = layout_.fontPixels * 3 / 2;
  const LONG top = unit * 2 + layout_.fontPixels;
  LONG y = top;
  const JobPage* drawn = &described;
  BRUSHOBJ colour{0, nullptr, 0};
  BRUSHOBJ white{0xFFFFFF, nullptr, 0};
  // The watermark's text is drawn in its font style: an italic one is a slanted font.
  FONTOBJ watermarkFont{};
  watermarkFont.flFontType = facts_.italicWatermark ? FO_SIM_ITALIC : 0;
  auto text = [&](const std::u16string& s, bool decorated = true) {
    STROBJ str{};
    str.cGlyphs = static_cast<ULONG>(s.size());
    str.pwszOrg = const_cast<LPWSTR>(s.c_str());
    POINTL org{unit * 2, y};
    str.rclBkGround = {org.x, y - layout_.fontPixels, org.x + static_cast<LONG>(s.size()) * unit,
                       y};
    const bool opaque = decorated && drawn->opaqueText;
    colour.iSolidColor = drawn->textColor.value_or(0);
    where_ = "DrvTextOut";
    const bool ok = CallHook(
        textOut_, &surface_, &str, decorated ? static_cast<FONTOBJ*>(nullptr) : &watermarkFont,
        static_cast<CLIPOBJ*>(nullptr), static_cast<RECTL*>(nullptr),
        opaque ? &str.rclBkGround : static_cast<RECTL*>(nullptr),
        decorated && drawn->textColor ? &colour : static_cast<BRUSHOBJ*>(nullptr),
        opaque ? &white : static_cast<BRUSHOBJ*>(nullptr), &org, MIX{0x0D0D});
    y += lineStep;
    return ok;
  };
  if (watermarkText_) {
    // The watermark text is captured, not shown, so the page's own text keeps its place.
    where_ = "DrvEscape";
    CallHook(escape_, &surface_, kEscapeWatermarkTextStart, ULONG{0}, static_cast<PVOID>(nullptr),
             ULONG{0}, static_cast<PVOID>(nullptr));
    bool ended = false;
    for (const auto& part : WatermarkTextParts(*watermarkText_, described, &ended)) {
      if (!part.text.empty() && !text(part.text, false))
        return Fail("DrvTextOut failed on page " + named);
      where_ = "DrvEscape";
      for (const JobEscape* e : part.escapesAfter)
        SendPageEscape(escape_, &surface_, *e, settings_.listener);
      y = top;
    }
    // The plug-in switches the watermark off when its capture ends early.
    if (ended) watermarkText_.reset();
  }
  // One page's content: page number, the page's text, its pictures, a frame.
  auto content = [&](DWORD index) {
    const std::string n = std::to_string(index + 1);
    drawn = &job_.Page(index);
    y = top;
    const std::u16string number =
        u"Page " + platform::FromUtf8(n) + u" of " + platform::FromUtf8(std::to_string(count));
    if (!text(number)) return Fail("DrvTextOut failed on page " + n);
    static const std::vector<std::u16string> kNoLines;
    const auto& lines = pageLines_.empty() ? kNoLines : pageLines_[job_.PageIndex(index)];
    for (const auto& line : lines) {
      if (y > h - unit * 2) break;
      if (!text(line)) return Fail("DrvTextOut failed on page " + n);
    }
    where_ = "DrvStretchBlt";
    const ImageCalls images{&surface_, (devInfo_.flGraphicsCaps2 & GCAPS2_PNGSRC) != 0,
                            Hooked<PFN_DrvQueryDeviceSupport>(INDEX_DrvQueryDeviceSupport),
                            Hooked<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)};
    for (const JobImage& image : job_.Page(index).images) {
      std::string why;
      Owner plugin(&clock_, true);
      // A picture the engine cannot take fails its StretchBlt, and the application goes on.
      if (!PlaceImage(image, images, &why)) {
        if (failed_) return false;
        PageWarning("page " + n + ": " + why + "; the picture is left out");
      }
    }
    // The frame: four thin bars just inside the printable area.
    const LONG t = std::max<LONG>(1, layout_.page.resolutionX / 150);
    const RECTL bars[] = {{unit, unit, w - unit, unit + t},
                          {unit, h - unit - t, w - unit, h - unit},
                          {unit, unit, unit + t, h - unit},
                          {w - unit - t, unit, w - unit, h - unit}};
    BRUSHOBJ black{};
    where_ = "DrvBitBlt";
    for (RECTL r : bars) {
      if (!CallHook(bitBlt_, &surface_, static_cast<SURFOBJ*>(nullptr),
                    static_cast<SURFOBJ*>(nullptr), static_cast<CLIPOBJ*>(nullptr),
                    static_cast<XLATEOBJ*>(nullptr), &r, static_cast<POINTL*>(nullptr),
                    static_cast<POINTL*>(nullptr), &black, static_cast<POINTL*>(nullptr),
                    ROP4{0xF0F0}))
        return Fail("DrvBitBlt failed on page " + n);
    }
    return true;
  };
  for (size_t cell = 0; cell < side.pages.size(); ++cell) {
    const uint32_t p = side.pages[cell];
    if (p > count) continue;  // a blank cell
    // A booklet cell is the print processor's transform of the page into its half.
    if (side.booklet)
      WriteCore(BookletCellBegin(layout_.page,
                                 cell == 0 ? BookletCell::Position1 : BookletCell::Position2),
                "booklet cell");
    if (!content(p - 1)) return false;
    if (side.booklet) WriteCore(std::string(BookletCellEnd()), "booklet cell");
  }
  where_ = "outside a call";
  return EndPage();
}

void JobRun::PageWarning(const std::string& what) {
  if (settings_.listener) settings_.listener->OnNote("warning: " + what, nullptr, 0);
  if (settings_.warning) settings_.warning(what);
}

void JobRun::Warn(const std::string& what) {
  if (settings_.listener) settings_.listener->OnNote("the print processor: " + what, nullptr, 0);
  if (settings_.warning) settings_.warning(what);
}

ULONG JobRun::SendManualDuplexState(const ProcessorSettings& processor, bool secondPass,
                                    bool dialog) {
  // The escape writes into the stream: the document's head goes first.
  if (!headWritten_ && !DocumentHead()) return 0;
  auto state = ManualDuplexState(processor, static_cast<uint16_t>(devmode_.dmOrientation),
                                 secondPass, dialog);
  where_ = "DrvEscape";
  const ULONG answer =
      CallHook(escape_, &surface_, kEscapeManualDuplexState, static_cast<ULONG>(state.size()),
               static_cast<PVOID>(state.data()), ULONG{0}, static_cast<PVOID>(nullptr));
  if (settings_.listener) {
    std::string note = "escape " + std::to_string(kEscapeManualDuplexState) +
                       (secondPass ? " (second pass" : " (first pass") +
                       (dialog ? ", dialog requested)" : ")") + " answered " +
                       std::to_string(answer);
    // What the dialog component was asked, as the simulated machine recorded it.
    const auto component = sim::InstalledDuplexDialog();
    const size_t calls = component ? component->calls.size() : 0;
    if (calls > dialogCalls_) {
      const auto& c = component->calls.back();
      note += "; the dialog component's BDisplayDialog was called (mode " + std::to_string(c.mode) +
              ", steps";
      for (size_t i = 0; i < 6; ++i) {
        uint32_t v = 0;
        if (c.record.size() >= 1560) std::memcpy(&v, c.record.data() + 1536 + 4 * i, 4);
        note += " " + std::to_string(v);
      }
      note += ") and answered " + std::to_string(component->answer);
    } else if (dialog) {
      note += "; no dialog was shown";
    }
    dialogCalls_ = calls;
    settings_.listener->OnNote(note, nullptr, 0);
  }
  where_ = "outside a call";
  return answer;
}

// The print processor's view of an EMF job: its settings from escape 3880 (a RAW job has
// none, and prints as drawn).
ProcessorSettings JobRun::AskJobSettings() {
  ProcessorSettings processor;
  if (!job_.emf) return processor;
  std::vector<BYTE> record(kJobSettingsRecordBytes, 0);
  where_ = "DrvEscape";
  const ULONG answer =
      CallHook(escape_, &surface_, kEscapeJobSettings, ULONG{0}, static_cast<PVOID>(nullptr),
               static_cast<ULONG>(record.size()), static_cast<PVOID>(record.data()));
  where_ = "outside a call";
  if (answer)
    processor = ReadJobSettingsRecord(record.data(), record.size());
  else
    Warn("escape 3880 answered 0: the pages print in their order, one to a side");
  if (settings_.listener)
    settings_.listener->OnNote("escape 3880 answered " + std::to_string(answer) + ": booklet " +
                                   std::to_string(processor.booklet) + ", manual duplex " +
                                   std::to_string(processor.manualDuplex) + ", even sides first " +
                                   std::to_string(processor.evenFirst) + ", modal dialog " +
                                   std::to_string(processor.modalDialog) + ", face up " +
                                   std::to_string(processor.faceUp),
                               nullptr, 0);
  return processor;
}

bool JobRun::PlayPasses(const ProcessorSettings& processor, const PrintPlan& plan, DWORD pages,
                        const std::function<bool(const SheetSide&, bool last)>& draw) {
  for (const std::string& note : plan.notes) Warn(note);
  if (settings_.listener && job_.emf)
    for (size_t i = 0; i < plan.passes.size(); ++i)
      settings_.listener->OnNote("the print processor's pass " + std::to_string(i + 1) + ": " +
                                     DescribePass(plan.passes[i], pages),
                                 nullptr, 0);
  DWORD done = 0, total = 0;
  for (const PrintPass& pass : plan.passes) total += static_cast<DWORD>(pass.sides.size());
  for (size_t i = 0; i < plan.passes.size(); ++i) {
    if (plan.manualDuplex) {
      // Before the first pass the state; a job of one pass is printed as the second, unturned.
      // Between the passes the dialog step: the user turns the stack over.
      const bool second = i > 0 || plan.passes.size() == 1;
      SendManualDuplexState(processor, second, i > 0);
      if (failed_) return false;
    }
    for (const SheetSide& side : plan.passes[i].sides) {
      if (!draw(side, ++done == total)) return false;
      if (settings_.progress) settings_.progress(done, total);
    }
  }
  return !failed_;
}

// The print processor plays an EMF job: it asks for the job's settings and orders the pages
// into sheet sides and passes. A RAW job goes to the printer as the application drew it.
bool JobRun::PrintPages(DWORD pages) {
  const ProcessorSettings processor = AskJobSettings();
  if (!processor.booklet && !processor.manualDuplex) {
    // The pages in their order, one to a side: played as they come, so a long job's memory
    // does not grow with its pages.
    for (DWORD p = 1; p <= pages; ++p) {
      if (!DrawSide({p, false, {p}}, p == pages)) return false;
      if (settings_.progress) settings_.progress(p, pages);
    }
    return !failed_;
  }
  return PlayPasses(processor, PlanPasses(processor, pages, pagesPerSide_), pages,
                    [this](const SheetSide& side, bool last) { return DrawSide(side, last); });
}

// The document's pages, each as an application's page would start, with the document's bytes
// for content.
bool JobRun::DrawDocumentPages() {
  DocumentPages* document = settings_.document;
  {
    // The document's prolog and setup are read before its first page.
    Owner core(&clock_, false);
    if (!headWritten_ && !DocumentHead()) return false;
  }
  const auto& features = core_.services().features();
  const auto nup = features.find("PagesPerSheet");
  JobPaper paper;
  paper.paperWidthPt = layout_.page.paperWidthPt;
  paper.paperHeightPt = layout_.page.paperHeightPt;
  paper.landscape = layout_.page.landscape;
  paper.severalPerSheet = nup != features.end() && nup->second != "1";
  paper.fitToPaper = job_.fitToPaper;
  const ProcessorSettings processor = AskJobSettings();
  // A booklet puts every page on the job's paper, into its half.
  if (processor.booklet) paper.fitToPaper = true;
  document->SetPaper(paper, KnownForms());
  if (processor.booklet || processor.manualDuplex) {
    // The pages are played in another order than they come: the processor holds them, as it
    // holds the spooled job.
    std::vector<HeldPage> held;
    while (!failed_ && document->NextPage()) {
      HeldPage& page = held.emplace_back();
      page.place = document->placement();
      if (!document->WritePage([&page](std::string_view bytes, std::string_view part) {
            page.parts.emplace_back(std::string(part), std::string(bytes));
            return true;
          }))
        break;
    }
    if (document->failed())
      return Fail("the document, after page " + std::to_string(held.size()) + ": " +
                  document->error());
    const auto pages = static_cast<DWORD>(held.size());
    const bool ok = PlayPasses(
        processor, PlanPasses(processor, pages, pagesPerSide_), pages,
        [&](const SheetSide& side, bool last) { return DrawDocumentSide(side, last, held); });
    pageMedia_.clear();
    sheetSetup_.clear();
    onOwnSheet_ = false;
    return ok;
  }
  while (!failed_ && document->NextPage()) {
    WatermarkPageFacts facts;
    PrepareDocumentSheet(document->placement(), &facts);
    // An EMF job's pages each get the request, watermark or not (frames, the last page).
    if (job_.emf) RequestDocumentWatermark(facts);
    where_ = "DrvStartPage";
    if (!CallHook(startPage_, &surface_))
      return Fail("DrvStartPage failed on page " + std::to_string(page_ + 1));
    if (watermarkText_ && !DrawDocumentWatermark())
      return Fail("DrvTextOut failed on page " + std::to_string(page_));
    where_ = "outside a call";
    if (!document->WritePage(DocumentWriter())) break;
    if (!EndPage()) break;
    if (settings_.progress) settings_.progress(page_, 0);
  }
  pageMedia_.clear();
  sheetSetup_.clear();
  onOwnSheet_ = false;
  if (document->failed())
    return Fail("the document, after page " + std::to_string(page_) + ": " + document->error());
  return !failed_;
}

bool JobRun::DrawDocumentSide(const SheetSide& side, bool last, const std::vector<HeldPage>& held) {
  const auto count = static_cast<uint32_t>(held.size());
  const uint32_t first =
      side.pages.empty() ? count + 1 : *std::min_element(side.pages.begin(), side.pages.end());
  static const PagePlacement kJobSheet;  // a blank page fills a sheet of the job's paper
  WatermarkPageFacts sheet;
  PrepareDocumentSheet(first <= count ? held[first - 1].place : kJobSheet, &sheet);
  // The side's request, on the sheet its first page asked for.
  const WatermarkPageFacts facts =
      SideRequestFacts(side, count, sheet.pageWidth, sheet.pageHeight, sheet.orientation, last);
  if (job_.emf) RequestDocumentWatermark(facts);
  where_ = "DrvStartPage";
  if (!CallHook(startPage_, &surface_))
    return Fail("DrvStartPage failed on page " + std::to_string(first));
  if (watermarkText_ && !DrawDocumentWatermark())
    return Fail("DrvTextOut failed on page " + std::to_string(first));
  where_ = "outside a call";
  for (size_t cell = 0; cell < side.pages.size(); ++cell) {
    const uint32_t p = side.pages[cell];
    if (p > count) continue;  // a blank cell
    if (side.booklet)
      WriteCore(BookletCellBegin(layout_.page,
                                 cell == 0 ? BookletCell::Position1 : BookletCell::Position2),
                "booklet cell");
    for (const auto& [part, bytes] : held[p - 1].parts) WriteCore(bytes, part);
    if (side.booklet) WriteCore(std::string(BookletCellEnd()), "booklet cell");
  }
  return EndPage();
}

void JobRun::PrepareDocumentSheet(const PagePlacement& place, WatermarkPageFacts* facts) {
  // One page a side, in the document's order; its count is the document's %%Pages:.
  const DWORD count = job_.PagesToPrint();
  SheetSide side;
  side.side = page_ + 1;
  side.pages = {page_ + 1};
  *facts = SideRequestFacts(side, count, surface_.sizlBitmap.cx, surface_.sizlBitmap.cy,
                            static_cast<uint16_t>(devmode_.dmOrientation),
                            count != 0 && page_ + 1 == count);
  pageMedia_.clear();
  sheetSetup_.clear();
  if (place.ownSheet) {
    // As an application's new page size reaches the core: a sheet of that size, drawn straight.
    PageGeometry sheet = layout_.page;
    sheet.paperWidthPt = place.sheetWidthPt;
    sheet.paperHeightPt = place.sheetHeightPt;
    sheet.landscape = false;
    pageMedia_ = CorePageMedia(sheet, facts_.mirror, facts_.pageScale, place.asked);
    sheetSetup_ = DefineNupCall(sheet) + CorePageSetup(layout_.fontPixels);
    facts->pageWidth =
        static_cast<int32_t>(std::lround(sheet.paperWidthPt * sheet.resolutionX / 72));
    facts->pageHeight =
        static_cast<int32_t>(std::lround(sheet.paperHeightPt * sheet.resolutionY / 72));
    facts->orientation = 1;  // drawn straight, whatever its shape
  } else if (onOwnSheet_) {
    pageMedia_ = CorePageMedia(layout_.page, facts_.mirror, facts_.pageScale, "the job's paper");
  }
  onOwnSheet_ = place.ownSheet;
}

void JobRun::RequestDocumentWatermark(const WatermarkPageFacts& facts) {
  auto request = BuildWatermarkRequest(facts);
  where_ = "DrvEscape";
  const ULONG answer =
      CallHook(escape_, &surface_, kEscapeWatermarkRequest, static_cast<ULONG>(request.size()),
               static_cast<PVOID>(request.data()), ULONG{0}, static_cast<PVOID>(nullptr));
  if (settings_.listener)
    settings_.listener->OnNote("escape 3883, the print processor's page request (" +
                                   DescribeRequest(facts) + ") answered " + std::to_string(answer),
                               nullptr, 0);
}

// The text is drawn where the core's own pages draw it, captured by the plug-in, not shown.
bool JobRun::DrawDocumentWatermark() {
  where_ = "DrvEscape";
  CallHook(escape_, &surface_, kEscapeWatermarkTextStart, ULONG{0}, static_cast<PVOID>(nullptr),
           ULONG{0}, static_cast<PVOID>(nullptr));
  const LONG unit = layout_.page.resolutionX / 12;
  const LONG y = unit * 2 + layout_.fontPixels;
  STROBJ str{};
  str.cGlyphs = static_cast<ULONG>(watermarkText_->size());
  str.pwszOrg = const_cast<LPWSTR>(watermarkText_->c_str());
  POINTL org{unit * 2, y};
  str.rclBkGround = {org.x, y - layout_.fontPixels,
                     org.x + static_cast<LONG>(watermarkText_->size()) * unit, y};
  where_ = "DrvTextOut";
  return CallHook(textOut_, &surface_, &str, static_cast<FONTOBJ*>(nullptr),
                  static_cast<CLIPOBJ*>(nullptr), static_cast<RECTL*>(nullptr),
                  static_cast<RECTL*>(nullptr), static_cast<BRUSHOBJ*>(nullptr),
                  static_cast<BRUSHOBJ*>(nullptr), &org, MIX{0x0D0D});
}

bool JobRun::MakeStoredSection() {
  stored_.assign(kStoredSize, 0);
  if (!job_.privateSection) {
    result_->storedSectionFrom = "none (the job carries no private section)";
    return true;
  }
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.pdriverobj = &device_.devobj;
  p.hPrinter = printer_;
  p.hModule = core_.library().handle();
  p.pPublicDMIn = &devmode_;
  p.pPublicDMOut = &devmode_;
  p.pOEMDMOut = stored_.data();
  p.cbBufSize = kStoredSize;
  const HRESULT made = core_.plugin()->DevMode(OEMDM_DEFAULT, &p);
  if (FAILED(made))
    return Fail("DevMode DEFAULT failed: HRESULT " + HexText(made) + ", last error " +
                LastErrorText(GetLastError()));
  result_->storedSectionFrom = "DevMode DEFAULT";
  // An application's document properties merge the record once before its settings are
  // chosen; that fills the record's copy of the public DEVMODE, from which the next merge
  // takes the grey-level choice. A job that names no fields is validated all the same (its
  // settings get the job's copies, which the usage record counts by).
  std::vector<BYTE> defaults(stored_);
  p.pOEMDMIn = defaults.data();
  if (const HRESULT first = core_.plugin()->DevMode(OEMDM_VALIDATE, &p); FAILED(first))
    return Fail("DevMode VALIDATE failed: HRESULT " + HexText(first) + ", last error " +
                LastErrorText(GetLastError()));
  const bool fields = !job_.privateFields.is_null();
  std::vector<BYTE> input(stored_);
  if (fields) {
    kv::devmode::DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    BYTE* working = holder.Decompress(stored_.data(), stored_.size(), &ok, &length);
    if (!ok || !working) return Fail("the stored section from DevMode DEFAULT does not decompress");
    std::string why;
    if (!ApplyDevModeJson(job_.privateFields, working, &why)) return Fail("$.private: " + why);
    input.assign(kStoredSize, 0);
    if (!kv::devmode::StoreWorkingForm(working, kv::devmode::kWorkingFormSize, input.data(),
                                       input.size()))
      return Fail("$.private: the settings do not fit the stored section");
  }
  p.pOEMDMIn = input.data();
  p.cbBufSize = kStoredSize;
  const HRESULT hr = core_.plugin()->DevMode(OEMDM_VALIDATE, &p);
  if (FAILED(hr))
    return Fail("DevMode VALIDATE failed: HRESULT " + HexText(hr) + ", last error " +
                LastErrorText(GetLastError()));
  result_->storedSectionFrom = fields ? "DevMode DEFAULT, DevMode VALIDATE, the job's fields, "
                                        "DevMode VALIDATE"
                                      : "DevMode DEFAULT, DevMode VALIDATE, DevMode VALIDATE";
  return true;
}

// One document in the device context: DrvStartDoc, its pages, DrvEndDoc.
// Files the plug-in could not create, which it may have gone on without (its capture of the
// job, and so the copies it sends again).
void JobRun::NoteFileFailures() {
  const std::u16string capturePrefix = sim::machine().TempDirectory() + u"VX_";
  for (const auto& f : sim::machine().TakeFileFailures()) {
    std::string text = platform::Utf8(f.path) + ": ";
    if (f.noFolder) {
      const char* variable = std::getenv("TMPDIR");
      const std::string tmp = variable && *variable ? variable : "/tmp";
      std::error_code ec;
      const auto status = std::filesystem::status(tmp, ec);
      const std::string why = ec || !std::filesystem::exists(status) ? "no such folder"
                              : !std::filesystem::is_directory(status)
                                  ? "not a folder"
                                  : "last error " + LastErrorText(f.error);
      text += "the simulated machine's folder cannot be made under " + tmp + " (" + why + ")";
    } else {
      text +=
          std::string(f.writing ? "a write failed, " : "") + "last error " + LastErrorText(f.error);
    }
    const bool capture = platform::EqualsIgnoreCase(
        std::u16string_view(f.path).substr(0, capturePrefix.size()), capturePrefix);
    const std::string what =
        std::string(f.writing ? "the plug-in could not write " : "the plug-in could not create ") +
        text +
        (capture ? "; it printed without its capture of the job, so copies it sends again ("
                   "dmCopies " +
                       std::to_string(devmode_.dmCopies) + ") are missing"
                 : "");
    if (settings_.listener) settings_.listener->OnNote("warning: " + what, nullptr, 0);
    if (settings_.warning) settings_.warning(what);
    if (capture) result_->captureLost = true;
    if (capture)
      result_->fileFailures.insert(result_->fileFailures.begin(), text);
    else
      result_->fileFailures.push_back(std::move(text));
  }
}

bool JobRun::RunDocument() {
  headWritten_ = false;
  page_ = 0;
  std::u16string docName = platform::FromUtf8(job_.document);
  where_ = "DrvStartDoc";
  SetLastError(0);
  size_t said = DebugLines();
  if (!CallHook(Hooked<PFN_DrvStartDoc>(INDEX_DrvStartDoc), &surface_, docName.data(), job_.jobId))
    return Fail("DrvStartDoc failed: last error " + LastErrorText(GetLastError()) +
                PluginDebugText(said));
  // A DSC document given to the core prints its own pages instead of the described ones.
  const DWORD pages = settings_.document ? 0 : job_.PagesToPrint();
  if (settings_.document && !DrawDocumentPages()) return false;
  if (pages && !PrintPages(pages)) return false;
  result_->pages += page_;
  where_ = "DrvEndDoc";
  SetLastError(0);
  said = DebugLines();
  if (!CallHook(Hooked<PFN_DrvEndDoc>(INDEX_DrvEndDoc), &surface_, FLONG{0}))
    return Fail("DrvEndDoc failed: last error " + LastErrorText(GetLastError()) +
                PluginDebugText(said));
  where_ = "outside a call";
  return !failed_;
}

bool JobRun::Run(std::string* error) {
  sim::machine().TakeFileFailures();  // the job's own, not an earlier command's
  auto done = [&](bool ok) {
    NoteFileFailures();
    if (ok && result_->captureLost && job_.captureRequired)
      ok = Fail("the job's capture could not be made, so its copies would be missing: " +
                result_->fileFailures.front());
    // A failure the plug-in reports without a reason names the file that failed it.
    if (!ok && !result_->fileFailures.empty())
      error_ += " (the plug-in's file " + result_->fileFailures.front() + ")";
    if (!ok) *error = error_;
    return ok;
  };
  {
    const auto names = sim::machine().PrinterNames();
    if (names.empty()) return done(Fail("the machine has no print queue"));
    queue_ = names.front();
  }
  if (!core_.Start(settings_.pluginPath)) return done(Fail(core_.error()));
  core_.services().features() = machine_.features;
  core_.services().setWriter([this](PDEVOBJ, const BYTE* bytes, DWORD size) {
    Owner core(&clock_, false);
    return static_cast<DWORD>(Emit(FragmentSource::RouteAB, where_, bytes, size));
  });
  for (const auto& [feature, option] : job_.features) core_.services().features()[feature] = option;

  if (!OpenPrinterW(queue_.c_str(), &printer_, nullptr))
    return done(Fail("OpenPrinter failed: last error " + LastErrorText(GetLastError())));
  sim::machine().SetPrinterOutputSink(queue_, [this](const BYTE* bytes, size_t size) {
    result_->spooledBytes += size;
    if (!inEmit_ && settings_.listener)
      settings_.listener->OnNote("the spooler received " + std::to_string(size) +
                                     " bytes outside the stream (" + std::string(where_) + ")",
                                 bytes, size);
    if (settings_.printerOutput) settings_.printerOutput(bytes, size);
  });

  InitCoreDevice(&device_, this);
  devmode_ = job_.devmode;
  {
    const size_t n = std::min(queue_.size(), static_cast<size_t>(CCHDEVICENAME - 1));
    std::fill(std::begin(devmode_.dmDeviceName), std::end(devmode_.dmDeviceName), 0);
    std::copy_n(queue_.begin(), n, devmode_.dmDeviceName);
  }
  device_.devobj.hPrinter = printer_;
  device_.devobj.pPublicDM = &devmode_;
  bool ok = MakeStoredSection();
  device_.devobj.pOEMDM = job_.privateSection ? stored_.data() : nullptr;

  if (ok) {
    // The spooler's job, which the plug-in reads at the start of the document.
    auto guard = sim::machine().lock();
    auto& jobs = sim::machine().Spooler().jobs[queue_];
    const auto described = jobs.find(job_.jobId);
    sim::JobConfig j = described != jobs.end() ? described->second : sim::JobConfig{};
    ApplyJobRecordFields(job_.record, described != jobs.end(), &j);
    j.document = platform::FromUtf8(job_.document);
    j.datatype = job_.emf ? u"NT EMF 1.008" : u"RAW";
    j.totalPages = job_.PagesToPrint();
    sim::machine().Spooler().jobs[queue_][job_.jobId] = j;
  }

  HRESULT hr = S_OK;
  if (ok) {
    hr = core_.plugin()->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof pluginTable_, &pluginTable_);
    if (FAILED(hr)) ok = Fail("EnableDriver failed: HRESULT " + HexText(hr));
  }
  bool enabled = false;
  if (ok) {
    BuildDeviceInfo(devmode_, &gdi_, &devInfo_);
    if (!job_.emf) devInfo_.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    std::u16string name = queue_;
    PDEVOEM record = nullptr;
    SetLastError(0);
    hr = core_.plugin()->EnablePDEV(&device_.devobj, name.data(), 0, nullptr, sizeof gdi_, &gdi_,
                                    sizeof devInfo_, &devInfo_, CoreEnableData(), &record);
    if (FAILED(hr)) {
      ok = Fail("EnablePDEV failed: HRESULT " + HexText(hr) + ", last error " +
                LastErrorText(GetLastError()));
    } else {
      enabled = true;
      device_.devobj.pdevOEM = record;
    }
  }
  if (ok) {
    layout_ = LayoutFrom(devmode_, gdi_);
    PreparePages();
    surface_.dhpdev = &device_.devobj;
    surface_.hdev = &device_;
    surface_.sizlBitmap = gdi_.szlPhysSize;
    surface_.iType = 0;
    // A plug-in that takes empty writes takes the job's output.
    DWORD written = 0;
    viaPlugin_ = core_.plugin()->WritePrinter(&device_.devobj, nullptr, 0, &written) == S_OK;
    result_->throughPluginWritePrinter = viaPlugin_;

    for (DWORD d = 0; ok && d < job_.documents; ++d) ok = RunDocument();
  }
  if (enabled) core_.plugin()->DisablePDEV(&device_.devobj);
  {
    auto guard = sim::machine().lock();
    auto& jobs = sim::machine().Spooler().jobs[queue_];
    auto it = jobs.find(job_.jobId);
    if (it != jobs.end()) {
      it->second.size =
          static_cast<DWORD>(std::min<std::uint64_t>(result_->spooledBytes, 0xFFFFFFFF));
      it->second.pagesPrinted = result_->pages;
    }
  }
  sim::machine().SetPrinterOutputSink(queue_, {});
  ClosePrinter(printer_);
  printer_ = nullptr;
  core_.Stop();  // DisableDriver and the final Release
  return done(ok && !failed_);
}

}  // namespace

std::string InjectionName(DWORD point) {
  switch (point) {
    case PSINJECT_BEGINSTREAM:
      return "PSINJECT_BEGINSTREAM";
    case PSINJECT_PSADOBE:
      return "PSINJECT_PSADOBE";
    case PSINJECT_COMMENTS:
      return "PSINJECT_COMMENTS";
    case PSINJECT_BEGINSETUP:
      return "PSINJECT_BEGINSETUP";
    case PSINJECT_ENDSETUP:
      return "PSINJECT_ENDSETUP";
    case PSINJECT_TRAILER:
      return "PSINJECT_TRAILER";
    case PSINJECT_EOF:
      return "PSINJECT_EOF";
    case PSINJECT_BEGINPAGESETUP:
      return "PSINJECT_BEGINPAGESETUP";
    case PSINJECT_ENDPAGESETUP:
      return "PSINJECT_ENDPAGESETUP";
    case PSINJECT_SHOWPAGE:
      return "PSINJECT_SHOWPAGE";
    default:
      return "injection " + std::to_string(point);
  }
}

bool RunJob(const MachineSetup& machine, const JobDescription& job, const JobRunSettings& settings,
            JobRunResult* result, std::string* error) {
  *result = JobRunResult{};
  JobRun run(machine, job, settings, result);
  return run.Run(error);
}

}  // namespace host
