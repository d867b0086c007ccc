/*
 * Converts colours between RGB and YCbCr, HSV, HLS and CMY, and reads 256-entry tables at
 * fractional positions. HSV and HLS share one hue calculation and one convention: a grey comes out
 * of RGB with saturation 0 and HueUndefined, and the way back raises if saturation 0 arrives with
 * another hue. Code that shifts hues between the two directions must therefore leave that marker
 * alone.
 */
#include "editing/color_spaces.h"

#include <algorithm>
#include <cmath>

#include "editing/filters.h"
#include "engine/messages.h"

namespace orv {

void RGBToYCbCr(long double r, long double g, long double b, long double& y, long double& cb,
                long double& cr) {
  // The Y weights add up to 1 and the Cb and Cr weights to 0, so a grey gets cb = cr = 0. The
  // outputs must not alias the inputs, which are read again after y is set.
  y = 0.299L * r + 0.587L * g + 0.114L * b;
  cb = -0.169L * r - 0.331L * g + 0.5L * b;
  cr = 0.5L * r - 0.419L * g - 0.081L * b;
}

void YCbCrToRGB(long double y, long double cb, long double cr, long double& r, long double& g,
                long double& b) {
  r = y + 1.403L * cr;
  g = y - 0.344L * cb - 0.714L * cr;
  b = y + 1.773L * cb;
}

namespace {

// The hue of a colour whose channels are not all equal, in degrees 0..360.
long double HueOf(long double r, long double g, long double b, long double max, long double d) {
  // The largest channel picks a base of 0, 120 or 240 degrees. Red 1, green 0, blue 0.5 gives
  // -0.5, that is -30 degrees, which wraps to 330.
  long double h;
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h *= 60;
  if (h < 0) h += 360;
  return h;
}

[[noreturn]] void FailSaturationHue() {
  throw EPGSaturationHue(PGLangStr(msg::SaturationZeroHueDefined));
}

}  // namespace

void RGBToHSV(long double r, long double g, long double b, long double& h, long double& s,
              long double& v) {
  const long double max = std::max({r, g, b}), min = std::min({r, g, b});
  v = max;
  s = max != 0 ? (max - min) / max : 0;
  h = s == 0 ? HueUndefined : HueOf(r, g, b, max, max - min);
}

void HSVToRGB(long double h, long double s, long double v, long double& r, long double& g,
              long double& b) {
  if (s == 0) {
    if (h != HueUndefined) FailSaturationHue();
    r = g = b = v;
    return;
  }
  while (h >= 360)
    h -= 360;
  const long double hh = h / 60;
  const long double i = std::floor(hh);
  const long double f = hh - i;
  // Hue 90 with s = v = 1 has i = 1 and f = 0.5, so q = 0.5 and p = 0 give (0.5, 1, 0).
  const long double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (static_cast<int>(i)) {
    case 0:
      r = v;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = v;
      b = p;
      break;
    case 2:
      r = p;
      g = v;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = v;
      break;
    case 4:
      r = t;
      g = p;
      b = v;
      break;
    default:
      r = v;
      g = p;
      b = q;
      break;
  }
}

void RGBToHLS(long double r, long double g, long double b, long double& h, long double& l,
              long double& s) {
  const long double max = std::max({r, g, b}), min = std::min({r, g, b});
  l = (max + min) / 2;
  if (max == min) {
    s = 0;
    h = HueUndefined;
    return;
  }
  const long double d = max - min;
  s = l <= 0.5L ? d / (max + min) : d / (2 - max - min);
  h = HueOf(r, g, b, max, d);
}

namespace {

// One wrap each way is enough, because the caller shifts a hue of 0..360 by at most 120.
long double HLSValue(long double low, long double high, long double h) {
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  if (h < 60) return low + (high - low) * h / 60;
  if (h < 180) return high;
  if (h < 240) return low + (high - low) * (240 - h) / 60;
  return low;
}

}  // namespace

void HLSToRGB(long double h, long double l, long double s, long double& r, long double& g,
              long double& b) {
  // m2 is the largest channel and m1 the smallest, with l midway: l = 0.8 and s = 0.5 give 0.9 and
  // 0.7.
  const long double m2 = l <= 0.5L ? l * (1 + s) : l + s - l * s;
  const long double m1 = 2 * l - m2;
  if (s == 0) {
    if (h != HueUndefined) FailSaturationHue();
    r = g = b = l;
    return;
  }
  r = HLSValue(m1, m2, h + 120);
  g = HLSValue(m1, m2, h);
  b = HLSValue(m1, m2, h - 120);
}

void RGBToCMY(uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m, uint8_t& y) {
  c = static_cast<uint8_t>(255 - r);
  m = static_cast<uint8_t>(255 - g);
  y = static_cast<uint8_t>(255 - b);
}

void CMYToRGB(uint8_t c, uint8_t m, uint8_t y, uint8_t& r, uint8_t& g, uint8_t& b) {
  RGBToCMY(c, m, y, r, g, b);
}

long double TableLookup(const TChannelTable& table, long double v) {
  const long double p = std::clamp<long double>(std::floor(v), 0, 255);
  const auto i = static_cast<size_t>(p);
  if (i == 255) return table[255];
  return (1 - (v - p)) * table[i] + (v - p) * table[i + 1];
}

long double HueLookup(const TChannelTable& table, long double h) {
  long double v = (h + 180) * 256 / 360;
  if (v >= 256) v -= 256;
  const long double p = std::floor(v);
  const auto i = static_cast<size_t>(std::clamp<long double>(p, 0, 255));
  const long double a = table[i];
  const long double b = i == 255 ? table[0] : table[i + 1];
  // Moves b by a full turn where that is the shorter way round. Between 250 and 4, b becomes 260
  // and the midpoint is 255; between 4 and 250 it becomes -6 and the midpoint is -1, the same hue
  // once wrapped.
  long double b2 = a - b <= 128 ? b : b + 256;
  if (a - b2 + 128 < 0) b2 -= 256;
  long double x = (1 - (v - p)) * a + (v - p) * b2;
  x = x * 360 / 256 - 180;
  while (x >= 360)
    x -= 360;
  while (x < 0)
    x += 360;
  return x;
}

}  // namespace orv
