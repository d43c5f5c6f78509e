// A document's pages through the plug-in: each page's sheet, request and watermark text, played
// in the document's order or held for the print processor's passes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/core/core_document.h"
#include "host/core/job_run.h"
#include "host/document/page_media.h"

namespace host {

// What the page requests count a document's pages by, and where that count comes from.
void JobRun::NotePageCount(const PageCount& count) {
  if (!settings_.listener) return;
  const DWORD pages = job_.PagesToPrint();
  std::string note;
  if (count.known) {
    note = "the document's pages, counted before the job: " + std::to_string(count.pages);
    if (pages != count.pages)
      note += "; the job says " + std::to_string(pages) + ", which the page requests count";
  } else {
    note = "the document's page count is not known (" + count.why + ")";
    note += pages ? ": the page requests count the " + std::to_string(pages) +
                        " pages the document or the job says"
                  : ": the page requests count 0 pages, so no page is flagged the last one and "
                    "N-up frames, which need a count, are left out";
  }
  settings_.listener->OnNote(note, nullptr, 0);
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
  NotePageCount(document->pageCount());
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

}  // namespace host
