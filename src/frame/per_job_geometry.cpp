// The page geometry EnablePDEV reports to the graphics engine: symmetric margins, auto-duplex
// scaling and emulated margins, borderless forms and the colour count.
#include <cmath>
#include <limits>

#include "decoration/emulated_margins.h"
#include "frame/per_job_steps.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// Settings appFlags bit that makes RaiseColourCount act.
constexpr uint32_t kAppFlagColourCount = 0x1000;

// Margins compare as unsigned numbers: a negative difference counts as very large.
int32_t LargerUnsigned(int32_t a, int32_t b) {
  return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b) ? a : b;
}
// Subtracts in unsigned arithmetic, so a result outside int32 wraps instead of overflowing a
// signed value.
int32_t Minus(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Twice(int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * 2u);
}
// Truncation that saturates instead of overflowing.
int32_t Truncate(float v) {
  // NaN and infinities give 0.
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Physical page size in device units, taken from szlPhysSize.
struct Page {
  int32_t W, H;
};

// The offset the configuration gives for the page, when it gives one.
bool EmulatedOffset(EnableJob& job, POINTL* offset) {
  const auto& option = job.xmlFileUsed;
  if (!option) return false;
  const DEVMODEW& pub = *job.pdevobj->pPublicDM;
  EmulatedMarginsQuery query;
  query.paperWidth = pub.dmPaperWidth;
  query.paperLength = pub.dmPaperLength;
  query.orientation = pub.dmOrientation;
  query.logPixelsX = job.gdiInfo->ulLogPixelsX;
  query.logPixelsY = job.gdiInfo->ulLogPixelsY;
  const auto found = FindEmulatedMargins(job.pdevobj->hPrinter, *option, query);
  if (!found) return false;
  *offset = *found;
  return true;
}

// Each margin is the unsigned larger of the near offset and the far margin. For example, W 5100, x
// 100 and w 4800 give a right margin of 200, so marginX is 200 and printableWidth is 5100 − 400 =
// 4700. An emulated x of 250 with physOffsetX 100 gives fx = 400. That makes marginX 400,
// printableWidth 4300 and ulHorzRes 5100 − 500 = 4600.
void Scale(EnableJob& job, bool emulate, Page page) {
  PerJobRecord& r = job.record;
  GDIINFO& g = *job.gdiInfo;
  int32_t x = g.ptlPhysOffset.x, y = g.ptlPhysOffset.y;
  const int32_t w = static_cast<int32_t>(g.ulHorzRes), h = static_cast<int32_t>(g.ulVertRes);
  r.marginX = LargerUnsigned(x, Minus(Minus(page.W, x), w));
  r.marginY = LargerUnsigned(y, Minus(Minus(page.H, h), y));
  if (emulate) {
    POINTL offset{0, 0};
    // Emulation without a configured offset reports a zero physical offset.
    if (!EmulatedOffset(job, &offset)) offset = {0, 0};
    g.ptlPhysOffset = offset;
    x = offset.x;
    y = offset.y;
  }
  float fx = x > r.physOffsetX ? static_cast<float>(2.0 * x - r.physOffsetX)
                               : static_cast<float>(r.marginX);
  float fy = y > r.physOffsetY ? static_cast<float>(2.0 * y - r.physOffsetY)
                               : static_cast<float>(r.marginY);
  fx = std::fmax(fx, static_cast<float>(r.marginX));
  fy = std::fmax(fy, static_cast<float>(r.marginY));
  r.marginX = Truncate(fx);
  r.marginY = Truncate(fy);
  r.printableWidth = Minus(page.W, Truncate(2 * fx));
  r.printableHeight = Minus(page.H, Truncate(2 * fy));
  if (emulate) {
    g.ulHorzRes = static_cast<ULONG>(Minus(page.W, Twice(x)));
    g.ulVertRes = static_cast<ULONG>(Minus(page.H, Twice(y)));
  }
}

}  // namespace

