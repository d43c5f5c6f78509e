// The XML helper configuration installed with the driver: per model group, the options of a
// feature, and per paper size the data of a feature's switch.
#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One fname of the model's group: its attributes and its options in document order. A missing
// attribute leaves its text absent.
struct FeatureItem {
  std::optional<std::u16string> name;
  std::optional<std::u16string> defaultValue;
  std::vector<std::optional<std::u16string>> optionNames;
  std::vector<std::optional<std::u16string>> optionValues;
  int32_t optionCount = 0;
};

// The node lists kept from the helper section, in the order they are selected.
enum class HelperList {
  Events,
  Features,
  ColorOptions,
  Macros,
  Presets,
  JobUIEvents,
  Hybrids,
  ProxyDll,
  BandSizes,
  CommandCallbacks,
  CommandStore,
  Borderless,
  Margins,
  DocSettings,
  PaperOptions,
  PmlOids,
  DeviceSettings,
  RollSheetData,
  DeviceRollWidths,
  DeviceRollTypes,
  RollWidths,
  EmfOptions,
  Groups,
  Count
};

class CVXXmlParserCommon {
 public:
  // Loads the file at a Windows path; the object is usable only when IsLoaded().
  explicit CVXXmlParserCommon(std::u16string_view path);
  ~CVXXmlParserCommon();
  CVXXmlParserCommon(const CVXXmlParserCommon&) = delete;
  CVXXmlParserCommon& operator=(const CVXXmlParserCommon&) = delete;

  bool IsLoaded() const { return loaded_; }

  // The fname items of the first group of feature `feature` whose models list names `model`
  // (or its model key). False, with *items null and *count 0, when anything is missing. The
  // caller releases the items with FreeFeatureItems.
  bool GetFeatureItems(std::u16string_view feature, std::u16string_view model, FeatureItem** items,
                       int32_t* count) const;
  static void FreeFeatureItems(FeatureItem* items, int32_t count);

  // The data of the case `key` of switch "Paper_Dimensions" in feature "VX_Emulate_Margins",
  // or of its case_default; nothing when missing or empty.
  std::optional<std::u16string> GetSwitchData(std::u16string_view key) const;

  // A kept node list, or null when it was not kept.
  const pugi::xpath_node_set* List(HelperList list) const;

  // The country code the language-specific sections are chosen by; worked out once.
  int CountryCode() const;

 private:
  bool Load(std::u16string_view path);
  bool SelectLists();
  pugi::xml_node FindFeature(std::u16string_view name) const;

  bool loaded_ = false;
  std::u16string path_;
  pugi::xml_document document_;
  pugi::xml_node component_;
  std::vector<std::optional<pugi::xpath_node_set>> lists_;
  mutable std::optional<int> country_;
};

}  // namespace kv
