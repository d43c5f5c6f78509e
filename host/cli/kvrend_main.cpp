// kvrend: drives the kvrend01 plug-in through the reference driver core.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/help_text.h"
#include "host/system/host_system.h"
#include "platform/interrupts.h"
#include "platform/sim/machine.h"

namespace host {

// One line per warning, on standard error, prefixed with the command's name.
void ShowWarnings(const char* command, const std::vector<std::string>& warnings) {
  for (const auto& w : warnings)
    std::fprintf(stderr, "kvrend %s: warning: %s\n", command, w.c_str());
}

const std::vector<CommandEntry>& Commands() {
  // Built once, on the first call. The order here is the order of the help text, and Run matches
  // names exactly. UsageLines treats each usage's first word as the command name.
  static const std::vector<CommandEntry> commands = {
      {"info", "info [--plugin FILE]",
       "load the plug-in and show its signature, versions and hook table", RunInfo},
      {"devmode", "devmode show|compress|decompress|pack|default|validate|convert ...",
       "show, compress, decompress or pack a private DEVMODE record; ask the plug-in for "
       "defaults, validation or conversion",
       RunDevmode},
      {"machine", "machine check|show [FILE | --machine FILE]",
       "load a machine description (default: the built-in one); summarise it or print it back",
       RunMachine},
      {"print",
       "print [--machine M.json] [--job J.json] [--document FILE.ps] [--fit-to-paper] [-o OUT] "
       "[--machine-out FILE] [--annotate] [--debug-output] [--plugin FILE]",
       "run a job through the plug-in; write the spooled stream (default: standard output) or, "
       "with --annotate, its fragments and what wrote each; --document prints a DSC PostScript "
       "document (- for standard input) instead of the job's own pages, each page on the media "
       "it asks for, or with --fit-to-paper scaled into the job's paper",
       RunPrint},
      {"render",
       "render [--machine M.json] [--job J.json] [--document FILE.ps] [--fit-to-paper] "
       "[--spool FILE.prn] [-r DPI] [--first N] [--last M] [--pjl] -o DIR|PATTERN",
       "run the job (or take a spool file) and render its PostScript to PNG pages with "
       "Ghostscript; --pjl shows the PJL header as text instead",
       RunRender},
      {"explain",
       "explain [--machine M.json] [--job J.json] [--document FILE.ps] [-o OUT] [--plugin FILE]",
       "run a job and show each fragment of its stream with the settings its writer read "
       "before it: private fields, feature options, printer data and registry values, with "
       "their values",
       RunExplain},
      {"diff", "diff [--machine M.json] [--plugin FILE] A B",
       "compare two jobs (job descriptions or spool files) fragment by fragment, aligned by "
       "what wrote them, and for jobs the settings that differ; exit status 0 when they are "
       "the same, 1 when they differ, 2 on trouble",
       RunDiff},
      {"ppd", "ppd [--machine M.json] [-o FILE]",
       "write the PPD of the described queue for CUPS: its papers, two-sided printing, "
       "resolution, media types and the plug-in's settings as options, with kvrend as the filter",
       RunPpd},
      {"cups-filter", "cups-filter JOB-ID USER TITLE COPIES OPTIONS [FILE]",
       "a CUPS filter: print the document (FILE or standard input) through the plug-in to "
       "standard output; also runs as a program named kvrend-cups-filter",
       RunCupsFilter},
  };
  return commands;
}

}  // namespace host

namespace {

void PrintHelp(FILE* to) {
  std::fprintf(to,
               "usage: kvrend COMMAND [ARGS]\n"
               "       kvrend --help | --version\n\n"
               "Runs the kvrend01 PostScript rendering plug-in inside a reference driver core\n"
               "on a simulated machine.\n\n"
               "commands:\n");
  for (const auto& c : host::Commands()) {
    // Each command prints as a wrapped usage line indented by two spaces, followed by its summary
    // indented by six.
    std::fputs(host::UsageLines("  ", c.usage).c_str(), to);
    std::fputs(host::Wrapped(c.summary, 6, 6).c_str(), to);
  }
  std::fprintf(to,
               "\nThe plug-in library is the libkvrend01.so beside this program, or the file\n"
               "named by the KVREND_PLUGIN environment variable.\n");
}

}  // namespace

