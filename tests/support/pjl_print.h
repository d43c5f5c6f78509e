// Jobs run through `kvrend print` on the default machine with a few additions, and a small PJL
// reader of the tests' own for the header they write.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace pjl_print {

using Json = nlohmann::ordered_json;

inline const std::string kKvrend = BinPath("/kvrend");
constexpr std::string_view kUel = "\x1B%-12345X";
constexpr std::string_view kPsStart = "%!PS-Adobe-3.0";

inline std::string TempPath(const std::string& name) {
  return UniqueTempPath("pjl_" + name);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The default machine with what the header's facts need: the platform's product name, the
// core's file version, and a driver directory for the notification record.
inline Json Machine() {
  Json m = Json::parse(ReadFile(SourcePath("/examples/queue-default.json")));
  m["registry"].push_back({{"hive", "HKEY_LOCAL_MACHINE"},
                           {"key", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
                           {"name", "ProductName"},
                           {"type", "REG_SZ"},
                           {"data", "Windows 10 Pro"}});
  m["resources"]["C:\\Windows\\System32\\spool\\drivers\\x64\\3\\PSCRIPT5.DLL"] = {
      {"version",
       {{"fileVersion", "10.0.19041.1"},
        {"productVersion", "10.0.19041.1"},
        {"translations", Json::array({"040904b0"})},
        {"strings", {{"040904b0", {{"FileVersion", "10.0.19041.1"}}}}}}}};
  return m;
}

inline Json Job() {
  Json j = Json::parse(ReadFile(SourcePath("/examples/job-default.json")));
  j["jobId"] = 17;
  j["submitted"] = "2025-01-03T04:05:06Z";
  j["machine"] = "\\\\PC042";
  j["user"] = "jane";
  j["private"] = {{"appExeName", "WINWORD.EXE"}};
  j["features"] = Json::object();
  return j;
}

struct Printed {
  int status;
  std::string messages;
  std::string stream;
  std::string header;  // up to "%!PS-Adobe-3.0"
  Json machineAfter;
};

inline Printed Print(const Json& machine, const Json& job) {
  static int n = 0;
  const std::string tag = std::to_string(++n);
  const std::string m = TempPath("machine" + tag + ".json"), j = TempPath("job" + tag + ".json");
  const std::string out = TempPath("out" + tag + ".prn"), after = TempPath("after" + tag + ".json");
  WriteFile(m, machine.dump());
  WriteFile(j, job.dump());
  const CommandRun run = Shell(kKvrend + " print --machine " + m + " --job " + j + " -o " + out +
                               " --machine-out " + after);
  Printed p{run.status, run.out, ReadFile(out), {}, {}};
  p.header = p.stream.substr(0, p.stream.find(kPsStart));
  const std::string described = ReadFile(after);
  if (!described.empty()) p.machineAfter = Json::parse(described);
  return p;
}

// A PJL reader of our own: the universal exit (when there is one), then commands that start with
// "@PJL" and end with LF (CR LF for the usage line only), quoted values without a quotation mark
// or control byte inside. Returns the commands without their line ends, or fails the test.
inline std::vector<std::string> ReadPjl(std::string_view header, bool withExit) {
  std::vector<std::string> lines;
  if (withExit) {
    EXPECT_EQ(header.substr(0, kUel.size()), kUel);
    header.remove_prefix(std::min(header.size(), kUel.size()));
  } else {
    EXPECT_EQ(header.find('\x1B'), std::string_view::npos);
  }
  while (!header.empty()) {
    const size_t lf = header.find('\n');
    if (lf == std::string_view::npos) {
      ADD_FAILURE() << "a command without its line end: " << header;
      break;
    }
    std::string line(header.substr(0, lf));
    header.remove_prefix(lf + 1);
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    EXPECT_EQ(line.rfind("@PJL", 0), 0u) << line;
    EXPECT_EQ(crlf, line.rfind("@PJL USAGE", 0) == 0) << line;
    for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
    // Quoted values are whole: an even number of quotation marks, the last one at the end.
    const size_t quotes = std::count(line.begin(), line.end(), '"');
    EXPECT_EQ(quotes % 2, 0u) << line;
    if (quotes) {
      EXPECT_EQ(line.back(), '"') << line;
    }
    if (quotes > 2) {
      EXPECT_EQ(line.rfind("@PJL COMMENT CANPJL", 0), 0u) << line;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// `expected` appear in this order among `lines` (other lines may lie between them).
inline void ExpectInOrder(const std::vector<std::string>& lines,
                          const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const auto& e : expected) {
    while (at < lines.size() && lines[at] != e) ++at;
    if (at == lines.size()) {
      std::string all;
      for (const auto& l : lines) all += "  " + l + "\n";
      ADD_FAILURE() << "missing or out of order: " << e << "\nheader:\n" << all;
      return;
    }
    ++at;
  }
}

inline bool Has(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace pjl_print
