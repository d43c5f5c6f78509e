// kvrend print: runs one job through the plug-in in the reference core and writes the stream the
// spooler received, or (--annotate) the stream as the fragments that made it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/output_file.h"
#include "host/core/debug_output.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/describe/machine_out.h"
#include "host/document/document_job.h"
#include "platform/interrupts.h"

namespace host {

namespace {

// Jobs at least this long report progress on standard error.
constexpr DWORD kProgressPages = 1000;

void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend print: %s\n", message.c_str());
}

const char* SourceName(FragmentSource source) {
  switch (source) {
    case FragmentSource::Core:
      return "core";
    case FragmentSource::RouteAB:
      return "plug-in, route A/B (DrvWriteSPBuf)";
    case FragmentSource::RouteC:
      return "plug-in, route C (DrvWriteSpoolBuf)";
  }
  return "?";
}

// Prints each fragment as it comes: where it sits, what wrote it, and its text line by line
// with control bytes made visible.
class Annotator final : public FragmentListener {
 public:
  explicit Annotator(FILE* out) : out_(out) {}
  void OnFragment(const Fragment& f) override {
    std::string origin = SourceName(f.source);
    if (f.source == FragmentSource::Core) {
      origin += ": " + std::string(f.where);
    } else if (f.injection) {
      origin += " at " + InjectionName(f.injection) + " (" + std::to_string(f.injection) + ")";
    } else {
      origin += " in " + std::string(f.where);
    }
    std::fprintf(out_, "@%llu +%zu %s\n", static_cast<unsigned long long>(f.offset), f.size,
                 origin.c_str());
    Show(f.bytes, f.size);
  }
  void OnNote(std::string_view heading, const BYTE* bytes, size_t size) override {
    std::fprintf(out_, "-- %.*s\n", static_cast<int>(heading.size()), heading.data());
    Show(bytes, size);
  }

 private:
  void Show(const BYTE* bytes, size_t size) {
    std::string line;
    for (size_t i = 0; i < size; ++i) {
      const unsigned char c = bytes[i];
      if (c == '\n') {
        line += "\\n";
        Flush(&line);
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
    if (!line.empty()) Flush(&line);
  }
  void Flush(std::string* line) {
    std::fprintf(out_, "  | %s\n", line->c_str());
    line->clear();
  }
  FILE* out_;
};

}  // namespace

int RunPrint(const Args& args) {
  std::string machineFile, jobFile, outFile, documentFile, machineOut,
      pluginPath = DefaultPluginPath();
  bool annotate = false;
  bool debugOutput = false;
  bool fitToPaper = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (MachineOption(args, &i, &machineFile)) continue;
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--job" && hasValue) {
      jobFile = args[++i];
    } else if ((a == "-o" || a == "--output") && hasValue) {
      outFile = args[++i];
    } else if (a == "--plugin" && hasValue) {
      pluginPath = args[++i];
    } else if (a == "--machine-out" && hasValue) {
      machineOut = args[++i];
    } else if (a == "--document" && hasValue) {
      documentFile = args[++i];
    } else if (a == "--annotate") {
      annotate = true;
    } else if (a == "--debug-output") {
      debugOutput = true;
    } else if (a == "--fit-to-paper") {
      fitToPaper = true;
    } else {
      Error("unknown argument '" + a + "' (see kvrend print --help)");
      return 2;
    }
  }

  if (outFile == "-") outFile.clear();  // standard output, as for every other command
  if (debugOutput) PrintDebugOutputAtExit();
  MachineSetup machine;
  JobDescription job;
  std::string error;
  if (!LoadMachineDescriptionFile(machineFile, &machine, &error)) {
    Error(error);
    return 1;
  }
  if (!LoadJobDescriptionFile(jobFile, &job, &error)) {
    Error(error);
    return 1;
  }
  if (fitToPaper) job.fitToPaper = true;

  DocumentInput document;
  if (!documentFile.empty()) {
    const auto warn = [](const std::string& w) {
      std::fprintf(stderr, "kvrend print: warning: %s\n", w.c_str());
    };
    if (!document.Open(documentFile, warn, &error)) {
      Error(error);
      return 1;
    }
    std::vector<std::string> notes;
    ApplyDocumentFacts(document.header(), JobSetsFromFile(jobFile), &job, &notes);
    for (const auto& note : notes) warn(note);
  }

  // The stream goes to a neighbour file first, which replaces OUT only when the job succeeded.
  FILE* out = stdout;
  std::string partial;
  if (!outFile.empty()) {
    partial = PartialPath(outFile);
    platform::RemoveIfInterrupted(partial);
    out = std::fopen(partial.c_str(), "wb");
    if (!out) {
      Error("cannot write " + partial + ": " + std::strerror(errno));
      platform::KeepIfInterrupted(partial);
      return 1;
    }
  }

  Annotator annotator(out);
  JobRunSettings settings;
  settings.pluginPath = pluginPath;
  settings.warning = [](const std::string& w) {
    std::fprintf(stderr, "kvrend print: warning: %s\n", w.c_str());
  };
  if (annotate) {
    settings.listener = &annotator;
  } else {
    settings.printerOutput = [out](const BYTE* bytes, size_t size) {
      std::fwrite(bytes, 1, size, out);
    };
  }
  if (!documentFile.empty()) {
    settings.document = document.pages();
    settings.progress = [](DWORD page, DWORD) {
      if (page % kProgressPages == 0) std::fprintf(stderr, "kvrend print: page %u\n", page);
    };
  } else if (job.PagesToPrint() >= kProgressPages) {
    settings.progress = [](DWORD page, DWORD pages) {
      if (page % kProgressPages == 0 || page == pages)
        std::fprintf(stderr, "kvrend print: page %u of %u\n", page, pages);
    };
  }

  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  const std::string summary = std::to_string(result.pages) + " pages, " +
                              std::to_string(result.streamBytes) + " bytes, " +
                              std::to_string(result.pluginFragments) + " plug-in fragments, " +
                              std::to_string(result.coreParts) + " core parts";
  if (annotate && ok) {
    std::fprintf(
        out, "# %s; %llu bytes spooled %s; stored private section: %s\n", summary.c_str(),
        static_cast<unsigned long long>(result.spooledBytes),
        result.throughPluginWritePrinter ? "through the plug-in's WritePrinter" : "by the core",
        result.storedSectionFrom.c_str());
  }
  if (!machineOut.empty() && !WriteMachineDescription(machine, machineOut, &error)) {
    Error(error);
    if (!partial.empty()) std::remove(partial.c_str());
    if (out != stdout) std::fclose(out);
    return 1;
  }
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  if (out != stdout) std::fclose(out);
  if (!ok || !written) {
    if (!partial.empty()) {
      std::remove(partial.c_str());
      platform::KeepIfInterrupted(partial);
    }
    Error(ok ? "cannot write " + (partial.empty() ? std::string("standard output") : partial)
             : error);
    return 1;
  }
  if (!partial.empty()) {
    std::error_code ec;
    std::filesystem::rename(partial, outFile, ec);
    if (ec) std::remove(partial.c_str());
    platform::KeepIfInterrupted(partial);
    if (ec) {
      Error("cannot move " + partial + " to " + outFile + ": " + ec.message());
      return 1;
    }
    std::printf("%s: %s\n", outFile.c_str(), summary.c_str());
  }
  return 0;
}

}  // namespace host
