/*
 * Parses the driver's XML helper file once, at construction, and keeps node sets from it for later
 * queries. The constructor joins the thread's COM initialisation, then Load reads and checks the
 * file and SelectLists stores each list by its HelperList index. Any failure leaves every list
 * absent and IsLoaded false. GetFeatureItems and GetSwitchData walk the kept Features list, and
 * CountryCode picks the Japanese or English variant of the preset and device-setting sections.
 * Every kept node points into document_, so it is valid only while the object lives.
 */
#include "settings/xml_helper_config.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "diagnostics/allocator.h"
#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/com_init.h"
#include "settings/environment.h"
#include "settings/model_key.h"
#include "settings/text_case.h"

namespace kv {

namespace {

// Plain keeps the set even when it is empty. Required fails the load when nothing matches.
// WhenSingle keeps the list only when at least one node matches and leaves the slot absent
// otherwise.
enum class Rule { Plain, Required, WhenSingle };

// One list to select: the slot it fills, its XPath from the document root, and its rule. A null
// path is resolved by country in SelectLists.
struct ListPath {
  HelperList list;
  const char* path;
  Rule rule;
};

// Selected in this order after the presets; the duplicate selections of the macro list that
// the format also makes are not kept, being identical to Macros.
constexpr ListPath kLeadingLists[] = {
    {HelperList::Events, "//helper/events/event", Rule::Plain},
    {HelperList::Features, "//helper/features/feature", Rule::Required},
    {HelperList::ColorOptions, "//helper/ColorQuality/ColorOption", Rule::WhenSingle},
    {HelperList::Macros, "//helper/macros/macro", Rule::Required},
};
// These are selected after the presets and their results are not checked, so none of them can fail
// the load.
constexpr ListPath kTrailingLists[] = {
    {HelperList::JobUIEvents, "//helper/JobUIEventInfo/JobUIEvent", Rule::Plain},
    {HelperList::Hybrids, "//helper/hybrid_setting/hybrid", Rule::Plain},
    {HelperList::ProxyDll, "//helper/Proxy_Dll", Rule::Plain},
    {HelperList::BandSizes, "//helper/Band_Size/option", Rule::Plain},
    {HelperList::CommandCallbacks, "//helper/Command_Callback/Callback", Rule::Plain},
    {HelperList::CommandStore, "//helper/Command_Store/Command", Rule::Plain},
    {HelperList::Borderless, "//helper/BorderlessSettings/Borderless", Rule::Plain},
    {HelperList::Margins, "//helper/MarginValues/Margin", Rule::Plain},
    {HelperList::DocSettings, "//helper/DocUISettings/DocSetting", Rule::Plain},
    {HelperList::PaperOptions, "//helper/PapersizeSetting/Paperoption", Rule::Plain},
    {HelperList::PmlOids, "//helper/PmlOIDs/pmldata", Rule::Plain},
    {HelperList::DeviceSettings, nullptr, Rule::WhenSingle},  // by country, see DeviceSettingsPath
    {HelperList::RollSheetData, "//helper/ICDRollSheetData", Rule::Plain},
    {HelperList::DeviceRollWidths, "//helper/ICDDeviceSetting/RollWidth", Rule::Plain},
    {HelperList::DeviceRollTypes, "//helper/ICDDeviceSetting/RollType", Rule::Plain},
    {HelperList::RollWidths, "//helper/ICDRollWidth/RollWidth", Rule::Plain},
    {HelperList::EmfOptions, "//helper/EnableEMFSpool/EMFOption", Rule::Plain},
    {HelperList::Groups, "//helper/groups/group", Rule::Plain},
};

// CountryCode() is compared with this value to choose the Japanese sections over the English ones.
constexpr int kJapan = 81;

// The path comes from driver configuration; a helper file is far smaller than this.
constexpr size_t kMaxHelperFileBytes = 16 * 1024 * 1024;

// A null value from pugixml becomes empty text, and its UTF-8 is turned into UTF-16.
std::u16string Wide(const char* utf8) {
  return platform::FromUtf8(utf8 ? utf8 : "");
}

// An element's text: its descendant text joined, without surrounding white space.
std::u16string TextOf(pugi::xml_node node) {
  std::string text;
  // Walks depth-first in document order without recursion. It descends to the first child when
  // there is one; otherwise it climbs until an ancestor below node has a next sibling. Reaching
  // node itself ends the walk.
  for (pugi::xml_node n = node.first_child(); n;) {
    // Only text and CDATA nodes add to the result; element names, comments and attributes add
    // nothing.
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != node && !n.next_sibling()) n = n.parent();
    if (!n || n == node) break;
    n = n.next_sibling();
  }
  // Only space, tab, CR and LF are trimmed, at both ends. For "<name> A<b>B</b>\n</name>" the
  // joined " AB\n" becomes "AB"; text made only of white space gives empty text.
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::u16string();
  const size_t e = text.find_last_not_of(" \t\r\n");
  return Wide(text.substr(b, e - b + 1).c_str());
}

// An absent attribute gives nothing, while a present but empty one gives empty text, so callers
// can tell the two apart.
std::optional<std::u16string> AttributeOf(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return std::nullopt;
  return Wide(a.value());
}

// The first node of `path` below `from` whose text equals `text` ignoring case; its parent.
pugi::xml_node ParentOfNamed(pugi::xml_node from, const char* path, std::u16string_view text) {
  // Matches come in document order, so the first one wins. The parent is returned because callers
  // want the element that owns the name.
  for (const pugi::xpath_node& n : from.select_nodes(path))
    if (platform::EqualsIgnoreCase(TextOf(n.node()), text)) return n.node().parent();
  return pugi::xml_node();
}

// True when any node matches. It decides WhenSingle lists and which preset section exists.
bool SingleExists(const pugi::xml_document& doc, const char* path) {
  return static_cast<bool>(doc.select_node(path));
}

}  // namespace

