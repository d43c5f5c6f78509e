/*
 * Builds the text of a PPD from a machine description in JSON. Papers picks the spooler's forms
 * the device accepts. MakePpd writes a fixed header, the page-size, region, imageable-area and
 * dimension entries for those papers, and the duplex, resolution, colour and media-type options.
 * It then writes one UI block for each entry of the shared option table, through a Writer that
 * only appends lines. Quoted and Points turn names and micrometre sizes into PPD text, and the
 * whole result is returned as one string.
 */
#include "host/cups/ppd_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/cups/ppd_options.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// PPD strings are ISO Latin-1 text in quotation marks: anything else is left out.
std::string Quoted(std::string_view text, size_t limit) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x7F up are dropped, so every byte of a UTF-8 sequence vanishes; Quoted("50%
    // \"Plain\"", 60) gives "50 Plain".
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '%') continue;
    // The limit counts kept characters; later characters are still scanned but no longer added.
    if (out.size() < limit) out += c;
  }
  return out;
}

// Converts micrometres to points (72 per inch, 25,400 micrometres per inch), rounds to two
// decimals and drops trailing zeros and a bare point: 210000 gives 595.28, and 25400 gives 72.
std::string Points(double micrometres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", micrometres * 72.0 / 25400.0);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// One form ready for the PPD: keyword and label from the form name, and its size and imageable
// edges in micrometres, with the edges measured from the top-left corner.
struct Paper {
  std::string keyword, text;
  double width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;  // micrometres
};

// The spooler's forms the device takes, in the device's order.
std::vector<Paper> Papers(const Json& machine) {
  std::vector<Paper> papers;
  const Json& caps = machine["queue"].value("deviceCapabilities", Json::object());
  const Json names = caps.value("paperNames", Json::array());
  for (const Json& form : machine.value("forms", Json::array())) {
    const std::string name = form.value("name", "");
    // An empty or missing paperNames list lets every form through; otherwise a form is kept only
    // if its exact name is listed.
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    Paper p;
    p.keyword = PpdKeyword(name);
    p.text = Quoted(name, 60);
    const Json size = form.value("size", Json::object());
    p.width = size.value("width", 0.0);
    p.height = size.value("height", 0.0);
    const Json area = form.value("imageableArea", Json::object());
    p.left = area.value("left", 0.0);
    p.top = area.value("top", 0.0);
    // Missing right and bottom edges default to the paper's width and height, which makes the
    // whole sheet imageable.
    p.right = area.value("right", p.width);
    p.bottom = area.value("bottom", p.height);
    // Forms whose name has no letters or digits, or whose size is not positive, are skipped.
    if (p.keyword.empty() || p.width <= 0 || p.height <= 0) continue;
    // Two names with the same keyword, such as "B5 (JIS)" and "B5-JIS", keep only the first form,
    // so each keyword is listed once.
    if (std::any_of(papers.begin(), papers.end(),
                    [&](const Paper& q) { return q.keyword == p.keyword; }))
      continue;
    papers.push_back(p);
  }
  return papers;
}

// Appends PPD lines to text_, which MakePpd returns at the end. OpenUi writes the three lines that
// start an option (its order dependency and its default), Choice writes one choice with its
// PostScript code in quotes, and CloseUi writes the closing line.
class Writer {
 public:
  void Line(const std::string& line) { text_ += line + "\n"; }
  void OpenUi(std::string_view keyword, std::string_view text, std::string_view type, int order,
              std::string_view defaultChoice) {
    Line("*OpenUI *" + std::string(keyword) + "/" + std::string(text) + ": " + std::string(type));
    Line("*OrderDependency: " + std::to_string(order) + " AnySetup *" + std::string(keyword));
    Line("*Default" + std::string(keyword) + ": " + std::string(defaultChoice));
  }
  void Choice(std::string_view keyword, std::string_view choice, std::string_view text,
              std::string_view code) {
    Line("*" + std::string(keyword) + " " + std::string(choice) + "/" + std::string(text) + ": \"" +
         std::string(code) + "\"");
  }
  void CloseUi(std::string_view keyword) { Line("*CloseUI: *" + std::string(keyword)); }
  std::string text_;
};

}  // namespace

