#include "host/describe/machine_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool WriteMachineDescription(const MachineSetup& setup, const std::string& path,
                             std::string* error) {
  const std::string text = DescribeMachine(setup).dump(2) + "\n";
  FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool flushed = std::fflush(out) == 0;
  if (out != stdout && std::fclose(out) != 0) return *error = "cannot write " + path, false;
  if (!written || !flushed) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
