// Typed values of the registry and of printer data: "type" with "data" in the type's natural
// form, or "hex" with the raw bytes.
#pragma once

#include "host/describe/description_node.h"

namespace host::description {

std::string HexOf(const std::vector<BYTE>& bytes);
std::vector<BYTE> BytesOfHex(const Node& node);
sim::RegistryValue LoadValue(const Node& node);
void ShowValue(const sim::RegistryValue& value, Json* out);

// Every key and value below root, parents first: key-only entries for empty keys.
void WalkKeys(
    const sim::KeyPtr& key, const std::u16string& path,
    const std::function<void(const std::u16string& path, const sim::RegistryKey& key,
                             const std::u16string* name, const sim::RegistryValue* value)>& visit);

}  // namespace host::description
