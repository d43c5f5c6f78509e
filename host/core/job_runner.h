// Runs one job through the plug-in the way the platform's PostScript core does: DEVOBJ, public
// DEVMODE and stored private section, EnableDriver, EnablePDEV, the document through the hook
// table with the injection points in the platform's order, DisablePDEV, DisableDriver. Every
// byte goes out as it is produced (through the plug-in's WritePrinter when it takes the
// output), so a job's memory does not grow with its pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/document/document_pages.h"
#include "platform/win_types.h"

namespace host {

enum class FragmentSource {
  Core,     // the core's own PostScript
  RouteAB,  // the plug-in through the core's service interface (DrvWriteSPBuf)
  RouteC,   // the plug-in through the core's procedure table (DrvWriteSpoolBuf)
};

struct Fragment {
  FragmentSource source;
  DWORD injection;         // the injection point being served, 0 outside Command
  std::string_view where;  // the core's part, or the hook the plug-in wrote from
  std::uint64_t offset;    // in the job's stream
  const BYTE* bytes;
  size_t size;
};

// Sees each fragment as it is written, in stream order.
class FragmentListener {
 public:
  virtual ~FragmentListener() = default;
  virtual void OnFragment(const Fragment& fragment) = 0;
  // What happened outside the stream: an escape and its answer, or bytes the spooler received
  // that the stream did not carry (a captured job sent again).
  virtual void OnNote(std::string_view /*heading*/, const BYTE* /*bytes*/, size_t /*size*/) {}
};

struct JobRunSettings {
  std::string pluginPath;
  FragmentListener* listener = nullptr;
  // Receives the bytes the spooler gets for the queue, as they arrive.
  std::function<void(const BYTE*, size_t)> printerOutput;
  // What the core did otherwise than the job asked (a booklet of one page, say), as it happens.
  std::function<void(const std::string&)> warning;
  // Called after each page (1-based) of `pages` (0 when a document's count is not known).
  std::function<void(DWORD page, DWORD pages)> progress;
  // A document whose prolog, setup, pages and trailer the core prints instead of the job's own
  // pages; its %%For: names the user in the header comments when it has one.
  DocumentPages* document = nullptr;

  // Splits the job's time between the plug-in and the core (JobRunResult::pluginSeconds). It
  // reads the clock at every call across, which costs more than many calls, so only a
  // benchmark asks for it.
  bool timePlugin = false;
};

struct JobRunResult {
  DWORD pages = 0;
  std::uint64_t streamBytes = 0;   // bytes the core put into the job's stream
  std::uint64_t spooledBytes = 0;  // bytes the spooler received for the queue
  size_t pluginFragments = 0;      // writes by the plug-in
  size_t coreParts = 0;            // writes by the core
  bool throughPluginWritePrinter = false;
  // Time inside the plug-in's entry points (Command, WritePrinter, its hooks), without the
  // core's work that they call back into; measured with JobRunSettings::timePlugin.
  double pluginSeconds = 0;
  std::string storedSectionFrom;  // how the stored private section was made
  // Files the plug-in could not create ("PATH: reason"), and whether its capture of the job (for
  // the copies it sends again) was among them.
  std::vector<std::string> fileFailures;
  bool captureLost = false;
};

// The names of injection points the core reaches, "PSINJECT_..." or "injection N".
std::string InjectionName(DWORD point);

// Runs `job` on the machine that is loaded (its first queue) with the feature options of
// `machine` overridden by the job's. False with *error naming the failed call.
bool RunJob(const MachineSetup& machine, const JobDescription& job, const JobRunSettings& settings,
            JobRunResult* result, std::string* error);

}  // namespace host
