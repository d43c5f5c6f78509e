// The stream's structure as the core writes it: the document's head, each page's start and
// end, the trailer, with the plug-in's injection points in their places.
#include <string>

#include "host/core/core_document.h"
#include "host/core/job_run.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace host {

bool JobRun::DocumentHead() {
  headWritten_ = true;
  Inject(PSINJECT_BEGINSTREAM);
  // A stream the plug-in opened as a PJL job switches the printer's language, as the core does.
  if (streamOpensPjl_) WriteCore("@PJL ENTER LANGUAGE=POSTSCRIPT\n", "language switch");
  Inject(PSINJECT_PSADOBE);
  DocumentPages* document = settings_.document;
  std::string user = platform::Utf8(sim::machine().User().account.user.name);
  if (document && !document->header().forName.empty()) user = document->header().forName;
  // The job's owner, when the job names one, over what the document says of itself.
  if (job_.record.user && !job_.record.user->empty()) user = platform::Utf8(*job_.record.user);
  WriteCore(CoreHeaderComments({job_.document, user, layout_.page}), "header comments");
  Inject(PSINJECT_COMMENTS);
  WriteCore("%%EndComments\r\n%%BeginProlog\r\n", "end of comments");
  // The core's procedures come first, so the copies of the system's page operators they take
  // are made before any of the document's code runs.
  WriteCore(CoreProcSet(), "procset");
  if (document) {
    if (layout_.page.landscape) document->SetLandscape(layout_.page.paperWidthPt);
    document->WriteProlog(DocumentWriter());
    WriteCore("%%EndProlog\r\n%%BeginSetup\r\n", "begin setup");
    document->WriteSetup(DocumentWriter());
    WriteCore("KVCore begin\r\n", "begin setup");
  } else {
    WriteCore("%%EndProlog\r\n%%BeginSetup\r\nKVCore begin\r\n", "begin setup");
  }
  Inject(PSINJECT_BEGINSETUP);
  WriteCore(CoreSetup({layout_.page, devmode_.dmCopies, devmode_.dmCollate == 1, devmode_.dmDuplex,
                       facts_.mirror, facts_.pageScale}),
            "document setup");
  Inject(PSINJECT_ENDSETUP);
  WriteCore("%%EndSetup\r\n", "end setup");
  return !failed_;
}

bool JobRun::StartPage() {
  Owner core(&clock_, false);
  if (failed_ || (!headWritten_ && !DocumentHead())) return false;
  ++page_;
  const std::string n = std::to_string(page_);
  WriteCore("%%Page: " + n + " " + n + "\r\n%%BeginPageSetup\r\n", "page start");
  Inject(PSINJECT_BEGINPAGESETUP);
  // A document page on a sheet other than the one before: that sheet first.
  if (!pageMedia_.empty()) WriteCore(pageMedia_, "page media");
  WriteCore(sheetSetup_.empty() ? pageSetup_ : sheetSetup_, "page setup");
  Inject(PSINJECT_ENDPAGESETUP);
  WriteCore("%%EndPageSetup\r\n", "end page setup");
  return !failed_;
}

bool JobRun::EndPage() {
  WriteCore(CoreShowpageSpace(), "page end");
  Inject(PSINJECT_SHOWPAGE);
  WriteCore(std::string(CorePageEnd()) + "%%PageTrailer\r\n", "page end");
  return !failed_;
}

bool JobRun::EndDoc() {
  Owner core(&clock_, false);
  if (failed_ || (!headWritten_ && !DocumentHead())) return false;
  WriteCore("%%Trailer\r\n", "trailer");
  Inject(PSINJECT_TRAILER);
  WriteCore(CoreTrailer(page_), "trailer");
  if (settings_.document) settings_.document->WriteTrailer(DocumentWriter());
  Inject(PSINJECT_EOF);
  WriteCore("%%EOF\r\n", "end of file");
  return !failed_;
}

}  // namespace host
