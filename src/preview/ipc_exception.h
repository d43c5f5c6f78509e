// The preview library's exception: where it was thrown and why.
#pragma once

#include <exception>
#include <string>

namespace kv::Fenwick {

class IPCException : public std::exception {
 public:
  IPCException(int line, std::string message);
  // Copies every field but the assembled text.
  IPCException(const IPCException& other);
  IPCException& operator=(const IPCException& other);

  // The message, then " (IPCException - line N of FILE)" when the file name is known.
  const char* what() const noexcept override;
  int Line() const { return line_; }
  const std::string& Message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
  mutable std::string text_;
};

}  // namespace kv::Fenwick
