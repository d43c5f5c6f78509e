// A job around a document an application produced: the document opened as a stream (a file or
// standard input) and read as DSC, and the facts its header comments give (title, orientation,
// media, page count) applied where the job does not set them.
#pragma once

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/describe/job_description.h"
#include "host/document/document_pages.h"
#include "host/document/dsc_reader.h"
#include "host/document/page_count.h"

namespace host {

class DocumentInput {
 public:
  DocumentInput() = default;
  ~DocumentInput();
  DocumentInput(const DocumentInput&) = delete;
  DocumentInput& operator=(const DocumentInput&) = delete;

  // Opens `path` ("-" for standard input), counts its pages when it is a regular file (with a
  // warning when its %%Pages: says otherwise) and reads its header; `warn` gets the reader's
  // warnings as they come. False with *error when it cannot be opened, read or is refused.
  bool Open(const std::string& path, DscReader::Warn warn, std::string* error);

  const DscHeader& header() { return reader_->Header(); }
  const PageCount& pageCount() const { return count_; }
  DocumentPages* pages() { return pages_.get(); }
  DscReader* reader() { return reader_.get(); }

 private:
  FILE* file_ = nullptr;
  PageCount count_;
  std::unique_ptr<DscReader> reader_;
  std::unique_ptr<DocumentPages> pages_;
};

// Which of the facts a document can give the job has set itself.
struct JobSets {
  bool document = false;  // the title
  bool orientation = false;
  bool media = false;
  bool pageCount = false;
  bool datatype = false;
};

// From the job description's JSON (null for the built-in default, which sets none of them).
JobSets JobSetsFrom(const nlohmann::json& job);
// The same for a job description file; an empty path is the built-in default.
JobSets JobSetsFromFile(const std::string& path);

// The document's title, orientation, media and page count (the pages counted when `count`
// knows them, else its %%Pages:) where the job does not set them, and the EMF data type unless
// the job names one; the job's own pages are dropped. *notes says what could not be taken over.
void ApplyDocumentFacts(const DscHeader& header, const JobSets& sets, JobDescription* job,
                        std::vector<std::string>* notes, const PageCount& count = {});

}  // namespace host