// lists_ is sized to Count up front, so every HelperList index is valid even when loading fails.
CVXXmlParserCommon::CVXXmlParserCommon(std::u16string_view path)
    : lists_(static_cast<size_t>(HelperList::Count)) {
  // This is paired with ReleaseThread in the destructor, so each object holds one initialisation
  // for its thread.
  COMInitSingleton::Instance().InitializeThread();
  // Any exception from reading, converting or parsing counts as a failed load instead of escaping
  // the constructor.
  try {
    loaded_ = Load(path);
  } catch (...) {
    loaded_ = false;
  }
  // SelectLists may have filled earlier lists before a later Required list failed. Clearing all of
  // them keeps List from handing out nodes of a rejected document.
  if (!loaded_) {
    lists_.assign(lists_.size(), std::nullopt);
    component_ = pugi::xml_node();
  }
}

CVXXmlParserCommon::~CVXXmlParserCommon() {
  // The node sets and component_ refer into document_, so they are dropped before the document is
  // reset.
  lists_.clear();
  component_ = pugi::xml_node();
  document_.reset();
  COMInitSingleton::Instance().ReleaseThread();
}

bool CVXXmlParserCommon::Load(std::u16string_view path) {
  // path_ is recorded even when the read that follows fails.
  path_ = std::u16string(path);
  std::string bytes;
  // A file that cannot be read, is larger than kMaxHelperFileBytes or is empty fails the load.
  if (path.empty() || !platform::ReadWholeFile(path, &bytes, kMaxHelperFileBytes) || bytes.empty())
    return false;
  // The text ends at the first zero byte, as it does in a terminated buffer.
  bytes.resize(std::strlen(bytes.c_str()));
  // The bytes go through FromAnsi and are re-encoded as UTF-8; the parser below is then told the
  // encoding instead of detecting it.
  const std::string utf8 = platform::Utf8(platform::FromAnsi(bytes));

  // A document type declaration is refused: no internal subset, no entity of it is ever
  // expanded. Only the five predefined entities and character references are decoded.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  // parse_doctype makes a declaration show up as a node instead of being skipped, which is what
  // lets the loop below see it and refuse it.
  pugi::xml_parse_result parsed =
      document_.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
  if (!parsed) return false;
  // Exactly one top-level element is required; none or several fail the load.
  size_t roots = 0;
  for (pugi::xml_node n : document_.children()) {
    if (n.type() == pugi::node_doctype) return false;
    if (n.type() == pugi::node_element) ++roots;
  }
  if (roots != 1) return false;

  // The path is relative to the document, so the root element must be device. A document without
  // this component is rejected before any list is selected.
  component_ = document_.select_node("device/software/component[name = 'Tandor']").node();
  if (!component_) return false;
  return SelectLists();
}

