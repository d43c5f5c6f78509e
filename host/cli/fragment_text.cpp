/*
 * Names where each fragment of the spooled stream came from and renders its raw bytes as
 * printable, prefixed lines. FragmentOrigin picks the form by source: core fragments name their
 * place, and plug-in fragments name their injection point when one is set, or otherwise their
 * place.
 */
#include "host/cli/fragment_text.h"

#include <cstdio>

namespace host {

namespace {

const char* SourceName(FragmentSource source) {
  switch (source) {
    case FragmentSource::Core:
      return "core";
    case FragmentSource::RouteAB:
      return "plug-in, route A/B (DrvWriteSPBuf)";
    case FragmentSource::RouteC:
      return "plug-in, route C (DrvWriteSpoolBuf)";
  }
  // Reached only for a value outside the three enumerators, since the switch has no default.
  return "?";
}

}  // namespace

std::string FragmentOrigin(const Fragment& f) {
  std::string origin = SourceName(f.source);
  if (f.source == FragmentSource::Core) {
    origin += ": " + std::string(f.where);
  } else if (f.injection) {
    // A nonzero injection is shown both as InjectionName gives it and as its number, e.g. "... at
    // NAME (3)". Zero means there is none, so the place is shown instead.
    origin += " at " + InjectionName(f.injection) + " (" + std::to_string(f.injection) + ")";
  } else {
    origin += " in " + std::string(f.where);
  }
  return origin;
}

std::string VisibleLines(std::string_view bytes, std::string_view prefix) {
  std::string out, line;
  const auto flush = [&] {
    out.append(prefix).append(line).append("\n");
    line.clear();
  };
  // Only a newline ends a line: \r is shown but does not break, so a CRLF ending shows as \r\n.
  // Bytes below 0x20 or from 0x7F up become \xNN, e.g. 0x1B gives \x1B.
  for (const unsigned char c : bytes) {
    if (c == '\n') {
      line += "\\n";
      flush();
    } else if (c == '\r') {
      line += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      line += esc;
    } else {
      line += static_cast<char>(c);
    }
  }
  // A final line without a newline is still emitted; empty input gives an empty string.
  if (!line.empty()) flush();
  return out;
}

}  // namespace host
