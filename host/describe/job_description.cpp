/*
 * Reads a JSON job description into a JobDescription, checking each value's type and range and
 * failing with a JsonPathError that names the value's path. ParseJobDescription parses the text,
 * collects duplicate-key warnings with a second pass, then runs Parse over the root Node. Parse
 * fills the DEVMODE first: ParseDevmode applies the shared public form, then the core ranges and
 * the paper lookup. This lets the top-level copies and collate override it. Parse then builds each
 * page from its escapes, decoration, lines and images. LoadJobDescriptionFile reads a file, passes
 * its folder as the base for picture paths and prefixes errors and warnings with the path.
 */
#include "host/describe/job_description.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "devmode/devmode_request.h"
#include "host/cli/input_file.h"
#include "host/core/core_document.h"
#include "host/core/job_images.h"
#include "host/core/watermark_request.h"
#include "host/describe/default_job.h"
#include "host/describe/json_duplicates.h"
#include "host/describe/json_node.h"
#include "host/describe/public_devmode_json.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using Json = nlohmann::json;

// Bounds that keep a description from asking for unbounded work or memory.
constexpr size_t kMaxDescribedPages = 10000;
constexpr size_t kMaxLinesPerPage = 200;
constexpr size_t kMaxLineBytes = 1000;
// Counted in UTF-16 units after conversion; the text is first cut at four bytes per character, so
// both checks apply.
constexpr size_t kMaxDocumentChars = 255;
constexpr DWORD kMaxPageCount = 10000000;
constexpr size_t kMaxEscapesPerPage = 64;
constexpr long long kMaxEscapeBytes = 65536;
constexpr size_t kMaxImagesPerPage = 16;

// A job description value, with the readers jobs need.
class Node : public JsonNode<Json, Node> {
 public:
  using JsonNode::JsonNode;

