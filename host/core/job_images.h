// Pictures of a job description: reading their PNG bytes, and handing one to the plug-in as
// the platform's engine does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/describe/job_description.h"
#include "platform/gdi.h"

namespace host {

// A picture's side in device pixels, and the longest `png` text (inline pictures included).
inline constexpr long long kLargestImageSide = 30000;
inline constexpr size_t kLargestImageReference = size_t{24} << 20;
inline constexpr size_t kLargestImageBytes = size_t{16} << 20;

// "base64:..." is the PNG inline; anything else a file path, relative to `baseDirectory`.
// False with *why when the text is not base64 or the file cannot be read.
bool LoadImageBytes(std::string_view reference, const std::string& baseDirectory,
                    std::string* bytes, std::string* why);

// The engine's calls a picture goes through.
struct ImageCalls {
  SURFOBJ* target = nullptr;  // the page
  bool pngSource = false;     // the device takes PNG sources (GCAPS2_PNGSRC)
  PFN_DrvQueryDeviceSupport query = nullptr;
  PFN_DrvStretchBlt stretch = nullptr;
};

// Asks the device whether it takes the PNG as it is; if so hands it over as a PNG source,
// else decodes it and hands over the bitmap; either way stretched to the picture's rectangle.
// False with *why when the PNG cannot be read or the stretch call fails.
bool PlaceImage(const JobImage& image, const ImageCalls& calls, std::string* why);

}  // namespace host
