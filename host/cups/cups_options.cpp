/*
 * Turns the filter's option string and the queue's PPD into a JSON job description.
 * ParseCupsOptions splits the text into ordered pairs, one per name. ReadPpdFacts reads copy,
 * collate and media-type facts from the PPD. CupsJobDescription passes each option to helpers that
 * write into one shared Mapping (devmode members, private fields, features) and add a warning for
 * each option they drop. PPD names go in a first pass and kv- options in a last one, so PPD names
 * win over IPP names and kv- options override what PPD options set.
 */
#include "host/cups/cups_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

#include "devmode/devmode_layout.h"
#include "host/cups/ppd_options.h"
#include "host/describe/devmode_json.h"
#include "host/describe/job_description.h"

namespace host {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Integer(std::string_view s, long long* value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  // The whole text must be the number: "12" passes, but "12x", "" and values too large for long
  // long fail.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// number-up to the private pages-per-sheet index.
struct NupIndex {
  int pages, index;
};
constexpr NupIndex kNupIndices[] = {{1, 1}, {2, 2}, {4, 3}, {6, 4}, {9, 5}, {16, 6}};

struct Sides {
  const char* option;
  int duplex;  // dmDuplex
  const char* feature;
};
constexpr Sides kSides[] = {{"one-sided", 1, "None"},
                            {"two-sided-long-edge", 2, "DuplexNoTumble"},
                            {"two-sided-short-edge", 3, "DuplexTumble"}};

// orientation-requested (3 portrait, 4 landscape, 5 reverse landscape, 6 reverse portrait).
int Orientation(std::string_view value) {
  // Each reverse form maps to the same value as its plain one; anything else gives 0, which the
  // caller reports.
  if (value == "3" || value == "6" || value == "portrait") return 1;
  if (value == "4" || value == "5" || value == "landscape") return 2;
  return 0;
}

// A media name (CUPS's "A4", "Letter" or a self-describing "iso_a4_210x297mm") to a paper code.
int PaperCode(std::string_view media, const char** form) {
  const std::string m = Lower(media);
  // Takes the first code from 1 to 256 whose name matches; codes with no size or no name are
  // skipped.
  for (int code = 1; code <= 256; ++code) {
    int w = 0, l = 0;
    const char* name = nullptr;
    if (!PaperSizeFor(code, &w, &l, &name) || !name) continue;
    std::string n = Lower(name);
    n = n.substr(0, n.find(' '));  // "b5 (jis)" is "b5"
    // Matches the whole name, or the name between underscores ("iso_a4_210x297mm" holds "_a4_");
    // both sides are lower-cased.
    if (m == n || m.find("_" + n + "_") != std::string::npos) {
      *form = name;
      return code;
    }
  }
  return 0;
}

}  // namespace

CupsOptions ParseCupsOptions(std::string_view text) {
  CupsOptions options;
  size_t i = 0;
  const auto blank = [&](size_t k) { return std::isspace(static_cast<unsigned char>(text[k])); };
  while (i < text.size()) {
    while (i < text.size() && blank(i)) ++i;
    if (i >= text.size()) break;
    // The name runs to a blank or '='; options are split on blanks only, never on commas.
    std::string name;
    while (i < text.size() && !blank(i) && text[i] != '=') name += text[i++];
    std::string value;
    bool hasValue = false;
    if (i < text.size() && text[i] == '=') {
      hasValue = true;
      ++i;
      char quote = 0;
      int braces = 0;
      while (i < text.size()) {
        const char c = text[i];
        // A backslash as the last character has nothing to escape, so it falls through and is
        // kept.
        if (c == '\\' && i + 1 < text.size()) {
          value += text[i + 1];
          i += 2;
          continue;
        }
        // Quote characters are dropped; between them, blanks and braces are plain text.
        if (quote) {
          if (c == quote)
            quote = 0;
          else
            value += c;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (braces == 0 && blank(i)) {
          break;
        } else {
          if (c == '{') ++braces;
          if (c == '}' && braces > 0) --braces;
          value += c;
        }
        ++i;
      }
    }
    // An '=' with nothing before it gives an empty name, and the pair is dropped.
    if (name.empty()) continue;
    if (!hasValue) {
      value = "true";
      // The size test keeps a bare "no" as "no"=true; "nocollate" becomes collate=false.
      if (name.size() > 2 && Lower(name.substr(0, 2)) == "no") {
        name = name.substr(2);
        value = "false";
      }
    }
    auto same = std::find_if(options.begin(), options.end(),
                             [&](const auto& o) { return o.first == name; });
    // A repeated name keeps its first position but takes the latest value.
    if (same != options.end())
      same->second = value;
    else
      options.emplace_back(name, value);
  }
  return options;
}

CupsPpdFacts ReadPpdFacts(const std::string& path) {
  CupsPpdFacts facts;
  if (path.empty()) return facts;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return facts;
  char line[1024];
  // A line longer than the buffer arrives in pieces; only a piece that starts with one of these
  // keywords counts.
  while (std::fgets(line, sizeof line, f)) {
    const std::string_view l(line);
    // Any value without "False" in it means manual copies.
    if (l.rfind("*cupsManualCopies:", 0) == 0)
      facts.manualCopies = l.find("False") == std::string_view::npos;
    else if (l.rfind("*OpenUI *Collate", 0) == 0)
      facts.collateOption = true;
    else if (l.rfind("*KVMediaTypeCode ", 0) == 0) {
      // *KVMediaTypeCode Plain: "1": the device's code of a MediaType choice.
      const size_t colon = l.find(':');
      const size_t open = l.find('"'), close = l.rfind('"');
      long long n = 0;
      // 17 is the length of "*KVMediaTypeCode ", so the keyword runs from there to the colon
      // ("Plain" in the example); codes must be 1 to 0x7FFFFFFF.
      if (colon != std::string_view::npos && open != std::string_view::npos && close > open &&
          Integer(l.substr(open + 1, close - open - 1), &n) && n > 0 && n <= 0x7FFFFFFF)
        facts.mediaTypes.emplace_back(std::string(l.substr(17, colon - 17)), static_cast<int>(n));
    }
  }
  std::fclose(f);
  return facts;
}

CupsCopies CupsCopiesFor(const CupsJobArgs& args, std::vector<std::string>* warnings) {
  CupsCopies copies;
  long long n = 0;
  // A count that does not parse or is out of range leaves the default of one copy.
  if (Integer(args.copies, &n) && n >= 1 && n <= 9999)
    copies.device = static_cast<int>(n);
  else if (warnings)
    warnings->push_back("copies '" + args.copies + "' is not a number from 1 to 9999; 1 copy");
  // Run by hand, the device always makes the copies.
  if (!args.underCups) return copies;
  bool collate = false;
  // The last collate option wins; its name is matched in any case, and only the exact value "true"
  // turns it on.
  for (const auto& [name, value] : args.options)
    if (Lower(name) == "collate") collate = value == "true";
  // CUPS's filters make the copies when the PPD asks for manual copies, and collated copies
  // when the device has no Collate option; the stream then holds every copy's sheets.
  if (copies.device > 1 && (args.ppd.manualCopies || (collate && !args.ppd.collateOption))) {
    copies.device = 1;
    copies.madeByCups = true;
  }
  return copies;
}

namespace {

// Private fields a job must not set: the record's own header.
constexpr std::string_view kHeaderFields[] = {"dwSize", "dwSignature", "dwVersion"};

// Ranges of the fields whose meaning stops at a bound.
struct FieldRange {
  std::string_view field;
  long long low, high;
};
constexpr FieldRange kFieldRanges[] = {
    {"jobStorageMode", 0, 4}, {"jobStorageEnabled", 0, 1},  {"jobPinRequired", 0, 1},
    {"jobPin", 0, 9999},      {"pagesPerSheetIndex", 1, 6}, {"watermarkFirstPageOnly", 0, 1},
    {"manualDuplex", 0, 1},   {"autoJobNumbering", 0, 1},
};

// Values that are secret: never repeated in a message.
bool Secret(std::string_view field) {
  return field == "jobPin";
}

struct Mapping {
  nlohmann::json job = nlohmann::json::object();
  nlohmann::json devmode = nlohmann::json::object();
  nlohmann::json privateFields = nlohmann::json::object();
  nlohmann::json features = nlohmann::json::object();
  std::map<std::string, std::string> fieldFrom;  // private field -> the option that set it
  std::vector<std::string>* warnings;

  void Ignored(const std::string& name, const std::string& value, const std::string& why) {
    // The field is the text after the last '-', so "kv-jobPin" is hidden; a name with no '-' is
    // checked whole.
    warnings->push_back("option " + name + "=" +
                        (Secret(name.substr(name.rfind('-') + 1)) ? "(hidden)" : value) +
                        " ignored: " + why);
  }
};

// A PPD page size keyword ("A4", "B5JIS", "Letter.Fullbleed") to a paper code.
int PpdPaperCode(std::string_view keyword, const char** form) {
  // Only the text before the first '.' counts: "Letter.Fullbleed" is looked up as "Letter".
  keyword = keyword.substr(0, keyword.find('.'));
  for (int code = 1; code <= 256; ++code) {
    int w = 0, l = 0;
    const char* name = nullptr;
    if (PaperSizeFor(code, &w, &l, &name) && name && PpdKeyword(name) == keyword) {
      *form = name;
      return code;
    }
  }
  return 0;
}

bool PaperOption(Mapping& m, const std::string& name, const std::string& value) {
  const char* form = nullptr;
  // media takes IPP media names; PageSize and PageRegion take PPD keywords.
  int code = name == "media" ? 0 : PpdPaperCode(value, &form);
  // A list ("A4,Upper"): the first entry that is a paper.
  size_t start = 0;
  // Tries each comma-separated entry in turn; at the last one find gives npos, so substr takes the
  // rest.
  while (name == "media" && start <= value.size() && code == 0) {
    const size_t comma = value.find(',', start);
    code = PaperCode(std::string_view(value).substr(start, comma - start), &form);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (code == 0) {
    m.Ignored(name, value, "not a paper the driver knows");
    return false;
  }
  // The paper code, the form name and the PageSize feature are set together from one match.
  m.devmode["dmPaperSize"] = code;
  m.devmode["dmFormName"] = form;
  m.features["PageSize"] = form;
  return true;
}

bool SidesOption(Mapping& m, const std::string& name, const std::string& value, bool ppdName) {
  const auto* s = std::find_if(std::begin(kSides), std::end(kSides), [&](const Sides& x) {
    // ppdName picks which column of kSides the value must equal.
    return ppdName ? value == x.feature : value == x.option;
  });
  if (s == std::end(kSides)) {
    m.Ignored(name, value,
              ppdName ? "expected None, DuplexNoTumble or DuplexTumble"
                      : "expected one-sided, two-sided-long-edge or two-sided-short-edge");
    return false;
  }
  m.devmode["dmDuplex"] = s->duplex;
  m.features["Duplex"] = s->feature;
  return true;
}

// A generated PPD option: its choice's fields and features.
void TableOption(Mapping& m, const PpdOption& option, const std::string& name,
                 const std::string& value) {
  const PpdChoice* choice = FindPpdChoice(option, value);
  if (!choice) {
    m.Ignored(name, value, "not a choice of " + std::string(option.keyword));
    return;
  }
  // Only the private, devmode and features objects of a choice are used; each key replaces any
  // value an earlier option set.
  const nlohmann::json sets = nlohmann::json::parse(choice->sets);
  if (const auto fields = sets.find("private"); fields != sets.end())
    for (auto f = fields->begin(); f != fields->end(); ++f) {
      m.privateFields[f.key()] = f.value();
      // Records the source, so a kv- option that later changes this field can name what it
      // overrides.
      m.fieldFrom[f.key()] = name + "=" + value;
    }
  if (const auto members = sets.find("devmode"); members != sets.end())
    for (auto f = members->begin(); f != members->end(); ++f) m.devmode[f.key()] = f.value();
  if (const auto features = sets.find("features"); features != sets.end())
    for (auto f = features->begin(); f != features->end(); ++f) m.features[f.key()] = f.value();
}

const PpdTextOption* FindPpdTextOption(std::string_view name) {
  for (const PpdTextOption& t : PpdTextOptions())
    if (t.keyword == name) return &t;
  return nullptr;
}

// "Auto", or the user's text as CUPS passes a custom value: "Custom.TEXT" or "{Text=TEXT}".
void TextOption(Mapping& m, const PpdTextOption& option, const std::string& name,
                const std::string& value) {
  const std::string field(option.field), flag(option.customField);
  if (value == "Auto") {
    // Auto clears the custom flag and leaves the text field unchanged.
    m.privateFields[flag] = 0;
    m.fieldFrom[flag] = name + "=" + value;
    return;
  }
  std::string text;
  if (value.rfind("Custom.", 0) == 0) {
    text = value.substr(7);
  } else if (value.size() > 6 && value.rfind("{Text=", 0) == 0 && value.back() == '}') {
    // "{Text=Hello}" has 12 characters, so substr(6, 5) gives "Hello"; "Custom.Hello" also gives
    // "Hello".
    text = value.substr(6, value.size() - 7);
  } else {
    m.Ignored(name, value, "expected Auto or Custom.TEXT");
    return;
  }
  // The limit is checked against the text's size in bytes.
  if (text.empty() || text.size() > static_cast<size_t>(option.maxLength)) {
    m.Ignored(name, value,
              "the text must have 1 to " + std::to_string(option.maxLength) + " characters");
    return;
  }
  m.privateFields[field] = text;
  m.privateFields[flag] = 1;
  m.fieldFrom[field] = m.fieldFrom[flag] = name + "=" + value;
}

void PrivateOption(Mapping& m, std::vector<BYTE>& scratch, const std::string& name,
                   const std::string& value) {
  // Drops the three-character prefix but keeps the name's case: "kv-jobPin" gives "jobPin".
  const std::string field = name.substr(3);
  long long n = 0;
  const bool number = Integer(value, &n);
  // A whole decimal number goes in as a JSON number, anything else as a string.
  nlohmann::json v = number ? nlohmann::json(n) : nlohmann::json(value);
  if (std::find(std::begin(kHeaderFields), std::end(kHeaderFields), field) !=
      std::end(kHeaderFields)) {
    m.Ignored(name, value, "the record's header is not a job setting");
    return;
  }
  const auto* range = std::find_if(std::begin(kFieldRanges), std::end(kFieldRanges),
                                   [&](const FieldRange& r) { return r.field == field; });
  // A ranged field needs a whole number within its bounds: jobPin=12345 and jobPin=abc are both
  // refused.
  if (range != std::end(kFieldRanges) && (!number || n < range->low || n > range->high)) {
    m.Ignored(name, value,
              "expected " + std::to_string(range->low) + " to " + std::to_string(range->high));
    return;
  }
  std::string why;
  // ApplyDevModeJson writes into the shared scratch record only to test the field and value; the
  // scratch bytes never reach the job.
  if (field.empty() || !ApplyDevModeJson(nlohmann::json{{field, v}}, scratch.data(), &why)) {
    m.Ignored(name, value, why.empty() ? "no private setting of that name" : why);
    return;
  }
  const auto from = m.fieldFrom.find(field);
  // Warns only when a PPD option or an earlier kv- option set this field to a different value.
  if (from != m.fieldFrom.end() && m.privateFields[field] != v)
    m.warnings->push_back("option " + name + " overrides " + from->second);
  m.privateFields[field] = v;
  m.fieldFrom[field] = name;
}

}  // namespace

nlohmann::json CupsJobDescription(const CupsJobArgs& args, std::vector<std::string>* warnings) {
  Mapping m;
  m.warnings = warnings;
  long long n = 0;
  // jobId is left out unless it is a number from 1 to 0x7FFFFFFF.
  if (Integer(args.jobId, &n) && n >= 1 && n <= 0x7FFFFFFF) m.job["jobId"] = n;
  m.job["document"] = args.title.empty() ? std::string("Untitled") : args.title.substr(0, 255);
  const CupsCopies copies = CupsCopiesFor(args, warnings);
  // The device count comes from the copies argument, after any copies CUPS has made; a copies
  // option is only checked.
  m.job["copies"] = copies.device;

  // The PPD's names win over the IPP names they stand for (CUPS's filters also use them).
  std::string duplexFrom, paperFrom;
  // First pass: PPD names are applied before any IPP name, whatever their order in the list.
  for (const auto& [name, value] : args.options) {
    if (name == "Duplex" && SidesOption(m, name, value, true)) duplexFrom = name + "=" + value;
    if ((name == "PageSize" || name == "PageRegion") && PaperOption(m, name, value))
      paperFrom = name + "=" + value;
  }

  // A zeroed working record that PrivateOption uses to try each kv- value.
  std::vector<BYTE> scratch(kv::devmode::kWorkingFormSize, 0);
  std::vector<std::pair<std::string, std::string>> privateOptions;
  for (const auto& [name, value] : args.options) {
    const std::string key = Lower(name);
    if (key == "sides") {
      // With a PPD Duplex in force, sides is never applied; it warns when it names another mode or
      // no known mode.
      if (!duplexFrom.empty()) {
        const auto* s =
            std::find_if(std::begin(kSides), std::end(kSides),
                         [&value = value](const Sides& x) { return value == x.option; });
        if (s == std::end(kSides) || m.features["Duplex"] != s->feature)
          warnings->push_back("option sides=" + value + " ignored: " + duplexFrom + " wins");
        continue;
      }
      SidesOption(m, name, value, false);
    } else if (key == "number-up") {
      if (args.underCups) continue;  // CUPS laid out the sheets
      const auto* u = std::find_if(
          std::begin(kNupIndices), std::end(kNupIndices),
          [&value = value](const NupIndex& x) { return value == std::to_string(x.pages); });
      if (u == std::end(kNupIndices)) {
        m.Ignored(name, value, "expected 1, 2, 4, 6, 9 or 16");
        continue;
      }
      m.privateFields["pagesPerSheetIndex"] = u->index;
      m.fieldFrom["pagesPerSheetIndex"] = name + "=" + value;
      m.features["PagesPerSheet"] = value;
    } else if (key == "copies") {
      if (!(Integer(value, &n) && n >= 1 && n <= 9999))
        m.Ignored(name, value, "expected 1 to 9999");
    } else if (key == "collate") {
      if (value != "true" && value != "false") {
        m.Ignored(name, value, "expected true or false");
        continue;
      }
      m.job["collate"] = value == "true";
    } else if (key == "media") {
      if (!paperFrom.empty()) {
        const char* form = nullptr;
        // The same paper given both ways passes quietly; a different or unknown paper gets a
        // warning, and the short-circuit keeps a null form out of the comparison.
        if (PaperCode(value, &form) == 0 || m.features["PageSize"] != form)
          warnings->push_back("option media=" + value + " ignored: " + paperFrom + " wins");
        continue;
      }
      PaperOption(m, name, value);
    } else if (key == "orientation-requested") {
      if (args.underCups) continue;  // CUPS turned the pages
      const int o = Orientation(value);
      if (o == 0) {
        m.Ignored(name, value, "expected 3, 4, 5 or 6");
        continue;
      }
      m.devmode["dmOrientation"] = o;
    } else if (name == "MediaType") {
      const auto t = std::find_if(args.ppd.mediaTypes.begin(), args.ppd.mediaTypes.end(),
                                  [&value = value](const auto& x) { return x.first == value; });
      if (t == args.ppd.mediaTypes.end()) {
        m.Ignored(name, value, "not a media type of the queue");
        continue;
      }
      // The number comes from the PPD's *KVMediaTypeCode line.
      m.devmode["dmMediaType"] = t->second;
    } else if (name == "Resolution") {
      if (value != "600dpi" && value != "300dpi") {
        m.Ignored(name, value, "expected 600dpi or 300dpi");
        continue;
      }
      const int dpi = value == "600dpi" ? 600 : 300;
      m.devmode["dmPrintQuality"] = dpi;
      m.devmode["dmYResolution"] = dpi;
    } else if (name == "ColorModel") {
      if (value != "Gray" && value != "RGB") {
        m.Ignored(name, value, "expected Gray or RGB");
        continue;
      }
      m.devmode["dmColor"] = value == "Gray" ? 1 : 2;
    } else if (const PpdOption* option = FindPpdOption(name)) {
      TableOption(m, *option, name, value);
    } else if (const PpdTextOption* text = FindPpdTextOption(name)) {
      TextOption(m, *text, name, value);
    } else if (key.rfind("kv-", 0) == 0) {
      privateOptions.emplace_back(name, value);  // after the PPD's, which they override
    }
    // Other options (job-priority, page-ranges CUPS applied, ...) are not the driver's.
  }
  // Runs last, so kv- options override table and text options whatever their order.
  for (const auto& [name, value] : privateOptions) PrivateOption(m, scratch, name, value);

  // Empty groups are left out of the description.
  if (!m.devmode.empty()) m.job["devmode"] = m.devmode;
  if (!m.privateFields.empty()) m.job["private"] = m.privateFields;
  if (!m.features.empty()) m.job["features"] = m.features;
  return m.job;
}

}  // namespace host
