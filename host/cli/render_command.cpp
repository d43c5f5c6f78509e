// kvrend render: runs a job (or takes a spool file) and renders its PostScript to PNG pages with
// Ghostscript, or shows its PJL header as text.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/child_process.h"
#include "host/cli/commands.h"
#include "host/cli/spool_parts.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_job.h"
#include "host/system/host_system.h"

namespace host {

namespace {

// Ghostscript prints this after each page it finished (set up through its EndPage procedure).
constexpr std::string_view kPageMark = "%%[ kvrend page done ]%%";
constexpr unsigned kProgressEvery = 10;

void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend render: %s\n", message.c_str());
}

// A file in the temporary folder, removed when it goes.
class TempFile {
 public:
  explicit TempFile(const char* suffix) {
    if (!MakeTemporaryFile("render", suffix, &path_)) path_.clear();
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool PositiveNumber(const std::string& text, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end || v < 1 || v > 100000) return false;
  *value = static_cast<int>(v);
  return true;
}

struct RenderOptions {
  std::string machineFile, jobFile, documentFile, spoolFile, output;
  std::string pluginPath = DefaultPluginPath();
  int dpi = 72, first = 0, last = 0;
  bool pjl = false;
  bool fitToPaper = false;
};

// Runs the job into `spool`; false after saying why.
bool RunJobTo(const RenderOptions& o, const std::string& spool) {
  MachineSetup machine;
  JobDescription job;
  std::string error;
  if (!LoadMachineDescriptionFile(o.machineFile, &machine, &error) ||
      !LoadJobDescriptionFile(o.jobFile, &job, &error)) {
    Error(error);
    return false;
  }
  if (o.fitToPaper) job.fitToPaper = true;
  DocumentInput document;
  const auto warn = [](const std::string& w) {
    std::fprintf(stderr, "kvrend render: warning: %s\n", w.c_str());
  };
  JobRunSettings settings;
  settings.pluginPath = o.pluginPath;
  settings.warning = warn;
  if (!o.documentFile.empty()) {
    if (!document.Open(o.documentFile, warn, &error)) {
      Error(error);
      return false;
    }
    std::vector<std::string> notes;
    ApplyDocumentFacts(document.header(), JobSetsFromFile(o.jobFile), &job, &notes);
    for (const auto& note : notes) warn(note);
    settings.document = document.pages();
  }
  FILE* out = std::fopen(spool.c_str(), "wb");
  if (!out) {
    Error("cannot write " + spool + ": " + std::strerror(errno));
    return false;
  }
  settings.printerOutput = [out](const BYTE* bytes, size_t size) {
    std::fwrite(bytes, 1, size, out);
  };
  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  const bool written = std::fclose(out) == 0;
  if (!ok || !written) {
    Error(ok ? "cannot write " + spool : error);
    return false;
  }
  return true;
}

// DIR, or a pattern with a %d in it, as Ghostscript's output file pattern.
std::string OutputPattern(const std::string& output, std::string* error) {
  if (output.find('%') != std::string::npos) {
    // Only one page-number conversion, and no other, reaches Ghostscript's format.
    size_t conversions = 0;
    for (size_t i = output.find('%'); i != std::string::npos; i = output.find('%', i + 1)) {
      if (i + 1 < output.size() && output[i + 1] == '%') {
        ++i;
        continue;
      }
      ++conversions;
      size_t j = i + 1;
      while (j < output.size() && std::isdigit(static_cast<unsigned char>(output[j]))) ++j;
      if (j >= output.size() || output[j] != 'd') conversions = 99;
    }
    if (conversions != 1) {
      *error = "the output pattern '" + output + "' needs exactly one %d (or %03d) for the page";
      return {};
    }
    return output;
  }
  std::error_code ec;
  std::filesystem::create_directories(output, ec);
  if (ec) {
    *error = "cannot make the folder " + output + ": " + ec.message();
    return {};
  }
  return output + "/page-%03d.png";
}

int Render(const RenderOptions& o, const std::string& spool) {
  SpoolLayout layout;
  std::string error;
  if (!ReadSpoolLayout(spool, &layout, &error)) {
    Error(error);
    return 1;
  }
  if (o.pjl) {
    std::fputs(PjlAsText(layout.pjl).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!layout.hasPostScript) {
    Error(spool + ": no PostScript (\"%!PS\") after the PJL header");
    return 1;
  }
  const std::string pattern = OutputPattern(o.output, &error);
  if (pattern.empty()) {
    Error(error);
    return 2;
  }
  TempFile ps(".ps");
  if (ps.path().empty() || !CopyPostScript(spool, layout, ps.path(), &error)) {
    Error(ps.path().empty() ? "cannot make a temporary file" : error);
    return 1;
  }
  std::vector<std::string> argv = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-sDEVICE=png16m",
                                   "-r" + std::to_string(o.dpi),
                                   "-sOutputFile=" + pattern};
  if (o.first) argv.push_back("-dFirstPage=" + std::to_string(o.first));
  if (o.last) argv.push_back("-dLastPage=" + std::to_string(o.last));
  // Each finished page prints a mark, so progress and errors can name the page.
  argv.push_back("-c");
  argv.push_back("<< /EndPage {exch pop 2 ne dup {(" + std::string(kPageMark) +
                 ") = flush} if} bind >> setpagedevice");
  argv.push_back("-f");
  argv.push_back(ps.path());
  unsigned pages = 0;
  std::vector<std::string> messages;
  const int status = RunChild(
      argv,
      [&](std::string_view line) {
        if (line == kPageMark) {
          ++pages;
          if (pages % kProgressEvery == 0)
            std::fprintf(stderr, "kvrend render: %u pages rendered\n", pages);
          return;
        }
        if (messages.size() < 40) messages.emplace_back(line);
      },
      &error);
  if (status < 0) {
    Error(error);
    return 1;
  }
  if (status != 0) {
    std::string why;
    for (const auto& m : messages)
      if (why.empty() &&
          (m.find("Error") != std::string::npos || m.find("error") != std::string::npos))
        why = m;
    Error("Ghostscript stopped on page " + std::to_string(pages + 1) + " (exit status " +
          std::to_string(status) + ")" + (why.empty() ? "" : ": " + why));
    for (const auto& m : messages) std::fprintf(stderr, "  gs: %s\n", m.c_str());
    return 1;
  }
  // Pages outside --first and --last are run but not written.
  const unsigned last = o.last ? std::min<unsigned>(pages, static_cast<unsigned>(o.last)) : pages;
  const unsigned first = o.first ? static_cast<unsigned>(o.first) : 1;
  const unsigned written = last >= first ? last - first + 1 : 0;
  std::printf("%s: %u page%s rendered at %d dpi\n", pattern.c_str(), written,
              written == 1 ? "" : "s", o.dpi);
  return 0;
}

}  // namespace

int RunRender(const Args& args) {
  RenderOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    if (MachineOption(args, &i, &o.machineFile)) continue;
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--job" && hasValue) {
      o.jobFile = args[++i];
    } else if (a == "--document" && hasValue) {
      o.documentFile = args[++i];
    } else if (a == "--spool" && hasValue) {
      o.spoolFile = args[++i];
    } else if ((a == "-o" || a == "--output") && hasValue) {
      o.output = args[++i];
    } else if (a == "--plugin" && hasValue) {
      o.pluginPath = args[++i];
    } else if ((a == "-r" || a == "--resolution") && hasValue) {
      if (!PositiveNumber(args[++i], &o.dpi) || o.dpi > 2400) {
        Error("-r takes a resolution from 1 to 2400 dpi");
        return 2;
      }
    } else if ((a == "--first" || a == "--last") && hasValue) {
      if (!PositiveNumber(args[++i], a == "--first" ? &o.first : &o.last)) {
        Error(a + " takes a page number from 1");
        return 2;
      }
    } else if (a == "--pjl") {
      o.pjl = true;
    } else if (a == "--fit-to-paper") {
      o.fitToPaper = true;
    } else {
      Error("unknown argument '" + a + "' (see kvrend render --help)");
      return 2;
    }
  }
  if (!o.pjl && o.output.empty()) {
    Error("-o DIR or -o PATTERN (with %d for the page) is needed");
    return 2;
  }
  if (o.first && o.last && o.first > o.last) {
    Error("--first is after --last");
    return 2;
  }
  if (!o.spoolFile.empty() && (!o.jobFile.empty() || !o.documentFile.empty())) {
    Error("--spool takes a spool file as it is; it goes without --job and --document");
    return 2;
  }
  if (!o.spoolFile.empty()) return Render(o, o.spoolFile);
  TempFile spool(".prn");
  if (spool.path().empty()) {
    Error("cannot make a temporary file");
    return 1;
  }
  if (!RunJobTo(o, spool.path())) return 1;
  return Render(o, spool.path());
}

}  // namespace host
