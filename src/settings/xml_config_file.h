// Where the XML helper configuration named by a driver feature's option lives.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

enum class XmlNameRule {
  Contains,  // the upper-cased option contains ".XML"
  EndsWith,  // it ends in ".XML"
};

inline constexpr size_t kXmlOptionChars = 255;

// True when the option (at most 255 characters are looked at) names an XML file by the rule.
bool NamesXmlFile(std::u16string_view option, XmlNameRule rule);

// The driver file the option names, when it names an XML file and the driver has one.
bool FindXmlHelperFile(HANDLE printer, std::u16string_view option, XmlNameRule rule,
                       std::u16string* path);

}  // namespace kv