  // The bound is in UTF-8 bytes, not characters, so callers pass 4 × N to let any N characters
  // through.
  std::string Text(size_t maxBytes) const {
    std::string s = Utf8();
    if (s.size() > maxBytes) Fail("longer than " + std::to_string(maxBytes) + " bytes");
    return s;
  }
  // Unsigned JSON integers above the largest long long are refused before conversion, so 2^63
  // reports out of range instead of wrapping; a float such as 1.0 fails because is_number_integer
  // is false for it.
  long long Integer(long long lo, long long hi) const {
    if (!value().is_number_integer()) Fail("expected an integer");
    long long v = 0;
    if (value().is_number_unsigned()) {
      const auto u = value().get<unsigned long long>();
      if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        Fail("out of range");
      v = static_cast<long long>(u);
    } else {
      v = value().get<long long>();
    }
    if (v < lo || v > hi)
      Fail("expected a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }
};

// One standard paper code with its size and the form name written into dmFormName when the
// description gives none.
struct Paper {
  int code;
  int width;  // tenths of a millimetre
  int length;
  const char* form;
};
// PaperSizeFor searches this linearly, so order does not matter and the first entry with a code
// wins.
constexpr Paper kPapers[] = {
    {1, 2159, 2794, "Letter"},    {5, 2159, 3556, "Legal"},   {7, 1841, 2667, "Executive"},
    {8, 2970, 4200, "A3"},        {9, 2100, 2970, "A4"},      {11, 1480, 2100, "A5"},
    {13, 1820, 2570, "B5 (JIS)"}, {3, 2794, 4318, "Tabloid"},
};

// The members the core computes the page with, and the ranges it can image.
struct CoreRange {
  const char* name;
  SHORT DEVMODEW::*member;
  long long lo, hi;
};
// Checked after the shared JSON form has filled the DEVMODE; a dmPaperSize of 0 passes here and is
// left to the paper check that follows.
constexpr CoreRange kCoreRanges[] = {
    {"dmOrientation", &DEVMODEW::dmOrientation, 1, 2},
    {"dmPaperSize", &DEVMODEW::dmPaperSize, 0, 32767},
    {"dmPaperLength", &DEVMODEW::dmPaperLength, 0, 32767},
    {"dmPaperWidth", &DEVMODEW::dmPaperWidth, 0, 32767},
    {"dmScale", &DEVMODEW::dmScale, 1, 1000},
    {"dmCopies", &DEVMODEW::dmCopies, 1, 9999},
    {"dmPrintQuality", &DEVMODEW::dmPrintQuality, 72, 2400},
    {"dmColor", &DEVMODEW::dmColor, 1, 2},
    {"dmDuplex", &DEVMODEW::dmDuplex, 1, 3},
    {"dmYResolution", &DEVMODEW::dmYResolution, 72, 2400},
    {"dmCollate", &DEVMODEW::dmCollate, 0, 1},
};

// What a core's DEVMODE carries when the description leaves dmFields out.
constexpr DWORD kCoreFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE |
                              DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION |
                              DM_TTOPTION | DM_COLLATE | DM_FORMNAME | DM_NUP | DM_MEDIATYPE;

// Clears the whole buffer and copies at most CCHFORMNAME - 1 UTF-16 units, so the name always ends
// in a zero unit and a longer one is cut.
void SetFormName(DEVMODEW* dm, std::string_view name) {
  const std::u16string wide = platform::FromUtf8(name);
  std::fill(std::begin(dm->dmFormName), std::end(dm->dmFormName), 0);
  std::copy_n(wide.begin(), std::min(wide.size(), static_cast<size_t>(CCHFORMNAME - 1)),
              dm->dmFormName);
}

// The public DEVMODE as the shared JSON form reads it, then checked for what the core images.
DEVMODEW ParseDevmode(const Json& members, const Node& node) {
  DEVMODEW dm{};
  std::string why;
  if (!PublicDevModeFromJson(members, &dm, &why)) {
    // "member: reason" names the member under the node's path.
    const size_t colon = why.find(": ");
    // A message "member: reason" whose member is present is rethrown under that member's path,
    // e.g. "dmScale: reason" becomes "$.devmode.dmScale: reason"; Fail throws, so the line below
    // runs only when no given member is named.
    if (colon != std::string::npos && members.contains(why.substr(0, colon)))
      node.Child(why.substr(0, colon)).Fail(why.substr(colon + 2));
    node.Fail(why);
  }
  // Only when dmFields is omitted are the core's bits added to what the reader set; a given
  // dmFields stands as written.
  if (!members.contains("dmFields")) dm.dmFields |= kCoreFields;
  // Always overwritten with the stored section's size, whatever the description gave.
  dm.dmDriverExtra = static_cast<WORD>(kv::kStoredSectionSize);
  for (const auto& r : kCoreRanges) {
    if (dm.*r.member < r.lo || dm.*r.member > r.hi)
      node.Child(r.name).Fail("expected a number from " + std::to_string(r.lo) + " to " +
                              std::to_string(r.hi));
  }
  int w = 0, l = 0;
  const char* form = nullptr;
  const bool known = PaperSizeFor(dm.dmPaperSize, &w, &l, &form);
  // An unknown code is allowed only with positive custom dimensions: code 256 with width 0 fails,
  // while with width 2100 and length 2970 it passes.
  if (!known && (dm.dmPaperWidth <= 0 || dm.dmPaperLength <= 0))
    node.Child("dmPaperSize")
        .Fail("unknown paper size " + std::to_string(dm.dmPaperSize) +
              " without dmPaperWidth and dmPaperLength");
  // An explicit dmFormName is kept even when it differs from the code's form.
  if (known && !members.contains("dmFormName")) SetFormName(&dm, form);
  return dm;
}

// The page's watermark request fields and its text's colour and opaque box.
void ParsePageDecoration(const Node& page, JobPage* p) {
  if (auto f = page.Field("watermarkRequest")) {
    if (!f->value().is_object()) f->Fail("expected an object");
    for (const auto& [key, v] : f->value().items()) {
      const Node field = f->Child(key);
      if (!IsWatermarkRequestField(key))
        field.Fail("unknown request field (known: " + WatermarkRequestFieldNames() + ")");
      // Each key must be a known request field; the range -0x80000000 to 0xFFFFFFFF lets a field
      // be written as signed or unsigned 32-bit.
      p->watermarkRequest[key] = field.Integer(-0x80000000LL, 0xFFFFFFFFLL);
    }
  }
  if (auto f = page.Field("textColor"))
    p->textColor = static_cast<uint32_t>(f->Integer(0, 0xFFFFFF));
  if (auto f = page.Field("opaqueText")) p->opaqueText = f->Bool();
}

// "0a1B..." into bytes.
std::vector<BYTE> HexBytes(const Node& node, size_t maxBytes) {
  // Text bounds the digits at 2 × maxBytes, so the result never exceeds maxBytes; an odd count is
  // refused before decoding, so text[i + 1] always exists.
  const std::string text = node.Text(2 * maxBytes);
  if (text.size() % 2) node.Fail("expected an even number of hex digits");
  std::vector<BYTE> bytes;
  // Fail throws, so the lambda never returns without a digit value.
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    node.Fail("expected hex digits");
  };
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(digit(text[i]) * 16 + digit(text[i + 1])));
  return bytes;
}

