/*
 * Loads a picture either inline after a "base64:" prefix or from a file, then draws it onto the
 * target through its stretch call. PlaceImage first reads the PNG's size. It hands the PNG bytes
 * themselves to the target when the target offers a PNG source and its query accepts them;
 * otherwise it decodes them to a 24-bit bitmap. Either way the whole picture is stretched into the
 * image's rectangle.
 */
#include "host/core/job_images.h"

#include <array>

#include "host/cli/input_file.h"
#include "host/core/core_png.h"
#include "platform/engine_surfaces.h"

namespace host {

namespace {

constexpr std::string_view kInline = "base64:";
constexpr ULONG kQueryPng = 1;  // QDS_CHECKPNGFORMAT

// Standard base64, padding optional at the end; false for any other character.
bool DecodeBase64(std::string_view text, std::string* out) {
  static const std::array<int, 256> kValue = [] {
    std::array<int, 256> v{};
    v.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = i;
    return v;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character carries only six bits, never a whole byte, so that length cannot be
  // valid.
  if (text.size() % 4 == 1) return false;
  out->clear();
  out->reserve(text.size() / 4 * 3 + 2);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = kValue[static_cast<unsigned char>(c)];
    if (v < 0) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Each character adds six bits and a byte is taken once eight are held: three characters give
    // two bytes, four give three.
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

}  // namespace

bool LoadImageBytes(std::string_view reference, const std::string& baseDirectory,
                    std::string* bytes, std::string* why) {
  if (reference.substr(0, kInline.size()) == kInline) {
    if (!DecodeBase64(reference.substr(kInline.size()), bytes)) {
      *why = "not valid base64";
      return false;
    }
    if (bytes->size() > kLargestImageBytes) {
      *why = "larger than " + SizeText(kLargestImageBytes);
      return false;
    }
    return true;
  }
  if (reference.empty()) {
    *why = "expected a file path or \"base64:...\"";
    return false;
  }
  std::string path(reference);
  // A relative path is prefixed with baseDirectory as is, with no separator added.
  if (path.front() != '/') path = baseDirectory + path;
  auto text = ReadDescriptionFile(path, kLargestImageBytes, why);
  if (!text) return false;
  *bytes = std::move(*text);
  return true;
}

bool PlaceImage(const JobImage& image, const ImageCalls& calls, std::string* why) {
  const auto* png = reinterpret_cast<const BYTE*>(image.png.data());
  const size_t size = image.png.size();
  LONG width = 0, height = 0;
  if (!PngSize(png, size, &width, &height)) {
    *why = "the picture is not a PNG the core can read";
    return false;
  }
  RECTL to{image.x, image.y, image.x + image.width, image.y + image.height};
  RECTL from{0, 0, width, height};
  SURFOBJ source{};
  // Declared outside the branch because the decoded source points into its pixels, which must
  // outlast the stretch call.
  CorePicture picture;
  if (calls.pngSource && calls.query &&
      calls.query(calls.target, nullptr, nullptr, kQueryPng, static_cast<ULONG>(size),
                  const_cast<BYTE*>(png), 0, nullptr)) {
    source.iBitmapFormat = BMF_PNG;
    source.pvBits = const_cast<BYTE*>(png);
    source.cjBits = static_cast<ULONG>(size);
    source.sizlBitmap = {width, height};
    source.hdev = calls.target->hdev;
  } else {
    if (!DecodeCorePng(png, size, &picture)) {
      *why = "the picture cannot be decoded";
      return false;
    }
    source = picture.surface;
    source.hdev = calls.target->hdev;
  }
  if (!calls.stretch(calls.target, &source, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from,
                     nullptr, COLORONCOLOR)) {
    *why = "DrvStretchBlt failed";
    return false;
  }
  return true;
}

}  // namespace host
