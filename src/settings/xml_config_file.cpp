/*
 * Decides whether a driver feature's option names an XML file and, when it does, looks the
 * upper-cased option up among the driver's dependent files.
 */
#include "settings/xml_config_file.h"

#include "settings/text_case.h"
#include "settings/vx_common.h"

namespace kv {

bool NamesXmlFile(std::u16string_view option, XmlNameRule rule) {
  const std::u16string upper = UpperCased(option.substr(0, kXmlOptionChars));
  // An option "cfg.xml " with a trailing space fails EndsWith but passes Contains.
  if (rule == XmlNameRule::EndsWith) return upper.ends_with(u".XML");
  return upper.find(u".XML") != std::u16string::npos;
}

bool FindXmlHelperFile(HANDLE printer, std::u16string_view option, XmlNameRule rule,
                       std::u16string* path) {
  if (!path || !NamesXmlFile(option, rule)) return false;
  // The whole upper-cased option is the search text passed to FindDriverFile.
  const std::u16string keyword = UpperCased(option.substr(0, kXmlOptionChars));
  return CVXCommon::FindDriverFile(printer, keyword.c_str(), path);
}

}  // namespace kv
