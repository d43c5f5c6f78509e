/*
 * Reads whole input files under a size cap and turns failures into messages. ReadInputFile reports
 * whether opening, reading or the size failed. ReadDescriptionFile wraps it for description files,
 * and SizeText words the limit.
 */
#include "host/cli/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // 64 << 20 gives "64 MiB"; 1,572,864 is not a whole number of MiB and stays "1572864 bytes";
  // zero gives "0 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::optional<std::string> ReadInputFile(const std::string& path, size_t limit,
                                         InputFailure* failure) {
  // Standard input is used but never closed here.
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    *failure = {InputFailure::Open, std::strerror(errno)};
    return std::nullopt;
  }
  std::string data;
  char chunk[8192];
  size_t n = 0;
  // Reading stops soon after the limit: that is enough to know the file is too large.
  while (data.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    data.append(chunk, n);
  // The error flag is read before fclose, because the stream cannot be used after it is closed.
  const bool failed = std::ferror(f);
  if (f != stdin) std::fclose(f);
  if (failed) {
    *failure = {InputFailure::Read, {}};
    return std::nullopt;
  }
  if (data.size() > limit) {
    *failure = {InputFailure::TooLarge, {}};
    return std::nullopt;
  }
  return data;
}

std::optional<std::string> ReadDescriptionFile(const std::string& path, size_t limit,
                                               std::string* error) {
  InputFailure failure;
  auto text = ReadInputFile(path, limit, &failure);
  // Open and read failures both become "cannot be read"; the system's reason in failure is not
  // used here.
  if (!text)
    *error = path + (failure.kind == InputFailure::TooLarge ? ": larger than " + SizeText(limit)
                                                            : std::string(": cannot be read"));
  return text;
}

}  // namespace host