bool CVXXmlParserCommon::SelectLists() {
  // Returns false only for an empty Required list. A WhenSingle path with no match returns true
  // and leaves the slot absent.
  auto select = [&](HelperList list, const char* path, Rule rule) {
    if (rule == Rule::WhenSingle && !SingleExists(document_, path)) return true;
    pugi::xpath_node_set set = document_.select_nodes(path);
    if (rule == Rule::Required && set.empty()) return false;
    lists_[static_cast<size_t>(list)] = std::move(set);
    return true;
  };
  // Events, Features, ColorOptions and Macros are selected in that order; an empty Features or
  // Macros list fails the whole load.
  for (const ListPath& l : kLeadingLists)
    if (!select(l.list, l.path, l.rule)) return false;

  // Presets is kept only when the document has no plain preset element; otherwise its slot stays
  // absent.
  if (!SingleExists(document_, "//helper/presets/preset")) {
    // For country 81 the Japanese presets are used when they exist. The English path is the
    // fallback even when it matches nothing, which keeps an empty set.
    const char* preferred = CountryCode() == kJapan ? "//helper/presets/presetjapanese"
                                                    : "//helper/presets/presetenglish";
    select(HelperList::Presets,
           SingleExists(document_, preferred) ? preferred : "//helper/presets/presetenglish",
           Rule::Plain);
  }

  for (const ListPath& l : kTrailingLists) {
    // The one null path, DeviceSettings, is chosen by country. Its rule is WhenSingle, so a
    // missing section leaves the slot absent.
    const char* path = l.path                    ? l.path
                       : CountryCode() == kJapan ? "//helper/DeviceSettings/japanesesetting"
                                                 : "//helper/DeviceSettings/englishsetting";
    select(l.list, path, l.rule);
  }
  return true;
}

// An absent slot gives null, but a Plain list that matched nothing gives a pointer to an empty
// set.
const pugi::xpath_node_set* CVXXmlParserCommon::List(HelperList list) const {
  const auto& kept = lists_[static_cast<size_t>(list)];
  return kept ? &*kept : nullptr;
}

int CVXXmlParserCommon::CountryCode() const {
  // Worked out on the first call and cached in the mutable member, so the locale is read once per
  // object.
  if (country_) return *country_;
  WCHAR digits[8] = {};
  // On 5.1 and 5.2 the user's locale decides, elsewhere the system's.
  const int versionClass = TheEnvironment().GetPlatformVersionClass();
  // GetLocaleInfo returns the number of characters written, terminator included, and 0 on failure.
  const int n = versionClass == 2 || versionClass == 3
                    ? GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, digits, 8)
                    : GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, digits, 8);
  int code = 0;
  // Reads leading decimal digits only, at most seven. For "81" the loop gives 8, then 81, and
  // stops at the terminator.
  for (int i = 0; n > 0 && i < 7 && digits[i] >= u'0' && digits[i] <= u'9'; ++i)
    code = code * 10 + (digits[i] - u'0');
  // A failed read, or a value without positive digits, falls back to 1.
  country_ = n > 0 && code > 0 ? code : 1;
  return *country_;
}

pugi::xml_node CVXXmlParserCommon::FindFeature(std::u16string_view name) const {
  const pugi::xpath_node_set* features = List(HelperList::Features);
  if (!features) return pugi::xml_node();
  for (const pugi::xpath_node& f : *features) {
    pugi::xml_node nameNode = f.node().child("name");
    // A feature with no name child, or with empty name text, ends the search with nothing instead
    // of being skipped, so later features are not reached.
    if (!nameNode) return pugi::xml_node();
    const std::u16string text = TextOf(nameNode);
    if (text.empty()) return pugi::xml_node();
    if (platform::EqualsIgnoreCase(text, name)) return f.node();
  }
  return pugi::xml_node();
}

