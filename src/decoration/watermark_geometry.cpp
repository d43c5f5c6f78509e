// Sizes, angles and cells are worked out in floating point and 64-bit integers, and clamped
// before they become integers, so no setting or page request can overflow or put "nan" or
// "inf" into the PostScript.
#include "decoration/watermark_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace kv {

namespace {

constexpr uint32_t kMonochromeMode = 1;
constexpr int16_t kPortrait = 1;
constexpr int16_t kLandscape = 2;
constexpr int16_t kLongEdgeDuplex = 2;
// Larger than any sheet a printer takes, small enough for every integer type on the way.
constexpr float kSizeLimit = 1.0e6f;

constexpr uint32_t kColorTable[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00,
                                    0xFFFF00, 0xFF0000, 0xFF00FF};

// NaN becomes 0 and infinities clamp to plus or minus kSizeLimit, so later integer casts stay
// defined.
float ClampSize(float size) {
  if (std::isnan(size)) return 0.0f;
  return std::clamp(size, -kSizeLimit, kSizeLimit);
}

// Whole degrees of the direction (x, y), truncated toward zero.
int64_t Degrees(int64_t y, int64_t x) {
  const float radians =
      static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
  return static_cast<int64_t>(static_cast<double>(radians) * 180.0 / 3.141592653589793);
}

bool IsPageOrientation(int64_t o) {
  return o == kPortrait || o == kLandscape;
}

}  // namespace

