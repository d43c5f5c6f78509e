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
#include "host/cli/picture_files.h"
#include "host/cli/spool_parts.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_job.h"
#include "host/system/host_system.h"
#include "platform/interrupts.h"

namespace host {

namespace {

// Ghostscript prints this after each page it finished (set up through its EndPage procedure).
constexpr std::string_view kPageMark = "%%[ kvrend page done ]%%";
// A progress line is printed after every 10th finished page.
constexpr unsigned kProgressEvery = 10;

void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend render: %s\n", message.c_str());
}

// A file in the temporary folder, removed when it goes or the command is interrupted.
class TempFile {
 public:
  // errno is cleared first so a failure that sets none reports "no name is free"; on failure path_
  // stays empty and reason_ holds the message.
  explicit TempFile(const char* suffix) {
    errno = 0;
    if (!MakeTemporaryFile("render", suffix, &path_)) {
      reason_ = "cannot make a temporary file in " + TemporaryFolder() + ": " +
                (errno ? std::strerror(errno) : "no name is free");
      path_.clear();
      return;
    }
    platform::RemoveIfInterrupted(path_);
  }
  // The file is removed before it is unregistered, so it stays registered until it is gone.
  ~TempFile() {
    if (path_.empty()) return;
    std::remove(path_.c_str());
    platform::KeepIfInterrupted(path_);
  }
  // Why it could not be made, as a message.
  const std::string& reason() const { return reason_; }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string reason_;
};

// The job's own resolution when the spool file does not say (the driver's default).
constexpr int kDefaultDeviceDpi = 600;
// Ghostscript's PNG devices scale down by at most this factor.
constexpr int kMostDownScale = 8;

// The whole text must be a decimal number from 1 to 100000: "", "0", "12x" and an overflowing
// value (errno set) are all rejected, leaving *value unchanged.
bool PositiveNumber(const std::string& text, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end || v < 1 || v > 100000) return false;
  *value = static_cast<int>(v);
  return true;
}

