// Carrying private records written by earlier driver versions into the current layout. A
// converter moves the old record's blocks from their old offsets onto a working form that
// already holds the current defaults.
#pragma once

#include <cstddef>

#include "platform/devmode_public.h"
#include "platform/win_types.h"

namespace kv::devmode {

class IConvertOEMDevMode {
 public:
  virtual ~IConvertOEMDevMode() = default;
  // input: the old record in working form ('VXED'), inputSize bytes long (never read past);
  // output: a current working form (kWorkingFormSize bytes) holding the defaults.
  virtual bool Convert(const BYTE* input, std::size_t inputSize, const DEVMODEW* publicDM,
                       BYTE* output) = 0;
  virtual DWORD GetVersion() const = 0;
};

// A new converter for the record's version, or null: the record must carry 'VXED', dwSize 5096
// and one of the eight earlier versions. Released with DeleteObject.
IConvertOEMDevMode* CreateConverter(const BYTE* record, std::size_t size);

}  // namespace kv::devmode
