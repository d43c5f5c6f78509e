/*
 * Caps the print resolution for large pages. ApplyResolutionLimit first checks that the private
 * record is current and asks for the limit. It takes the page size in tenths of a millimetre from
 * the queue's forms through LookUpPageSize, or from the public DEVMODE. LimitedResolution then
 * halves the dpi until the longer side fits 32767 pixels, and the result goes into both DEVMODEs.
 */
#include "devmode/resolution_limit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "platform/last_error.h"
#include "platform/print_forms.h"
#include "settings/value_reads.h"

namespace kv::devmode {

namespace {

constexpr SHORT kLowestLimitedDpi = 150;
constexpr std::int64_t kLargestPixels = 32767;
constexpr DWORD kPrivatePaperWins = 0x100;
constexpr DWORD kLimitLargePages = 0x10000;

// Thousandths of a millimetre to tenths, rounded up.
SHORT Tenths(LONG thousandths) {
  // For example 210001 gives (210001 + 99) / 100 = 2101; negative values truncate toward zero, and
  // the result is clamped to the SHORT range.
  const std::int64_t t = thousandths >= 0 ? (std::int64_t{thousandths} + 99) / 100
                                          : -((-std::int64_t{thousandths}) / 100);
  return static_cast<SHORT>(std::clamp<std::int64_t>(t, INT16_MIN, INT16_MAX));
}

}  // namespace

SHORT LimitedResolution(SHORT width, SHORT length, SHORT dpi) {
  SHORT d = dpi;
  bool tooLarge = false;
  // The size is checked before each halving, and the loop ends once dpi is 150 or less. For
  // example, 30000 tenths at 600 dpi is 70866 pixels and halves to 300; 35433 pixels halves to
  // 150, where the loop stops without checking again. A starting dpi of 150 or less is halved at
  // most once.
  do {
    const float scale = static_cast<float>(d) / 254.0f;
    const auto p = std::max(static_cast<std::int64_t>(static_cast<float>(length) * scale),
                            static_cast<std::int64_t>(static_cast<float>(width) * scale));
    tooLarge = p > kLargestPixels;
    if (tooLarge) d = static_cast<SHORT>(d / 2);
  } while (d > kLowestLimitedDpi && tooLarge);
  return d;
}

bool LookUpPageSize(HANDLE printer, const DEVMODEW& pub, const BYTE* in, SHORT* width,
                    SHORT* length) {
  DWORD needed = 0, count = 0;
  std::vector<BYTE> block;
  // If the first call succeeds with no buffer, the queue has no forms; otherwise it must fail with
  // ERROR_INSUFFICIENT_BUFFER and ask for a nonzero size within kMaxValueBytes.
  if (EnumFormsW(printer, 1, nullptr, 0, &needed, &count)) {
    count = 0;  // a queue without forms
  } else {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0 || needed > kMaxValueBytes)
      return false;
    block.resize(needed);
    if (!EnumFormsW(printer, 1, block.data(), needed, &needed, &count)) return false;
    // The count is clamped to the entries the block can hold, so forms[i] stays inside the buffer.
    count = std::min<DWORD>(count, static_cast<DWORD>(block.size() / sizeof(FORM_INFO_1W)));
  }
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(block.data());
  const auto exists = [&](std::int64_t i) { return i >= 0 && i < std::int64_t{count}; };

  const ConstRecord rec(in);
  const DWORD flags = rec.Get<"appFlags">();
  const std::int64_t size = pub.dmPaperSize;
  const std::int64_t privateSize = rec.Get<"paperSize">();
  // Paper sizes select forms starting from 1: size 9 reads forms[8].
  std::int64_t index = size - 1;
  // The private paper size wins only when the app flag allows it, it differs from the public size,
  // fit-to-paper is not 1, and its form exists as a user form.
  if ((flags & kPrivatePaperWins) && size != privateSize && rec.Get<"fitToPaper">() != 1 &&
      exists(privateSize - 1) && forms[privateSize - 1].Flags == FORM_USER)
    index = privateSize - 1;
  // Sizes of 256 and above use the form table only with the private-paper flag; otherwise, or when
  // no form matches, the public width and length are used.
  if (exists(index) && (size < 256 || (flags & kPrivatePaperWins))) {
    *width = Tenths(forms[index].Size.cx);
    *length = Tenths(forms[index].Size.cy);
  } else {
    *width = pub.dmPaperWidth;
    *length = pub.dmPaperLength;
  }
  return true;
}

void ApplyResolutionLimit(HANDLE printer, const BYTE* in, DEVMODEW* pubIn, DEVMODEW* pubOut) {
  if (!in || !pubIn) return;
  const ConstRecord rec(in);
  if (rec.Get<"dwVersion">() != kCurrentVersion) return;
  const DWORD mode = rec.Get<"resolutionLimitMode">();
  // Runs for resolutionLimitMode 1, or for mode 0 when the large-page app flag is set.
  if (!(mode == 1 || (mode == 0 && (rec.Get<"appFlags">() & kLimitLargePages)))) return;

  SHORT width = pubIn->dmPaperWidth, length = pubIn->dmPaperLength;
  // Paper size 0 uses the public width and length directly, and a failed lookup falls back to them
  // as well.
  if (pubIn->dmPaperSize != 0 && !LookUpPageSize(printer, *pubIn, in, &width, &length)) {
    width = pubIn->dmPaperWidth;
    length = pubIn->dmPaperLength;
  }
  // A zero width or length leaves both DEVMODEs unchanged.
  if (width == 0 || length == 0) return;
  const SHORT dpi = LimitedResolution(width, length, pubIn->dmPrintQuality);
  // Print quality and Y resolution get the same value in the input DEVMODE, and in the output one
  // when it is given.
  for (DEVMODEW* dm : {pubIn, pubOut}) {
    if (!dm) continue;
    dm->dmPrintQuality = dpi;
    dm->dmYResolution = dpi;
  }
}

}  // namespace kv::devmode
