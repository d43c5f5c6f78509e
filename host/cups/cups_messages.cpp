/*
 * Turns outside text into single, displayable CUPS message lines on standard error. SequenceLength
 * checks one UTF-8 sequence and MendUtf8 uses it to replace bad bytes. MessageText runs on the
 * mended text, so it can find two-byte C1 controls by their lead byte alone.
 */
#include "host/cups/cups_messages.h"

#include <cstdio>

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed: a final "\xE2\x82" gives 0 here.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string MendUtf8(std::string_view text, bool* changed) {
  std::string out;
  out.reserve(text.size());
  bool mended = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      mended = true;
      // Only the lead byte is skipped, so each stray continuation byte after it gets its own
      // U+FFFD: a cut-off "\xE2\x82" becomes two.
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  if (changed) *changed = mended;
  return out;
}

std::string MessageText(std::string_view text) {
  const std::string valid = MendUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    // After mending, 0xC2 only ever leads a valid pair, so testing the next byte against 0x9F is
    // enough; the pair becomes one '?'.
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
      out += '?';  // a C1 control character (U+0080 to U+009F)
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void CupsSay(const char* level, std::string_view message) {
  const std::string line = std::string(level) + ": " + MessageText(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void CupsPage(unsigned long sheet, int copies) {
  std::fprintf(stderr, "PAGE: %lu %d\n", sheet, copies);
  std::fflush(stderr);
}

}  // namespace host
