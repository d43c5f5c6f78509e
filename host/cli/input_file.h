// Reading the command's input files: bounded, so a wrong path (a device, a huge file) fails
// with a message instead of growing memory without end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

struct InputFailure {
  enum Kind { Open, Read, TooLarge } kind = Open;
  std::string reason;  // the system's words when the file cannot be opened
};

// The file's bytes, "-" meaning standard input; nothing, with *failure set, when it cannot be
// opened or read or holds more than `limit` bytes.
std::optional<std::string> ReadInputFile(const std::string& path, size_t limit,
                                         InputFailure* failure);

// Far beyond any real machine or job description.
inline constexpr size_t kLargestDescription = size_t{64} << 20;

// The same for a description file; *error is "PATH: cannot be read" or "PATH: larger than LIMIT".
std::optional<std::string> ReadDescriptionFile(const std::string& path, size_t limit,
                                               std::string* error);

// "1 MiB", "64 MiB", or a byte count when the size is not a whole number of MiB.
std::string SizeText(size_t bytes);

}  // namespace host
