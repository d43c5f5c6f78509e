// kvrend print: runs one job through the plug-in in the reference core and writes the stream the
// spooler received, or (--annotate) the stream as the fragments that made it.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/fragment_text.h"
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

// Prints each fragment as it comes: where it sits, what wrote it, and its text line by line
// with control bytes made visible.
class Annotator final : public FragmentListener {
 public:
  // Every piece of text goes through `put_`, which the caller points at the output file.
  explicit Annotator(std::function<void(std::string_view)> put) : put_(std::move(put)) {}
  void OnFragment(const Fragment& f) override {
    // The heading reads "@offset +size origin"; a 16-byte fragment at offset 120 starts "@120 +16
    // ".
    put_("@" + std::to_string(f.offset) + " +" + std::to_string(f.size) + " " + FragmentOrigin(f) +
         "\n");
    put_(VisibleLines({reinterpret_cast<const char*>(f.bytes), f.size}, "  | "));
  }
  void OnNote(std::string_view heading, const BYTE* bytes, size_t size) override {
    // A note has no offset, only its heading after "--", with its bytes shown the same way as a
    // fragment's.
    put_("-- " + std::string(heading) + "\n");
    put_(VisibleLines({reinterpret_cast<const char*>(bytes), size}, "  | "));
  }

 private:
  std::function<void(std::string_view)> put_;
};

// Only n == 1 takes the singular: 1 gives "1 page", while 0 and 2 give "0 pages" and "2 pages".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Exit status 2 is a usage error or two outputs naming one file, 1 is any other failure and 0 is
// success.
int RunPrint(const Args& args) {
  std::string machineFile, jobFile, outFile, documentFile, machineOut,
      pluginPath = DefaultPluginPath();
  bool annotate = false;
  bool debugOutput = false;
  bool fitToPaper = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // MachineOption consumes its option and value itself, moving `i` past them.
    if (MachineOption(args, &i, &machineFile)) continue;
    const std::string& a = args[i];
    std::string* value = a == "--job"                   ? &jobFile
                         : a == "-o" || a == "--output" ? &outFile
                         : a == "--plugin"              ? &pluginPath
                         : a == "--machine-out"         ? &machineOut
                         : a == "--document"            ? &documentFile
                                                        : nullptr;
    if (value) {
      // A value-taking option as the last argument is a usage error rather than an empty value.
      if (i + 1 == args.size()) {
        Error(a + " needs a value (see kvrend print --help)");
        return 2;
      }
      *value = args[++i];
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
  if (outFile.empty()) outFile = "-";  // standard output, as for every other command

  // Opened before the job runs, so a place that cannot be written costs no work; the machine
  // is written only when the job succeeded.
  Outputs outputs;
  std::string error;
  {
    std::vector<std::string> paths = {outFile};
    if (!machineOut.empty()) paths.push_back(machineOut);
    // Open's own status (2 for a clash of outputs, 1 for one that cannot be opened) becomes the
    // exit status.
    if (const int status = outputs.Open(paths, &error)) {
      Error(error);
      return status;
    }
  }
  // Index 0 is always outFile, since it is the first path given to Open.
  OutputFile& out = outputs[0];
  // A write that fails ends the job at once: nothing after it would arrive.
  const auto put = [&out](std::string_view bytes) {
    std::string why;
    if (out.Write(bytes, &why)) return;
    Error(why);
    platform::EndNow(1);
  };

  if (debugOutput) PrintDebugOutputAtExit();
  MachineSetup machine;
  JobDescription job;
  if (!LoadMachineDescriptionFile(machineFile, &machine, &error)) {
    Error(error);
    return 1;
  }
  if (!LoadJobDescriptionFile(jobFile, &job, &error)) {
    Error(error);
    return 1;
  }
  ShowWarnings("print", machine.warnings);
  ShowWarnings("print", job.warnings);
  // The flag can only turn fitting on; without it the job file's own setting stays.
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
    // Runs after the job file is loaded, so the document's header facts are weighed against what
    // the job file sets itself.
    ApplyDocumentFacts(document.header(), JobSetsFromFile(jobFile), &job, &notes,
                       document.pageCount());
    for (const auto& note : notes) warn(note);
  }

  // Built whether or not --annotate is given; it is only handed to the run when it is.
  Annotator annotator(put);
  JobRunSettings settings;
  settings.pluginPath = pluginPath;
  settings.warning = [](const std::string& w) {
    std::fprintf(stderr, "kvrend print: warning: %s\n", w.c_str());
  };
  if (annotate) {
    settings.listener = &annotator;
  } else {
    // Without --annotate the spooled stream goes to the output unchanged; with it, only the
    // listener's text is written.
    settings.printerOutput = [&put](const BYTE* bytes, size_t size) {
      put({reinterpret_cast<const char*>(bytes), size});
    };
  }
  // Lives outside the lambda, which captures it by reference, so it must outlive RunJob.
  DWORD printed = 0;
  if (!documentFile.empty()) {
    settings.document = document.pages();
    settings.progress = [](DWORD page, DWORD) {
      if (page % kProgressPages == 0) std::fprintf(stderr, "kvrend print: page %u\n", page);
    };
  } else if (std::uint64_t{job.PagesToPrint()} * job.documents >= kProgressPages) {
    // Counted over every document of the job.
    const std::uint64_t total = std::uint64_t{job.PagesToPrint()} * job.documents;
    settings.progress = [&printed, total](DWORD, DWORD) {
      ++printed;
      // Prints at each multiple of 1000 and at the last page: a total of 2500 prints 1000, 2000
      // and 2500.
      if (printed % kProgressPages == 0 || printed == total)
        std::fprintf(stderr, "kvrend print: page %u of %llu\n", printed,
                     static_cast<unsigned long long>(total));
    };
  }

  JobRunResult result;
  if (!RunJob(machine, job, settings, &result, &error)) {
    Error(error);
    return 1;
  }
  const std::string summary =
      Plural(result.pages, "page", "pages") + ", " + Plural(result.streamBytes, "byte", "bytes") +
      ", " + Plural(result.pluginFragments, "plug-in fragment", "plug-in fragments") + ", " +
      Plural(result.coreParts, "core part", "core parts");
  if (annotate) {
    put("# " + summary + "; " + Plural(result.spooledBytes, "byte", "bytes") + " spooled " +
        (result.throughPluginWritePrinter ? "through the plug-in's WritePrinter" : "by the core") +
        "; stored private section: " + result.storedSectionFrom + "\n");
  }
  // Index 1 exists only when --machine-out was given, and the description is written only after
  // the job succeeded.
  if (!machineOut.empty() && !outputs[1].Write(MachineDescriptionText(machine), &error)) {
    Error(error);
    return 1;
  }
  // Commit closes every output before moving any, and leaves no partial file when it fails.
  if (!outputs.Commit(&error)) {
    Error(error);
    return 1;
  }
  // The one-line summary, unless standard output carries an output.
  const std::string standardOutput = OutputIdentity("-");
  bool toStandardOutput = false;
  for (const std::string& path : {outFile, machineOut})
    if (!path.empty() && OutputIdentity(path) == standardOutput) toStandardOutput = true;
  if (!toStandardOutput) std::printf("%s: %s\n", outFile.c_str(), summary.c_str());
  return 0;
}

}  // namespace host