// [{"escape": N, "input": "hex", "inputSize": N, "outputSize": N, "afterWatermarkGlyphs": N},
// ...]: the input is the hex bytes, zero-filled (or cut) to inputSize when that is given.
void ParseEscapes(const Node& list, JobPage* page) {
  const auto& items = list.Array();
  if (items.size() > kMaxEscapesPerPage)
    list.Fail("more than " + std::to_string(kMaxEscapesPerPage) + " escapes");
  for (size_t i = 0; i < items.size(); ++i) {
    const Node item = list.Item(i);
    item.ExpectObject({"escape", "input", "inputSize", "outputSize", "afterWatermarkGlyphs"});
    JobEscape e;
    // escape is the only required member of an item.
    if (auto f = item.Field("escape"))
      e.escape = static_cast<ULONG>(f->Integer(0, 0x7FFFFFFF));
    else
      item.Fail("expected \"escape\"");
    if (auto f = item.Field("input")) e.input = HexBytes(*f, kMaxEscapeBytes);
    // Applied after input, it pads the decoded bytes with zeros or truncates them. Input "0102"
    // with inputSize 4 gives 01 02 00 00, and with inputSize 1 it gives 01. Without input it is
    // that many zero bytes.
    if (auto f = item.Field("inputSize"))
      e.input.resize(static_cast<size_t>(f->Integer(0, kMaxEscapeBytes)), 0);
    if (auto f = item.Field("outputSize"))
      e.outputSize = static_cast<ULONG>(f->Integer(0, kMaxEscapeBytes));
    if (auto f = item.Field("afterWatermarkGlyphs"))
      e.afterWatermarkGlyphs = static_cast<size_t>(f->Integer(0, 0x7FFFFFFF));
    page->escapes.push_back(std::move(e));
  }
}

// A picture: its PNG from a file or inline, and a rectangle that fits the largest page.
JobImage ParseImage(const Node& node, const std::string& baseDirectory) {
  node.ExpectObject({"png", "x", "y", "width", "height"});
  JobImage image;
  const Node png = node.Required("png");
  std::string why;
  // Relative references are resolved against baseDirectory; any load failure is reported at the
  // png path.
  if (!LoadImageBytes(png.Text(kLargestImageReference), baseDirectory, &image.png, &why))
    png.Fail(why);
  // x and y may be 0, width and height must be at least 1, all bounded by kLargestImageSide.
  image.x = static_cast<LONG>(node.Required("x").Integer(0, kLargestImageSide));
  image.y = static_cast<LONG>(node.Required("y").Integer(0, kLargestImageSide));
  image.width = static_cast<LONG>(node.Required("width").Integer(1, kLargestImageSide));
  image.height = static_cast<LONG>(node.Required("height").Integer(1, kLargestImageSide));
  return image;
}

