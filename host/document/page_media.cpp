#include "host/document/page_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/describe/job_description.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

namespace {

constexpr double kFormSlackPt = 3;  // a form matches a size this close
constexpr double kSameSheetPt = 1;  // a sheet this close to the job's is the job's
constexpr double kSmallestPt = 1;   // a page size, not a point: zero, negative and NaN are not
constexpr double kLargestPt = 20000;

std::string Points(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

struct Asked {
  bool any = false;
  double w = 0, h = 0;
  std::string from;
};

// A named medium of %%DocumentMedia:.
bool NamedMedium(const DscHeader& header, const std::string& name, Asked* asked,
                 const std::string& from) {
  for (const DscMedium& m : header.media) {
    if (m.name != name) continue;
    *asked = {true, m.widthPt, m.heightPt, from + " " + name};
    return true;
  }
  return false;
}

}  // namespace

std::vector<FormSize> KnownForms() {
  std::vector<FormSize> forms;
  for (int code = 1; code <= 256; ++code) {
    int w = 0, l = 0;
    const char* name = nullptr;
    if (PaperSizeFor(code, &w, &l, &name))
      forms.push_back({name ? name : "", w * 72.0 / 254.0, l * 72.0 / 254.0});
  }
  auto guard = sim::machine().lock();
  for (const auto& f : sim::machine().Spooler().forms)
    if (f.size.cx > 0 && f.size.cy > 0)
      forms.push_back(
          {platform::Utf8(f.name), f.size.cx * 72.0 / 25400.0, f.size.cy * 72.0 / 25400.0});
  return forms;
}

const FormSize* MatchForm(const std::vector<FormSize>& forms, double widthPt, double heightPt) {
  const double w = std::min(widthPt, heightPt), h = std::max(widthPt, heightPt);
  for (const FormSize& f : forms) {
    const double fw = std::min(f.widthPt, f.heightPt), fh = std::max(f.widthPt, f.heightPt);
    if (std::fabs(fw - w) <= kFormSlackPt && std::fabs(fh - h) <= kFormSlackPt) return &f;
  }
  return nullptr;
}

PagePlacement PlacePage(const DscPageHead& head, const DscHeader& header,
                        const DscPageHead& defaults, const JobPaper& paper,
                        const std::vector<FormSize>& forms, unsigned page,
                        const DscReader::Warn& warn) {
  const std::string which = "page " + std::to_string(page);
  const auto say = [&](const std::string& text) {
    if (warn) warn(which + ": " + text);
  };
  // What the page asks for, strongest first: its setup's setpagedevice, its %%PageMedia:, a
  // %%PageBoundingBox: that is a form's size at the origin (converters write the media box so;
  // any other box only bounds the marks), then the /PageSize of the document's setup, the
  // document's default %%PageMedia: and the document's media.
  Asked asked;
  if (head.hasPageSize) {
    asked = {true, head.pageSize[0], head.pageSize[1], "/PageSize in the page's setup"};
  } else if (!head.mediaName.empty() &&
             !NamedMedium(header, head.mediaName, &asked, "%%PageMedia:")) {
    say("%%PageMedia: " + head.mediaName +
        " is not a medium of the document's %%DocumentMedia:; it is left aside");
  }
  if (!asked.any && head.hasBox && head.box[0] == 0 && head.box[1] == 0 &&
      MatchForm(forms, head.box[2], head.box[3]))
    asked = {true, head.box[2], head.box[3], "%%PageBoundingBox:"};
  if (!asked.any && defaults.hasPageSize)
    asked = {true, defaults.pageSize[0], defaults.pageSize[1], "/PageSize in the document's setup"};
  if (!asked.any && !defaults.mediaName.empty() &&
      !NamedMedium(header, defaults.mediaName, &asked, "the document's default %%PageMedia:"))
    say("the document's default %%PageMedia: " + defaults.mediaName +
        " is not a medium of its %%DocumentMedia:; it is left aside");
  // Last the document's own media (its first %%DocumentMedia:, or a %%BoundingBox: at the
  // origin), when a form has that size: the page is drawn for it, whatever the job's paper.
  if (!asked.any && header.mediaWidthPt > 0 &&
      MatchForm(forms, header.mediaWidthPt, header.mediaHeightPt))
    asked = {true, header.mediaWidthPt, header.mediaHeightPt, "the document's media"};

  const double jobW = paper.PageWidth(), jobH = paper.PageHeight();
  PagePlacement place;
  place.sheetWidthPt = jobW;
  place.sheetHeightPt = jobH;
  if (!asked.any) return place;
  const std::string size = Points(asked.w) + " x " + Points(asked.h) + " points";
  if (!(asked.w >= kSmallestPt && asked.h >= kSmallestPt && asked.w < kLargestPt &&
        asked.h < kLargestPt)) {
    say("its media of " + size + " (" + asked.from +
        ") is not a page size; the page takes the job's paper");
    return place;
  }
  const FormSize* form = MatchForm(forms, asked.w, asked.h);
  place.asked = size + " (" + asked.from + (form ? ", " + form->name : std::string()) + ")";
  bool fit = paper.fitToPaper;
  if (!form) {
    say("no form matches its media of " + size + " (" + asked.from +
        "); the page is scaled into the job's paper");
    fit = true;
  }
  double sheetW = asked.w, sheetH = asked.h;
  if (paper.severalPerSheet) {
    // A cell is the job's page made small: the page is scaled into it as it stands.
    sheetW = jobW;
    sheetH = jobH;
    fit = true;
  } else if (fit) {
    // The job's paper, turned to the page's own orientation.
    const double shortSide = std::min(paper.paperWidthPt, paper.paperHeightPt);
    const double longSide = std::max(paper.paperWidthPt, paper.paperHeightPt);
    const bool wide = asked.w > asked.h;
    sheetW = wide ? longSide : shortSide;
    sheetH = wide ? shortSide : longSide;
  }
  const bool jobSheet =
      std::fabs(sheetW - jobW) <= kSameSheetPt && std::fabs(sheetH - jobH) <= kSameSheetPt;
  if (!jobSheet) {
    place.ownSheet = true;
    place.sheetWidthPt = sheetW;
    place.sheetHeightPt = sheetH;
  }
  const double across = std::min(place.sheetWidthPt / asked.w, place.sheetHeightPt / asked.h);
  // Never larger than the sheet; without fitting, never larger than the page.
  place.scale = fit ? across : std::min(1.0, across);
  if (std::fabs(place.scale - 1) < 1e-3) place.scale = 1;  // within a point: as it stands
  place.x = (place.sheetWidthPt - asked.w * place.scale) / 2;
  place.y = (place.sheetHeightPt - asked.h * place.scale) / 2;
  if (std::fabs(place.x) < 0.01) place.x = 0;
  if (std::fabs(place.y) < 0.01) place.y = 0;
  return place;
}

}  // namespace host
