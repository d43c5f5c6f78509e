// Header comments for stored jobs, the N-up comment, the frame flag, and the N-up definitions
// and page rotation of manual duplex.
#include "jobstream/document_setup.h"

#include "jobstream/bounded_text.h"
#include "jobstream/document_setup_fragments.h"
#include "jobstream/injection_context.h"
#include "jobstream/injection_dispatcher.h"
#include "jobstream/render_common.h"
#include "jobstream/stream_writers.h"
#include "platform/last_error.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

namespace fr = fragments;

// Processing-mode value that, together with separator pages and a port other than a file, selects
// the separator variant of the rotated N-up definition.
constexpr uint32_t kProcessingFull = 3;
constexpr std::size_t kFrameFlagBytes = 256;
constexpr std::size_t kRotationBytes = 256;

// Length of the longest prefix of `utf8` within `maxBytes` that ends on a character boundary.
std::size_t CutOnBoundary(std::string_view utf8, std::size_t maxBytes) {
  // A text that already fits is kept whole. Otherwise the loop steps back from the cut point over
  // UTF-8 continuation bytes (10xxxxxx).
  if (utf8.size() <= maxBytes) return utf8.size();
  // For "aé" (61 C3 A9) and maxBytes 2, byte 2 is A9, a continuation byte, so n falls to 1 and
  // only "a" is kept.
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return n;
}

// "prefix" + value + "suffix", the value cut so that the suffix always fits.
void WriteCommentLine(const OutputRoutes& routes, std::string_view prefix,
                      std::u16string_view value, std::string_view suffix) {
  Fragment text;
  // The value gets whatever the fragment holds after the prefix, the suffix and one reserved byte,
  // so the suffix is never cut off.
  const std::size_t room = text.capacity() - 1 - prefix.size() - suffix.size();
  text.Copy(prefix).Append(DscCommentText(value, room)).Append(suffix);
  routes.Command(text);
}

}  // namespace

std::string DscCommentText(std::u16string_view text, std::size_t maxBytes) {
  std::string utf8 = platform::Utf8(text);
  // Only single bytes below 0x20 and 0x7F are replaced. Bytes of multibyte UTF-8 characters are
  // 0x80 or above and are left alone.
  for (char& c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  // The cut comes after the replacement, so a control byte becomes '?' and still counts as one
  // byte.
  utf8.resize(CutOnBoundary(utf8, maxBytes));
  return utf8;
}

PortKind JobPortKind(PDEVOBJ pdevobj, const PerJobRecord& record) {
  // A port kind the record has already fixed for the job takes priority over the queue's. Without
  // a device object the kind is kOtherPort.
  if (record.jobFactsKnown) return record.portKind;
  return pdevobj ? GetPortKind(pdevobj->hPrinter) : kOtherPort;
}

void WriteRotatedNupDefinition(PDEVOBJ pdevobj, const PerJobRecord&, const devmode::Record& s,
                               PortKind portKind) {
  if (!pdevobj || !s.bytes()) return;
  // One page per sheet, or a booklet, needs no N-up definition.
  if (PagesPerSheetFor(s.Get<"pagesPerSheetIndex">()) == 1 || s.Get<"booklet">() != 0) return;
  const bool separator = s.Get<"separatorPage">() != 0 &&
                         s.Get<"processingMode">() == kProcessingFull && portKind != kFilePort;
  Fragment text;
  text.Copy(separator ? fr::kRotatedNupSeparatorFirst : fr::kRotatedNupFirst)
      .Append(fr::kRotatedNupBody);
  OutputRoutes(pdevobj, nullptr).Spool(text);
}

void WriteNupProcedureDefinition(PDEVOBJ pdevobj, const PerJobRecord& r, const devmode::Record& s) {
  if (!pdevobj || !s.bytes()) return;
  // Manual duplex counts as on when either the setting or the record says so. A nonzero
  // manualDuplexPending means the first half is still to come, and nothing is written then.
  const bool manualDuplex = s.Get<"manualDuplex">() == 1 || r.manualDuplexActive == 1;
  if (!manualDuplex || r.manualDuplexPending != 0) return;
  if (PagesPerSheetFor(s.Get<"pagesPerSheetIndex">()) == 1 || s.Get<"booklet">() != 0) return;
  OutputRoutes(pdevobj, nullptr).Spool(fr::kNupProcedure);
}

void WriteHeaderComments(InjectionContext& ctx) {
  const auto& s = ctx.settings;
  // Header comments are written only for jobs that use job storage.
  if (s.Get<"jobStorageMode">() == 0) return;
  // The owner name is bounded to the array length minus one, so a name with no terminator still
  // stops inside the array.
  const std::u16string owner(
      ctx.record.pjlUserName,
      platform::BoundedLength(ctx.record.pjlUserName, std::size(ctx.record.pjlUserName) - 1));
  // Only the Plain product class gets the "%!PS-Adobe" line first.
  if (ctx.productClass == ProductClass::Plain) ctx.routes.Command(fr::kPsAdobe);
  WriteCommentLine(ctx.routes, fr::kTitle, s.Text<"jobName">(), "\r\n");
  // kForEnd ends the line with "%", so the next line from the core is turned into a comment.
  WriteCommentLine(ctx.routes, fr::kFor, owner, fr::kForEnd);
}

void WriteNupComment(InjectionContext& ctx) {
  // The first entry whose page count matches is written. A count not in the table, such as 3,
  // writes nothing.
  for (const auto& nup : fr::kNupNames) {
    if (nup.pages != ctx.pagesPerSheet) continue;
    Fragment text;
    text.Copy("%%\"NUP = ").Append(nup.name).Append("\"\r\n");
    ctx.routes.Command(text);
    return;
  }
}

int WriteFrameFlag(InjectionContext& ctx) {
  if (!ctx.pdevobj) {
    // Without a device object the call fails with ERROR_INVALID_DATA and returns 0. Every other
    // path returns 1.
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const PageWatermark& w = ctx.record.pageWatermark;
  // Frames are on only when the page-border setting is 1 and the watermark page number lies within
  // a nonzero page count. For number 3 of 2 the line "/framenup F d" is written.
  const bool framed =
      ctx.settings.Get<"nupPageBorders">() == 1 && w.pageCount != 0 && w.pageNumber <= w.pageCount;
  TextBuffer<kFrameFlagBytes> text;
  text.Copy(framed ? fr::kFrameNupOn : fr::kFrameNupOffLine);
  ctx.routes.Command(text);
  return 1;
}

void WriteRotatedNupDefinition(InjectionContext& ctx) {
  WriteRotatedNupDefinition(ctx.pdevobj, ctx.record, ctx.settings, ctx.portKind);
}

void WritePageRotation180(InjectionContext& ctx) {
  // The 180-degree turn is written only for one page per sheet or for a booklet; any other N-up
  // layout returns here.
  if (ctx.pagesPerSheet != 1 && ctx.settings.Get<"booklet">() == 0) return;
  TextBuffer<kRotationBytes> text;
  text.Copy(fr::kPageRotation180);
  ctx.routes.Spool(text);
}

}  // namespace kv
