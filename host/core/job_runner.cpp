/*
 * Drives one job through a printer plug-in on the simulated machine and funnels every output byte
 * through one place. Run picks the first print queue, starts the core, opens the printer, builds
 * the device mode and the spooler's job entry, enables the driver and the device, then runs each
 * document: DrvStartDoc, its pages, DrvEndDoc. The core's writes, the plug-in's callbacks and its
 * injections all go through Emit, which sends them to the plug-in's WritePrinter or the spooler's
 * and counts and reports each fragment. A failure is kept once through Fail and turns later writes
 * into no-ops.
 */
#include "host/core/job_runner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/core/job_run.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"

namespace host {

// A code in the table gets its name, so 5 gives "5 (ERROR_ACCESS_DENIED)"; a code not in it, such
// as 1234, gives just "1234".
std::string LastErrorText(DWORD code) {
  struct Name {
    DWORD code;
    const char* name;
  } static constexpr kNames[] = {
      {0, "ERROR_SUCCESS"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {3, "ERROR_PATH_NOT_FOUND"},
      {5, "ERROR_ACCESS_DENIED"},
      {6, "ERROR_INVALID_HANDLE"},
      {8, "ERROR_NOT_ENOUGH_MEMORY"},
      {13, "ERROR_INVALID_DATA"},
      {14, "ERROR_OUTOFMEMORY"},
      {50, "ERROR_NOT_SUPPORTED"},
      {87, "ERROR_INVALID_PARAMETER"},
      {112, "ERROR_DISK_FULL"},
      {223, "ERROR_FILE_TOO_LARGE"},
      {1801, "ERROR_INVALID_PRINTER_NAME"},
  };
  for (const auto& n : kNames)
    if (n.code == code) return std::to_string(code) + " (" + n.name + ")";
  return std::to_string(code);
}

// Taken before a plug-in call, so PluginDebugText can tell whether the call added debugger lines.
size_t DebugLines() {
  auto guard = sim::machine().lock();
  return sim::machine().DebugOutput().size();
}

// What the plug-in told the debugger since `from` lines, as the reason of a failed call.
std::string PluginDebugText(size_t from) {
  auto guard = sim::machine().lock();
  const auto& lines = sim::machine().DebugOutput();
  // Only the newest line is returned, however many were added since `from`; nothing new gives an
  // empty text.
  return lines.size() <= from ? std::string() : ": " + lines.back();
}

namespace {

// Marks the time the stream is being written, so bytes the spooler gets otherwise are seen.
class InStream {
 public:
  // The earlier value is restored on destruction rather than cleared, so an enclosing InStream's
  // mark survives a nested one.
  explicit InStream(bool* flag) : flag_(flag), was_(*flag) { *flag_ = true; }
  ~InStream() { *flag_ = was_; }
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

 private:
  bool* flag_;
  bool was_;
};

}  // namespace

// Returns the bytes taken: size on success, 0 on a write failure or once the run has failed. An
// empty write succeeds without reaching either WritePrinter.
size_t JobRun::Emit(FragmentSource source, std::string_view where, const BYTE* bytes, size_t size) {
  if (failed_ || size == 0) return failed_ ? 0 : size;
  const std::uint64_t offset = result_->streamBytes;
  DWORD written = 0;
  InStream inStream(&inEmit_);
  // On the plug-in's route only the HRESULT decides failure.
  if (viaPlugin_) {
    Owner plugin(&clock_, true);
    const HRESULT hr = core_.plugin()->WritePrinter(&device_.devobj, const_cast<BYTE*>(bytes),
                                                    static_cast<DWORD>(size), &written);
    if (FAILED(hr)) {
      Fail("WritePrinter of the plug-in failed after " + std::to_string(offset) +
           " bytes: HRESULT " + HexText(hr) + ", last error " + LastErrorText(GetLastError()));
      return 0;
    }
  } else if (!::WritePrinter(printer_, const_cast<BYTE*>(bytes), static_cast<DWORD>(size),
                             &written) ||
             written != size) {
    Fail("WritePrinter failed after " + std::to_string(offset) + " bytes: last error " +
         LastErrorText(GetLastError()));
    return 0;
  }
  // Only the stream's first write decides whether it opens with the PJL universal exit sequence; a
  // first write shorter than 9 bytes counts as not.
  if (offset == 0) streamOpensPjl_ = size >= 9 && std::memcmp(bytes, "\x1b%-12345X", 9) == 0;
  result_->streamBytes += size;
  // Core parts are counted apart from everything else, which counts as the plug-in's fragments
  // (RouteAB and RouteC).
  if (source == FragmentSource::Core)
    ++result_->coreParts;
  else
    ++result_->pluginFragments;
  // The injection point is reported for plug-in fragments only; it is nonzero just while Inject is
  // running the plug-in's Command.
  if (settings_.listener)
    settings_.listener->OnFragment(
        {source, source == FragmentSource::Core ? 0 : injection_, where, offset, bytes, size});
  return size;
}

// The plug-in's Command runs with injection_ and where_ set, so every byte it writes meanwhile is
// tagged with the point; both are then put back. Command's result is not looked at.
void JobRun::Inject(DWORD point) {
  if (failed_) return;
  injection_ = point;
  const std::string_view caller = where_;
  where_ = "Command";
  DWORD result = 0;
  Owner plugin(&clock_, true);
  core_.plugin()->Command(&device_.devobj, point, nullptr, 0, &result);
  injection_ = 0;
  where_ = caller;  // the hook the core was serving, if any
}

// Files the plug-in could not create or write, which it may have gone on without (its capture
// of the job, and so the copies it sends again).
void JobRun::NoteFileFailures() {
  // A path whose start equals this prefix, ignoring case, is the plug-in's capture of the job.
  const std::u16string capturePrefix = sim::machine().TempDirectory() + u"VX_";
  // TakeFileFailures hands over the failures noted so far, so each is reported once.
  for (const auto& f : sim::machine().TakeFileFailures()) {
    std::string text = platform::Utf8(f.path) + ": ";
    // The missing folder is explained by looking at TMPDIR, or /tmp when it is unset or empty.
    if (f.noFolder) {
      const char* variable = std::getenv("TMPDIR");
      const std::string tmp = variable && *variable ? variable : "/tmp";
      std::error_code ec;
      const auto status = std::filesystem::status(tmp, ec);
      const std::string why = ec || !std::filesystem::exists(status) ? "no such folder"
                              : !std::filesystem::is_directory(status)
                                  ? "not a folder"
                                  : "last error " + LastErrorText(f.error);
      text += "the simulated machine's folder cannot be made under " + tmp + " (" + why + ")";
    } else {
      text +=
          std::string(f.writing ? "a write failed, " : "") + "last error " + LastErrorText(f.error);
    }
    const bool capture = platform::EqualsIgnoreCase(
        std::u16string_view(f.path).substr(0, capturePrefix.size()), capturePrefix);
    const std::string what =
        std::string(f.writing ? "the plug-in could not write " : "the plug-in could not create ") +
        text +
        (capture ? "; it printed without its capture of the job, so copies it sends again ("
                   "dmCopies " +
                       std::to_string(devmode_.dmCopies) + ") are missing"
                 : "");
    if (settings_.listener) settings_.listener->OnNote("warning: " + what, nullptr, 0);
    if (settings_.warning) settings_.warning(what);
    // A capture failure goes to the front, so the fileFailures.front() that Run's closing step
    // quotes names it.
    if (capture) {
      result_->captureLost = true;
      result_->fileFailures.insert(result_->fileFailures.begin(), text);
    } else {
      result_->fileFailures.push_back(std::move(text));
    }
  }
}

// One document in the device context: DrvStartDoc, its pages, DrvEndDoc.
bool JobRun::RunDocument() {
  // Reset for each document, so the head is written again and page_ counts only this document's
  // pages.
  headWritten_ = false;
  page_ = 0;
  std::u16string docName = platform::FromUtf8(job_.document);
  where_ = "DrvStartDoc";
  // Clearing the last error and marking the debugger's lines makes the failure text describe only
  // this call.
  SetLastError(0);
  size_t said = DebugLines();
  if (!CallHook(Hooked<PFN_DrvStartDoc>(INDEX_DrvStartDoc), &surface_, docName.data(), job_.jobId))
    return Fail("DrvStartDoc failed: last error " + LastErrorText(GetLastError()) +
                PluginDebugText(said));
  // A DSC document given to the core prints its own pages instead of the described ones.
  const DWORD pages = settings_.document ? 0 : job_.PagesToPrint();
  // A document given to the core draws its own pages; otherwise PrintPages runs, and is skipped
  // when there are no pages to print.
  if (settings_.document && !DrawDocumentPages()) return false;
  if (pages && !PrintPages(pages)) return false;
  // page_ is added once the pages are done, so result_->pages sums all documents.
  result_->pages += page_;
  where_ = "DrvEndDoc";
  SetLastError(0);
  said = DebugLines();
  if (!CallHook(Hooked<PFN_DrvEndDoc>(INDEX_DrvEndDoc), &surface_, FLONG{0}))
    return Fail("DrvEndDoc failed: last error " + LastErrorText(GetLastError()) +
                PluginDebugText(said));
  where_ = "outside a call";
  return !failed_;
}

// Every return after this point goes through done, so file failures are always noted and *error is
// set exactly when the run fails.
bool JobRun::Run(std::string* error) {
  sim::machine().TakeFileFailures();  // the job's own, not an earlier command's
  auto done = [&](bool ok) {
    NoteFileFailures();
    // A lost capture fails an otherwise good run only when the job requires the capture.
    if (ok && result_->captureLost && job_.captureRequired)
      ok = Fail("the job's capture could not be made, so its copies would be missing: " +
                result_->fileFailures.front());
    // A failure the plug-in reports without a reason names the file that failed it.
    if (!ok && !result_->fileFailures.empty())
      error_ += " (the plug-in's file " + result_->fileFailures.front() + ")";
    if (!ok) *error = error_;
    return ok;
  };
  {
    // The first queue the machine names is the one the job prints to.
    const auto names = sim::machine().PrinterNames();
    if (names.empty()) return done(Fail("the machine has no print queue"));
    queue_ = names.front();
  }
  if (!core_.Start(settings_.pluginPath)) return done(Fail(core_.error()));
  core_.services().features() = machine_.features;
  core_.services().setWriter([this](PDEVOBJ, const BYTE* bytes, DWORD size) {
    Owner core(&clock_, false);
    return static_cast<DWORD>(Emit(FragmentSource::RouteAB, where_, bytes, size));
  });
  // The job's features override the machine's of the same name; the resolved PagesPerSheet choice
  // then overrides both.
  for (const auto& [feature, option] : job_.features) core_.services().features()[feature] = option;
  // The settings dialog keeps the core's option and the plug-in's field as one choice.
  pagesPerSheet_ = ResolvePagesPerSheet(machine_.features, job_.features, job_.privateFields);
  if (!pagesPerSheet_.option.empty())
    core_.services().features()["PagesPerSheet"] = pagesPerSheet_.option;
  if (!pagesPerSheet_.warning.empty()) PageWarning(pagesPerSheet_.warning);

  if (!OpenPrinterW(queue_.c_str(), &printer_, nullptr))
    return done(Fail("OpenPrinter failed: last error " + LastErrorText(GetLastError())));
  // Every byte the spooler receives is counted; bytes arriving while no Emit is running are
  // reported as outside the stream.
  sim::machine().SetPrinterOutputSink(queue_, [this](const BYTE* bytes, size_t size) {
    result_->spooledBytes += size;
    if (!inEmit_ && settings_.listener)
      settings_.listener->OnNote("the spooler received " + std::to_string(size) +
                                     " bytes outside the stream (" + std::string(where_) + ")",
                                 bytes, size);
    if (settings_.printerOutput) settings_.printerOutput(bytes, size);
  });

  InitCoreDevice(&device_, this);
  devmode_ = job_.devmode;
  {
    // The name is zeroed and at most CCHDEVICENAME - 1 characters copied, so it always ends in a
    // null; a longer queue name is cut.
    const size_t n = std::min(queue_.size(), static_cast<size_t>(CCHDEVICENAME - 1));
    std::fill(std::begin(devmode_.dmDeviceName), std::end(devmode_.dmDeviceName), 0);
    std::copy_n(queue_.begin(), n, devmode_.dmDeviceName);
  }
  device_.devobj.hPrinter = printer_;
  device_.devobj.pPublicDM = &devmode_;
  bool ok = MakeStoredSection();
  // pOEMDM stays null when the job has no private section.
  device_.devobj.pOEMDM = job_.privateSection ? stored_.data() : nullptr;

  // An entry the machine description made is kept and updated; the document, datatype and total
  // pages are always set from the job.
  if (ok) {
    // The spooler's job, which the plug-in reads at the start of the document.
    auto guard = sim::machine().lock();
    auto& jobs = sim::machine().Spooler().jobs[queue_];
    const auto described = jobs.find(job_.jobId);
    sim::JobConfig j = described != jobs.end() ? described->second : sim::JobConfig{};
    ApplyJobRecordFields(job_.record, described != jobs.end(), &j);
    j.document = platform::FromUtf8(job_.document);
    j.datatype = job_.emf ? u"NT EMF 1.008" : u"RAW";
    j.totalPages = job_.PagesToPrint();
    sim::machine().Spooler().jobs[queue_][job_.jobId] = j;
  }

  HRESULT hr = S_OK;
  if (ok) {
    // EnableDriver fills pluginTable_, which Hooked searches before the core's own table.
    hr = core_.plugin()->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof pluginTable_, &pluginTable_);
    if (FAILED(hr)) ok = Fail("EnableDriver failed: HRESULT " + HexText(hr));
  }
  bool enabled = false;
  if (ok) {
    BuildDeviceInfo(devmode_, &gdi_, &devInfo_);
    // A RAW job gets GCAPS_DONTJOURNAL.
    if (!job_.emf) devInfo_.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    std::u16string name = queue_;
    PDEVOEM record = nullptr;
    SetLastError(0);
    hr = core_.plugin()->EnablePDEV(&device_.devobj, name.data(), 0, nullptr, sizeof gdi_, &gdi_,
                                    sizeof devInfo_, &devInfo_, CoreEnableData(), &record);
    if (FAILED(hr)) {
      ok = Fail("EnablePDEV failed: HRESULT " + HexText(hr) + ", last error " +
                LastErrorText(GetLastError()));
    } else {
      // enabled records that EnablePDEV succeeded, so DisablePDEV is called later even if a
      // following step fails, and never when it did not.
      enabled = true;
      device_.devobj.pdevOEM = record;
    }
  }
  if (ok) {
    // PreparePages looks up hooks in pluginTable_, so it must follow EnableDriver and EnablePDEV.
    layout_ = LayoutFrom(devmode_, gdi_);
    PreparePages();
    surface_.dhpdev = &device_.devobj;
    surface_.hdev = &device_;
    surface_.sizlBitmap = gdi_.szlPhysSize;
    surface_.iType = 0;
    // A plug-in that takes empty writes takes the job's output.
    DWORD written = 0;
    // A zero-length probe write: S_OK sends the whole stream through the plug-in's WritePrinter,
    // any other answer through the spooler's.
    viaPlugin_ = core_.plugin()->WritePrinter(&device_.devobj, nullptr, 0, &written) == S_OK;
    result_->throughPluginWritePrinter = viaPlugin_;

    // Documents run in order and the loop stops at the first failure.
    for (DWORD d = 0; ok && d < job_.documents; ++d) ok = RunDocument();
  }
  if (enabled) core_.plugin()->DisablePDEV(&device_.devobj);
  {
    // The entry's size is capped to 32 bits, so 5 GiB spooled is recorded as 0xFFFFFFFF.
    auto guard = sim::machine().lock();
    auto& jobs = sim::machine().Spooler().jobs[queue_];
    auto it = jobs.find(job_.jobId);
    if (it != jobs.end()) {
      it->second.size =
          static_cast<DWORD>(std::min<std::uint64_t>(result_->spooledBytes, 0xFFFFFFFF));
      it->second.pagesPrinted = result_->pages;
    }
  }
  // The sink is removed before the printer is closed, so later spooler output no longer reaches
  // this run.
  sim::machine().SetPrinterOutputSink(queue_, {});
  ClosePrinter(printer_);
  printer_ = nullptr;
  core_.Stop();  // DisableDriver and the final Release
  // failed_ is checked as well as ok, since Fail may have run inside a callback without changing
  // ok.
  return done(ok && !failed_);
}

// A point not in the list is named by number, as "injection 42".
std::string InjectionName(DWORD point) {
  switch (point) {
    case PSINJECT_BEGINSTREAM:
      return "PSINJECT_BEGINSTREAM";
    case PSINJECT_PSADOBE:
      return "PSINJECT_PSADOBE";
    case PSINJECT_COMMENTS:
      return "PSINJECT_COMMENTS";
    case PSINJECT_BEGINSETUP:
      return "PSINJECT_BEGINSETUP";
    case PSINJECT_ENDSETUP:
      return "PSINJECT_ENDSETUP";
    case PSINJECT_TRAILER:
      return "PSINJECT_TRAILER";
    case PSINJECT_EOF:
      return "PSINJECT_EOF";
    case PSINJECT_BEGINPAGESETUP:
      return "PSINJECT_BEGINPAGESETUP";
    case PSINJECT_ENDPAGESETUP:
      return "PSINJECT_ENDPAGESETUP";
    case PSINJECT_SHOWPAGE:
      return "PSINJECT_SHOWPAGE";
    default:
      return "injection " + std::to_string(point);
  }
}

// The result is reset first, so its counters start at zero for each job.
bool RunJob(const MachineSetup& machine, const JobDescription& job, const JobRunSettings& settings,
            JobRunResult* result, std::string* error) {
  *result = JobRunResult{};
  JobRun run(machine, job, settings, result);
  return run.Run(error);
}

}  // namespace host
