// A document an application produced, as the pages of a job in the reference core: its prolog,
// setup, pages and trailer go where the core's own would, each page between the core's page
// begin and end under its own save and restore and with the dictionary stack the document set up
// (the core's dictionary off it), with the page operators (showpage, erasepage,
// setpagedevice, initmatrix, ...) held back so N-up cells, watermarks and manual duplex rotation
// work on pages the core did not draw.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/document/dsc_reader.h"
#include "host/document/page_count.h"
#include "host/document/page_media.h"

namespace host {

class DocumentPages {
 public:
  // Writes bytes into the job's stream as the core's part named `part`; false when the job failed.
  using Writer = std::function<bool(std::string_view bytes, std::string_view part)>;

  // `warn` gets what a page asks for and does not get (its media).
  explicit DocumentPages(DscReader* reader, DscReader::Warn warn = {})
      : reader_(reader), warn_(std::move(warn)) {}

  const DscHeader& header() { return reader_->Header(); }

  // The page operators' guard, then the document's prolog; before the core's procedure set.
  bool WriteProlog(const Writer& write);
  // The document's setup; before the core's own.
  bool WriteSetup(const Writer& write);
  // The job's sheets, for the pages' own media; before the first page.
  void SetPaper(const JobPaper& paper, std::vector<FormSize> forms);
  // True when another page begins (its label in label(), its sheet and place in placement()).
  bool NextPage();
  const PagePlacement& placement() const { return placement_; }
  // The page's own setup and content, between the core's page setup and its showpage.
  bool WritePage(const Writer& write);
  // The job's pages are landscape: each document page runs up the sheet, its top at the sheet's
  // left, as the core's own landscape pages do.
  void SetLandscape(double sheetWidthPt);
  // The document's trailer code; after the core's trailer.
  bool WriteTrailer(const Writer& write);

  // The document's pages as counted before the job (not known for a pipe or standard input).
  void SetPageCount(PageCount count) { count_ = std::move(count); }
  const PageCount& pageCount() const { return count_; }

  const std::string& label() const { return label_; }
  bool failed() const { return reader_->failed(); }
  const std::string& error() const { return reader_->error(); }

 private:
  bool Pull();
  bool WriteWhile(DscPart part, const Writer& write, std::string_view name);

  DscReader* reader_;
  DscReader::Warn warn_;
  PageCount count_;
  JobPaper paper_;
  std::vector<FormSize> forms_;
  PagePlacement placement_;
  std::string setup_;     // the document's setup as read, for its /PageSize (at most 64 KiB)
  DscPageHead defaults_;  // what the document asks for every page
  bool defaultsRead_ = false;
  DscPiece piece_;
  bool have_ = false;
  bool started_ = false;
  bool endsLine_ = true;  // the last bytes written ended a line
  std::string label_;
  std::string space_;  // PostScript that turns a page's default space on the sheet
};

// The guard's procedure set, as the prolog carries it (lines end with CR LF).
std::string_view DocumentGuardProcSet();

}  // namespace host
