// Whole jobs through the reference core and the plug-in, plain and watermarked: the cost per
// page, the share of it spent inside the plug-in's entry points, and the peak memory of short
// and long jobs (which must not grow with the page count: the core streams pages to the
// spooler, and a watermark adds a fixed set of definitions per page).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"

namespace {

enum class Marks { None, Watermark };

bool RunPages(DWORD pages, host::JobRunResult* result, std::string* error,
              Marks marks = Marks::None) {
  host::MachineSetup machine;
  host::JobDescription job;
  if (!host::LoadMachineDescriptionFile("", &machine, error) ||
      !host::LoadJobDescriptionFile("", &job, error))
    return false;
  job.pageCount = pages;
  if (marks == Marks::Watermark) {
    // Watermarks are drawn on EMF jobs: per page the request, the capture and the invocation.
    job.emf = true;
    job.privateFields = {{"watermarkEnabled", 1}, {"watermarkText", "CONFIDENTIAL"}};
  }
  host::JobRunSettings settings;
  settings.printerOutput = [](const BYTE*, size_t) {};
  settings.pluginPath = host::DefaultPluginPath();
  settings.timePlugin = true;
  return host::RunJob(machine, job, settings, result, error);
}

void PrintPages(benchmark::State& state, Marks marks) {
  host::JobRunResult result;
  std::string error;
  double pluginSeconds = 0;
  for (auto _ : state) {
    if (!RunPages(10000, &result, &error, marks)) {
      state.SkipWithError(error.c_str());
      return;
    }
    pluginSeconds += result.pluginSeconds;
  }
  state.counters["pages"] = result.pages;
  state.counters["bytes_per_page"] = static_cast<double>(result.streamBytes) / result.pages;
  state.counters["page_us"] =
      benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["plugin_us_per_page"] =
      pluginSeconds * 1e6 / (10000.0 * static_cast<double>(state.iterations()));
}
void PrintJob10000Pages(benchmark::State& state) {
  PrintPages(state, Marks::None);
}
BENCHMARK(PrintJob10000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintWatermarkedJob10000Pages(benchmark::State& state) {
  PrintPages(state, Marks::Watermark);
}
BENCHMARK(PrintWatermarkedJob10000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory of a child process that runs one job of `pages` pages.
long PeakKilobytes(DWORD pages, Marks marks = Marks::None) {
  const pid_t child = fork();
  if (child == 0) {
    host::JobRunResult result;
    std::string error;
    _exit(RunPages(pages, &result, &error, marks) && result.pages == pages ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

void PeakMemory1000Vs100000Pages(benchmark::State& state) {
  long small = 0, large = 0;
  for (auto _ : state) {
    small = PeakKilobytes(1000);
    large = PeakKilobytes(100000);
  }
  if (small < 0 || large < 0) {
    state.SkipWithError("a job failed");
    return;
  }
  state.counters["peak_kb_1000_pages"] = static_cast<double>(small);
  state.counters["peak_kb_100000_pages"] = static_cast<double>(large);
}
BENCHMARK(PeakMemory1000Vs100000Pages)->Unit(benchmark::kSecond)->Iterations(1);

void PeakMemoryWatermarked1000Vs10000Pages(benchmark::State& state) {
  long small = 0, large = 0;
  for (auto _ : state) {
    small = PeakKilobytes(1000, Marks::Watermark);
    large = PeakKilobytes(10000, Marks::Watermark);
  }
  if (small < 0 || large < 0) {
    state.SkipWithError("a job failed");
    return;
  }
  state.counters["peak_kb_1000_pages"] = static_cast<double>(small);
  state.counters["peak_kb_10000_pages"] = static_cast<double>(large);
}
BENCHMARK(PeakMemoryWatermarked1000Vs10000Pages)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
