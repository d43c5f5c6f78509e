/*
 * Maps a PublicMember selector to the value of the matching DEVMODEW field, widened to a signed
 * 64-bit integer. The widening keeps both DWORD and SHORT members exact, so callers can treat
 * every number the same way.
 */
#include "devmode/public_mirror.h"

namespace kv::devmode {

std::int64_t PublicValue(const DEVMODEW& pub, PublicMember member) {
  switch (member) {
    case PublicMember::Orientation:
      return pub.dmOrientation;
    case PublicMember::Duplex:
      return pub.dmDuplex;
    case PublicMember::PaperSize:
      return pub.dmPaperSize;
    case PublicMember::PaperLength:
      return pub.dmPaperLength;
    case PublicMember::PaperWidth:
      return pub.dmPaperWidth;
    case PublicMember::Copies:
      return pub.dmCopies;
    case PublicMember::Collate:
      return pub.dmCollate;
    case PublicMember::TTOption:
      return pub.dmTTOption;
    case PublicMember::Color:
      return pub.dmColor;
    case PublicMember::ICMMethod:
      return pub.dmICMMethod;
    case PublicMember::ICMIntent:
      return pub.dmICMIntent;
    case PublicMember::DefaultSource:
      return pub.dmDefaultSource;
    case PublicMember::MediaType:
      return pub.dmMediaType;
    // The form name is text and None names no field, so both give 0; TextDefault reads the form
    // name straight from the DEVMODE.
    case PublicMember::FormName:
    case PublicMember::None:
      return 0;
  }
  // Reached only for a value that is none of the enumerators.
  return 0;
}

}  // namespace kv::devmode
