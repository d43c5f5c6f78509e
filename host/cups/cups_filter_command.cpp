// kvrend cups-filter: the plug-in as a CUPS filter. CUPS runs it with the job's id, user, title,
// copies and options, and the document as a file or on standard input; the job stream goes to
// standard output and messages to standard error with the prefixes CUPS reads.
//
// The document is spooled to a private file and checked, and the job stream is made into a
// second one; only a job that was made whole goes to standard output, so a refused or failed
// document leaves the printer untouched.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/input_file.h"
#include "host/core/job_runner.h"
#include "host/core/pages_per_sheet.h"
#include "host/core/plugin_library.h"
#include "host/cups/cups_messages.h"
#include "host/cups/cups_options.h"
#include "host/cups/cups_spool.h"
#include "host/cups/queue_state.h"
#include "host/cups/stored_job_number.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_job.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The machine description: KVREND_MACHINE names it; else a file beside the queue's PPD
// ("QUEUE.ppd" -> "QUEUE.kvrend.json") when there is one; else the built-in default.
std::string MachineFile() {
  if (const std::string named = Env("KVREND_MACHINE"); !named.empty()) return named;
  std::string beside = Env("PPD");
  if (beside.empty()) return {};
  const size_t dot = beside.rfind('.');
  const size_t slash = beside.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) beside.resize(dot);
  beside += ".kvrend.json";
  FILE* f = std::fopen(beside.c_str(), "rb");
  if (!f) return {};
  std::fclose(f);
  return beside;
}

// The description's text; one that cannot be read or loaded gives the built-in default.
std::string MachineText(const std::string& file) {
  if (!file.empty()) {
    std::string error;
    MachineSetup probe;
    const auto text = ReadDescriptionFile(file, kLargestDescription, &error);
    if (text && LoadMachineDescription(*text, &probe, &error)) return *text;
    CupsSay("WARNING", error + "; the built-in machine description is used");
  }
  return std::string(DefaultMachineDescription());
}

// Each argument as valid UTF-8; one that was not is reported.
std::string Mended(const std::string& text, const char* what) {
  bool changed = false;
  std::string valid = MendUtf8(text, &changed);
  if (changed)
    CupsSay("WARNING", std::string("the ") + what +
                           " is not valid UTF-8; each byte that is not is read as U+FFFD");
  return valid;
}

// Pages on a sheet as the core lays them out, whichever of its option and the private field
// the job named.
int PagesPerSheet(const MachineSetup& machine, const JobDescription& job) {
  return PagesOnASheet(ResolvePagesPerSheet(machine.features, job.features, job.privateFields));
}

}  // namespace

