// Carrying private records written by earlier driver versions into the current layout. A
// converter moves the old record's blocks from their old offsets onto a working form that
// already holds the current defaults.
#pragma once

#include <cstddef>
#include <span>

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

  // The block moves, in the order of the interface's slots. Each reads only inside `input`
  // (a block that lies beyond it keeps the output's default) and writes only inside the
  // output's working form; false when a block copy fails.
  using Input = std::span<const BYTE>;
  virtual bool MovePublicMirror(Input input, BYTE* output) = 0;
  virtual bool MoveQualityOptions(Input input, BYTE* output) = 0;
  virtual bool MoveWatermarkAndScaling(Input input, BYTE* output) = 0;
  virtual bool MoveLayout(Input input, BYTE* output) = 0;
  virtual bool MoveJobStorage(Input input, BYTE* output) = 0;
  virtual bool MoveSeparatorAndAccounting(Input input, BYTE* output) = 0;
  virtual bool MoveManualDuplexSteps(Input input, BYTE* output) = 0;
  virtual bool MoveUserInterfaceBlock(Input input, BYTE* output) = 0;
  virtual bool MoveIdentifiers(Input input, BYTE* output) = 0;
  virtual bool MoveTags(Input input, BYTE* output) = 0;
  virtual bool MoveImageShift(Input input, BYTE* output) = 0;
  virtual bool MovePageExceptions(Input input, BYTE* output) = 0;
  virtual bool MoveFoldAdjustments(Input input, BYTE* output) = 0;
  virtual bool MoveResolutionOptions(Input input, BYTE* output) = 0;
  virtual bool MovePaperBlock(Input input, BYTE* output) = 0;
  virtual bool MoveStrings(Input input, BYTE* output) = 0;
  virtual bool MoveHeaderAndSingles(Input input, BYTE* output) = 0;
};

// A new converter for the record's version, or null: the record must carry 'VXED', dwSize 5096
// and one of the eight earlier versions. Released with DeleteObject.
IConvertOEMDevMode* CreateConverter(const BYTE* record, std::size_t size);

}  // namespace kv::devmode
