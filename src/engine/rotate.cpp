// Rotation about the centre. Quarter turns move every pixel to exactly one place; other angles
// sample the source bilinearly or at the nearest pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/numeric.h"
#include "engine/pixel_graphic.h"
#include "engine/row_store.h"

namespace orv {

namespace {

// Division rounding toward minus infinity.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Where target pixel (x, y) finds its source pixel in a quarter turn: a coordinate that depends
// on one of x, y only, as base + sign * that one.
struct TQuarterMap {
  bool swap;       // source x follows the target row, source y the target column
  int64_t bx, sx;  // source x = bx + sx * (swap ? y : x)
  int64_t by, sy;  // source y = by + sy * (swap ? x : y)
};

// Turns by k quarter turns clockwise, with pixel centres on both sides mapped onto each other
// (shifted by half a pixel toward the top left where the sizes differ in parity).
TQuarterMap MakeQuarterMap(int k, int64_t sw, int64_t sh, int64_t tw, int64_t th) {
  switch (k) {
    case 1:
      return {true, FloorDiv(sw - th, 2), 1, FloorDiv(tw + sh - 2, 2), -1};
    case 2:
      return {false, FloorDiv(tw + sw - 2, 2), -1, FloorDiv(th + sh - 2, 2), -1};
    case 3:
      return {true, FloorDiv(th + sw - 2, 2), -1, FloorDiv(sh - tw, 2), 1};
    default:
      return {false, FloorDiv(sw - tw, 2), 1, FloorDiv(sh - th, 2), 1};
  }
}

// The range [lo, hi) of t for which base + step * t lies in [0, size).
void InsideRange(int64_t base, int64_t step, int64_t size, int64_t limit, int64_t& lo,
                 int64_t& hi) {
  if (step > 0) {
    lo = -base;
    hi = size - base;
  } else {
    lo = base - size + 1;
    hi = base + 1;
  }
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, limit);
}

}  // namespace

