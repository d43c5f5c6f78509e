#include "host/document/document_pages.h"

#include <cstdio>

namespace host {

namespace {

// Defined in userdict before the document's prolog, so that procedures the prolog binds keep the
// names and reach these. kvdocmode: 0 outside the document's pages (the operators act), 1 in a
// page (a page ends at the core's page end; the operators that would end, erase or reset the
// sheet do nothing and the default matrix is the page's cell), 2 in a document printed as one
// opaque page (its own showpage ends its sheets; the core's page end then shows no extra sheet).
// kvshown lives in global VM, which the page's restore leaves alone.
constexpr std::string_view kGuard = R"(%%BeginResource: procset KVDocumentPages 1.0 0
userdict begin
/kvdocmode 0 def
/kvdm matrix def
/kvds 0 def
/kvdk false def
/kvdn 0 def
/kvdc 0 def
/kvglobal {currentglobal 3 1 roll true setglobal globaldict 3 1 roll put setglobal} bind def
/kvshown false kvglobal
/kvinpage {userdict /kvdocmode get 0 ne} bind def
/showpage {
  userdict /kvdocmode get dup 1 eq {pop} {
    2 eq {systemdict /showpage get exec /kvshown true kvglobal} {
      globaldict /kvshown get {/kvshown false kvglobal} {systemdict /showpage get exec} ifelse
    } ifelse
  } ifelse
} bind def
/copypage {userdict /kvdocmode get 1 ne {systemdict /copypage get exec} if} bind def
/erasepage {userdict /kvdocmode get 1 ne {systemdict /erasepage get exec} if} bind def
/setpagedevice {userdict /kvdocmode get 1 eq {pop} {systemdict /setpagedevice get exec} ifelse}
bind def
/initmatrix {kvinpage {userdict /kvdm get setmatrix} {systemdict /initmatrix get exec} ifelse}
bind def
/initgraphics {systemdict /initgraphics get exec kvinpage {userdict /kvdm get setmatrix} if}
bind def
/defaultmatrix {kvinpage {userdict /kvdm get exch copy} {systemdict /defaultmatrix get exec}
ifelse} bind def
% {space} mode kvpagemode: the page's save, and its default space the cell's (the device pixels
% undone, a mirror kept), then turned by {space} (a landscape page runs up the sheet). The page
% runs with the dictionary stack its document set up: the core's dictionary (above it for the
% core's and the plug-in's code) is taken off, so the document's own names (F, T, S, d, ...)
% keep their meaning; kvde puts it back. What a page left on the stacks (operands, dictionaries
% begun) goes before its restore, which objects made in the page would otherwise make fail.
/kvpagemode {userdict /kvds save put kvpixels matrix invertmatrix concat exch exec
  userdict /kvdm matrix currentmatrix put userdict exch /kvdocmode exch put
  currentdict //KVCore eq dup {end} if userdict exch /kvdk exch put
  userdict /kvdn countdictstack put count userdict exch /kvdc exch put} def
/kvdb {1 kvpagemode} def
/kvob {/kvshown false kvglobal 2 kvpagemode} def
/kvtimes {1 index 0 gt {repeat} {pop pop} ifelse} bind def
/kvde {count userdict /kvdc get sub {pop} kvtimes
  countdictstack userdict /kvdn get sub {end} kvtimes
  userdict /kvdk get userdict /kvds get restore {//KVCore begin} if} def
end
%%EndResource
)";

std::string Crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::string_view DocumentGuardProcSet() {
  static const std::string text = Crlf(kGuard);
  return text;
}

bool DocumentPages::Pull() {
  started_ = true;
  have_ = reader_->Next(&piece_);
  return have_;
}

bool DocumentPages::WriteWhile(DscPart part, const Writer& write, std::string_view name) {
  if (!started_) Pull();
  while (have_ && piece_.part == part) {
    if (part == DscPart::Setup)
      setup_.append(piece_.bytes.substr(0, DscReader::kPageHeadBytes - setup_.size()));
    if (!piece_.bytes.empty()) {
      if (!write(piece_.bytes, name)) return false;
      endsLine_ = piece_.bytes.back() == '\n' || piece_.bytes.back() == '\r';
    }
    Pull();
  }
  // The core's next line starts a line of its own.
  if (!endsLine_) {
    endsLine_ = true;
    if (!write("\r\n", name)) return false;
  }
  return !failed();
}

bool DocumentPages::WriteProlog(const Writer& write) {
  if (!write(DocumentGuardProcSet(), "document page guard")) return false;
  return WriteWhile(DscPart::Prolog, write, "document prolog");
}

bool DocumentPages::WriteSetup(const Writer& write) {
  if (!started_) Pull();
  // A document without a prolog of its own may start its setup at once.
  return WriteWhile(DscPart::Prolog, write, "document prolog") &&
         WriteWhile(DscPart::Setup, write, "document setup");
}

bool DocumentPages::NextPage() {
  if (!started_) Pull();
  while (have_ && (piece_.part == DscPart::Prolog || piece_.part == DscPart::Setup)) Pull();
  if (!have_ || piece_.part != DscPart::PageStart) return false;
  label_.assign(piece_.bytes);
  // An opaque document's one page is the whole document: it has no head of its own.
  if (!defaultsRead_) {
    // What the document asks for every page is known once its setup is read.
    defaultsRead_ = true;
    defaults_.mediaName = reader_->defaultPageMedia();
    defaults_.hasPageSize = FindPageSize(setup_, defaults_.pageSize);
    setup_.clear();
  }
  placement_ = reader_->Header().conforming
                   ? PlacePage(reader_->pageHead(), reader_->Header(), defaults_, paper_, forms_,
                               piece_.ordinal, warn_)
                   : PagePlacement{};
  Pull();
  return true;
}

void DocumentPages::SetPaper(const JobPaper& paper, std::vector<FormSize> forms) {
  paper_ = paper;
  forms_ = std::move(forms);
}

bool DocumentPages::WritePage(const Writer& write) {
  const bool opaque = !reader_->Header().conforming;
  // A page on a sheet of its own is drawn straight; on the job's sheet it is turned as the
  // job's pages are; then placed and scaled to fit.
  const PagePlacement& p = placement_;
  std::string space = p.ownSheet ? std::string() : space_;
  if (p.x != 0 || p.y != 0 || p.scale != 1) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%.3f %.3f translate %.5f dup scale",
                  space.empty() ? "" : " ", p.x, p.y, p.scale);
    space += text;
  }
  const std::string begin = "{" + space + "} " + (opaque ? "kvob" : "kvdb") + "\r\n";
  if (!write(begin, "document page begin")) return false;
  if (!WriteWhile(DscPart::Page, write, "document page")) return false;
  return write("kvde\r\n", "document page end");
}

void DocumentPages::SetLandscape(double sheetWidthPt) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f 0 translate 90 rotate", sheetWidthPt);
  space_ = text;
}

bool DocumentPages::WriteTrailer(const Writer& write) {
  // Pages left unread (the job stopped early) are not written.
  while (have_ && piece_.part != DscPart::Trailer) Pull();
  return WriteWhile(DscPart::Trailer, write, "document trailer");
}

}  // namespace host
