// DrvEscape: the private escapes through which the print processor and the settings user
// interface talk to the plug-in, the escape-support query, and forwarding of the rest.
#pragma once

#include <cstddef>
#include <span>

#include "platform/gdi.h"

namespace kv {

inline constexpr ULONG kQueryEscSupport = 8;
inline constexpr ULONG kGeometryBlockSize = 24;
inline constexpr ULONG kManualDuplexStateMinSize = 60;
inline constexpr ULONG kManualDuplexDialogInputSize = 64;
inline constexpr ULONG kPageWatermarkRequestSize = 500;
// The stored-job record: 104 bytes of job-storage facts, then the 1592-byte dialog data.
inline constexpr ULONG kStoredJobRecordSize = 104 + 1592;

struct EscapeCall;
using EscapeHandler = ULONG (*)(EscapeCall& call);

// The size rules of one private escape, checked before anything is read or written. A buffer
// with a size but no pointer, or a size below the minimum, answers 0 and touches nothing.
struct EscapeRule {
  ULONG escape;
  ULONG inMin;       // input bytes needed
  ULONG outMin;      // output bytes needed
  bool outOptional;  // without an output the escape answers 1 and does nothing
  EscapeHandler handler;
};

std::span<const EscapeRule> PrivateEscapeRules();

ULONG AnswerEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize,
                   PVOID out);

}  // namespace kv