void Parse(const Node& root, JobDescription* job, const std::string& baseDirectory) {
  // All top-level keys are checked first, so an unknown key fails before any value is read.
  root.ExpectObject({"document", "jobId", "datatype", "copies", "collate", "pages", "pageCount",
                     "devmode", "private", "features", "privateSection", "submitted", "machine",
                     "user", "parameters", "documents", "fitToPaper", "captureRequired"});
  if (auto f = root.Field("document")) {
    // The byte cut is only a first bound; 255 characters outside the BMP take 1020 bytes and pass
    // it, but are 510 UTF-16 units and fail the check below.
    job->document = f->Text(4 * kMaxDocumentChars);
    if (platform::FromUtf8(job->document).size() > kMaxDocumentChars)
      f->Fail("longer than " + std::to_string(kMaxDocumentChars) + " characters");
  }
  if (auto f = root.Field("jobId")) job->jobId = static_cast<DWORD>(f->Integer(1, 0x7FFFFFFF));
  if (auto f = root.Field("datatype")) {
    const std::string t = f->Text(16);
    if (t == "RAW")
      job->emf = false;
    else if (t == "EMF")
      job->emf = true;
    else
      f->Fail("expected \"RAW\" or \"EMF\"");
  }
  if (auto f = root.Field("fitToPaper")) job->fitToPaper = f->Bool();
  if (auto f = root.Field("captureRequired")) job->captureRequired = f->Bool();
  // Parsed before copies and collate so those top-level keys override dmCopies and dmCollate and
  // add their dmFields bits.
  if (auto f = root.Field("devmode"))
    job->devmode = ParseDevmode(f->value(), *f);
  else
    job->devmode = ParseDevmode(Json::object(), root.Child("devmode"));  // every default
  if (auto f = root.Field("copies")) {
    job->devmode.dmCopies = static_cast<SHORT>(f->Integer(1, 9999));
    job->devmode.dmFields |= DM_COPIES;
  }
  if (auto f = root.Field("collate")) {
    job->devmode.dmCollate = f->Bool() ? 1 : 0;
    job->devmode.dmFields |= DM_COLLATE;
  }
  if (auto f = root.Field("pages")) {
    const auto& pages = f->Array();
    if (pages.empty()) f->Fail("expected at least one page");
    if (pages.size() > kMaxDescribedPages)
      f->Fail("more than " + std::to_string(kMaxDescribedPages) + " pages");
    for (size_t i = 0; i < pages.size(); ++i) {
      const Node page = f->Item(i);
      page.ExpectObject(
          {"lines", "escapes", "watermarkRequest", "textColor", "opaqueText", "images"});
      JobPage p;
      if (auto escapes = page.Field("escapes")) ParseEscapes(*escapes, &p);
      ParsePageDecoration(page, &p);
      if (auto lines = page.Field("lines")) {
        const auto& items = lines->Array();
        if (items.size() > kMaxLinesPerPage)
          lines->Fail("more than " + std::to_string(kMaxLinesPerPage) + " lines");
        for (size_t k = 0; k < items.size(); ++k)
          p.lines.push_back(lines->Item(k).Text(kMaxLineBytes));
      }
      if (auto images = page.Field("images")) {
        const auto& items = images->Array();
        if (items.size() > kMaxImagesPerPage)
          images->Fail("more than " + std::to_string(kMaxImagesPerPage) + " images");
        for (size_t k = 0; k < items.size(); ++k)
          p.images.push_back(ParseImage(images->Item(k), baseDirectory));
      }
      job->pages.push_back(std::move(p));
    }
  } else {
    // With no pages key the job has one blank page to repeat.
    job->pages.push_back(JobPage{});
  }
  // Independent of pages: pageCount 5 with two described pages prints described pages 0, 1, 0, 1,
  // 0 through PageIndex.
  if (auto f = root.Field("pageCount"))
    job->pageCount = static_cast<DWORD>(f->Integer(1, kMaxPageCount));
  if (auto f = root.Field("private")) {
    if (!f->value().is_object()) f->Fail("expected an object");
    // Only checked to be an object here; its members are kept whole without further checks.
    job->privateFields = f->value();
  }
  if (auto f = root.Field("features")) {
    if (!f->value().is_object()) f->Fail("expected an object");
    for (const auto& [key, v] : f->value().items()) {
      const Node option = f->Child(key);
      // Both names and values are limited to 255 UTF-8 bytes.
      if (key.empty() || key.size() > 255) option.Fail("feature names are 1 to 255 characters");
      job->features[key] = option.Text(255);
    }
  }
  if (auto f = root.Field("submitted")) {
    SYSTEMTIME t{};
    if (!ParseUtcTime(f->Text(32), &t)) f->Fail("expected a UTC time as YYYY-MM-DDThh:mm:ssZ");
    job->record.submitted = t;
  }
  // Byte bounds of 4 × 255 and 4 × 1023 let that many characters of any UTF-8 width through before
  // conversion.
  if (auto f = root.Field("machine")) job->record.machine = platform::FromUtf8(f->Text(4 * 255));
  if (auto f = root.Field("user")) job->record.user = platform::FromUtf8(f->Text(4 * 255));
  if (auto f = root.Field("parameters"))
    job->record.parameters = platform::FromUtf8(f->Text(4 * 1023));
  if (auto f = root.Field("documents")) job->documents = static_cast<DWORD>(f->Integer(1, 100));
  if (auto f = root.Field("privateSection")) {
    const std::string t = f->Text(16);
    if (t == "stored")
      job->privateSection = true;
    else if (t == "none")
      job->privateSection = false;
    else
      f->Fail("expected \"stored\" or \"none\"");
  }
}

}  // namespace

