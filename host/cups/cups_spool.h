// The filter's private files: the document as it arrived and the job stream it makes. Both are
// spooled to disk (memory does not grow with a job) in a folder only this process can read, so
// the document can be checked, and the job refused, before the first byte reaches the printer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class PrivateSpool {
 public:
  PrivateSpool() = default;
  ~PrivateSpool();
  PrivateSpool(const PrivateSpool&) = delete;
  PrivateSpool& operator=(const PrivateSpool&) = delete;

  // Makes the folder under $TMPDIR (CUPS gives each filter one), else /tmp.
  bool Make(std::string* error);
  // A path in the folder; removed with it, also when the process is interrupted.
  std::string File(const std::string& name);

 private:
  std::string folder_;
  std::string files_[4];
  int count_ = 0;
};

// Copies `from` ("-" for standard input) to `to`; a ^D before the first byte (which spoolers
// send to reset a printer) is left out. *head gets the first bytes of the copy.
bool SpoolDocument(const std::string& from, const std::string& to, std::string* head,
                   std::uint64_t* size, std::string* error);

// Whether a document starts as PostScript ("%!").
bool LooksLikePostScript(const std::string& head);

// Copies the file at `path` to standard output. False when a write fails.
bool SendFile(const std::string& path, std::string* error);

}  // namespace host
