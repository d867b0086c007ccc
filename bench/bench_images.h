#pragma once
// Deterministic test pictures for benchmarks.
#include <cmath>
#include <cstdint>

#include "engine/pixel_graphic.h"

namespace orv::bench {

// Smooth colour fields with soft edges and a little grain, like a photo: many distinct colours,
// but neighbours close to each other.
inline void MakePhotoLike(TPixelGraphic& g, int w, int h, uint32_t seed = 1) {
  g.SetSize(w, h, TBitCount::bc24);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = g.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 28) - 8;
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      const double r = 128 + 100 * std::sin(6.0 * fx + 2.0 * fy) + grain;
      const double gg = 120 + 90 * std::sin(4.0 * fy - 3.0 * fx + 1.0) + grain;
      const double b = 110 + 80 * std::cos(5.0 * fx * fy + 2.5 * fy) + grain;
      auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      p[0] = clamp(b);
      p[1] = clamp(gg);
      p[2] = clamp(r);
    }
  }
}

// One 4000 x 3000 photo-like picture per program, made on first use and kept.
inline const TPixelGraphic& Photo4000() {
  static const TPixelGraphic* photo = [] {
    auto* g = new TPixelGraphic;
    MakePhotoLike(*g, 4000, 3000);
    return g;
  }();
  return *photo;
}

}  // namespace orv::bench