// An empty list yields a shared empty page; otherwise the index cycles, so with 3 pages index 7
// gives page 1.
const JobPage& JobDescription::Page(DWORD index) const {
  static const JobPage empty;
  return pages.empty() ? empty : pages[PageIndex(index)];
}

std::string_view DefaultJobDescription() {
  return kDefaultJobDescription;
}

// formName may be null; width and length must not be, and are left untouched when the code is
// unknown.
bool PaperSizeFor(int paperCode, int* widthTenthMm, int* lengthTenthMm, const char** formName) {
  for (const auto& p : kPapers) {
    if (p.code != paperCode) continue;
    *widthTenthMm = p.width;
    *lengthTenthMm = p.length;
    if (formName) *formName = p.form;
    return true;
  }
  return false;
}

bool ParseJobDescription(std::string_view text, JobDescription* job, std::string* error,
                         const std::string& baseDirectory) {
  *job = JobDescription{};
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    *error = std::string("$: not valid JSON: ") + e.what();
    return false;
  }
  // A separate SAX pass over the same text, because the parsed document keeps only the last value
  // of a repeated key.
  job->warnings = DuplicateKeys(text);
  try {
    // Only JsonPathError is turned into *error here.
    Parse(Node(doc, "$"), job, baseDirectory);
  } catch (const JsonPathError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

bool LoadJobDescriptionFile(const std::string& path, JobDescription* job, std::string* error) {
  // The default text is parsed with no base directory and no path prefix on its messages.
  if (path.empty()) return ParseJobDescription(DefaultJobDescription(), job, error);
  const auto text = ReadDescriptionFile(path, kLargestDescription, error);
  if (!text) return false;
  // Only '/' separates folders and the folder keeps its trailing slash: "jobs/a.json" gives
  // "jobs/", "a.json" gives "".
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (!ParseJobDescription(*text, job, error, folder)) {
    *error = path + ": " + *error;
    return false;
  }
  for (auto& warning : job->warnings) warning = path + ": " + warning;
  return true;
}

}  // namespace host
