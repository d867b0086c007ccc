#include "editing/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editing/random_source.h"
#include "engine/numeric.h"

namespace orv {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;

// Limit for sample positions before they become integers: beyond every real position, and
// small enough that the wrap arithmetic below stays inside 64 bits.
constexpr float kCoordinateLimit = 4611686018427387904.0f;  // 2^62

uint8_t ClampChannel(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A draw below `a`; the dialogs never pass a negative amount, and one counts as 0.
uint32_t DrawBelow(int a) {
  return Random(a > 0 ? static_cast<uint32_t>(a) : 0u);
}

float SaneCoordinate(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// A truncated column (or row) index brought into 0..size-1. The negative rule pairs with the
// reversed weights of TapWeights: a position in (-2, -1] truncates to -1, samples columns
// size - 2 and size - 1, and -1 itself lands wholly on size - 1.
int64_t WrapIndex(int64_t i, int64_t size) {
  if (i < 0) return size - (-i) % size - 1;
  if (i > size - 1) return i % size;
  return i;
}

// Weights of the lower and the upper tap for position v truncated to i.
void TapWeights(float v, int64_t i, float& w0, float& w1) {
  if (v >= 0.0f) {
    w1 = v - static_cast<float>(i);
    w0 = 1.0f - w1;
  } else {
    w0 = static_cast<float>(i) - v;
    w1 = 1.0f - w0;
  }
}

void SetPixelBytes(uint8_t* p, TColor c) {
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
}

// The source pixel at the work pixel's own position.
TColor SourceAt(const TFastBMP& source, int x, int y) {
  if (x < source.Width() && y < source.Height()) return source.Pixels(x, y);
  return WrapSample(source, static_cast<float>(x), static_cast<float>(y));
}

}  // namespace

void ColorNoise(TFastBMP& work, int a) {
  const int64_t half = a > 0 ? a / 2 : 0;
  for (int y = 0; y < work.Height(); ++y) {
    uint8_t* p = work.RowPtrs(y);
    for (int x = 0; x < work.Width(); ++x, p += 3) {
      const int64_t rB = DrawBelow(a);
      const int64_t rG = DrawBelow(a);
      const int64_t rR = DrawBelow(a);
      p[0] = ClampChannel(p[0] + rB - half);
      p[1] = ClampChannel(p[1] + rG - half);
      p[2] = ClampChannel(p[2] + rR - half);
    }
  }
}

void MonoNoise(TFastBMP& work, int a) {
  const int64_t half = a > 0 ? a / 2 : 0;
  for (int y = 0; y < work.Height(); ++y) {
    uint8_t* p = work.RowPtrs(y);
    for (int x = 0; x < work.Width(); ++x, p += 3) {
      const int64_t d = int64_t{DrawBelow(a)} - half;
      p[0] = ClampChannel(p[0] + d);
      p[1] = ClampChannel(p[1] + d);
      p[2] = ClampChannel(p[2] + d);
    }
  }
}

void SprayPaint(const TFastBMP& source, TFastBMP& work, int a) {
  const int64_t maxX = source.Width() - 1;
  const int64_t maxY = source.Height() - 1;
  if (maxX < 0 || maxY < 0) return;
  for (int i = 0; i < work.Height(); ++i) {
    uint8_t* p = work.RowPtrs(i);
    for (int x = 0; x < work.Width(); ++x, p += 3) {
      const uint32_t c = DrawBelow(a);
      // 2c stays below 2^32 because c is below a positive int.
      const int64_t dx = Random(2 * c);
      const int64_t sx = std::clamp(int64_t{c} + x - dx, int64_t{0}, maxX);
      const int64_t dy = Random(2 * c);
      const int64_t sy = std::clamp(int64_t{c} + i - dy, int64_t{0}, maxY);
      const uint8_t* s = source.RowPtrs(static_cast<int>(sy)) + 3 * sx;
      p[0] = s[0];
      p[1] = s[1];
      p[2] = s[2];
    }
  }
}

void Mosaic(TFastBMP& work, int a, int b) {
  if (a <= 0 || b <= 0) return;
  // 64 bits: a block size near the int limit must not wrap the block starts.
  const int64_t width = work.Width();
  const int64_t height = work.Height();
  for (int64_t top = 0; top < height; top += b) {
    const int64_t sampleRow = std::min(top + (int64_t{b} + 1) / 2, height - 1);
    const int64_t blockHeight = std::min<int64_t>(b, height - top);
    for (int64_t left = 0; left < width; left += a) {
      const int64_t sampleCol = std::min(left + (int64_t{a} + 1) / 2, width - 1);
      const int64_t blockWidth = std::min<int64_t>(a, width - left);
      const uint8_t* s = work.RowPtrs(static_cast<int>(sampleRow)) + 3 * sampleCol;
      const uint8_t blue = s[0], green = s[1], red = s[2];
      for (int64_t y = top; y < top + blockHeight; ++y) {
        uint8_t* p = work.RowPtrs(static_cast<int>(y)) + 3 * left;
        for (int64_t x = 0; x < blockWidth; ++x, p += 3) {
          p[0] = blue;
          p[1] = green;
          p[2] = red;
        }
      }
    }
  }
}

void Emboss(TFastBMP& work) {
  const int width = work.Width();
  const int height = work.Height();
  if (width == 0 || height == 0) return;
  // The last two rows compare against one pixel of the last row, which the last row itself
  // overwrites on its way; keep it as it was. Column 1, or column 0 when there is no column 1.
  const int refCol = std::min(1, width - 1);
  const uint8_t* refRow = work.RowPtrs(height - 1) + 3 * refCol;
  const uint8_t ref[3] = {refRow[0], refRow[1], refRow[2]};
  for (int y = 0; y < height; ++y) {
    uint8_t* p = work.RowPtrs(y);
    for (int x = 0; x < width; ++x, p += 3) {
      // The row below is still unchanged while this one is worked on.
      const uint8_t* q =
          y < height - 2 ? work.RowPtrs(y + 1) + 3 * std::min(x + 1, width - 1) : ref;
      for (int ch = 0; ch < 3; ++ch)
        p[ch] = static_cast<uint8_t>(((255 - q[ch]) + p[ch]) / 2);
    }
  }
}

namespace {

// Fisheye and Swirl: every work pixel from its offset (dx, dy) and distance r to the centre
// (cx, cy); the centre itself samples the source there.
template <class Map>
void MapAboutCentre(const TFastBMP& source, TFastBMP& work, float cx, float cy, Map map) {
  for (int y = 0; y < work.Height(); ++y) {
    uint8_t* p = work.RowPtrs(y);
    for (int x = 0; x < work.Width(); ++x, p += 3) {
      const float dx = static_cast<float>(x) - cx;
      const float dy = static_cast<float>(y) - cy;
      const float r = std::sqrt(dx * dx + dy * dy);
      SetPixelBytes(p, r == 0.0f ? WrapSample(source, cx, cy) : map(x, y, dx, dy, r));
    }
  }
}

}  // namespace

void Fisheye(const TFastBMP& source, TFastBMP& work, float amount) {
  const float cx = static_cast<float>(work.Width()) * 0.5f;
  const float cy = static_cast<float>(work.Height()) * 0.5f;
  const float radius = amount * static_cast<float>(work.Width());
  MapAboutCentre(source, work, cx, cy, [&](int x, int y, float dx, float dy, float r) {
    // The lens ends at its radius: from there on the picture stays as it is, rather than
    // dividing by zero at the edge or folding the outside back in. A NaN or infinite radius
    // (no lens) keeps it as it is too.
    const float rest = 1.0f - r / radius;
    const bool inLens = r < radius && rest > 0.0f;
    const float k = inLens ? (1.0f / rest - 1.0f) * (radius * 0.5f) : 0.0f;
    return inLens && std::isfinite(k) ? WrapSample(source, cx + dx * k / r, cy + dy * k / r)
                                      : SourceAt(source, x, y);
  });
}

void Swirl(const TFastBMP& source, TFastBMP& work, float v) {
  const float cx = static_cast<float>(work.Width() - 1) * 0.5f;
  const float cy = static_cast<float>(work.Height() - 1) * 0.5f;
  MapAboutCentre(source, work, cx, cy, [&](int, int, float dx, float dy, float r) {
    float t;
    if (dx == 0.0f) {
      t = dy > 0.0f ? kHalfPi : -kHalfPi;
    } else {
      t = std::atan(dy / dx);
      if (dx < 0.0f) t += kPi;
    }
    const float f = t - r / v + kHalfPi;
    return WrapSample(source, cx + r * std::cos(f), cy + r * std::sin(f));
  });
}

TColor WrapSample(const TFastBMP& source, float sx, float sy) {
  const int64_t width = source.Width();
  const int64_t height = source.Height();
  if (width == 0 || height == 0) return 0;
  sx = SaneCoordinate(sx);
  sy = SaneCoordinate(sy);
  int64_t ix = static_cast<int64_t>(sx);  // toward zero
  int64_t iy = static_cast<int64_t>(sy);
  float wx0, wx1, wy0, wy1;
  TapWeights(sx, ix, wx0, wx1);
  TapWeights(sy, iy, wy0, wy1);
  ix = WrapIndex(ix, width);
  iy = WrapIndex(iy, height);
  // The neighbour past the last column or row is the first one.
  const int64_t ix1 = ix + 1 == width ? 0 : ix + 1;
  const int64_t iy1 = iy + 1 == height ? 0 : iy + 1;

  const uint8_t* row0 = source.RowPtrs(static_cast<int>(iy));
  const uint8_t* row1 = source.RowPtrs(static_cast<int>(iy1));
  const uint8_t* p00 = row0 + 3 * ix;
  const uint8_t* p10 = row0 + 3 * ix1;
  const uint8_t* p01 = row1 + 3 * ix;
  const uint8_t* p11 = row1 + 3 * ix1;
  const float w00 = wx0 * wy0, w10 = wx1 * wy0, w01 = wx0 * wy1, w11 = wx1 * wy1;
  uint8_t out[3];
  for (int ch = 0; ch < 3; ++ch) {
    const float sum = w00 * p00[ch] + w10 * p10[ch] + w01 * p01[ch] + w11 * p11[ch];
    out[ch] = ClampChannel(Round(static_cast<double>(sum)));
  }
  return RGB(out[2], out[1], out[0]);
}

}  // namespace orv
