// Access to the options the core holds for driver features, and the three routes by which a
// writer puts bytes into the job stream at the current injection point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jobstream/bounded_text.h"
#include "jobstream/feature_list.h"
#include "platform/oem.h"
#include "settings/vx_common.h"

namespace kv {

// The helper a writer gets for one Command call; owns nothing that outlives the call.
class CVXRenderCommon : public CVXCommon {
 public:
  CVXRenderCommon() = default;
  CVXFeatureList& Features() { return features_; }

 private:
  CVXFeatureList features_;
};

inline constexpr std::size_t kFeatureChars = 256;
inline constexpr int kFeaturePresent = 1;
inline constexpr int kFeatureMissing = -1;

// The selected option of `feature` into both outputs (kFeatureChars each): kFeaturePresent, or
// kFeatureMissing with the wide output unchanged. The selector asks for another source; there
// is none, so every selector reads through the job's own service interface.
int GetFeatureOption(PDEVOBJ pdevobj, LPCWSTR feature, WCHAR* wide, char* narrow, DWORD selector);

// The option, or nothing when the feature is missing or its option is empty.
std::optional<std::u16string> ReadFeature(PDEVOBJ pdevobj, std::u16string_view feature);
bool FeatureExists(PDEVOBJ pdevobj, std::u16string_view feature);
// The feature is there and its option equals `option`, case ignored.
bool FeatureIs(PDEVOBJ pdevobj, std::u16string_view feature, std::u16string_view option);
bool OptionIsAnyOf(std::u16string_view option, std::span<const std::u16string_view> keywords);

// Exact comparison, case included: the index of the feature's option in `keywords`. Nothing when
// the feature is missing or no keyword matches.
std::optional<uint32_t> MatchFeatureTable(PDEVOBJ pdevobj, std::u16string_view feature,
                                          std::span<const std::u16string_view> keywords);

enum class ProductClass : int { Plain = 0, VxMfd = 1, CnMfd = 2 };
ProductClass GetProductClass(PDEVOBJ pdevobj);

// Route A: through the per-job record's service interface; the count the core reports (0
// without a record).
DWORD WriteJobData(PDEVOBJ pdevobj, const void* bytes, DWORD count);

// The three routes for one Command call. Nothing is added, encoded or escaped.
class OutputRoutes {
 public:
  OutputRoutes(PDEVOBJ pdevobj, IPrintOemDriverPS* commandHelp)
      : pdevobj_(pdevobj), commandHelp_(commandHelp) {}

  // A: the per-job record's service interface.
  void JobData(std::string_view bytes) const;
  // B: the service interface that Command received from the plug-in object.
  void Command(std::string_view bytes) const;
  // C: the core's own spool routine.
  void Spool(std::string_view bytes) const;

  void JobData(const BoundedText& text) const { JobData(text.View()); }
  void Command(const BoundedText& text) const { Command(text.View()); }
  void Spool(const BoundedText& text) const { Spool(text.View()); }

 private:
  PDEVOBJ pdevobj_;
  IPrintOemDriverPS* commandHelp_;
};

}  // namespace kv
