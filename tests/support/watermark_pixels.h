// A watermark measured in pixels: the pixels where a watermarked rendering differs from the same
// job rendered without one, with their count, centre, main axis, length and colour.
//
//   const Blob b = Difference(marked, plain);            // the whole sheet
//   const Blob c = Difference(marked, plain, {0, 0, w / 2, h / 2});  // one region
//   AxisDistance(b.angle, 30) < 3                         // the text's angle, either way round
#pragma once

#include <algorithm>
#include <cmath>

#include "support/ghostscript.h"

struct Blob {
  long count = 0;
  double cx = 0, cy = 0;       // pixels, y down
  double angle = 0;            // principal axis, degrees counter-clockwise from the x axis
  double length = 0;           // standard deviation along the principal axis, pixels
  double across = 0;           // and across it
  long upper = 0, lower = 0;   // pixels in the upper and lower half of the region
  double r = 0, g = 0, b = 0;  // mean colour of the watermarked pixels
};

// A rectangle of pixels, right and bottom excluded; an empty one means the whole page.
struct PixelRegion {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline Blob Difference(const RgbPage& marked, const RgbPage& plain, PixelRegion region = {}) {
  Blob blob;
  if (marked.width != plain.width || marked.height != plain.height) return blob;
  if (region.right <= region.left || region.bottom <= region.top)
    region = {0, 0, marked.width, marked.height};
  region.right = std::min(region.right, marked.width);
  region.bottom = std::min(region.bottom, marked.height);
  const int middle = (region.top + region.bottom) / 2;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = std::max(0, region.top); y < region.bottom; ++y) {
    for (int x = std::max(0, region.left); x < region.right; ++x) {
      const unsigned char* m = marked.At(x, y);
      const unsigned char* p = plain.At(x, y);
      if (m[0] == p[0] && m[1] == p[1] && m[2] == p[2]) continue;
      ++blob.count;
      sx += x;
      sy += y;
      sxx += double(x) * x;
      syy += double(y) * y;
      sxy += double(x) * y;
      (y < middle ? blob.upper : blob.lower)++;
      blob.r += m[0];
      blob.g += m[1];
      blob.b += m[2];
    }
  }
  if (!blob.count) return blob;
  const double n = double(blob.count);
  blob.cx = sx / n;
  blob.cy = sy / n;
  const double mxx = sxx / n - blob.cx * blob.cx, myy = syy / n - blob.cy * blob.cy,
               mxy = sxy / n - blob.cx * blob.cy;
  // y grows downwards in the image; the angle is measured with y upwards.
  blob.angle = -0.5 * std::atan2(2 * mxy, mxx - myy) * 180.0 / 3.14159265358979323846;
  const double mean = (mxx + myy) / 2,
               spread = std::sqrt((mxx - myy) * (mxx - myy) / 4 + mxy * mxy);
  blob.length = std::sqrt(std::max(0.0, mean + spread));
  blob.across = std::sqrt(std::max(0.0, mean - spread));
  blob.r /= n;
  blob.g /= n;
  blob.b /= n;
  return blob;
}

// The angle of an undirected axis, in [0, 180).
inline double Axis(double degrees) {
  double a = std::fmod(degrees, 180.0);
  return a < 0 ? a + 180.0 : a;
}
inline double AxisDistance(double a, double b) {
  const double d = std::fabs(Axis(a) - Axis(b));
  return std::min(d, 180.0 - d);
}
