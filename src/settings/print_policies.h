// The managed-printing policies that override a job's settings: the colour policy of the
// user's policy store and the queue's switch that disables job retention.
#pragma once

#include "devmode/devmode_record.h"
#include "platform/oem.h"

namespace kv {

// Word of qualityOptions that holds the grayscale choice.
inline constexpr std::size_t kGrayscaleWord = 14;

// Applies the policies to the settings (and the colour to the device object's public DEVMODE
// when it has one); true when they changed the settings.
bool ApplyPrintPolicies(PDEVOBJ pdevobj, const devmode::Record& settings);

}  // namespace kv
