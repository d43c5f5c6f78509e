// The staple detail dictionary and the finishing "None" blocks.
#include "jobstream/bounded_text.h"
#include "jobstream/finishing_fragments.h"
#include "jobstream/injection_context.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"

namespace kv {

namespace {

namespace fr = fragments;

constexpr short kPortrait = 1;
constexpr short kLandscape = 2;

// Whether N-up turned the content so that it binds as landscape.
bool LandscapeBound(short orientation, uint32_t pagesPerSheetIndex) {
  // Indices 2 and 4 (2 and 6 pages per sheet by PagesPerSheetFor) turn the sheet, so portrait
  // content binds as landscape and landscape content binds as portrait. For example, orientation 1
  // with index 3 gives false.
  const bool turnsSheet = pagesPerSheetIndex == 2 || pagesPerSheetIndex == 4;
  return (orientation == kPortrait && turnsSheet) || (orientation == kLandscape && !turnsSheet);
}

}  // namespace

void WriteFinishingDetails(InjectionContext& ctx) {
  // Nothing is written without a device, its public devmode or settings bytes.
  if (!ctx.pdevobj || !ctx.pdevobj->pPublicDM || !ctx.settings.bytes()) return;
  const auto staple = ReadFeature(ctx.pdevobj, u"StapleLocation");
  // "None" is in the list, so an explicit None still gets the dictionary. A missing feature writes
  // nothing.
  if (!staple || !OptionIsAnyOf(*staple, fr::kDetailedStaplePositions)) return;
  const bool landscape = LandscapeBound(ctx.pdevobj->pPublicDM->dmOrientation,
                                        ctx.settings.Get<"pagesPerSheetIndex">());
  Fragment text;
  text.Copy(fr::kStapleDetailStart)
      .Append(landscape ? fr::kStapleDetailLandscape : fr::kStapleDetailPortrait)
      .Append("\r\n");
  ctx.routes.Spool(text);
}

void WriteFinishingNoneBlocks(InjectionContext& ctx) {
  if (!ctx.pdevobj) return;
  // Class CnMfd gets its staple, punch and fold blocks. Every other class gets the punch and
  // staple MediaProcessing blocks. Each line goes out as a separate command.
  if (ctx.productClass == ProductClass::CnMfd) {
    for (const auto& block : fr::kCnMfdNoneBlocks)
      for (std::string_view line : block) ctx.routes.Command(line);
    return;
  }
  for (const auto& block : fr::kMediaProcessingNoneBlocks)
    for (std::string_view line : block) ctx.routes.Command(line);
}

}  // namespace kv
