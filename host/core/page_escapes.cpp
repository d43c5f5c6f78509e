/*
 * Passes the page escapes a job description lists to the plug-in's DrvEscape and reports each
 * answer to the listener, answers QUERYESCSUPPORT for the core from a fixed list, and splits
 * watermark text into the pieces an application draws between escapes. When the watermark is
 * drawn, SendPageEscapes skips the escapes tied to a glyph count, and WatermarkTextParts places
 * them between the pieces.
 */
#include "host/core/page_escapes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace host {

namespace {

// QUERYESCSUPPORT, SETCOPYCOUNT, PASSTHROUGH, GETTECHNOLOGY, POSTSCRIPT_DATA, POSTSCRIPT_IGNORE,
// POSTSCRIPT_PASSTHROUGH, POSTSCRIPT_IDENTIFY, POSTSCRIPT_INJECTION.
constexpr ULONG kSupported[] = {8, 17, 19, 20, 37, 38, 4115, 4117, 4118};

}  // namespace

ULONG CoreEscapeSupport(ULONG inSize, const void* in) {
  // The queried escape is read as a 16-bit value when the input holds 2 or 3 bytes and as a 32-bit
  // value from 4 bytes on; no input, or fewer than 2 bytes, answers 0.
  if (!in || inSize < 2) return 0;
  ULONG escape = 0;
  if (inSize < 4) {
    uint16_t narrow;
    std::memcpy(&narrow, in, 2);
    escape = narrow;
  } else {
    std::memcpy(&escape, in, 4);
  }
  return std::find(std::begin(kSupported), std::end(kSupported), escape) != std::end(kSupported)
             ? 1
             : 0;
}

void SendPageEscape(PFN_DrvEscape escape, SURFOBJ* surface, const JobEscape& e,
                    FragmentListener* listener) {
  if (!escape) return;
  std::vector<BYTE> input = e.input;
  // The output buffer starts zeroed at the size the description asks for, so any bytes the plug-in
  // leaves unwritten are reported as 00.
  std::vector<BYTE> output(e.outputSize, 0);
  const ULONG answer = escape(
      surface, e.escape, static_cast<ULONG>(input.size()), input.empty() ? nullptr : input.data(),
      static_cast<ULONG>(output.size()), output.empty() ? nullptr : output.data());
  if (!listener) return;
  // Each output byte becomes two lowercase hex digits (0xA5 gives "a5"), so the note carries
  // printable text.
  std::string hex;
  for (BYTE b : output) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  const std::string heading = "escape " + std::to_string(e.escape) + " (input " +
                              std::to_string(input.size()) + " bytes, output " +
                              std::to_string(output.size()) + " bytes) answered " +
                              std::to_string(answer) + (hex.empty() ? "" : ", output:");
  listener->OnNote(heading, reinterpret_cast<const BYTE*>(hex.data()), hex.size());
}

void SendPageEscapes(PFN_DrvEscape escape, SURFOBJ* surface, const JobPage& page,
                     FragmentListener* listener, bool watermarkDrawn) {
  for (const JobEscape& e : page.escapes)
    if (!watermarkDrawn || !e.afterWatermarkGlyphs) SendPageEscape(escape, surface, e, listener);
}

std::vector<WatermarkTextPart> WatermarkTextParts(const std::u16string& text, const JobPage& page,
                                                  bool* ended) {
  *ended = false;
  std::vector<const JobEscape*> during;
  for (const JobEscape& e : page.escapes)
    if (e.afterWatermarkGlyphs) during.push_back(&e);
  std::stable_sort(during.begin(), during.end(), [](const JobEscape* a, const JobEscape* b) {
    return *a->afterWatermarkGlyphs < *b->afterWatermarkGlyphs;
  });
  std::vector<WatermarkTextPart> parts;
  // Escapes at the same count share one piece, and a count past the end is held to the text's
  // length: with "ABCDE" and escapes at 2, 2 and 7, the result is "AB" followed by the first two
  // escapes and "CDE" followed by the third.
  size_t drawn = 0;
  for (const JobEscape* e : during) {
    const size_t at = std::min(*e->afterWatermarkGlyphs, text.size());
    if (parts.empty() || at > drawn) parts.push_back({text.substr(drawn, at - drawn), {}});
    drawn = at;
    parts.back().escapesAfter.push_back(e);
    if (e->escape == kEscapeWatermarkTextEnd) {
      *ended = true;
      return parts;
    }
  }
  if (parts.empty() || drawn < text.size()) parts.push_back({text.substr(drawn), {}});
  return parts;
}

}  // namespace host
