#include "editing/bevel.h"

#include <cstdint>

#include "engine/color.h"
#include "engine/numeric.h"
#include "engine/pixel_graphic.h"

namespace orv {

namespace {

// The factors are applied in extended precision, like the rest of the editor's arithmetic;
// double would give other results for some channels (90 x 1.3 is 117 in double, 116 here).
uint32_t ScaleChannel(uint32_t channel, long double factor) {
  const int64_t v = Trunc(channel * factor);
  return static_cast<uint32_t>(v > 255 ? 255 : v);
}

// Scales all three channels of one pixel. Positions outside the image are skipped here, since
// the image may be set to raise on them.
void ScalePixel(TPixelGraphic& image, int64_t x, int64_t y, long double factor) {
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const TColor c = image.PixelIndex(ix, iy);
  image.SetPixelIndex(ix, iy,
                      RGB(ScaleChannel(GetRValue(c), factor), ScaleChannel(GetGValue(c), factor),
                          ScaleChannel(GetBValue(c), factor)));
}

}  // namespace

void Bevel3D(TPixelGraphic& image, int n) {
  if (image.BitCount() != TBitCount::bc24 || image.Empty()) return;
  const int64_t w = image.Width();
  const int64_t h = image.Height();
  for (int64_t i = 0; i < n; ++i) {
    const bool rows = 2 * i <= w;
    const bool columns = h - i - 1 >= i + 1;
    // Both conditions only get harder as i grows: the remaining rings change nothing.
    if (!rows && !columns) break;
    if (rows) {
      // Up to column w - i inclusive; for ring 0 that column lies outside the image.
      for (int64_t c = i; c <= w - i; ++c) {
        ScalePixel(image, c, i, 1.55L);
        ScalePixel(image, c, h - i - 1, 0.7L);
      }
    }
    if (columns) {
      for (int64_t j = i + 1; j <= h - i - 1; ++j) {
        ScalePixel(image, i, j, 1.3L);
        if (j < h - i - 2) ScalePixel(image, w - i - 1, j, 0.8L);
      }
    }
  }
  image.Changed();
}

int BevelRings(int width) {
  return static_cast<int>(Trunc(width * 0.03L));
}

}  // namespace orv
