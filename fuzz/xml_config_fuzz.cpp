// The XML helper configuration: any file contents, loaded as the driver's helper file and asked
// for a feature's items, the margin switch, every kept list and the country code.
#include <cstdint>
#include <string>

#include "platform/sim/machine.h"
#include "settings/xml_helper_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr const char16_t* kPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVHELP.XML";
  sim::machine().PutFile(kPath, std::string(reinterpret_cast<const char*>(data), size));
  kv::CVXXmlParserCommon config(kPath);
  if (!config.IsLoaded()) return 0;
  for (const char16_t* feature : {u"VX_Emulate_Margins", u"Duplex", u"PaperSize"}) {
    kv::FeatureItem* items = nullptr;
    int32_t count = 0;
    if (config.GetFeatureItems(feature, u"KV LaserPrint 4250 PS", &items, &count))
      kv::CVXXmlParserCommon::FreeFeatureItems(items, count);
  }
  config.GetSwitchData(u"8.50x11.00");
  for (int list = 0; list < static_cast<int>(kv::HelperList::Count); ++list)
    config.List(static_cast<kv::HelperList>(list));
  config.CountryCode();
  return 0;
}