namespace {

// What went to standard output must have arrived: a failed final flush or close is a failure
// (status 1, or the command's own status for trouble when it is higher).
int Finished(int status) {
  // errno is cleared so that any reason found afterwards comes from this flush or close, not from
  // earlier calls. The flush's reason wins, and the close's errno is used only when the flush set
  // none.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  int reason = errno;
  // fclose runs even after a failed flush, so standard output is closed on every path.
  const bool closed = std::fclose(stdout) == 0;
  if (!reason) reason = errno;
  if (flushed && closed) return status;
  std::fprintf(stderr, "kvrend: cannot write standard output%s%s\n", reason ? ": " : "",
               reason ? std::strerror(reason) : "");
  // A write failure turns success into 1 but keeps a higher trouble status: 0 becomes 1, while 2
  // stays 2.
  return status > 1 ? status : 1;
}

int Run(int argc, char** argv) {
  // CUPS runs a filter with the job's id first (and may name the program after the queue), so
  // the program name kvrend-cups-filter, or a numeric first argument of five or six, runs the
  // CUPS filter.
  const char* base = argv[0] ? std::strrchr(argv[0], '/') : nullptr;
  // The name is compared after its last '/', or as a whole when it contains none, so
  // "/usr/lib/cups/filter/kvrend-cups-filter" matches.
  const bool filterName =
      argv[0] && std::strcmp(base ? base + 1 : argv[0], "kvrend-cups-filter") == 0;
  // The first argument must be non-empty and made only of digits. An argc of 6 or 7 fits JOB-ID
  // USER TITLE COPIES OPTIONS [FILE], e.g. "kvrend 42 alice t 1 opts". All arguments after the
  // program name are passed on.
  const bool jobId =
      argc >= 2 && argv[1][0] != '\0' && std::strspn(argv[1], "0123456789") == std::strlen(argv[1]);
  if (filterName || (jobId && (argc == 6 || argc == 7)))
    return host::RunCupsFilter(host::Args(argv + 1, argv + argc));
  // With no command at all, the help goes to standard error and the status is 2.
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("kvrend %s\n", KVREND_VERSION);
    return 0;
  }
  for (const auto& c : host::Commands()) {
    if (first != c.name) continue;
    host::Args args(argv + 2, argv + argc);
    // devmode's subcommands have a usage of their own.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h") && first != "devmode") {
      std::printf("%s\n%s", host::UsageLines("usage: ", c.usage).c_str(),
                  host::Wrapped(c.summary, 0, 0).c_str());
      return 0;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "kvrend: unknown command '%s' (see kvrend --help)\n", first.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before anything is read or written, so stream bytes pass through unchanged.
  host::UseBinaryStandardStreams();
  platform::EndCleanlyOnSignals();
  // A facility asked to be real that cannot be runs simulated, and says so.
  for (const auto& w : sim::machine().BackendWarnings())
    std::fprintf(stderr, "kvrend: warning: %s\n", w.c_str());
  // Finished runs after the command, so a failed final write to standard output still changes the
  // status.
  int status = Finished(Run(argc, argv));
  // The simulated machine's folder must not outlive the command unnoticed.
  std::string error;
  // The folder is removed after standard output is closed; failing to remove it makes the status 1
  // even when the command succeeded.
  if (!platform::RemoveMachineFolder(&error)) {
    std::fprintf(stderr, "kvrend: %s\n", error.c_str());
    status = 1;
  }
  // Signal handling is restored only after the folder has been removed, so a signal during the
  // command still ends it cleanly.
  platform::StopEndingCleanlyOnSignals();
  return status;
}