int RunCupsFilter(const Args& args) {
  if (args.size() < 5 || args.size() > 6) {
    CupsSay("ERROR", "usage: kvrend cups-filter JOB-ID USER TITLE COPIES OPTIONS [FILE]");
    return 1;
  }
  CupsJobArgs cups;
  cups.jobId = Mended(args[0], "job id");
  cups.user = Mended(args[1], "user name");
  cups.title = Mended(args[2], "title");
  cups.copies = Mended(args[3], "copies argument");
  cups.options = ParseCupsOptions(Mended(args[4], "options argument"));
  // cupsd sets CUPS_SERVERBIN for every filter it runs; without it the filter runs by hand.
  cups.underCups = !Env("CUPS_SERVERBIN").empty();
  cups.ppd = ReadPpdFacts(Env("PPD"));
  const std::string documentFile = args.size() == 6 ? args[5] : "-";

  std::vector<std::string> warnings;
  nlohmann::json description = CupsJobDescription(cups, &warnings);
  for (const auto& w : warnings) CupsSay("WARNING", w);

  PrivateSpool spool;
  std::string error, head;
  std::uint64_t documentSize = 0;
  if (!spool.Make(&error)) {
    CupsSay("ERROR", error);
    return 1;
  }
  const std::string documentPath = spool.File("document.ps");
  const std::string streamPath = spool.File("job.prn");
  if (!SpoolDocument(documentFile, documentPath, &head, &documentSize, &error)) {
    CupsSay("ERROR", error);
    return 1;
  }
  if (!LooksLikePostScript(head)) {
    const std::string type = Env("CONTENT_TYPE");
    CupsSay("ERROR", std::string(documentSize == 0 ? "the document is empty"
                                                   : "the document is not PostScript") +
                         (type.empty() ? "" : " (content type " + type + ")") +
                         "; nothing was sent to the printer");
    return 1;
  }

  QueueState state;
  const std::string machineFile = MachineFile();
  const std::string described = MachineText(machineFile);
  std::string machineText = described;
  if (!state.Open(Env("PRINTER"), &error)) {
    CupsSay("WARNING", error + "; the job starts from the machine description");
  } else if (!state.Apply(&machineText, &error)) {
    CupsSay("WARNING", error + "; the job starts from the machine description");
  }
  MachineSetup machine;
  JobDescription job;
  if (!LoadMachineDescription(machineText, &machine, &error)) {
    // A state file whose values the description cannot take: the job starts without it.
    CupsSay("WARNING",
            state.path() + ": " + error + "; the job starts from the machine description");
    if (!LoadMachineDescription(described, &machine, &error)) {
      CupsSay("ERROR", error);
      return 1;
    }
  }
  std::string numbered;
  NumberStoredJob(&description, &numbered);
  if (!numbered.empty()) CupsSay("INFO", numbered);
  if (!ParseJobDescription(description.dump(), &job, &error)) {
    CupsSay("ERROR", "the job's options: " + error);
    return 1;
  }
  if (!cups.user.empty()) {
    auto guard = sim::machine().lock();
    sim::machine().User().account.user.name = platform::FromUtf8(cups.user.substr(0, 255));
  }

  DocumentInput document;
  if (!document.Open(
          documentPath, [](const std::string& w) { CupsSay("WARNING", w); }, &error)) {
    CupsSay("ERROR", error + "; nothing was sent to the printer");
    return 1;
  }
  std::vector<std::string> notes;
  JobSets sets;
  sets.document = true;  // the job's title is CUPS's
  const auto& dm = description.value("devmode", nlohmann::json::object());
  // Under CUPS the sheets are already turned; their shape is not the content's.
  sets.orientation = dm.contains("dmOrientation") || cups.underCups;
  sets.media = dm.contains("dmPaperSize");
  ApplyDocumentFacts(document.header(), sets, &job, &notes, document.pageCount());
  for (const auto& note : notes) CupsSay("WARNING", note);

  FILE* stream = std::fopen(streamPath.c_str(), "wb");
  if (!stream) {
    CupsSay("ERROR", "cannot make the job stream's file");
    return 1;
  }
  bool streamWritten = true;
  JobRunSettings settings;
  settings.pluginPath = DefaultPluginPath();
  settings.document = document.pages();
  settings.warning = [](const std::string& w) { CupsSay("WARNING", w); };
  settings.printerOutput = [stream, &streamWritten](const BYTE* bytes, size_t size) {
    if (std::fwrite(bytes, 1, size, stream) != size) streamWritten = false;
  };
  // One PAGE: line per sheet, with the copies the device makes of it.
  const int copies = job.devmode.dmCopies > 0 ? job.devmode.dmCopies : 1;
  const int perSheet = PagesPerSheet(machine, job);
  settings.progress = [copies, perSheet](DWORD page, DWORD) {
    if (page % perSheet == 0) CupsPage(page / perSheet, copies);
  };
  CupsSay("INFO", "printing " +
                      (job.document.empty() ? std::string("the document") : job.document) +
                      (machineFile.empty() ? "" : " with " + machineFile));
  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  if (std::fclose(stream) != 0) streamWritten = false;
  if (!ok || !streamWritten) {
    CupsSay("ERROR", (ok ? std::string("cannot write the job stream's file") : error) +
                         "; nothing was sent to the printer");
    return 1;
  }
  if (result.pages % perSheet != 0) CupsPage(result.pages / perSheet + 1, copies);
  if (!SendFile(streamPath, &error)) {
    CupsSay("ERROR", error);
    return 1;
  }
  if (state.open() && !state.Save(DescribeMachine(machine), &error))
    CupsSay("WARNING", error + "; the queue's state after this job is not kept");
  CupsSay("INFO", std::to_string(result.pages) + " pages, " + std::to_string(result.spooledBytes) +
                      " bytes");
  return 0;
}

}  // namespace host
