// kvrend cups-filter: the plug-in as a CUPS filter. CUPS runs it with the job's id, user, title,
// copies and options, and the document as a file or on standard input; the job stream goes to
// standard output and messages to standard error with the prefixes CUPS reads.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/cups/cups_options.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_job.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

void Say(const char* level, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", level, message.c_str());
  std::fflush(stderr);
}

// The machine description: KVREND_MACHINE names it; else a file beside the queue's PPD
// ("QUEUE.ppd" -> "QUEUE.kvrend.json") when there is one; else the built-in default.
std::string MachineFile() {
  if (const char* named = std::getenv("KVREND_MACHINE"); named && *named) return named;
  const char* ppd = std::getenv("PPD");
  if (!ppd || !*ppd) return {};
  std::string beside = ppd;
  const size_t dot = beside.rfind('.');
  const size_t slash = beside.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) beside.resize(dot);
  beside += ".kvrend.json";
  FILE* f = std::fopen(beside.c_str(), "rb");
  if (!f) return {};
  std::fclose(f);
  return beside;
}

}  // namespace

int RunCupsFilter(const Args& args) {
  if (args.size() < 5 || args.size() > 6) {
    Say("ERROR", "usage: kvrend cups-filter JOB-ID USER TITLE COPIES OPTIONS [FILE]");
    return 1;
  }
  CupsJobArgs cups{args[0], args[1], args[2], args[3], ParseCupsOptions(args[4])};
  const std::string documentFile = args.size() == 6 ? args[5] : "-";
  if (const char* type = std::getenv("CONTENT_TYPE");
      type && *type && std::string(type) != "application/postscript" &&
      std::string(type) != "application/vnd.cups-postscript")
    Say("WARNING", std::string("content type ") + type + " is read as PostScript");

  std::vector<std::string> warnings;
  const nlohmann::json description = CupsJobDescription(cups, &warnings);
  for (const auto& w : warnings) Say("WARNING", w);

  MachineSetup machine;
  JobDescription job;
  std::string error;
  const std::string machineFile = MachineFile();
  if (!LoadMachineDescriptionFile(machineFile, &machine, &error)) {
    Say("ERROR", error);
    return 1;
  }
  if (!ParseJobDescription(description.dump(), &job, &error)) {
    Say("ERROR", "the job's options: " + error);
    return 1;
  }
  if (!cups.user.empty()) {
    auto guard = sim::machine().lock();
    sim::machine().User().account.user.name = platform::FromUtf8(cups.user.substr(0, 255));
  }

  DocumentInput document;
  if (!document.Open(
          documentFile, [](const std::string& w) { Say("WARNING", w); }, &error)) {
    Say("ERROR", error);
    return 1;
  }
  std::vector<std::string> notes;
  JobSets sets;
  sets.document = true;  // the job's title is CUPS's
  const auto& dm = description.value("devmode", nlohmann::json::object());
  sets.orientation = dm.contains("dmOrientation");
  sets.media = dm.contains("dmPaperSize");
  ApplyDocumentFacts(document.header(), sets, &job, &notes);
  for (const auto& note : notes) Say("WARNING", note);

  JobRunSettings settings;
  settings.pluginPath = DefaultPluginPath();
  settings.document = document.pages();
  settings.printerOutput = [](const BYTE* bytes, size_t size) {
    std::fwrite(bytes, 1, size, stdout);
  };
  const int copies = job.devmode.dmCopies > 0 ? job.devmode.dmCopies : 1;
  settings.progress = [copies](DWORD page, DWORD) {
    std::fprintf(stderr, "PAGE: %u %d\n", page, copies);
  };
  Say("INFO", "printing " + (job.document.empty() ? std::string("the document") : job.document) +
                  (machineFile.empty() ? "" : " with " + machineFile));
  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!ok || !written) {
    Say("ERROR", ok ? std::string("cannot write the job to standard output") : error);
    return 1;
  }
  Say("INFO",
      std::to_string(result.pages) + " pages, " + std::to_string(result.spooledBytes) + " bytes");
  return 0;
}

}  // namespace host
