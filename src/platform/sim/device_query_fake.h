// Stand-ins for the maker's device-query session and request components, installed into the
// simulated COM runtime: they answer reads from a table of object identifier → value, apply
// writes to that table (so a written console localisation reads back changed) and record
// every call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace sim {

struct DeviceAnswer {
  BYTE type = 0;
  std::vector<BYTE> bytes;
  HRESULT status = 0;  // non-zero: the item has no value
};

// One send of the request to the device: its items' identifiers and, for a write, values.
struct DeviceExchange {
  bool write = false;
  std::vector<std::u16string> oids;
  std::vector<DeviceAnswer> values;  // per item; empty bytes for an item without a value
};

struct DeviceQueryFake {
  std::map<std::u16string, DeviceAnswer> answers;  // by identifier text
  bool sessionInstalled = true;
  bool requestInstalled = true;
  HRESULT openResult = 0;
  // GetItemValue fails with this result for an item of that identifier.
  std::map<std::u16string, HRESULT> valueFailures;
  // Filled by the fake:
  std::vector<std::string> calls;  // "Open Office", "Configure 0 0 1 -1 -1 -1 -1", ...
  std::vector<DeviceExchange> exchanges;
  long liveObjects = 0;
};

// Installs the components under their class ids (each only when configured); the returned
// state stays shared with them and is what InstalledDeviceQuery answers while they are
// installed (null after the machine's reset).
std::shared_ptr<DeviceQueryFake> InstallDeviceQuery(DeviceQueryFake config = {});
std::shared_ptr<DeviceQueryFake> InstalledDeviceQuery();

// An answer in the device's text form: the bytes 1, 21 and the text's bytes.
DeviceAnswer DeviceText(std::string_view text, BYTE type = 4);

// Bytes as lower-case hex digits: how the fake records written values and how machine
// descriptions show answers.
std::string HexText(const std::vector<BYTE>& bytes);

}  // namespace sim