void TPixelGraphic::Rotate(const TPixelGraphic& source, double angle, bool enlarge) {
  if (&source == this) {
    TPixelGraphic copy;
    copy.Assign(this);
    Rotate(copy, angle, enlarge);
    return;
  }
  TPGUpdateGuard update(*this);
  const int sw = source.Width(), sh = source.Height();

  if (std::fmod(angle, 90.0) == 0.0) {
    const int k = static_cast<int>(((static_cast<int64_t>(angle / 90.0) % 4) + 4) % 4);
    if (enlarge) SetSize(k % 2 ? sh : sw, k % 2 ? sw : sh, bitCount_);
    if (Empty() || source.Empty()) return;
    const TQuarterMap m = MakeQuarterMap(k, sw, sh, width_, height_);
    // Rows whose source line exists, and within them the columns whose source pixel exists.
    int64_t rowLo, rowHi, colLo, colHi;
    if (m.swap) {
      InsideRange(m.bx, m.sx, sw, height_, rowLo, rowHi);
      InsideRange(m.by, m.sy, sh, width_, colLo, colHi);
    } else {
      InsideRange(m.by, m.sy, sh, height_, rowLo, rowHi);
      InsideRange(m.bx, m.sx, sw, width_, colLo, colHi);
    }
    if (rowLo >= rowHi || colLo >= colHi) return;
    const int x0 = static_cast<int>(colLo), x1 = static_cast<int>(colHi);
    const bool bytes24 = bitCount_ == TBitCount::bc24 && source.BitCount() == TBitCount::bc24;
    TSourceRows rows(source);
    TProgressBracket progress(*this);
    TRowStore store(*this);
    const int firstRow = static_cast<int>(rowLo), rowCount = static_cast<int>(rowHi - rowLo);
    for (int y = firstRow; y < rowHi; ++y) {
      store.BeginRow(y);
      if (!m.swap) {
        // Source row to target row, forwards or reversed.
        const uint8_t* src = rows.Row(static_cast<int>(m.by + m.sy * y));
        auto at = [&](int x) { return src + 3 * (m.bx + m.sx * x); };
        if (bytes24 && m.sx == 1) {
          std::memcpy(RowPtr(y) + 3 * x0, at(x0), 3 * static_cast<size_t>(x1 - x0));
        } else {
          ForColumns(x0, x1, store.Reverse(y), [&](int x) {
            const uint8_t* p = at(x);
            store.Store(x, p[2], p[1], p[0]);
          });
        }
      } else {
        // Source column to target row.
        const int64_t sx = m.bx + m.sx * y;
        ForColumns(x0, x1, store.Reverse(y), [&](int x) {
          const int sy = static_cast<int>(m.by + m.sy * x);
          if (bytes24) {
            const uint8_t* p = source.RowPtr(sy) + 3 * sx;
            store.Store(x, p[2], p[1], p[0]);
          } else {
            store.Store(x, rows.Color(static_cast<int>(sx), sy));
          }
        });
      }
      if (Progress(y - firstRow, rowCount - 1)) break;
    }
    return;
  }

  const double rad = angle * std::numbers::pi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  if (enlarge) {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (auto [cxr, cyr] : {std::pair{0, 0}, {sw, 0}, {0, sh}, {sw, sh}}) {
      const double tx = cxr * c + cyr * s, ty = -cxr * s + cyr * c;
      minX = std::min(minX, tx), maxX = std::max(maxX, tx);
      minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
    SetSize(static_cast<int>(std::ceil(maxX) - std::floor(minX)),
            static_cast<int>(std::ceil(maxY) - std::floor(minY)), bitCount_);
  }
  if (Empty() || source.Empty()) return;

  const int cx = width_ / 2, cy = height_ / 2, scx = sw / 2, scy = sh / 2;
  // The turned source rectangle's bounding box in target pixels, clipped to the target.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (auto [px, py] : {std::pair{0, 0}, {sw, 0}, {0, sh}, {sw, sh}}) {
    const double x = cx + (px - scx) * c - (py - scy) * s;
    const double y = cy + (px - scx) * s + (py - scy) * c;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const int x0 = static_cast<int>(std::max(0.0, std::floor(minX)));
  const int x1 = static_cast<int>(std::min<double>(width_ - 1, std::ceil(maxX))) + 1;
  const int y0 = static_cast<int>(std::max(0.0, std::floor(minY)));
  const int y1 = static_cast<int>(std::min<double>(height_ - 1, std::ceil(maxY))) + 1;
  if (x0 >= x1 || y0 >= y1) return;

  TSourceRows rows(source);
  const bool bilinear = rotateInterpolation_;
  const bool source24 = source.BitCount() == TBitCount::bc24;
  auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < sw && y < sh; };
  // Channels of a source pixel known to lie inside the source.
  auto fetch = [&](int64_t x, int64_t y, int out[3]) {
    if (source24) {
      const uint8_t* p = source.RowPtr(static_cast<int>(y)) + 3 * x;
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
    } else {
      const TColor color = rows.Color(static_cast<int>(x), static_cast<int>(y));
      out[0] = GetRValue(color), out[1] = GetGValue(color), out[2] = GetBValue(color);
    }
  };
  TProgressBracket progress(*this);
  TRowStore store(*this);
  for (int y = y0; y < y1; ++y) {
    store.BeginRow(y);
    const double rowX = (y - cy) * s, rowY = (y - cy) * c;
    ForColumns(x0, x1, store.Reverse(y), [&](int x) {
      const double px = (x - cx) * c + rowX + scx;
      const double py = -(x - cx) * s + rowY + scy;
      int rgb[3];
      if (!bilinear) {
        const int64_t rx = Round(px), ry = Round(py);
        if (!inside(rx, ry)) return;
        fetch(rx, ry, rgb);
        store.Store(x, rgb[0], rgb[1], rgb[2]);
        return;
      }
      const double fx0 = std::floor(px), fx1 = std::ceil(px), fy0 = std::floor(py),
                   fy1 = std::ceil(py);
      const int64_t ix[2] = {static_cast<int64_t>(fx0), static_cast<int64_t>(fx1)};
      const int64_t iy[2] = {static_cast<int64_t>(fy0), static_cast<int64_t>(fy1)};
      const double wx[2] = {ix[0] == ix[1] ? 0.5 : 1 - (px - fx0),
                            ix[0] == ix[1] ? 0.5 : 1 - (fx1 - px)};
      const double wy[2] = {iy[0] == iy[1] ? 0.5 : 1 - (py - fy0),
                            iy[0] == iy[1] ? 0.5 : 1 - (fy1 - py)};
      bool in[2][2];
      bool any = false;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          any = (in[i][j] = inside(ix[i], iy[j])) || any;
      if (!any) return;
      int here[3] = {0, 0, 0};
      if (!(in[0][0] && in[0][1] && in[1][0] && in[1][1])) {
        // Outside the source the target's own colour shows through the edge.
        const TColor t = Pixels(x, y);
        here[0] = GetRValue(t), here[1] = GetGValue(t), here[2] = GetBValue(t);
      }
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          if (in[i][j])
            fetch(ix[i], iy[j], rgb);
          else
            std::copy_n(here, 3, rgb);
          const double w = wx[i] * wy[j];
          for (int k = 0; k < 3; ++k)
            sum[k] += w * rgb[k];
        }
      store.Store(x, static_cast<int>(Round(sum[0])), static_cast<int>(Round(sum[1])),
                  static_cast<int>(Round(sum[2])));
    });
    if (Progress(y - y0, y1 - y0 - 1)) break;
  }
}

}  // namespace orv
