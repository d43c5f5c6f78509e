#include "host/document/document_job.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/cli/input_file.h"
#include "platform/text_codec.h"

namespace host {

DocumentInput::~DocumentInput() {
  pages_.reset();
  reader_.reset();
  if (file_ && file_ != stdin) std::fclose(file_);
}

bool DocumentInput::Open(const std::string& path, DscReader::Warn warn, std::string* error) {
  std::error_code ec;
  if (path != "-" && std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a document";
    return false;
  }
  file_ = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file_) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  FILE* file = file_;
  const auto read = [file](char* buffer, size_t size) -> long {
    const size_t n = std::fread(buffer, 1, size, file);
    if (n == 0 && std::ferror(file)) return -1;
    return static_cast<long>(n);
  };
  // A file is read twice: once to count its pages, as the print processor knows a spooled job's
  // count before it plays the pages; a pipe or standard input is read once, as it comes.
  if (path == "-") {
    count_.why = "it comes from standard input, read once";
  } else if (!std::filesystem::is_regular_file(path, ec)) {
    count_.why = "it is a pipe or another stream read once, not a regular file";
  } else {
    count_ = CountPages(read);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
      *error =
          path + ": cannot be read again after its pages were counted: " + std::strerror(errno);
      return false;
    }
    std::clearerr(file);
  }
  const bool disagrees = count_.known && count_.declared >= 0 &&
                         static_cast<unsigned long>(count_.declared) != count_.pages;
  if (disagrees)
    warn("the document's %%Pages: comment says " + std::to_string(count_.declared) +
         " pages; it has " + std::to_string(count_.pages) + ", which the job counts");
  DscReader::Warn pageWarn = warn;
  reader_ = std::make_unique<DscReader>(read, std::move(warn));
  if (disagrees) reader_->PagesCountSaid();
  pages_ = std::make_unique<DocumentPages>(reader_.get(), std::move(pageWarn));
  pages_->SetPageCount(count_);
  reader_->Header();
  if (reader_->failed()) {
    *error = (path == "-" ? std::string("standard input") : path) + ": " + reader_->error();
    return false;
  }
  return true;
}

JobSets JobSetsFrom(const nlohmann::json& job) {
  JobSets sets;
  if (!job.is_object()) return sets;
  sets.document = job.contains("document");
  sets.pageCount = job.contains("pageCount");
  sets.datatype = job.contains("datatype");
  const auto dm = job.find("devmode");
  if (dm != job.end() && dm->is_object()) {
    sets.orientation = dm->contains("dmOrientation");
    sets.media = dm->contains("dmPaperSize") || dm->contains("dmPaperWidth") ||
                 dm->contains("dmPaperLength") || dm->contains("dmFormName");
  }
  return sets;
}

JobSets JobSetsFromFile(const std::string& path) {
  if (path.empty()) return {};
  std::string error;
  const auto text = ReadDescriptionFile(path, kLargestDescription, &error);
  if (!text) return {};
  return JobSetsFrom(nlohmann::json::parse(*text, nullptr, false));
}

void ApplyDocumentFacts(const DscHeader& header, const JobSets& sets, JobDescription* job,
                        std::vector<std::string>* notes, const PageCount& count) {
  job->pages.clear();
  job->pageCount = 0;
  // An application prints a document through its printing path, which spools EMF.
  if (!sets.datatype) job->emf = true;
  if (!sets.document && !header.title.empty()) {
    // Valid UTF-8 as it is, anything else as Latin-1 (DSC's custom); as long as a job's name.
    std::u16string wide = platform::FromUtf8(header.title);
    if (wide.find(u'\xFFFD') != std::u16string::npos)
      wide = platform::ToUtf16(header.title, "ISO-8859-1");
    job->document = platform::Utf8(wide.substr(0, 255));
  }
  if (!sets.pageCount) {
    if (count.known)
      job->pageCount = count.pages;
    else if (header.pages > 0)
      job->pageCount = static_cast<DWORD>(header.pages);
  }
  // The media's shape says how the pages are drawn; %%Orientation only when there is no media
  // (it is a viewer's hint, also written for landscape content already turned onto portrait).
  const int orientation = header.mediaWidthPt > 0
                              ? (header.mediaWidthPt > header.mediaHeightPt ? 2 : 1)
                              : header.orientation;
  if (!sets.orientation && orientation != 0) {
    job->devmode.dmOrientation = static_cast<SHORT>(orientation);
    job->devmode.dmFields |= DM_ORIENTATION;
  }
  // Fitted pages go into the job's own paper, not into the one the document names.
  if (!sets.media && !job->fitToPaper && header.mediaWidthPt > 0) {
    double w = header.mediaWidthPt, h = header.mediaHeightPt;
    if (w > h) std::swap(w, h);  // the sheet as it is fed
    for (int code = 1; code <= 256; ++code) {
      int wt = 0, lt = 0;
      const char* form = nullptr;
      if (!PaperSizeFor(code, &wt, &lt, &form)) continue;
      if (std::fabs(wt * 72.0 / 254.0 - w) > 3 || std::fabs(lt * 72.0 / 254.0 - h) > 3) continue;
      job->devmode.dmPaperSize = static_cast<SHORT>(code);
      job->devmode.dmPaperWidth = static_cast<SHORT>(wt);
      job->devmode.dmPaperLength = static_cast<SHORT>(lt);
      const std::u16string name = platform::FromUtf8(form ? form : "");
      std::fill(std::begin(job->devmode.dmFormName), std::end(job->devmode.dmFormName), 0);
      std::copy_n(name.begin(), std::min(name.size(), static_cast<size_t>(CCHFORMNAME - 1)),
                  job->devmode.dmFormName);
      return;
    }
    notes->push_back("the document's media (" + std::to_string(std::lround(w)) + " x " +
                     std::to_string(std::lround(h)) +
                     " points) is not a paper the core knows; the job's paper is used");
  }
}

}  // namespace host
