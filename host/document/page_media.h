// Where a document's page goes: the media its comments or page setup ask for, matched against the
// forms the core knows, and the sheet and placement that follow, as a printer honours a
// document's page sizes. A page that asks for none takes the job's paper, turned to its
// %%PageOrientation: when it gives one; with fit-to-paper (or
// a medium no form matches) a page is scaled into the job's paper, turned to the page's own
// orientation; N-up cells take each page scaled into them. Nothing is ever clipped.
#pragma once

#include <string>
#include <vector>

#include "host/document/dsc_reader.h"

namespace host {

// A form: its name and size as fed (portrait), in points.
struct FormSize {
  std::string name;
  double widthPt = 0, heightPt = 0;
};

// The core's paper table and the spooler's forms of the loaded machine.
std::vector<FormSize> KnownForms();
// The form of this size in either orientation (within 3 points), or null.
const FormSize* MatchForm(const std::vector<FormSize>& forms, double widthPt, double heightPt);

// What the core tells the document about the job's sheets.
struct JobPaper {
  double paperWidthPt = 595.28, paperHeightPt = 841.89;  // as fed (portrait)
  bool landscape = false;                                // the job's pages run up the sheet
  bool severalPerSheet = false;  // N-up: pages go into cells of the job's page
  bool fitToPaper = false;
  // The job's page as drawn (a landscape job's turned).
  double PageWidth() const { return landscape ? paperHeightPt : paperWidthPt; }
  double PageHeight() const { return landscape ? paperWidthPt : paperHeightPt; }
};

struct PagePlacement {
  // The page has a sheet of its own (not the job's), drawn straight, of this size.
  bool ownSheet = false;
  double sheetWidthPt = 0, sheetHeightPt = 0;
  // The page's default space in the sheet's (a job sheet's as the job's pages are drawn).
  double scale = 1, x = 0, y = 0;
  std::string asked;  // what the page asked for, for the stream's comment; empty when nothing
  // A page on the job's sheet that asks for no media but gives its orientation
  // (%%PageOrientation:, its own or the document's default): 1 drawn straight, 2 running up the
  // sheet as a landscape job's pages do; 0 as the job's pages.
  int orientation = 0;
};

// The placement of page `page` (1-based) from its head; `defaults` is what the document asks for
// every page (its setup's /PageSize, its defaults' %%PageMedia:). `warn` gets what is not
// honoured.
PagePlacement PlacePage(const DscPageHead& head, const DscHeader& header,
                        const DscPageHead& defaults, const JobPaper& paper,
                        const std::vector<FormSize>& forms, unsigned page,
                        const DscReader::Warn& warn);

}  // namespace host