// The number at the start of `text`, 1 to 9600.
void PositiveNumberPrefix(const std::string& text, int* value) {
  // At most five leading digits are read, and *value changes only for 1 to 9600: "600X600" gives
  // 600, while "12000" or "123456" (read as 12345) leave it as it was.
  int v = 0;
  size_t i = 0;
  for (; i < text.size() && i < 5 && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = v * 10 + (text[i] - '0');
  if (i > 0 && v >= 1 && v <= 9600) *value = v;
}

// first and last are 0 when not given, meaning no bound.
struct RenderOptions {
  std::string machineFile, jobFile, documentFile, spoolFile, output;
  std::string pattern;  // Ghostscript's output file pattern, made from output
  std::string pluginPath = DefaultPluginPath();
  int dpi = 72, first = 0, last = 0;
  int deviceDpi = 0;  // the job's resolution, 0 until known
  bool dpiGiven = false;
  bool pluginGiven = false;
  bool pjl = false;
  bool fitToPaper = false;
};

// The resolution a spool file's job was made for: PJL's RESOLUTION, else the PostScript's
// /HWResolution, else 0.
int SpoolResolution(const std::string& pjl, const std::string& path) {
  // Upper-casing lets RESOLUTION match in any case; each occurrence is tried until one yields a
  // number.
  std::string upper;
  for (const char c : pjl) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int dpi = 0;
  for (size_t at = upper.find("RESOLUTION"); at != std::string::npos && !dpi;
       at = upper.find("RESOLUTION", at + 1)) {
    // 10 is the length of "RESOLUTION"; for "@PJL SET RESOLUTION = 1200" the spaces and '=' are
    // skipped and 1200 is read.
    size_t i = at + 10;
    while (i < upper.size() && (upper[i] == ' ' || upper[i] == '=')) ++i;
    PositiveNumberPrefix(upper.substr(i), &dpi);
  }
  if (dpi) return dpi;
  // The fallback reads at most the first 1 MiB of the spool file; a /HWResolution further in is
  // not found.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::string head(size_t{1} << 20, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  const size_t at = head.find("/HWResolution");
  if (at == std::string::npos) return 0;
  // 13 is the length of "/HWResolution"; for "/HWResolution [600 600]" the space and '[' are
  // skipped and 600 is read from at most 16 characters.
  size_t i = at + 13;
  while (i < head.size() && (head[i] == ' ' || head[i] == '[')) ++i;
  PositiveNumberPrefix(head.substr(i, 16), &dpi);
  return dpi;
}

// Runs the job into `spool`, noting its resolution in *deviceDpi; false after saying why.
bool RunJobTo(const RenderOptions& o, const std::string& spool, int* deviceDpi) {
  // Loads and prepares the job the same way as kvrend print, but sends the spooled bytes to a
  // plain file.
  MachineSetup machine;
  JobDescription job;
  std::string error;
  if (!LoadMachineDescriptionFile(o.machineFile, &machine, &error) ||
      !LoadJobDescriptionFile(o.jobFile, &job, &error)) {
    Error(error);
    return false;
  }
  ShowWarnings("render", machine.warnings);
  ShowWarnings("render", job.warnings);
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
    ApplyDocumentFacts(document.header(), JobSetsFromFile(o.jobFile), &job, &notes,
                       document.pageCount());
    for (const auto& note : notes) warn(note);
    settings.document = document.pages();
  }
  FILE* out = std::fopen(spool.c_str(), "wb");
  if (!out) {
    Error("cannot write " + spool + ": " + std::strerror(errno));
    return false;
  }
  *deviceDpi = std::max<int>(job.devmode.dmPrintQuality, job.devmode.dmYResolution);
  bool written = true;
  int reason = 0;
  settings.printerOutput = [out, &written, &reason](const BYTE* bytes, size_t size) {
    // Once a write fails, later writes are skipped, so `reason` keeps the first error's errno.
    if (written && std::fwrite(bytes, 1, size, out) != size) written = false, reason = errno;
  };
  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  // A flush or close error counts only when nothing failed before it, so the first error is the
  // one reported; fclose runs in every case.
  if (written && std::fflush(out) != 0) written = false, reason = errno;
  if (std::fclose(out) != 0 && written) written = false, reason = errno;
  if (!ok || !written) {
    // When the job itself failed, its error is reported in place of any write error.
    Error(ok ? "cannot write " + spool + ": " + std::strerror(reason) : error);
    return false;
  }
  return true;
}

// DIR, or a pattern with a %d in it, as Ghostscript's output file pattern.
std::string OutputPattern(const std::string& output, std::string* error) {
  // Each % other than %% counts as a conversion and must be digits followed by 'd', else the count
  // is forced to 99. "p%03d.png" and "100%%-%d" pass; "%d-%d" (2) and "%s" (99) are rejected.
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
    // The pattern's folder must already exist; it is checked, not made.
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      *error = "cannot write " + output + ": " + folder.string() + " is not a folder";
      return {};
    }
    return output;
  }
  // Without a %, the output is a folder, made with its parents, and pages are named page-001.png,
  // page-002.png and so on.
  std::error_code ec;
  std::filesystem::create_directories(output, ec);
  if (ec) {
    *error = "cannot make the folder " + output + ": " + ec.message();
    return {};
  }
  return output + "/page-%03d.png";
}

