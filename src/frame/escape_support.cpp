/*
 * Answers support queries for a fixed list of escapes and tests whether the job's settings need
 * EMF spooling. DecideEscapeSupport reads the escape number, leaves unlisted escapes to the core,
 * and for listed ones uses booklet, passthrough permission, EMF need and the application's name to
 * choose between forwarding and refusing.
 */
#include "frame/escape_support.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devmode/devmode_record.h"
#include "jobstream/render_common.h"
#include "platform/debug_output.h"

namespace kv {

namespace {

constexpr ULONG kPostScriptIgnore = 38;
// Escapes whose support depends on the job; queries for others go to the core unchanged.
constexpr ULONG kDecidedEscapes[] = {19, 37, 38, 4096, 4097, 4098, 4115, 4117, 4118, 4568};
constexpr uint32_t kAppFlagPassthroughNeedsEmf = 0x200;
constexpr uint32_t kAppFlagCombinedMedia = 0x40000;
constexpr uint32_t kJobFlagSeparator = 0x10;

// Only when the combined-media app flag is set: true when slot 3 of the paper selection differs
// from the document in both source and media, or when combinedMediaEmf is set. Each call writes a
// debug line.
bool CombinedMedia(const devmode::Record& s) {
  if (!(s.Get<"appFlags">() & kAppFlagCombinedMedia)) return false;
  const bool combined = (s.Get<"paperSelection.source">(3) != s.Get<"documentSource">() &&
                         s.Get<"paperSelection.media">(3) != s.Get<"documentMedia">()) ||
                        s.Get<"combinedMediaEmf">() != 0;
  OutputDebugStringA(combined ? "TJP: Enabling EMF for combined media"
                              : "TJP: Not Enabling EMF for combined media");
  return combined;
}

// Lowercases ASCII letters only and leaves every other byte as it is.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool EmfNeeded(const PerJobRecord& record) {
  const devmode::Record s(record.privateDM);
  if (s.Get<"fitToPaper">() == 1 || s.Get<"separatorPage">() == 1 ||
      (s.Get<"jobFlags">() & kJobFlagSeparator) || s.Get<"booklet">() != 0 ||
      s.Get<"pagesPerSheetIndex">() != 1 || s.Get<"manualDuplex">() == 1 ||
      s.Get<"specialPagesEnabled">() == 1 || s.Get<"watermarkEnabled">() == 1 ||
      record.emulatePhotonixMargins == 1 || record.symmetricMargins == 1 ||
      record.posterPrinting == 1)
    return true;
  for (size_t i = 0; i < 30; ++i)
    if (s.Get<"pageExceptions.inUse">(i)) return true;
  return record.alternateLetterhead != 0 || CombinedMedia(s);
}

EscapeSupport DecideEscapeSupport(PDEVOBJ pdevobj, const PerJobRecord& record, ULONG inSize,
                                  const BYTE* in) {
  if (inSize == 0 || !in) return EscapeSupport::Supported;
  if (inSize < 2) return EscapeSupport::NotSupported;
  ULONG escape = 0;
  if (inSize < 4) {
    uint16_t narrow;
    std::memcpy(&narrow, in, 2);
    escape = narrow;
  } else {
    std::memcpy(&escape, in, 4);
  }
  if (std::find(std::begin(kDecidedEscapes), std::end(kDecidedEscapes), escape) ==
      std::end(kDecidedEscapes))
    return EscapeSupport::AskCore;
  if (!record.privateDM) return EscapeSupport::NotSupported;
  const devmode::Record s(record.privateDM);
  const bool ignore = escape == kPostScriptIgnore;
  auto forwardIf = [](bool yes) {
    return yes ? EscapeSupport::AskCore : EscapeSupport::NotSupported;
  };
  // When the passthrough feature exists, EMF is needed and the passthrough-needs-EMF flag is set,
  // only escape 38 with no booklet and no fit-to-paper goes to the core. Every other listed escape
  // is refused.
  if (FeatureExists(pdevobj, u"VXPassthrough") && EmfNeeded(record) &&
      (s.Get<"appFlags">() & kAppFlagPassthroughNeedsEmf))
    return forwardIf(ignore && s.Get<"booklet">() == 0 && s.Get<"fitToPaper">() != 1);
  // Otherwise a booklet refuses every listed escape. Without passthrough permission only 38 is
  // forwarded. With it, the other listed escapes go to the core, and 38 goes only for mspub.exe in
  // any ASCII case.
  if (s.Get<"booklet">() != 0) return EscapeSupport::NotSupported;
  if (record.passthroughAllowed == 0) return forwardIf(ignore);
  if (!ignore) return EscapeSupport::AskCore;
  return forwardIf(Lower(s.Text<"appExeName">()) == "mspub.exe");
}

}  // namespace kv