// The record starts with the core's offsets and resolution, so a job that is not scaled reports
// them unchanged as its margins. Symmetric margins apply only to simplex jobs without manual
// duplex. Auto-duplex scaling applies only on the other path, and only without emulation.
void ApplyGeometry(EnableJob& job) {
  PerJobRecord& r = job.record;
  GDIINFO& g = *job.gdiInfo;
  const Page page{g.szlPhysSize.cx, g.szlPhysSize.cy};
  r.physOffsetX = r.marginX = g.ptlPhysOffset.x;
  r.physOffsetY = r.marginY = g.ptlPhysOffset.y;
  r.printableWidth = static_cast<int32_t>(g.ulHorzRes);
  r.printableHeight = static_cast<int32_t>(g.ulVertRes);

  r.emulatePhotonixMargins = FeatureIs(job.pdevobj, u"VXEmulatePhotonixMargins", u"TRUE");
  const bool emulate = r.emulatePhotonixMargins != 0;
  bool scale;
  if (job.pdevobj->pPublicDM->dmDuplex == 1 && job.settings.Get<"manualDuplex">() == 0) {
    r.symmetricMargins = FeatureIs(job.pdevobj, u"VXSymmetricMargins", u"TRUE");
    if (r.symmetricMargins) {
      int32_t x = g.ptlPhysOffset.x, y = g.ptlPhysOffset.y;
      const int32_t w = static_cast<int32_t>(g.ulHorzRes), h = static_cast<int32_t>(g.ulVertRes);
      const int32_t right = Minus(Minus(page.W, x), w);
      const int32_t bottom = Minus(Minus(page.H, h), y);
      // Both sides take the larger margin. For example, a left offset of 100 and a right margin of
      // 200 become 200 on each side, and ulHorzRes becomes W − 400.
      x = LargerUnsigned(x, right);
      y = LargerUnsigned(y, bottom);
      g.ptlPhysOffset = {x, y};
      g.ulHorzRes = static_cast<ULONG>(Minus(page.W, Twice(x)));
      g.ulVertRes = static_cast<ULONG>(Minus(page.H, Twice(y)));
    }
    scale = emulate;
  } else {
    r.autoDuplexScaling = FeatureIs(job.pdevobj, u"VXAutoDuplexScaling", u"TRUE") && !emulate;
    scale = emulate || r.autoDuplexScaling;
  }
  if (scale) Scale(job, emulate, page);
}

// Copies at most CCHFORMNAME characters into a zeroed buffer, so the form name is always
// terminated. A borderless form makes the whole physical page printable with no offset.
void ApplyBorderlessForm(EnableJob& job) {
  if (!FeatureExists(job.pdevobj, u"VXBorderLessPhoto")) return;
  const DEVMODEW& pub = *job.pdevobj->pPublicDM;
  WCHAR form[CCHFORMNAME + 1] = {};
  for (size_t i = 0; i < CCHFORMNAME && pub.dmFormName[i]; ++i) form[i] = pub.dmFormName[i];
  if (!CVXCommon::IsBorderlessForm(form)) return;
  GDIINFO& g = *job.gdiInfo;
  g.ptlPhysOffset = {0, 0};
  g.ulHorzRes = static_cast<ULONG>(g.szlPhysSize.cx);
  g.ulVertRes = static_cast<ULONG>(g.szlPhysSize.cy);
}

// Raises the count to at least 256, then steps down by one when the low 16 bits are zero. For
// example, 65536 becomes 65535, and 256 stays 256.
void RaiseColourCount(EnableJob& job) {
  if (!(job.settings.Get<"appFlags">() & kAppFlagColourCount)) return;
  GDIINFO& g = *job.gdiInfo;
  if (g.ulNumColors < 256) g.ulNumColors = 256;
  if ((g.ulNumColors & 0xFFFF) == 0) g.ulNumColors -= 1;
}

// Reads up to two '_'-separated tokens. An empty token takes no slot, so "__5" fills out[0] with
// 5. A token is cut to 255 characters. It may have leading blanks or tabs and one sign; digits are
// read until the first non-digit. A token with no digits still takes a slot, with value 0. A
// magnitude above INT32_MAX also gives 0, so "-2147483648" gives 0.
std::array<int32_t, 2> ParseCustomRange(std::u16string_view option) {
  std::array<int32_t, 2> out{0, 0};
  size_t start = 0, token = 0;
  constexpr size_t kTokenChars = 255;
  while (token < 2 && start < option.size()) {
    size_t end = option.find(u'_', start);
    if (end == std::u16string_view::npos) end = option.size();
    if (end > start) {
      const std::u16string_view text = option.substr(start, std::min(end - start, kTokenChars));
      bool negative = false;
      size_t i = 0;
      while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
      if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
      int64_t value = 0;
      bool overflow = false;
      for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > std::numeric_limits<int32_t>::max()) {
          overflow = true;  // an unreadable number counts as none
          break;
        }
      }
      out[token++] = overflow ? 0 : static_cast<int32_t>(negative ? -value : value);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace kv
