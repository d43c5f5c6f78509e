/*
 * Builds the preview library's exception text on demand from the stored message, line and fixed
 * source-file name.
 */
#include "preview/ipc_exception.h"

#include <cstdio>

namespace kv::Fenwick {

namespace {
constexpr const char* kSourceFile = "..\\..\\core\\libs\\Fenwick\\PrintPreviewApp";
}

IPCException::IPCException(int line, std::string message)
    : file_(kSourceFile), line_(line), message_(std::move(message)) {}

IPCException::IPCException(const IPCException& other)
    : std::exception(other), file_(other.file_), line_(other.line_), message_(other.message_) {}

IPCException& IPCException::operator=(const IPCException& other) {
  file_ = other.file_;
  line_ = other.line_;
  message_ = other.message_;
  text_.clear();
  return *this;
}

// Rebuilds text_ on every call, so the returned pointer lasts only until the next call; if
// building it throws, the bare message is returned instead.
const char* IPCException::what() const noexcept {
  try {
    text_ = message_;
    if (!file_.empty()) {
      char where[64];
      std::snprintf(where, sizeof where, " (IPCException - line %d of ", line_);
      text_ += where;
      text_ += file_;
      text_ += ")";
    }
    return text_.c_str();
  } catch (...) {
    return message_.c_str();
  }
}

}  // namespace kv::Fenwick
