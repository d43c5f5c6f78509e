// Manual duplex as a managed printer's XML helper configuration sets it up for the model:
// whether the model has manual duplex at all, and the pictures of the dialog's steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "settings/xml_helper_config.h"

namespace kv {

// Three dialog steps of four pairs: face down without and with rotation, face up without and
// with rotation.
using ManualDuplexSteps = uint32_t[3][8];

struct ManualDuplexFromConfig {
  bool configUsed = false;      // the configuration was loaded
  bool noManualDuplex = false;  // the model has no "ManualDuplex" entry: switch it off
};

// Fills steps from the "VXManualDuplexDialogItems" items of the model; nothing without one.
void ApplyManualDuplexDialogItems(const CVXXmlParserCommon& config,
                                  const std::optional<std::u16string>& model,
                                  ManualDuplexSteps& steps);

// The whole reading for a queue: only for a managed printer whose option of the XML feature
// names an XML driver file. model is the printer's model name when it is known.
ManualDuplexFromConfig ReadManualDuplexFromConfig(HANDLE printer, bool managedPrinter,
                                                  std::u16string_view xmlOption,
                                                  const std::optional<std::u16string>& model,
                                                  ManualDuplexSteps& steps);

}  // namespace kv
