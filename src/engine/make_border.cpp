// The soft border effect: the picture's edge fades into a colour, along a rectangle or an
// ellipse.
#include <cmath>

#include "engine/pixel_graphic.h"
#include "engine/row_store.h"

namespace orv {

namespace {

// Moves a colour toward `to` by level/1024.
inline void Blend(int rgb[3], TColor to, int level) {
  // level must lie in 0..1024: 0 keeps the colour and 1024 replaces it. At 512, a channel of 200
  // moving toward 0 becomes 100.
  const int target[3] = {GetRValue(to), GetGValue(to), GetBValue(to)};
  for (int k = 0; k < 3; ++k)
    rgb[k] = (rgb[k] * (1024 - level) + target[k] * level) / 1024;
}

}  // namespace

void TPixelGraphic::MakeBorder(const TPixelGraphic& source, bool oval, int borderWidth,
                               TColor color) {
  // The target is resized and overwritten while the source is read, so an image used as its own
  // source is copied first.
  if (&source == this) {
    TPixelGraphic copy;
    copy.Assign(this);
    MakeBorder(copy, oval, borderWidth, color);
    return;
  }
  const int w = borderWidth, W = source.Width(), H = source.Height();
  SetSize(W, H, bitCount_);
  if (Empty()) return;

  TRowStore store(*this);
  // These cases cannot fade: w = 1 would divide by w - 1 = 0, and a side of 1 makes hx or hy zero.
  // The picture is filled with the colour instead.
  if (W < 3 || H < 3 || w < 2) {
    for (int y = 0; y < H; ++y) {
      store.BeginRow(y);
      ForColumns(0, W, store.Reverse(y), [&](int x) { store.Store(x, color); });
    }
    Changed();
    return;
  }

  TSourceRows rows(source);
  const double hx = (W - 1) / 2.0, hy = (H - 1) / 2.0;
  {
    TProgressBracket progress(*this);
    for (int r = 0; r < H; ++r) {
      const uint8_t* src = rows.Row(r);
      store.BeginRow(r);
      ForColumns(0, W, store.Reverse(r), [&](int x) {
        const uint8_t* p = src + 3 * x;
        int rgb[3] = {p[2], p[1], p[0]};
        if (!oval) {
          // The level falls from 1024 on the outermost row to 0 at w - 1 rows inside; w = 5 gives
          // 1024, 768, 512, 256, 0. Corner pixels are blended once for each edge they are near.
          if (r < w) Blend(rgb, color, (w - 1 - r) * 1024 / (w - 1));
          if (r > H - w) Blend(rgb, color, (w + r - H) * 1024 / (w - 1));
          if (x < w) Blend(rgb, color, (w - 1 - x) * 1024 / (w - 1));
          if (x > W - w) Blend(rgb, color, (w + x - W) * 1024 / (w - 1));
        } else {
          // Where the ray from the centre through the pixel meets the ellipse.
          const double dx = x - hx, dy = r - hy;
          double bx, by;
          if (dx != 0) {
            bx = std::copysign(hy / std::sqrt((hy / hx) * (hy / hx) + (dy / dx) * (dy / dx)), dx);
            by = bx * dy / dx;
          } else {
            // The centre column, present when W is odd, has no slope dy / dx.
            bx = 0;
            by = dy > 0 ? hy : -hy;
          }
          if (std::fabs(dx) > std::fabs(bx) || std::fabs(dy) > std::fabs(by)) {
            rgb[0] = GetRValue(color), rgb[1] = GetGValue(color), rgb[2] = GetBValue(color);
          } else {
            const double d =
                std::sqrt((dx - bx) * (dx - bx) * hy / hx + (dy - by) * (dy - by) * hx / hy);
            // Pixels at least w - 1 from the ellipse stay unchanged, which also keeps the level
            // from going negative.
            if (d < w - 1)
              Blend(rgb, color, static_cast<int>(std::floor((w - 1 - d) * 1024 / (w - 1))));
          }
        }
        store.Store(x, rgb[0], rgb[1], rgb[2]);
      });
      if (Progress(r, H - 1)) break;
    }
  }
  Changed();
}

}  // namespace orv
