// kvrend explain: runs a job and shows, for each fragment of its stream, the settings the writer
// read before writing it (private record fields, feature options, printer data and registry
// values, with their values), so "why is this job held?" reads off the stream.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/fragment_text.h"
#include "host/cli/output_file.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_job.h"
#include "platform/interrupts.h"
#include "platform/read_trace.h"

namespace host {

namespace {

// Every failure message goes to standard error with the command's prefix, so it never mixes with
// the explanation, which goes to OUT.
void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend explain: %s\n", message.c_str());
}

// One distinct setting read, keyed by its whole rendered text: a repeat with the same value only
// raises the count, while the same name read with another value becomes a separate entry.
struct Read {
  std::string text;  // "private jobStorageMode = 1"
  size_t times = 1;
};

// Consecutive fragments of one writer, with what was read since the block before.
class Explainer final : public FragmentListener {
 public:
  explicit Explainer(std::function<void(std::string_view)> put) : put_(std::move(put)) {}

  // Builds "kind name = value" and searches the pending list linearly. A match only increments its
  // count; otherwise the read is appended with a count of 1, so entries keep the order in which
  // they were first seen.
  void OnRead(const platform::SettingRead& read) {
    std::string text = std::string(read.kind) + " " + read.name + " = " + read.value;
    for (Read& r : pending_)
      if (r.text == text) return void(++r.times);
    pending_.push_back({std::move(text)});
  }
  void OnFragment(const Fragment& f) override {
    const std::string origin = FragmentOrigin(f);
    // A header "@offset origin" is written only when the writer changes or reads are pending.
    // Consecutive fragments from one writer with nothing read between them therefore share one
    // header, and their bytes follow each other under it.
    if (origin != origin_ || !pending_.empty()) {
      origin_ = origin;
      put_("@" + std::to_string(f.offset) + " " + origin + "\n");
      ShowReads();
    }
    put_(VisibleLines({reinterpret_cast<const char*>(f.bytes), f.size}, "  | "));
  }
  void OnNote(std::string_view heading, const BYTE* bytes, size_t size) override {
    // Clearing origin_ forces a header on the next fragment, even when it comes from the same
    // writer as the one before the note.
    origin_.clear();
    put_("-- " + std::string(heading) + "\n");
    ShowReads();
    // A note's bytes are shown only when they are at most 256 bytes; only the heading and the
    // reads appear for larger ones.
    if (size <= 256) put_(VisibleLines({reinterpret_cast<const char*>(bytes), size}, "  | "));
  }
  // What was read after the last fragment (the job's end).
  void Finish() {
    // Reads made after the last fragment or note would otherwise never be shown.
    if (pending_.empty()) return;
    put_("-- after the last fragment\n");
    ShowReads();
  }

 private:
  void ShowReads() {
    for (const Read& r : pending_)
      put_("  <- " + r.text + (r.times > 1 ? " (read " + std::to_string(r.times) + " times)" : "") +
           "\n");
    // Clearing after each listing ties every read to exactly one block; a read seen three times
    // shows once, with "(read 3 times)".
    pending_.clear();
  }
  std::function<void(std::string_view)> put_;
  std::string origin_;
  std::vector<Read> pending_;
};

}  // namespace

int RunExplain(const Args& args) {
  std::string machineFile, jobFile, documentFile, outFile = "-", plugin = DefaultPluginPath();
  // MachineOption is tried first and may advance i past its value. Every other recognised option
  // takes exactly one value.
  for (size_t i = 0; i < args.size(); ++i) {
    if (MachineOption(args, &i, &machineFile)) continue;
    const std::string& a = args[i];
    std::string* value = a == "--job"                   ? &jobFile
                         : a == "--document"            ? &documentFile
                         : a == "-o" || a == "--output" ? &outFile
                         : a == "--plugin"              ? &plugin
                                                        : nullptr;
    if (!value) {
      Error("unknown argument '" + a + "' (see kvrend explain --help)");
      return 2;
    }
    // An option given as the last argument has no value, so the command exits with status 2
    // instead of reading past the list.
    if (i + 1 == args.size()) {
      Error(a + " needs a value (see kvrend explain --help)");
      return 2;
    }
    *value = args[++i];
  }
  Outputs outputs;
  std::string error;
  // The output is opened before anything is loaded or run, so an unusable OUT fails first; Open's
  // nonzero status is returned as it is.
  if (const int status = outputs.Open({outFile}, &error)) {
    Error(error);
    return status;
  }
  // The listener cannot return an error in the middle of a job, so a failed write ends the process
  // at once with status 1.
  const auto put = [&outputs](std::string_view bytes) {
    std::string why;
    if (outputs[0].Write(bytes, &why)) return;
    Error(why);
    platform::EndNow(1);
  };
  MachineSetup machine;
  JobDescription job;
  if (!LoadMachineDescriptionFile(machineFile, &machine, &error) ||
      !LoadJobDescriptionFile(jobFile, &job, &error)) {
    Error(error);
    return 1;
  }
  ShowWarnings("explain", machine.warnings);
  ShowWarnings("explain", job.warnings);
  DocumentInput document;
  JobRunSettings settings;
  if (!documentFile.empty()) {
    const auto warn = [](const std::string& w) {
      std::fprintf(stderr, "kvrend explain: warning: %s\n", w.c_str());
    };
    if (!document.Open(documentFile, warn, &error)) {
      Error(error);
      return 1;
    }
    std::vector<std::string> notes;
    // Notes produced while fitting the job to the document are reported as warnings, in the same
    // form as the warnings from opening the document.
    ApplyDocumentFacts(document.header(), JobSetsFromFile(jobFile), &job, &notes,
                       document.pageCount());
    for (const auto& note : notes) warn(note);
    settings.document = document.pages();
  }
  Explainer explainer(put);
  settings.pluginPath = plugin;
  settings.listener = &explainer;
  // The reads before the first fragment (the record's defaults and validation, EnablePDEV) are
  // listed with it.
  platform::TraceReads([&explainer](const platform::SettingRead& read) { explainer.OnRead(read); });
  JobRunResult result;
  const bool ok = RunJob(machine, job, settings, &result, &error);
  // The trace is switched off before the result is checked, so on both paths it no longer points
  // at the local explainer.
  platform::TraceReads({});
  if (!ok) {
    Error(error);
    return 1;
  }
  // Finish runs only after a successful job, and the output is committed only after Finish has
  // written its last block.
  explainer.Finish();
  if (!outputs.Commit(&error)) {
    Error(error);
    return 1;
  }
  return 0;
}

}  // namespace host