// Reads the spool layout, then either prints the PJL header or copies the PostScript to a
// temporary file, runs Ghostscript into the drawing folder while counting page marks, and moves
// the finished pages into place.
int Render(const RenderOptions& o, const std::string& spool) {
  SpoolLayout layout;
  std::string error;
  if (!ReadSpoolLayout(spool, &layout, &error)) {
    Error(error);
    return 1;
  }
  if (o.pjl) {
    std::fputs(PjlAsText(layout.pjl).c_str(), stdout);
    // The exit status shows whether the header reached standard output.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!layout.hasPostScript) {
    Error(spool +
          ": no PostScript after the PJL header (no \"@PJL ENTER LANGUAGE=POSTSCRIPT\" "
          "nor \"%!PS\")");
    return 1;
  }
  // Rendered at the job's own resolution (or the nearest whole multiple of the asked one) and
  // scaled down, so device patterns, hairlines and light watermarks show as they print.
  int deviceDpi = o.deviceDpi ? o.deviceDpi : SpoolResolution(layout.pjl, spool);
  if (!deviceDpi) deviceDpi = kDefaultDeviceDpi;
  // The factor is the asked resolution's whole multiple reaching the job's, clamped to 1..8. A 600
  // dpi job at -r 72 gives (600+71)/72 = 9, clamped to 8, drawn at 576; at -r 150, 749/150 = 4,
  // drawn at 600; at -r 1200, 1799/1200 = 1.
  const int factor = std::clamp((deviceDpi + o.dpi - 1) / o.dpi, 1, kMostDownScale);
  // For a 9600 dpi job, -r 2400 gives factor 4 and 9600, accepted, while -r 2000 gives 11599/2000
  // = 5 and 10000, rejected.
  if (o.dpi * factor > 9600) {
    Error("-r " + std::to_string(o.dpi) + " on a job of " + std::to_string(deviceDpi) +
          " dpi is too large to render");
    return 2;
  }
  TempFile ps(".ps");
  // When the temporary file could not be made, CopyPostScript is not called and the file's own
  // reason is shown.
  if (ps.path().empty() || !CopyPostScript(spool, layout, ps.path(), &error)) {
    Error(ps.path().empty() ? ps.reason() : error);
    return 1;
  }
  // Declared after `ps`, so the drawing folder is removed before the PostScript copy.
  PictureFiles pictures;
  if (!pictures.Open(o.pattern, &error)) {
    Error(error);
    return 1;
  }
  std::vector<std::string> argv = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-sDEVICE=png16m",
                                   "-r" + std::to_string(o.dpi * factor),
                                   "-dDownScaleFactor=" + std::to_string(factor),
                                   "-sOutputFile=" + pictures.drawingPattern()};
  if (o.first) argv.push_back("-dFirstPage=" + std::to_string(o.first));
  if (o.last) argv.push_back("-dLastPage=" + std::to_string(o.last));
  // Each finished page prints a mark, so progress and errors can name the page.
  argv.push_back("-c");
  // EndPage receives the page count and a reason; exch pop keeps the reason, and 2 ne is true
  // unless the device is being deactivated, so the mark is printed exactly when a page is output,
  // and that boolean decides whether it is.
  argv.push_back("<< /EndPage {exch pop 2 ne dup {(" + std::string(kPageMark) +
                 ") = flush} if} bind >> setpagedevice");
  argv.push_back("-f");
  argv.push_back(ps.path());
  unsigned pages = 0;
  std::vector<std::string> messages;
  // Page 1 may appear before any mark arrives, so it is registered before Ghostscript starts.
  pictures.Expect(1);
  const int status = RunChild(
      argv,
      [&](std::string_view line) {
        if (line == kPageMark) {
          ++pages;
          // Page N's picture is written after its mark; N + 1's may follow at once.
          pictures.Expect(pages + 1);
          if (pages % kProgressEvery == 0)
            std::fprintf(stderr, "kvrend render: %u pages rendered\n", pages);
          return;
        }
        // Only the first 40 other lines are kept, for the error report.
        if (messages.size() < 40) messages.emplace_back(line);
      },
      &error);
  // A negative status means RunChild could not run Ghostscript; its message is in `error`.
  if (status < 0) {
    Error(error);
    return 1;
  }
  if (status != 0) {
    std::string why;
    // The first message containing "Error" or "error" becomes the reason shown.
    for (const auto& m : messages)
      if (why.empty() &&
          (m.find("Error") != std::string::npos || m.find("error") != std::string::npos))
        why = m;
    // A page that cannot be written out fails in showpage, after its mark was printed.
    const bool writingOut = pages > 0 && why.find("--showpage--") != std::string::npos;
    constexpr std::string_view kOsError = "Last OS error: ";
    for (const auto& m : messages)
      if (writingOut && m.starts_with(kOsError)) why += " (" + m.substr(kOsError.size()) + ")";
    // When writing out failed, the page whose mark was already counted is the one named; otherwise
    // it is the next page.
    Error("Ghostscript stopped on page " + std::to_string(writingOut ? pages : pages + 1) +
          " (exit status " + std::to_string(status) + ")" + (why.empty() ? "" : ": " + why));
    for (const auto& m : messages) std::fprintf(stderr, "  gs: %s\n", m.c_str());
    return 1;
  }
  // Pages outside --first and --last are run but not written.
  const unsigned last = o.last ? std::min<unsigned>(pages, static_cast<unsigned>(o.last)) : pages;
  const unsigned first = o.first ? static_cast<unsigned>(o.first) : 1;
  const unsigned written = last >= first ? last - first + 1 : 0;
  // Nothing to write when the job printed no page or --first lies past the last page, as --first 5
  // on a 3-page job.
  if (written == 0) {
    Error(pages == 0 ? spool + ": the PostScript printed no page"
                     : "no page in --first " + std::to_string(first) + " .. --last " +
                           std::to_string(last) + " (the job has " + std::to_string(pages) +
                           (pages == 1 ? " page)" : " pages)"));
    return 1;
  }
  if (!pictures.Commit(written, &error)) {
    Error(error);
    return 1;
  }
  std::printf("%s: %u page%s rendered at %d dpi (from %d dpi)\n", o.pattern.c_str(), written,
              written == 1 ? "" : "s", o.dpi, o.dpi * factor);
  return 0;
}

}  // namespace

