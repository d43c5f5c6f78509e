#include "host/cli/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/interrupts.h"

namespace host {

namespace {

void Discard(const std::vector<std::string>& partials) {
  for (const auto& partial : partials) {
    std::remove(partial.c_str());
    platform::KeepIfInterrupted(partial);
  }
}

}  // namespace

std::string PartialPath(const std::string& path) {
  return path + ".partial";
}

bool WriteOutputs(std::span<const Output> outputs, std::string* error) {
  std::vector<std::string> partials;
  for (const Output& o : outputs) {
    if (o.path == "-") {
      const bool ok = std::fwrite(o.bytes.data(), 1, o.bytes.size(), stdout) == o.bytes.size() &&
                      std::fflush(stdout) == 0;
      if (!ok) {
        *error = std::string("cannot write standard output: ") + std::strerror(errno);
        Discard(partials);
        return false;
      }
      continue;
    }
    const std::string partial = PartialPath(o.path);
    platform::RemoveIfInterrupted(partial);
    partials.push_back(partial);
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) {
      *error = "cannot create " + partial + ": " + std::strerror(errno);
      Discard(partials);
      return false;
    }
    errno = 0;
    bool ok = std::fwrite(o.bytes.data(), 1, o.bytes.size(), f) == o.bytes.size();
    ok = std::fflush(f) == 0 && ok;
    const int reason = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      *error = "cannot write " + partial + ": " + std::strerror(reason ? reason : errno);
      Discard(partials);
      return false;
    }
  }
  size_t moved = 0;
  for (const Output& o : outputs) {
    if (o.path == "-") continue;
    std::error_code ec;
    std::filesystem::rename(partials[moved], o.path, ec);
    if (ec) {
      *error = "cannot move " + partials[moved] + " to " + o.path + ": " + ec.message();
      Discard(std::vector<std::string>(partials.begin() + moved, partials.end()));
      return false;
    }
    platform::KeepIfInterrupted(partials[moved]);
    ++moved;
  }
  return true;
}

}  // namespace host
