#include "host/cups/cups_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "devmode/devmode_layout.h"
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
  if (value == "3" || value == "6" || value == "portrait") return 1;
  if (value == "4" || value == "5" || value == "landscape") return 2;
  return 0;
}

// A media name (CUPS's "A4", "Letter" or a self-describing "iso_a4_210x297mm") to a paper code.
int PaperCode(std::string_view media, const char** form) {
  const std::string m = Lower(media);
  for (int code = 1; code <= 256; ++code) {
    int w = 0, l = 0;
    const char* name = nullptr;
    if (!PaperSizeFor(code, &w, &l, &name) || !name) continue;
    std::string n = Lower(name);
    n = n.substr(0, n.find(' '));  // "b5 (jis)" is "b5"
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
        if (c == '\\' && i + 1 < text.size()) {
          value += text[i + 1];
          i += 2;
          continue;
        }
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
    if (name.empty()) continue;
    if (!hasValue) {
      value = "true";
      if (name.size() > 2 && Lower(name.substr(0, 2)) == "no") {
        name = name.substr(2);
        value = "false";
      }
    }
    auto same = std::find_if(options.begin(), options.end(),
                             [&](const auto& o) { return o.first == name; });
    if (same != options.end())
      same->second = value;
    else
      options.emplace_back(name, value);
  }
  return options;
}

nlohmann::json CupsJobDescription(const CupsJobArgs& args, std::vector<std::string>* warnings) {
  using Json = nlohmann::json;
  Json job = Json::object();
  Json devmode = Json::object();
  Json privateFields = Json::object();
  Json features = Json::object();
  long long n = 0;
  if (Integer(args.jobId, &n) && n >= 1 && n <= 0x7FFFFFFF) job["jobId"] = n;
  job["document"] = args.title.empty() ? std::string("Untitled") : args.title.substr(0, 255);
  if (Integer(args.copies, &n) && n >= 1 && n <= 9999)
    job["copies"] = n;
  else if (!args.copies.empty())
    warnings->push_back("copies '" + args.copies + "' is not a number from 1 to 9999; 1 copy");

  std::vector<BYTE> scratch(kv::devmode::kWorkingFormSize, 0);
  for (const auto& [name, value] : args.options) {
    const std::string key = Lower(name);
    const auto ignored = [&, &name = name, &value = value](const std::string& why) {
      warnings->push_back("option " + name + "=" + value + " ignored: " + why);
    };
    if (key == "sides") {
      const auto* s = std::find_if(std::begin(kSides), std::end(kSides),
                                   [&value = value](const Sides& x) { return value == x.option; });
      if (s == std::end(kSides)) {
        ignored("expected one-sided, two-sided-long-edge or two-sided-short-edge");
        continue;
      }
      devmode["dmDuplex"] = s->duplex;
      features["Duplex"] = s->feature;
    } else if (key == "number-up") {
      const auto* u = std::find_if(
          std::begin(kNupIndices), std::end(kNupIndices),
          [&value = value](const NupIndex& x) { return value == std::to_string(x.pages); });
      if (u == std::end(kNupIndices)) {
        ignored("expected 1, 2, 4, 6, 9 or 16");
        continue;
      }
      privateFields["pagesPerSheetIndex"] = u->index;
      features["PagesPerSheet"] = value;
    } else if (key == "copies") {
      if (!job.contains("copies") && Integer(value, &n) && n >= 1 && n <= 9999) job["copies"] = n;
    } else if (key == "collate") {
      if (value != "true" && value != "false") {
        ignored("expected true or false");
        continue;
      }
      job["collate"] = value == "true";
    } else if (key == "media") {
      const char* form = nullptr;
      int code = 0;
      // A list ("A4,Upper"): the first entry that is a paper.
      size_t start = 0;
      while (start <= value.size() && code == 0) {
        const size_t comma = value.find(',', start);
        code = PaperCode(std::string_view(value).substr(start, comma - start), &form);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (code == 0) {
        ignored("not a paper the driver knows");
        continue;
      }
      devmode["dmPaperSize"] = code;
      devmode["dmFormName"] = form;
      features["PageSize"] = form;
    } else if (key == "orientation-requested") {
      const int o = Orientation(value);
      if (o == 0) {
        ignored("expected 3, 4, 5 or 6");
        continue;
      }
      devmode["dmOrientation"] = o;
    } else if (key.rfind("kv-", 0) == 0) {
      const std::string field = name.substr(3);
      Json v = Integer(value, &n) ? Json(n) : Json(value);
      std::string why;
      if (field.empty() || !ApplyDevModeJson(Json{{field, v}}, scratch.data(), &why)) {
        ignored(why.empty() ? "no private setting of that name" : why);
        continue;
      }
      privateFields[field] = v;
    }
    // Other options (job-priority, page-ranges the spooler applied, ...) are not the driver's.
  }
  if (!devmode.empty()) job["devmode"] = devmode;
  if (!privateFields.empty()) job["private"] = privateFields;
  if (!features.empty()) job["features"] = features;
  return job;
}

}  // namespace host
