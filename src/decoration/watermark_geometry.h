// The numbers the watermark procedures carry: text size, the portrait and landscape angles,
// colour and the booklet cell. Pure functions of the page's facts, so they are tested as tables.
#pragma once

#include <cstdint>
#include <string>

#include "decoration/watermark_patterns.h"

namespace kv {

// Everything the watermark procedures depend on, gathered once per page from the settings, the
// public DEVMODE and the per-job record.
struct WatermarkFacts {
  // Settings.
  int32_t angle = 52;
  int32_t size = 80;
  uint32_t angleMode = 0;
  uint32_t density = 1;
  uint32_t fontStyle = 0;
  uint32_t colorChoice = 0;
  uint32_t colorCapability = 1;
  uint32_t fitToPaper = 0;
  uint32_t fitToPaperScaleContent = 1;
  float pageScaleFactor = 1.0f;
  uint32_t firstPageOnly = 0;
  uint32_t mirrorImage = 0;
  uint32_t booklet = 0;
  uint32_t pagesPerSheetIndex = 1;
  // Public DEVMODE.
  int16_t orientation = 1;
  int32_t resolutionX = 600;  // dmPrintQuality
  int32_t resolutionY = 600;  // dmYResolution
  int16_t dmColor = 1;
  int16_t dmDuplex = 1;
  // Per-job record and the page's request.
  uint32_t watermarkPageCount = 0;
  uint32_t integerPatternSpace = 0;
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  uint16_t pageOrientation = 1;
  uint16_t secondOrientation = 0;
  // Derived elsewhere: N-up and duplex rules, the interface language.
  uint32_t pagesPerSheet = 1;
  uint32_t effectivePagesPerSheet = 1;
  bool firstHalfRotate = false;
  uint16_t uiLanguage = 0x0409;
};

// The scale factor in use: one that is not a finite positive number counts as 1.0.
float UsableScale(float factor);
bool IsUnscaled(const WatermarkFacts& f);

struct WatermarkSize {
  int64_t written;  // "/VXWMSize n def"
  float size;       // the size the italic shear is worked out from
};
WatermarkSize ComputeWatermarkSize(const WatermarkFacts& f);

struct WatermarkAngles {
  int64_t portrait;
  int64_t landscape;
};
WatermarkAngles ComputeWatermarkAngles(const WatermarkFacts& f);

// 0x00BBGGRR of a colour choice; any unknown choice is black.
uint32_t WatermarkColorRef(uint32_t choice);
bool WatermarkIsColoured(const WatermarkFacts& f);
// "r.rr g.gg b.bb" of the chosen colour.
std::string WatermarkRgbText(const WatermarkFacts& f);
// The italic shear; 0 for upright styles.
float WatermarkShear(const WatermarkFacts& f, float size);

PatternFamily WatermarkPatternFamily(const WatermarkFacts& f);

// The booklet cell in points; 0 where a resolution is 0 or below.
struct BookletCell {
  int64_t width;
  int64_t height;
};
BookletCell ComputeBookletCell(const WatermarkFacts& f);

// The right-to-left interface languages mirror the angles.
bool IsRightToLeftLanguage(uint16_t langId);

}  // namespace kv
