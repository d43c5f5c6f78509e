// Starting another program: with an argument vector (never through a shell, so no byte of an
// argument is read as shell syntax), standard input from /dev/null, and what it prints on
// standard output and error read back line by line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Runs argv[0] (found on PATH) with `argv`; each line it prints goes to `line` as it comes,
// without its line end. Returns its exit status, or -1 when it could not be started (*error
// says why) or was ended by a signal.
int RunChild(const std::vector<std::string>& argv,
             const std::function<void(std::string_view line)>& line, std::string* error);

}  // namespace host
