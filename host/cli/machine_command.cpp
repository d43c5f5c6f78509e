// kvrend machine: loads a machine description into the simulated machine, then summarises it
// (check) or prints the machine back as a description (show).
#include <cstdio>

#include "host/cli/commands.h"
#include "host/describe/machine_description.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

std::string Utf8(std::u16string_view text) {
  return platform::Utf8(text);
}

// The description a file's version strings give, in the first language that has one.
std::string FileDescription(const std::u16string& path) {
  // The lock is held while the resource map is searched and the strings are read, and it is
  // released on every return.
  auto guard = sim::machine().lock();
  const auto& files = sim::machine().Resources().files;
  auto it = files.find(path);
  if (it == files.end() || !it->second.version) return {};
  // Takes the first translation, in the map's order, that has a FileDescription. A missing file,
  // missing version data or no such string in any translation gives an empty result.
  for (const auto& [translation, strings] : it->second.version->strings)
    if (auto s = strings.find(u"FileDescription"); s != strings.end()) return Utf8(s->second);
  return {};
}

void PrintSummary(const MachineSetup& setup) {
  sim::Machine& m = sim::machine();
  const auto printers = m.PrinterNames();
  if (printers.empty()) {
    std::printf("queue:    (none)\n");
  } else {
    // Only the first printer that PrinterNames gives is summarised. The lock is taken after the
    // names are fetched and is held for all the spooler reads in this branch.
    auto guard = m.lock();
    const sim::PrinterConfig& q = m.FindPrinter(printers.front())->config;
    std::printf("queue:    %s on port %s, driver %s\n", Utf8(q.name).c_str(),
                Utf8(q.portName).c_str(), Utf8(q.driverName).c_str());
    const sim::SpoolerState& spooler = m.Spooler();
    const auto driver = spooler.drivers.find(q.driverName);
    const auto jobs = spooler.jobs.find(q.name);
    size_t ports = 0;
    // Ports are kept per server, so they are summed across all servers.
    for (const auto& [server, list] : spooler.ports) ports += list.size();
    std::printf("spooler:  %zu form(s), %zu port(s), %zu job(s) queued, driver %s\n",
                spooler.forms.size(), ports, jobs == spooler.jobs.end() ? 0 : jobs->second.size(),
                driver == spooler.drivers.end()
                    ? "not installed"
                    : ("with " + std::to_string(driver->second.dependentFiles.size()) +
                       " dependent file(s)")
                          .c_str());
  }
  {
    auto guard = m.lock();
    const sim::UserAccount& a = m.User().account;
    std::printf("user:     %s\\%s (%s), %zu group(s)\n", Utf8(a.user.domain).c_str(),
                Utf8(a.user.name).c_str(), Utf8(a.user.sid).c_str(), a.groups.size());
  }
  const sim::PlatformVersion v = m.Version();
  // FileDescription takes its own lock, so it is called here, outside any guard block.
  const std::string description = FileDescription(m.ProcessImage());
  std::printf("process:  %s%s on platform %u.%u.%u\n", Utf8(m.ProcessImage()).c_str(),
              description.empty() ? "" : (" (" + description + ")").c_str(), v.major, v.minor,
              v.build);
  {
    auto guard = m.lock();
    std::printf("files:    %zu with resources, %zu host name(s)\n", m.Resources().files.size(),
                m.Network().hosts.size());
  }
  std::printf("features: %zu\n", setup.features.size());
}

}  // namespace

bool MachineOption(const Args& args, size_t* i, std::string* file) {
  // "--queue" is accepted the same as "--machine". When the flag is the last argument, false is
  // returned and the caller meets the flag as an ordinary argument: RunExplain reports it as
  // unknown, and RunMachine as unexpected.
  if ((args[*i] != "--machine" && args[*i] != "--queue") || *i + 1 >= args.size()) return false;
  *file = args[++*i];
  return true;
}

int RunMachine(const Args& args) {
  // The subcommand must come first; everything after it is either --machine FILE or a single
  // positional file.
  if (args.empty() || (args[0] != "check" && args[0] != "show")) {
    std::fprintf(stderr,
                 "kvrend machine: expected 'check' or 'show' (see kvrend machine --help)\n");
    return 2;
  }
  std::string file;
  for (size_t i = 1; i < args.size(); ++i) {
    if (MachineOption(args, &i, &file)) continue;
    // A leftover "--" option, or a second file when one is already set, is an error with status 2.
    // An empty file name loads the built-in description.
    if (args[i].rfind("--", 0) == 0 || !file.empty()) {
      std::fprintf(stderr, "kvrend machine: unexpected argument '%s'\n", args[i].c_str());
      return 2;
    }
    file = args[i];
  }
  MachineSetup setup;
  std::string error;
  if (!LoadMachineDescriptionFile(file, &setup, &error)) {
    std::fprintf(stderr, "kvrend machine: %s\n", error.c_str());
    return 1;
  }
  ShowWarnings("machine", setup.warnings);
  if (args[0] == "check") {
    std::printf("description: %s\n", file.empty() ? "(built-in default)" : file.c_str());
    PrintSummary(setup);
  } else {
    // show prints the loaded machine back as a description, indented by two spaces per level.
    std::printf("%s\n", DescribeMachine(setup).dump(2).c_str());
  }
  return 0;
}

}  // namespace host
