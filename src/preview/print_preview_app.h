// The session with the separately installed preview application: started at each document
// start with a command line describing the document, told the document is complete by the end
// of file on its standard input.
#pragma once

#include <string>

#include "platform/process_spawn.h"
#include "platform/win_types.h"

namespace kv {

inline constexpr size_t kPreviewCommandChars = 1024;

class PrintPreviewApp {
 public:
  PrintPreviewApp() = default;
  // Closes whatever is still open.
  ~PrintPreviewApp();
  PrintPreviewApp(const PrintPreviewApp&) = delete;
  PrintPreviewApp& operator=(const PrintPreviewApp&) = delete;

  // Starts the application with the arguments (at most 1024 characters); throws
  // Fenwick::IPCException.
  void StartSession(std::u16string_view arguments);
  // Closes the write end of the pipe; throws Fenwick::IPCException when it is not open.
  void EndSession();

  bool started = false;

 private:
  HANDLE readEnd_ = nullptr;
  HANDLE writeEnd_ = nullptr;
  SECURITY_ATTRIBUTES security_{};
  PROCESS_INFORMATION process_{};
  STARTUPINFOW startup_{};
};

// The arguments cut at a switch boundary (outside quotes) so that program and arguments fit
// `limit` characters; everything when it fits.
std::u16string FitArguments(std::u16string_view program, std::u16string_view arguments,
                            size_t limit);

}  // namespace kv
