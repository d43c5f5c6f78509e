// kvrend diff: two jobs (job descriptions or spool files) compared fragment by fragment, the
// fragments aligned by what wrote them, and for jobs the settings that differ. Exit status as
// diff's: 0 the same, 1 different, 2 trouble.
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/fragment_text.h"
#include "host/cli/input_file.h"
#include "host/core/job_runner.h"
#include "host/core/plugin_library.h"
#include "host/describe/job_description.h"
#include "host/describe/machine_description.h"
#include "host/describe/public_devmode_json.h"

namespace host {

namespace {

// Each input, whether spool file or job description, is refused past 256 MiB.
constexpr size_t kLargestSpool = size_t{256} << 20;
// Past this many block pairs the blocks are aligned by their order among blocks of one writer.
constexpr size_t kLargestAlignment = size_t{4} << 20;

// Every diff message goes to standard error under the "kvrend diff:" prefix; the callers then
// return status 2.
void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend diff: %s\n", message.c_str());
}

// Consecutive bytes of one writer.
struct Block {
  // The writer: FragmentOrigin's name for a job, "PJL" or the DSC comment for a spool file, or the
  // marker used for notes.
  std::string key;
  std::string bytes;
};

struct Side {
  // The path as given; it heads the output and labels blocks found on one side only.
  std::string name;
  std::vector<Block> blocks;
  std::map<std::string, std::string> settings;  // jobs only
};

// Notes longer than this many bytes contribute only their heading to the compared text.
constexpr size_t kShownNote = 256;

// Receives the fragments RunJob hands to its listener and turns them into blocks in arrival order.
class Collector final : public FragmentListener {
 public:
  explicit Collector(std::vector<Block>* blocks) : blocks_(blocks) {}
  void OnFragment(const Fragment& f) override {
    Add(FragmentOrigin(f), {reinterpret_cast<const char*>(f.bytes), f.size});
  }
  // Escape answers with their bytes; a copy sent again by its size alone (its bytes are the
  // stream's, compared already).
  void OnNote(std::string_view heading, const BYTE* bytes, size_t size) override {
    std::string text = std::string(heading) + "\n";
    if (size <= kShownNote) text.append(reinterpret_cast<const char*>(bytes), size);
    // A note is always a block of its own. Its key differs from any writer's, so the next fragment
    // starts a new block as well.
    blocks_->push_back({"-- outside the stream", text});
  }

 private:
  void Add(const std::string& key, std::string_view bytes) {
    // Consecutive fragments from one writer merge into a single block; a change of writer starts a
    // new one.
    if (blocks_->empty() || blocks_->back().key != key) blocks_->push_back({key, {}});
    blocks_->back().bytes.append(bytes);
  }
  std::vector<Block>* blocks_;
};

// Nested objects become dotted keys, so {"a":{"b":1}} gives "a.b" = "1". Strings are kept bare;
// other values such as numbers, arrays and null are kept as their JSON text.
void Flatten(const nlohmann::json& value, const std::string& prefix,
             std::map<std::string, std::string>* out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      Flatten(item, prefix.empty() ? key : prefix + "." + key, out);
    return;
  }
  (*out)[prefix] = value.is_string() ? value.get<std::string>() : value.dump();
}

// Builds one flat map per job so the two jobs' settings compare key by key: public fields by name,
// private fields under "private.", each feature as "feature NAME", and then the job's own values.
std::map<std::string, std::string> Settings(const JobDescription& job) {
  std::map<std::string, std::string> settings;
  Flatten(PublicDevModeToJson(job.devmode), "", &settings);
  if (!job.privateFields.is_null()) Flatten(job.privateFields, "private", &settings);
  for (const auto& [feature, option] : job.features) settings["feature " + feature] = option;
  settings["document"] = job.document;
  settings["jobId"] = std::to_string(job.jobId);
  settings["datatype"] = job.emf ? "EMF" : "RAW";
  settings["pages"] = std::to_string(job.PagesToPrint());
  settings["documents"] = std::to_string(job.documents);
  settings["privateSection"] = job.privateSection ? "stored" : "none";
  return settings;
}

// Each side loads the machine description anew and runs its job through the plug-in. Settings come
// from the description, and blocks come from what the run writes.
bool RunJobSide(const std::string& machineFile, const std::string& plugin, Side* side) {
  MachineSetup machine;
  JobDescription job;
  std::string error;
  if (!LoadMachineDescriptionFile(machineFile, &machine, &error) ||
      !LoadJobDescriptionFile(side->name, &job, &error)) {
    Error(error);
    return false;
  }
  ShowWarnings("diff", machine.warnings);
  ShowWarnings("diff", job.warnings);
  side->settings = Settings(job);
  Collector collector(&side->blocks);
  JobRunSettings settings;
  settings.pluginPath = plugin;
  settings.listener = &collector;
  JobRunResult result;
  if (!RunJob(machine, job, settings, &result, &error)) {
    Error(side->name + ": " + error);
    return false;
  }
  return true;
}