// Parses the arguments, checks their combinations, prepares the output pattern, then renders
// either the given spool file or a temporary one the job is run into; 2 is a usage error, 1 any
// other failure.
int RunRender(const Args& args) {
  RenderOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    if (MachineOption(args, &i, &o.machineFile)) continue;
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    static const char* const kTakeValues[] = {"--job",    "--document", "--spool", "-o",
                                              "--output", "--plugin",   "-r",      "--resolution",
                                              "--first",  "--last"};
    // Checked before the branches, so a value-taking option as the last argument is reported as
    // missing its value rather than as unknown.
    if (!hasValue &&
        std::find(std::begin(kTakeValues), std::end(kTakeValues), a) != std::end(kTakeValues)) {
      Error(a + " needs a value (see kvrend render --help)");
      return 2;
    }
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
      o.pluginGiven = true;
    } else if ((a == "-r" || a == "--resolution") && hasValue) {
      o.dpiGiven = true;
      // PositiveNumber allows up to 100000; resolutions are further held to 2400.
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
  // These options only warn with --pjl; the header is still shown.
  if (o.pjl && (!o.output.empty() || o.dpiGiven || o.first || o.last))
    std::fprintf(stderr,
                 "kvrend render: warning: --pjl shows the PJL header on standard output; -o, -r, "
                 "--first and --last are not used\n");
  if (o.first && o.last && o.first > o.last) {
    Error("--first is after --last");
    return 2;
  }
  if (!o.spoolFile.empty() && (!o.jobFile.empty() || !o.documentFile.empty())) {
    Error("--spool takes a spool file as it is; it goes without --job and --document");
    return 2;
  }
  // The pictures' place is made before any work runs.
  if (!o.pjl) {
    std::string error;
    // A folder output is created here, before the job runs, so an unwritable place costs no work.
    o.pattern = OutputPattern(o.output, &error);
    if (o.pattern.empty()) {
      Error(error);
      return 2;
    }
  }
  if (!o.spoolFile.empty()) {
    if (o.fitToPaper || !o.machineFile.empty() || o.pluginGiven)
      std::fprintf(stderr,
                   "kvrend render: warning: --spool renders the spool file as it is; "
                   "--fit-to-paper, --machine and --plugin are not used\n");
    // Here deviceDpi stays 0, so Render reads the resolution from the spool file.
    return Render(o, o.spoolFile);
  }
  // The spool file is removed when RunRender returns, after Render has used it.
  TempFile spool(".prn");
  if (spool.path().empty()) {
    Error(spool.reason());
    return 1;
  }
  // The job's own resolution is passed on, so Render need not search the spool file for it.
  if (!RunJobTo(o, spool.path(), &o.deviceDpi)) return 1;
  return Render(o, spool.path());
}

}  // namespace host
