// The job description's own pages as an application draws them: the print processor's request,
// the watermark text, page number, text, pictures and frame of each page on its side.
#include <algorithm>
#include <string>
#include <vector>

#include "host/core/core_document.h"
#include "host/core/job_images.h"
#include "host/core/job_run.h"
#include "host/core/nup_layout.h"
#include "host/core/page_escapes.h"
#include "host/document/dsc_comment_line.h"
#include "platform/text_codec.h"

namespace host {

// One page as an application draws it: page number, the page's text, a frame.
void JobRun::PreparePages() {
  const auto& features = core_.services().features();
  const auto nup = features.find("PagesPerSheet");
  const std::string option = nup == features.end() ? "1" : nup->second;
  pageSetup_ = DefineNupCall(layout_.page, option) + CorePageSetup(layout_.fontPixels);
  pagesPerSide_ = static_cast<uint32_t>(
      NupLayoutFor(option, layout_.page.paperWidthPt, layout_.page.paperHeightPt, false)
          .pagesPerSheet);
  if (pagesPerSide_ == 1 && option != "1") {
    PageWarning("the core's PagesPerSheet option \"" + dsc::Shown(option) +
                "\" is none of 1, 2, 4, 6, 9, 16: one page a sheet");
  }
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

}  // namespace host