bool CVXXmlParserCommon::GetFeatureItems(std::u16string_view feature, std::u16string_view model,
                                         FeatureItem** items, int32_t* count) const {
  // The outputs are cleared before any other check, so every false return leaves null and 0.
  if (!items || !count) return false;
  *items = nullptr;
  *count = 0;
  if (!loaded_ || feature.empty() || model.empty()) return false;
  // The model and each models attribute are compared upper-cased. ModelKey's result is tried as a
  // second needle only when it is non-empty.
  const std::u16string upperModel = UpperCased(model);
  const std::u16string key = ModelKey(upperModel);

  pugi::xml_node f = FindFeature(feature);
  if (!f) return false;
  pugi::xml_node group;
  for (pugi::xml_node g : f.children("prn_grp")) {
    const auto models = AttributeOf(g, "models");
    if (!models) continue;
    const std::u16string upper = UpperCased(*models);
    // Matching is by substring: for model "kv-200", models="KV-100,KV-200" matches because
    // "KV-200" occurs in it.
    if (upper.find(upperModel) != std::u16string::npos ||
        (!key.empty() && upper.find(key) != std::u16string::npos)) {
      // The first matching group in document order wins.
      group = g;
      break;
    }
  }
  if (!group) return false;

  std::vector<pugi::xml_node> fnames;
  for (pugi::xml_node n : group.children("fname")) fnames.push_back(n);
  // A group without fname children fails, so the block is never allocated with zero size.
  if (fnames.empty()) return false;

  // One Record block holds all the items, built with placement new. Only FreeFeatureItems, which
  // runs each destructor before releasing the block, may free it.
  void* block = Allocate(fnames.size() * sizeof(FeatureItem), AllocKind::Record);
  if (!block) return false;
  FeatureItem* out = static_cast<FeatureItem*>(block);
  for (size_t i = 0; i < fnames.size(); ++i) {
    FeatureItem* item = new (&out[i]) FeatureItem();
    item->name = AttributeOf(fnames[i], "name");
    item->defaultValue = AttributeOf(fnames[i], "default");
    for (pugi::xml_node o : fnames[i].children("option")) {
      // Names and values are pushed in pairs, with absent attributes as empty optionals, so index
      // i of both vectors describes the same option.
      item->optionNames.push_back(AttributeOf(o, "name"));
      item->optionValues.push_back(AttributeOf(o, "value"));
    }
    // Equals the number of option children and the size of both vectors.
    item->optionCount = static_cast<int32_t>(item->optionNames.size());
  }
  *items = out;
  *count = static_cast<int32_t>(fnames.size());
  return true;
}

void CVXXmlParserCommon::FreeFeatureItems(FeatureItem* items, int32_t count) {
  if (!items) return;
  // count must be the one GetFeatureItems returned. Each item's strings and vectors are destroyed
  // before the raw block is released with the kind it was allocated with.
  for (int32_t i = 0; i < count; ++i) items[i].~FeatureItem();
  void* block = items;
  Release(&block, AllocKind::Record);
}

std::optional<std::u16string> CVXXmlParserCommon::GetSwitchData(std::u16string_view key) const {
  if (!loaded_) return std::nullopt;
  pugi::xml_node f = FindFeature(u"VX_Emulate_Margins");
  if (!f) return std::nullopt;
  // "switch//name" looks below the feature's switch children for any descendant name. The parent
  // of the one reading "Paper_Dimensions", ignoring case, is taken as the switch.
  pugi::xml_node sw = ParentOfNamed(f, "switch//name", u"Paper_Dimensions");
  if (!sw) return std::nullopt;
  // For key "A4", a case whose name reads "a4" is chosen; when no case matches, the switch's
  // case_default child is used.
  pugi::xml_node chosen = ParentOfNamed(sw, "case//name", key);
  if (!chosen) chosen = sw.child("case_default");
  if (!chosen) return std::nullopt;
  pugi::xml_node data = chosen.child("data");
  if (!data) return std::nullopt;
  // The text is trimmed, so data made only of white space counts as missing.
  std::u16string text = TextOf(data);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace kv