// A spool file's blocks: each PJL line, then the PostScript's sections from one DSC comment to
// the next, named by the comment.
void SplitSpool(std::string_view bytes, std::vector<Block>* blocks) {
  bool postscript = false;
  while (!bytes.empty()) {
    const size_t eol = bytes.find('\n');
    const std::string_view line =
        bytes.substr(0, eol == std::string_view::npos ? bytes.size() : eol + 1);
    bytes.remove_prefix(line.size());
    std::string key;
    if (!postscript &&
        (line.find("@PJL") != std::string_view::npos || line.starts_with("\x1b%-12345X"))) {
      key = "PJL";
      // After ENTER LANGUAGE, every following line is PostScript, whatever it holds.
      postscript = line.find("ENTER LANGUAGE") != std::string_view::npos;
      blocks->push_back({key, std::string(line)});
      continue;
    }
    // The first line that is not PJL also switches to PostScript for good.
    postscript = true;
    if (line.starts_with("%%") || line.starts_with("%!") || blocks->empty()) {
      // The key is the comment up to the first colon, space or line end: "%%Page: 1 1" gives
      // "%%Page", and "%!PS-Adobe-3.0" gives the whole line. A first PostScript line with no block
      // before it opens one named the same way.
      const size_t end = line.find_first_of(": \r\n");
      blocks->push_back({std::string(line.substr(0, end)), {}});
    }
    blocks->back().bytes.append(line);
  }
}

bool LoadSide(const std::string& machineFile, const std::string& plugin, Side* side) {
  InputFailure failure;
  const auto bytes = ReadInputFile(side->name, kLargestSpool, &failure);
  if (!bytes) {
    Error(side->name + ": cannot be read" + (failure.reason.empty() ? "" : ": " + failure.reason));
    return false;
  }
  // A file whose first non-blank character is '{' is taken as a job description and run; anything
  // else, an empty file included, is split as spool bytes.
  const size_t first = bytes->find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (*bytes)[first] == '{')
    return RunJobSide(machineFile, plugin, side);
  SplitSpool(*bytes, &side->blocks);
  return true;
}

