/*
 * Applies two managed-printing policies to a job's settings. The colour policy comes from the
 * user's policy store through PrintPolicyHelper; the retention switch comes from a queue value.
 * Both run on every call.
 */
#include "settings/print_policies.h"

#include "settings/print_policy_helper.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr DWORD kLowWord = 0xFFFF;
constexpr short kMonochrome = 1;
constexpr short kColour = 2;

void SetColour(PDEVOBJ pdevobj, const devmode::Record& s, uint32_t grayscale, short colour) {
  s.Set<"qualityOptions">(grayscale, kGrayscaleWord);
  s.Set<"color">(colour);
  if (pdevobj->pPublicDM) pdevobj->pPublicDM->dmColor = colour;
}

// Low word set forces monochrome; a value above it with the low word clear lifts a forced one.
bool ApplyColourPolicy(PDEVOBJ pdevobj, const devmode::Record& s) {
  if (!pdevobj->hPrinter) return false;
  PrintPolicyHelper helper;
  DWORD value = 0;
  if (!helper.Attach(pdevobj->hPrinter) || !helper.ReadDword(kPolicyDisableColor, &value))
    return false;
  // Any low-word bit forces monochrome: 0x10001 sets grayscale 1 and colour 1. A value of 0x10000
  // with grayscale already on switches it back to colour. 0 changes nothing.
  if (value & kLowWord) {
    SetColour(pdevobj, s, 1, kMonochrome);
    return true;
  }
  if (s.Get<"qualityOptions">(kGrayscaleWord) == 1 && value > kLowWord) {
    SetColour(pdevobj, s, 0, kColour);
    return true;
  }
  return false;
}

bool ApplyRetentionPolicy(PDEVOBJ pdevobj, const devmode::Record& s) {
  // Retention is disabled only when a storage mode is chosen and QuilDisableJobRetention is
  // nonzero; a missing value counts as 0.
  if (s.Get<"jobStorageMode">() == 0 || !pdevobj->hPrinter) return false;
  if (ReadPrinterDword(pdevobj->hPrinter, nullptr, u"QuilDisableJobRetention").value_or(0) == 0)
    return false;
  s.Set<"jobStorageEnabled">(0);
  return true;
}

}  // namespace

bool ApplyPrintPolicies(PDEVOBJ pdevobj, const devmode::Record& settings) {
  if (!pdevobj || !settings.bytes()) return false;
  // Both results are computed before they are combined, so the retention policy runs even when the
  // colour policy changed the settings.
  const bool colour = ApplyColourPolicy(pdevobj, settings);
  const bool retention = ApplyRetentionPolicy(pdevobj, settings);
  return colour || retention;
}

}  // namespace kv
