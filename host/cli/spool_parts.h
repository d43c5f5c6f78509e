// A spooled job's two parts: the PJL header in front and the PostScript document after it, and
// the PJL header as text a person reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The universal exit sequence that starts and ends a PJL job.
inline constexpr std::string_view kUniversalExit = "\x1b%-12345X";

struct SpoolLayout {
  std::string pjl;                    // the bytes before the PostScript (empty without PJL)
  std::uint64_t postscriptStart = 0;  // offset of "%!PS"
  std::uint64_t postscriptEnd = 0;    // before a closing universal exit sequence, or the end
  bool hasPostScript = false;
};

// Finds the parts of the spool file at `path`; false with *error when it cannot be read. The PJL
// header is looked for in the file's first MiB.
bool ReadSpoolLayout(const std::string& path, SpoolLayout* layout, std::string* error);

// Copies the PostScript part of the spool file to `out`; false with *error on failure.
bool CopyPostScript(const std::string& spool, const SpoolLayout& layout, const std::string& out,
                    std::string* error);

// The PJL header one command a line: the command's words, then each "NAME = value" as
// "NAME: value" with quotation marks taken off and control bytes shown as \xNN; the universal
// exit sequence as "UEL".
std::string PjlAsText(std::string_view pjl);

}  // namespace host
