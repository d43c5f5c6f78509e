// The command's output files: each is written beside its place (NAME.partial) and moved there
// only when every output of the command was written whole, so a failed or interrupted command
// never leaves a cut file nor destroys the previous one. "-" is standard output.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

struct Output {
  std::string path;
  std::string_view bytes;
};

// False with *error ("cannot write PATH: reason") when any output fails; then no partial file
// is left and no earlier file at an output's place was replaced.
bool WriteOutputs(std::span<const Output> outputs, std::string* error);

// The neighbour a file is written to before it is moved into place.
std::string PartialPath(const std::string& path);

}  // namespace host
