// The watermark procedures written at each watermarked page's setup, in three pieces: the
// size, colour and angle procedures (A), the halftone pattern (B, not on every page) and the
// centring and drawing procedures (C). The composers are pure; the writer gathers the facts.
#pragma once

#include "decoration/watermark_geometry.h"
#include "jobstream/bounded_text.h"
#include "jobstream/injection_context.h"

namespace kv {

inline constexpr std::size_t kWatermarkProcsetBytes = 5000;

// Whether this page's procedures carry the pattern: the first watermarked page, every page of a
// first-page-only watermark, and any page before an invocation has run the pattern definition.
bool WatermarkPatternDue(const WatermarkFacts& f, bool patternDefined);

void ComposeWatermarkPieceA(const WatermarkFacts& f, BoundedText& out);
void ComposeWatermarkPieceB(const WatermarkFacts& f, BoundedText& out);
void ComposeWatermarkPieceC(const WatermarkFacts& f, BoundedText& out);

// The facts of the current page, from a context with settings, public DEVMODE and record.
WatermarkFacts GatherWatermarkFacts(InjectionContext& ctx);

}  // namespace kv