std::string MakePpd(const Json& machine) {
  const Json& queue = machine["queue"];
  const Json features = machine.value("features", Json::object());
  // The queue name is cleaned once and cut to at most 40 characters for the model and nickname
  // lines; the short nickname cuts it again to 24.
  const std::string name = Quoted(queue.value("name", "queue"), 40);
  const auto feature = [&](const char* f) { return features.value(f, std::string()); };

  Writer w;
  w.Line("*PPD-Adobe: \"4.3\"");
  w.Line("*% The queue \"" + name + "\" through the kvrend plug-in; made by kvrend ppd.");
  w.Line("*FormatVersion: \"4.3\"");
  w.Line("*FileVersion: \"" KVREND_VERSION "\"");
  w.Line("*LanguageVersion: English");
  w.Line("*LanguageEncoding: ISOLatin1");
  w.Line("*PCFileName: \"KVREND.PPD\"");
  w.Line("*Manufacturer: \"kvrend\"");
  w.Line("*Product: \"(kvrend)\"");
  w.Line("*ModelName: \"kvrend " + name + "\"");
  w.Line("*ShortNickName: \"kvrend " + Quoted(name, 24) + "\"");
  w.Line("*NickName: \"kvrend " + name + ", " KVREND_VERSION "\"");
  w.Line("*PSVersion: \"(3010.000) 0\"");
  w.Line("*LanguageLevel: \"3\"");
  w.Line("*ColorDevice: False");
  w.Line("*DefaultColorSpace: Gray");
  w.Line("*FileSystem: False");
  w.Line("*Throughput: \"1\"");
  w.Line("*LandscapeOrientation: Plus90");
  w.Line("*TTRasterizer: Type42");
  w.Line("*cupsVersion: 2.4");
  // CUPS's filters make the copies (collated or not); the filter then asks the device for one.
  w.Line("*cupsManualCopies: True");
  w.Line(
      "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.kvrend-job 0 "
      "kvrend-cups-filter\"");

  const std::vector<Paper> papers = Papers(machine);
  // The default page size is the PageSize feature's keyword when a listed paper has it. Otherwise
  // it is the first paper, or A4 when no paper is listed at all.
  std::string defaultPaper = PpdKeyword(feature("PageSize"));
  if (std::none_of(papers.begin(), papers.end(),
                   [&](const Paper& p) { return p.keyword == defaultPaper; }))
    defaultPaper = papers.empty() ? "A4" : papers.front().keyword;
  w.Line("*OpenGroup: General/General");
  // PageSize and PageRegion get identical choices, each setting the page size in points and
  // clearing ImagingBBox.
  for (const char* ui : {"PageSize", "PageRegion"}) {
    w.OpenUi(ui, ui == std::string("PageSize") ? "Media Size" : "Media Region", "PickOne", 10,
             defaultPaper);
    for (const Paper& p : papers)
      w.Choice(ui, p.keyword, p.text,
               "<</PageSize[" + Points(p.width) + " " + Points(p.height) +
                   "]/ImagingBBox null>>setpagedevice");
    w.CloseUi(ui);
  }
  w.Line("*DefaultImageableArea: " + defaultPaper);
  // ImageableArea takes left, bottom, right and top from the bottom-left corner, so the
  // top-measured edges are flipped against the height. On a page 297000 high, a bottom edge at
  // 292000 becomes 5000 micrometres, or 14.17 points.
  for (const Paper& p : papers)
    w.Line("*ImageableArea " + p.keyword + "/" + p.text + ": \"" + Points(p.left) + " " +
           Points(p.height - p.bottom) + " " + Points(p.right) + " " + Points(p.height - p.top) +
           "\"");
  w.Line("*DefaultPaperDimension: " + defaultPaper);
  for (const Paper& p : papers)
    w.Line("*PaperDimension " + p.keyword + "/" + p.text + ": \"" + Points(p.width) + " " +
           Points(p.height) + "\"");

  // Duplex is offered when the device reports a duplex unit or a Duplex feature exists; any other
  // feature value than the two duplex keywords makes None the default.
  if (feature("DuplexUnit") == "Installed" || !feature("Duplex").empty()) {
    std::string d = feature("Duplex");
    if (d != "DuplexNoTumble" && d != "DuplexTumble") d = "None";
    w.OpenUi("Duplex", "Two-Sided", "PickOne", 20, d);
    w.Choice("Duplex", "None", "Off", "<</Duplex false>>setpagedevice");
    w.Choice("Duplex", "DuplexNoTumble", "Long Edge", "<</Duplex true/Tumble false>>setpagedevice");
    w.Choice("Duplex", "DuplexTumble", "Short Edge", "<</Duplex true/Tumble true>>setpagedevice");
    w.CloseUi("Duplex");
  }
  // Resolution and colour model are fixed to 600 or 300 dpi and grey only, whatever the machine
  // reports.
  w.OpenUi("Resolution", "Resolution", "PickOne", 20, "600dpi");
  w.Choice("Resolution", "600dpi", "600 dpi", "<</HWResolution[600 600]>>setpagedevice");
  w.Choice("Resolution", "300dpi", "300 dpi", "<</HWResolution[300 300]>>setpagedevice");
  w.CloseUi("Resolution");
  w.OpenUi("ColorModel", "Color Mode", "PickOne", 20, "Gray");
  w.Choice("ColorModel", "Gray", "Grayscale", "");
  w.CloseUi("ColorModel");

  const Json& caps = queue.value("deviceCapabilities", Json::object());
  const Json types = caps.value("mediaTypes", Json::array());
  const Json typeNames = caps.value("mediaTypeNames", Json::array());
  std::vector<std::pair<std::string, int>> media;
  // mediaTypes and mediaTypeNames are paired by position, up to the shorter list. A pair is
  // dropped when its code is not an unsigned number, its name is not text, or the name yields no
  // keyword.
  for (size_t i = 0; i < types.size() && i < typeNames.size(); ++i) {
    if (!types[i].is_number_unsigned() || !typeNames[i].is_string()) continue;
    const std::string keyword = PpdKeyword(typeNames[i].get<std::string>());
    if (!keyword.empty()) media.emplace_back(keyword, types[i].get<int>());
  }
  if (!media.empty()) {
    // The first usable media type becomes the default.
    w.OpenUi("MediaType", "Media Type", "PickOne", 20, media.front().first);
    for (size_t i = 0; i < media.size(); ++i)
      w.Choice("MediaType", media[i].first, Quoted(typeNames[i].get<std::string>(), 60), "");
    w.CloseUi("MediaType");
    // The device's code of each media type, which the filter puts into the job.
    for (const auto& [keyword, code] : media)
      w.Line("*KVMediaTypeCode " + keyword + ": \"" + std::to_string(code) + "\"");
  }
  w.Line("*CloseGroup: General");

  // Holds the group currently open. An option from another group closes it and opens its own, so
  // each run of neighbouring table entries with the same group becomes one PPD group.
  std::string_view group;
  for (const PpdOption& option : PpdOptions()) {
    // Options tied to a feature, such as stapling and punching, are left out unless the machine's
    // features name that feature.
    if (!option.needsFeature.empty() && !features.contains(std::string(option.needsFeature)))
      continue;
    if (option.group != group) {
      if (!group.empty()) w.Line("*CloseGroup: " + std::string(group));
      group = option.group;
      w.Line("*OpenGroup: " + std::string(group) + "/" +
             (group == "JobStorage" ? std::string("Job Storage") : std::string(group)));
    }
    // Two choices with False first make a Boolean option. The choices' code is left empty, because
    // what a choice sets lives in the option table.
    const bool boolean = option.choices.size() == 2 && option.choices[0].keyword == "False";
    w.OpenUi(option.keyword, option.text, boolean ? "Boolean" : "PickOne", 50,
             option.defaultChoice);
    for (const PpdChoice& c : option.choices) w.Choice(option.keyword, c.keyword, c.text, "");
    w.CloseUi(option.keyword);
    // The free-text job-storage fields follow straight after KVJobStorage. Each one is a PickOne
    // with only Auto, plus a custom text parameter of 1 to maxLength characters.
    if (group == "JobStorage" && option.keyword == "KVJobStorage") {
      for (const PpdTextOption& t : PpdTextOptions()) {
        w.OpenUi(t.keyword, t.text, "PickOne", 50, "Auto");
        w.Choice(t.keyword, "Auto", "Automatic", "");
        w.CloseUi(t.keyword);
        w.Line("*Custom" + std::string(t.keyword) + " True: \"\"");
        w.Line("*ParamCustom" + std::string(t.keyword) + " Text/" + std::string(t.text) +
               ": 1 string 1 " + std::to_string(t.maxLength));
      }
    }
  }
  // Closes the last group the loop opened, if any option was written.
  if (!group.empty()) w.Line("*CloseGroup: " + std::string(group));

  w.Line("*DefaultFont: Courier");
  w.Line("*Font Courier: Standard \"(002.004S)\" Standard ROM");
  w.Line("*% End of the PPD");
  return w.text_;
}

}  // namespace host
