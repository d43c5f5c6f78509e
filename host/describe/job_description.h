// Job descriptions: a JSON document naming what one print job is — its document, pages and
// their text, the public DEVMODE, private settings, driver feature overrides, spool data type,
// copies and collation. Unknown keys are refused and every error names its JSON path.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/job_record_fields.h"
#include "platform/devmode_public.h"

namespace host {

// An escape the application sends at the start of a page, with its input bytes and the size of
// the output buffer it offers.
struct JobEscape {
  ULONG escape = 0;
  std::vector<BYTE> input;
  ULONG outputSize = 0;
  // Sent while the watermark text is drawn, after this many of its characters, instead of at
  // the page's start (on a job that draws a watermark).
  std::optional<size_t> afterWatermarkGlyphs;
};

// A picture placed on a page: the PNG's bytes, stretched to a rectangle in device pixels of the
// page as drawn (origin top left).
struct JobImage {
  std::string png;
  LONG x = 0, y = 0, width = 0, height = 0;
};

struct JobPage {
  std::vector<std::string> lines;  // UTF-8
  // Watermark request fields this page sets (escape 3883), by name.
  std::map<std::string, int64_t> watermarkRequest;
  std::optional<uint32_t> textColor;  // 0x00BBGGRR of the page's text
  bool opaqueText = false;            // the text over an opaque white box
  std::vector<JobEscape> escapes;
  std::vector<JobImage> images;
};

struct JobDescription {
  std::string document = "Untitled";
  DWORD jobId = 1;
  bool emf = false;                             // spool data type: RAW or EMF
  std::vector<JobPage> pages;                   // the text, repeated when pageCount is larger
  DWORD pageCount = 0;                          // pages printed (pages.size() when not given)
  DEVMODEW devmode{};                           // the public DEVMODE, defaults filled in
  nlohmann::json privateFields;                 // named private fields, or null
  std::map<std::string, std::string> features;  // override the machine's options
  bool privateSection = true;                   // false: the job carries no private section at all
  JobRecordFields record;  // the spooler's job record: submitted, machine, user, parameters
  DWORD documents = 1;     // documents printed in the one device context
  // A document's pages are scaled into the job's paper whatever media they ask for.
  bool fitToPaper = false;
  // A capture of the job the plug-in could not make (so the copies it sends again are missing)
  // fails the job instead of being a warning.
  bool captureRequired = false;
  // What the description holds that is taken but worth a word (a key given twice).
  std::vector<std::string> warnings;

  DWORD PagesToPrint() const { return pageCount ? pageCount : static_cast<DWORD>(pages.size()); }
  // Which described page page `index` (0-based) prints, cycling through them.
  size_t PageIndex(DWORD index) const { return pages.empty() ? 0 : index % pages.size(); }
  // The text of page `index`.
  const JobPage& Page(DWORD index) const;
};

// The compiled-in default job (the same text as examples/job-default.json).
std::string_view DefaultJobDescription();

// False with *error naming the JSON path that is wrong.
// Relative picture paths are taken from `baseDirectory` (the description's folder).
bool ParseJobDescription(std::string_view text, JobDescription* job, std::string* error,
                         const std::string& baseDirectory = {});
// The same from a file; an empty path parses the compiled-in default.
bool LoadJobDescriptionFile(const std::string& path, JobDescription* job, std::string* error);

// Paper size in tenths of a millimetre for a DEVMODE paper code, or false when unknown.
bool PaperSizeFor(int paperCode, int* widthTenthMm, int* lengthTenthMm, const char** formName);

}  // namespace host
