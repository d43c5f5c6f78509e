// The print processor's side of an EMF job: its settings from the plug-in, the passes it plays
// and the manual-duplex state between them.
#include <cstring>
#include <string>
#include <vector>

#include "host/core/job_run.h"
#include "platform/sim/duplex_dialog_fake.h"

namespace host {

void JobRun::Warn(const std::string& what) {
  if (settings_.listener) settings_.listener->OnNote("the print processor: " + what, nullptr, 0);
  if (settings_.warning) settings_.warning(what);
}

ULONG JobRun::SendManualDuplexState(const ProcessorSettings& processor, bool secondPass,
                                    bool dialog) {
  // The escape writes into the stream: the document's head goes first.
  if (!headWritten_ && !DocumentHead()) return 0;
  auto state = ManualDuplexState(processor, static_cast<uint16_t>(devmode_.dmOrientation),
                                 secondPass, dialog);
  where_ = "DrvEscape";
  const ULONG answer =
      CallHook(escape_, &surface_, kEscapeManualDuplexState, static_cast<ULONG>(state.size()),
               static_cast<PVOID>(state.data()), ULONG{0}, static_cast<PVOID>(nullptr));
  if (settings_.listener) {
    std::string note = "escape " + std::to_string(kEscapeManualDuplexState) +
                       (secondPass ? " (second pass" : " (first pass") +
                       (dialog ? ", dialog requested)" : ")") + " answered " +
                       std::to_string(answer);
    // What the dialog component was asked, as the simulated machine recorded it.
    const auto component = sim::InstalledDuplexDialog();
    const size_t calls = component ? component->calls.size() : 0;
    if (calls > dialogCalls_) {
      const auto& c = component->calls.back();
      note += "; the dialog component's BDisplayDialog was called (mode " + std::to_string(c.mode) +
              ", steps";
      for (size_t i = 0; i < 6; ++i) {
        uint32_t v = 0;
        if (c.record.size() >= 1560) std::memcpy(&v, c.record.data() + 1536 + 4 * i, 4);
        note += " " + std::to_string(v);
      }
      note += ") and answered " + std::to_string(component->answer);
    } else if (dialog) {
      note += "; no dialog was shown";
    }
    dialogCalls_ = calls;
    settings_.listener->OnNote(note, nullptr, 0);
  }
  where_ = "outside a call";
  return answer;
}

// The print processor's view of an EMF job: its settings from escape 3880 (a RAW job has
// none, and prints as drawn).
ProcessorSettings JobRun::AskJobSettings() {
  ProcessorSettings processor;
  if (!job_.emf) return processor;
  std::vector<BYTE> record(kJobSettingsRecordBytes, 0);
  where_ = "DrvEscape";
  const ULONG answer =
      CallHook(escape_, &surface_, kEscapeJobSettings, ULONG{0}, static_cast<PVOID>(nullptr),
               static_cast<ULONG>(record.size()), static_cast<PVOID>(record.data()));
  where_ = "outside a call";
  if (answer)
    processor = ReadJobSettingsRecord(record.data(), record.size());
  else
    Warn("escape 3880 answered 0: the pages print in their order, one to a side");
  if (settings_.listener)
    settings_.listener->OnNote("escape 3880 answered " + std::to_string(answer) + ": booklet " +
                                   std::to_string(processor.booklet) + ", manual duplex " +
                                   std::to_string(processor.manualDuplex) + ", even sides first " +
                                   std::to_string(processor.evenFirst) + ", modal dialog " +
                                   std::to_string(processor.modalDialog) + ", face up " +
                                   std::to_string(processor.faceUp),
                               nullptr, 0);
  return processor;
}

bool JobRun::PlayPasses(const ProcessorSettings& processor, const PrintPlan& plan, DWORD pages,
                        const std::function<bool(const SheetSide&, bool last)>& draw) {
  for (const std::string& note : plan.notes) Warn(note);
  if (settings_.listener && job_.emf)
    for (size_t i = 0; i < plan.passes.size(); ++i)
      settings_.listener->OnNote("the print processor's pass " + std::to_string(i + 1) + ": " +
                                     DescribePass(plan.passes[i], pages),
                                 nullptr, 0);
  DWORD done = 0, total = 0;
  for (const PrintPass& pass : plan.passes) total += static_cast<DWORD>(pass.sides.size());
  for (size_t i = 0; i < plan.passes.size(); ++i) {
    if (plan.manualDuplex) {
      // Before the first pass the state; a job of one pass is printed as the second, unturned.
      // Between the passes the dialog step: the user turns the stack over.
      const bool second = i > 0 || plan.passes.size() == 1;
      SendManualDuplexState(processor, second, i > 0);
      if (failed_) return false;
    }
    for (const SheetSide& side : plan.passes[i].sides) {
      if (!draw(side, ++done == total)) return false;
      if (settings_.progress) settings_.progress(done, total);
    }
  }
  return !failed_;
}

// The print processor plays an EMF job: it asks for the job's settings and orders the pages
// into sheet sides and passes. A RAW job goes to the printer as the application drew it.
bool JobRun::PrintPages(DWORD pages) {
  const ProcessorSettings processor = AskJobSettings();
  if (!processor.booklet && !processor.manualDuplex) {
    // The pages in their order, one to a side: played as they come, so a long job's memory
    // does not grow with its pages.
    for (DWORD p = 1; p <= pages; ++p) {
      if (!DrawSide({p, false, {p}}, p == pages)) return false;
      if (settings_.progress) settings_.progress(p, pages);
    }
    return !failed_;
  }
  return PlayPasses(processor, PlanPasses(processor, pages, pagesPerSide_), pages,
                    [this](const SheetSide& side, bool last) { return DrawSide(side, last); });
}

}  // namespace host