// Pairs of indices (a, b) of blocks taken as the same place in both jobs: the longest common
// sequence of writers, or for very long jobs each writer's blocks in order.
std::vector<std::pair<size_t, size_t>> Align(const std::vector<Block>& a,
                                             const std::vector<Block>& b) {
  std::vector<std::pair<size_t, size_t>> pairs;
  // The table below needs (a+1)(b+1) counters. Past the limit, each writer's n-th block in a pairs
  // with its n-th block in b: keys P,Q,P against P,P give the pairs (0,0) and (2,1).
  if (a.size() * b.size() > kLargestAlignment) {
    std::map<std::string, std::vector<size_t>> inB;
    for (size_t j = 0; j < b.size(); ++j) inB[b[j].key].push_back(j);
    std::map<std::string, size_t> used;
    for (size_t i = 0; i < a.size(); ++i) {
      auto& list = inB[a[i].key];
      size_t& n = used[a[i].key];
      if (n < list.size()) pairs.push_back({i, list[n++]});
    }
    return pairs;
  }
  // The common sequence counts equal blocks a little more, so a changed block pairs with its
  // own writer's block where there is a choice.
  std::vector<std::vector<unsigned>> best(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
  // best[i][j] is the score of the best alignment of the blocks from i and j onward, filled from
  // the end; i-- > 0 visits size-1 down to 0.
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      best[i][j] = a[i].key == b[j].key ? best[i + 1][j + 1] + (a[i].bytes == b[j].bytes ? 3 : 2)
                                        : std::max(best[i + 1][j], best[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // The walk takes a pair only when it lies on a best path, recognised by the score the pair
    // adds. Otherwise it skips the block whose removal keeps the larger score, skipping from a on
    // ties.
    if (a[i].key == b[j].key &&
        best[i][j] == best[i + 1][j + 1] + (a[i].bytes == b[j].bytes ? 3u : 2u)) {
      pairs.push_back({i++, j++});
    } else if (best[i + 1][j] >= best[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  // VisibleLines renders the bytes as text, and the lines are taken from that text without their
  // line ends, so both versions compare as shown.
  const std::string shown = VisibleLines(bytes, "");
  size_t at = 0;
  while (at < shown.size()) {
    const size_t eol = shown.find('\n', at);
    lines.push_back(shown.substr(at, eol - at));
    at = eol + 1;
  }
  return lines;
}

// The lines of two versions of a block, "-" only in the first, "+" only in the second.
std::string LineDiff(const std::string& a, const std::string& b) {
  const auto x = Lines(a), y = Lines(b);
  std::string out;
  // Past the limit no table is built: the whole old block is listed as removed, then the whole new
  // one as added.
  if (x.size() * y.size() > kLargestAlignment) {
    for (const auto& l : x) out += "  - " + l + "\n";
    for (const auto& l : y) out += "  + " + l + "\n";
    return out;
  }
  std::vector<std::vector<unsigned>> best(x.size() + 1, std::vector<unsigned>(y.size() + 1, 0));
  for (size_t i = x.size(); i-- > 0;)
    for (size_t j = y.size(); j-- > 0;)
      best[i][j] = x[i] == y[j] ? best[i + 1][j + 1] + 1 : std::max(best[i + 1][j], best[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    // Equal lines are passed over, so only removed and added lines appear, with no context.
    if (i < x.size() && j < y.size() && x[i] == y[j]) {
      ++i, ++j;
    } else if (j == y.size() || (i < x.size() && best[i + 1][j] >= best[i][j + 1])) {
      out += "  - " + x[i++] + "\n";
    } else {
      out += "  + " + y[j++] + "\n";
    }
  }
  return out;
}

// Lists every line of a block found on one side only, under that side's sign.
std::string Whole(const Block& block, const char* sign) {
  std::string out;
  for (const auto& l : Lines(block.bytes)) out += std::string("  ") + sign + " " + l + "\n";
  return out;
}

}  // namespace

int RunDiff(const Args& args) {
  // The plug-in path defaults to DefaultPluginPath and --plugin replaces it; the machine file
  // stays empty unless --machine or --queue is given.
  std::string machineFile, plugin = DefaultPluginPath();
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (MachineOption(args, &i, &machineFile)) continue;
    if (args[i] == "--plugin") {
      if (i + 1 == args.size()) {
        Error("--plugin needs a value (see kvrend diff --help)");
        return 2;
      }
      plugin = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      Error("unknown argument '" + args[i] + "' (see kvrend diff --help)");
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    Error("expected two jobs (job descriptions or spool files)");
    return 2;
  }
  Side a{files[0], {}, {}}, b{files[1], {}, {}};
  // The second job is not loaded when the first one fails.
  if (!LoadSide(machineFile, plugin, &a) || !LoadSide(machineFile, plugin, &b)) return 2;

  std::string out;
  // Settings are compared only when both sides are jobs. A spool file leaves its map empty, while
  // Settings always fills one for a job.
  if (!a.settings.empty() && !b.settings.empty()) {
    std::string settings;
    for (const auto& [name, value] : a.settings) {
      const auto other = b.settings.find(name);
      if (other == b.settings.end())
        settings += "  " + name + ": " + value + " -> (not set)\n";
      else if (other->second != value)
        settings += "  " + name + ": " + value + " -> " + other->second + "\n";
    }
    for (const auto& [name, value] : b.settings)
      if (!a.settings.count(name)) settings += "  " + name + ": (not set) -> " + value + "\n";
    if (!settings.empty()) out += "settings:\n" + settings;
  }
  const auto pairs = Align(a.blocks, b.blocks);
  size_t i = 0, j = 0;
  // Prints the blocks before the next pair as found on one side only, moving i and j up to that
  // pair.
  const auto onlyUpTo = [&](size_t ai, size_t bj) {
    for (; i < ai; ++i)
      out += "@@ " + a.blocks[i].key + " (only in " + a.name + ")\n" + Whole(a.blocks[i], "-");
    for (; j < bj; ++j)
      out += "@@ " + b.blocks[j].key + " (only in " + b.name + ")\n" + Whole(b.blocks[j], "+");
  };
  for (const auto& [ai, bj] : pairs) {
    onlyUpTo(ai, bj);
    // A paired block is shown only when its bytes differ, and then line by line.
    if (a.blocks[ai].bytes != b.blocks[bj].bytes)
      out += "@@ " + a.blocks[ai].key + "\n" + LineDiff(a.blocks[ai].bytes, b.blocks[bj].bytes);
    ++i, ++j;
  }
  // Blocks after the last pair are on one side only.
  onlyUpTo(a.blocks.size(), b.blocks.size());
  // When nothing differs, nothing is printed and the status is 0.
  if (out.empty()) return 0;
  std::printf("--- %s\n+++ %s\n%s", a.name.c_str(), b.name.c_str(), out.c_str());
  // A difference that could not be shown is trouble, as for diff (main says why).
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 1 : 2;
}

}  // namespace host