float UsableScale(float factor) {
  // Zero, negative, NaN and infinite factors all count as 1.
  return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

bool IsUnscaled(const WatermarkFacts& f) {
  return UsableScale(f.pageScaleFactor) == 1.0f;
}

WatermarkSize ComputeWatermarkSize(const WatermarkFacts& f) {
  float size = static_cast<float>(f.size);
  // Booklet shrinking needs both page sides positive so that the divisions are defined.
  if (f.booklet != 0 && f.pageHeight > 0 && f.pageWidth > 0) {
    // A booklet cell is a half sheet: shrink toward its diagonal share of the page.
    const int64_t v = f.areaHeight, l = f.pageHeight, m = f.areaWidth, n = f.pageWidth;
    const float r = std::sqrt(2.0f);
    // When the area fills the page, each share is 1/sqrt(2) - 0.085, about 0.622, so a size of 100
    // becomes 62.
    const float vertical =
        (static_cast<float>(l - v) + static_cast<float>(v) / r) / static_cast<float>(l) - 0.085f;
    const float horizontal =
        (static_cast<float>(n - m) + static_cast<float>(m) / r) / static_cast<float>(n) - 0.085f;
    size = size * (vertical + horizontal) * 0.5f;
  }
  const float scale = UsableScale(f.pageScaleFactor);
  if (!((f.fitToPaper == 0 || f.fitToPaperScaleContent == 0) && scale == 1.0f)) size *= scale;
  size = ClampSize(size);
  // Both the truncated integer and the clamped float are kept.
  return {static_cast<int64_t>(size), size};
}

WatermarkAngles ComputeWatermarkAngles(const WatermarkFacts& f) {
  const int64_t a = f.angle;
  // Unless both orientations are 1 or 2, p and q start as the setting's angle, and only the later
  // half-turn and right-to-left steps change them.
  int64_t p = a, q = a;
  int64_t w = 0, h = 0;
  if (f.resolutionX > 0 && f.resolutionY > 0) {
    // Pixels over dots per inch, truncated to whole inches; both stay zero when either resolution
    // isn't positive, and Degrees(0, 0) then returns 0.
    w = f.pageWidth / f.resolutionX;
    h = f.pageHeight / f.resolutionY;
  }
  const bool diagonal = f.angleMode == 0;
  const int64_t pub = f.orientation, page = f.pageOrientation;
  if (f.booklet == 0) {
    if (IsPageOrientation(pub) && IsPageOrientation(page)) {
      if (!diagonal) {
        p = a;
        q = a + 90;
      } else if (pub == kPortrait && page == kPortrait) {
        p = Degrees(h, w);
        q = p + 90;
      } else if (pub == kPortrait) {
        p = Degrees(h, w);
        q = Degrees(w, h) + 90;
      } else if (page == kPortrait) {
        p = Degrees(w, h);
        q = p + 90;
      } else {
        p = Degrees(h, w);
        q = p + 90;
      }
    }
  } else if (IsPageOrientation(pub) && IsPageOrientation(page)) {
    if (diagonal) {
      if (pub == kPortrait) {
        q = Degrees(w, h);
        p = Degrees(h, w);
      } else {
        p = Degrees(w, h);
        q = Degrees(h, w);
      }
    }
    p += 90;
    q += 180;
    // On long-edge duplex, odd page counts swap the two angles and add extra turns.
    if (f.dmDuplex == kLongEdgeDuplex && f.watermarkPageCount % 2 == 1) {
      // The back of a booklet sheet.
      const int64_t oldP = p, oldQ = q;
      p = oldQ + (diagonal ? 106 : 90);
      q = oldP + (diagonal ? 253 : 270);
    }
  }
  if (f.firstHalfRotate && f.pagesPerSheetIndex == 1 && IsUnscaled(f)) {
    p += 180;
    q += 180;
  }
  // Only values of 360 and more are reduced; a negative angle stays as it is.
  if (p >= 360) p %= 360;
  if (q >= 360) q %= 360;
  if (IsRightToLeftLanguage(f.uiLanguage)) {
    if (f.angleMode == 0 || f.angleMode == 2) {
      // Mirrors the angle, so 53 becomes 307; then q moves half a turn to the other side, and
      // exactly 180 stays.
      p = 360 - p;
      q = 360 - q;
    }
    if (q > 180) {
      q -= 180;
    } else if (q < 180) {
      q += 180;
    }
  }
  return {p, q};
}

uint32_t WatermarkColorRef(uint32_t choice) {
  // Choices past the table's end give the first entry.
  return choice < std::size(kColorTable) ? kColorTable[choice] : 0;
}

bool WatermarkIsColoured(const WatermarkFacts& f) {
  return f.colorCapability != kMonochromeMode && f.dmColor != 1 && f.colorChoice != 0;
}

std::string WatermarkRgbText(const WatermarkFacts& f) {
  const uint32_t c = WatermarkColorRef(f.colorChoice);
  char text[48];
  // The low byte comes first as red, as in a Windows COLORREF: a value of 0x336699 would print
  // "0.60 0.40 0.20".
  std::snprintf(text, sizeof text, "%1.2f %1.2f %1.2f", (c & 0xFF) / 255.0,
                ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  return text;
}

float WatermarkShear(const WatermarkFacts& f, float size) {
  // Styles 2 and 3 shear by 0.34 of the size, so 50 gives 17.
  if (f.fontStyle != 2 && f.fontStyle != 3) return 0.0f;
  return static_cast<float>(static_cast<double>(size) * 0.34);
}

PatternFamily WatermarkPatternFamily(const WatermarkFacts& f) {
  // The integer-space setting wins over both other families.
  if (f.integerPatternSpace == 1) return PatternFamily::IntegerSpace;
  // The colour family follows the device and the choice only, not the job's colour mode.
  if (f.colorCapability != kMonochromeMode && f.colorChoice != 0) return PatternFamily::Colour;
  return PatternFamily::Monochrome;
}

BookletCell ComputeBookletCell(const WatermarkFacts& f) {
  if (f.resolutionX <= 0 || f.resolutionY <= 0) return {0, 0};
  const bool portrait = f.orientation == kPortrait;
  const int64_t across = portrait ? f.areaWidth : f.areaHeight;
  const int64_t down = portrait ? f.areaHeight : f.areaWidth;
  // Pixels become whole points before the 0.86 share: 4800 pixels at 600 dpi give 576 points, then
  // 495.
  const auto points = [](int64_t pixels, int32_t resolution) {
    const float cell = 0.86f * static_cast<float>(pixels * 72 / resolution);
    return static_cast<int64_t>(ClampSize(cell));
  };
  return {points(across, f.resolutionX), points(down, f.resolutionY)};
}

bool IsRightToLeftLanguage(uint16_t langId) {
  // Keeps the low 10 bits, the primary language of a LANGID, and tests two values.
  const uint16_t primary = langId & 0x3FF;
  return primary == 0x01 || primary == 0x0D;
}

}  // namespace kv
