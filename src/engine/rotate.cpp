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

// A quarter turn that swaps the axes fills each target row from a source column, and a column
// walk touches a new cache line and page for every pixel. So a band of neighbouring target rows is
// turned at once into a scratch buffer: each source row visited hands the whole band its pixels
// from one or two cache lines, while the band's scratch lines being written stay in the L1 cache.
// The rows then go through the colour store one by one and in order, as before, so diffusion,
// progress and abort see no difference.
constexpr int kBandRows = 64;
// Very wide targets make thinner bands rather than a larger buffer; where not even two rows fit,
// the rows are turned one by one.
constexpr int64_t kBandBytes = int64_t{1} << 20;

// Copies `count` neighbouring source columns, `left` the leftmost, into scratch rows: pixel i of
// column left + c goes to pixel i of the row at out + c * outStep. The source rows are `span`,
// the first at `firstRow`, each next `rowStep` bytes on. Every pixel is written as four bytes; the
// fourth lands on the next pixel of its scratch row, written later, or on the row's spare byte.
// False when a pixel's index lies past the palette.
template <TBitCount Bits>
bool GatherColumns(const uint8_t* firstRow, ptrdiff_t rowStep, int64_t left, int count, int span,
                   const TSourceRows& colors, uint8_t* out, ptrdiff_t outStep) {
  for (int i = 0; i < span; ++i) {
    const uint8_t* row = firstRow + i * rowStep;
    uint8_t* o = out + 3 * static_cast<ptrdiff_t>(i);
    if constexpr (Bits == TBitCount::bc24) {
      // Read as four bytes too, except the rightmost pixel, whose fourth may lie past the source.
      const uint8_t* p = row + 3 * left;
      uint32_t v;
      for (int c = 1; c < count; ++c, p += 3, o += outStep) {
        std::memcpy(&v, p, 4);
        std::memcpy(o, &v, 4);
      }
      v = 0;
      std::memcpy(&v, p, 3);
      std::memcpy(o, &v, 4);
    } else {
      for (int c = 0; c < count; ++c) {
        uint32_t bgr;
        if (!colors.IndexColor(IndexAt<Bits>(row, left + c), bgr)) return false;
        std::memcpy(o + c * outStep, &bgr, 4);
      }
    }
  }
  return true;
}

using TGatherColumns = bool (*)(const uint8_t*, ptrdiff_t, int64_t, int, int, const TSourceRows&,
                                uint8_t*, ptrdiff_t);

TGatherColumns GatherColumnsOf(TBitCount bits) {
  switch (bits) {
    case TBitCount::bc1:
      return GatherColumns<TBitCount::bc1>;
    case TBitCount::bc4:
      return GatherColumns<TBitCount::bc4>;
    case TBitCount::bc8:
      return GatherColumns<TBitCount::bc8>;
    case TBitCount::bc24:
      break;
  }
  return GatherColumns<TBitCount::bc24>;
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
    if (!m.swap) {
      for (int y = firstRow; y < rowHi; ++y) {
        // Source row to target row, forwards or reversed.
        store.BeginRow(y);
        const uint8_t* src = rows.Row(static_cast<int>(m.by + m.sy * y));
        auto at = [&](int x) { return src + 3 * (m.bx + m.sx * x); };
        if (bytes24 && m.sx == 1) {
          std::memcpy(RowPtr(y) + 3 * x0, at(x0), 3 * static_cast<size_t>(x1 - x0));
        } else if (bytes24) {
          // A true-colour target takes the bytes in any order.
          uint8_t* out = RowPtr(y) + 3 * x0;
          const uint8_t* in = at(x0);
          for (int x = x0; x < x1; ++x, out += 3, in -= 3)
            std::memcpy(out, in, 3);
        } else {
          ForColumns(x0, x1, store.Reverse(y), [&](int x) {
            const uint8_t* p = at(x);
            store.Store(x, p[2], p[1], p[0]);
          });
        }
        if (Progress(y - firstRow, rowCount - 1)) break;
      }
      return;
    }

    // Source column to target row: pixel by pixel, for bands of one row and for a band whose
    // source holds an index without colour, which then fails at the very pixel it always did.
    auto turnRow = [&](int y) {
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
    };
    const int span = x1 - x0;
    const size_t lineBytes = 3 * static_cast<size_t>(span);
    const size_t stride = lineBytes + 1;  // the spare byte takes the last pixel's fourth byte
    const int band = static_cast<int>(
        std::clamp<int64_t>(kBandBytes / static_cast<int64_t>(stride), 1, kBandRows));
    std::vector<uint8_t> scratch(band > 1 ? stride * static_cast<size_t>(band) : 0);
    const TGatherColumns gather = GatherColumnsOf(source.BitCount());
    // Source rows in storage order run bottom-up.
    const uint8_t* firstSourceRow = source.RowPtr(static_cast<int>(m.by + m.sy * x0));
    const ptrdiff_t sourceRowStep = static_cast<ptrdiff_t>(-m.sy * source.RowBytes());
    for (int bandTop = firstRow; bandTop < rowHi; bandTop += band) {
      const int count = static_cast<int>(std::min<int64_t>(band, rowHi - bandTop));
      bool gathered = false;
      if (band > 1) {
        // Scratch row r belongs to target row bandTop + r, whose source column runs with r
        // forwards (m.sx = 1) or backwards.
        const bool forwards = m.sx > 0;
        const int64_t left = m.bx + m.sx * (forwards ? bandTop : bandTop + count - 1);
        uint8_t* out = scratch.data() + (forwards ? 0 : stride * static_cast<size_t>(count - 1));
        const ptrdiff_t outStep =
            forwards ? static_cast<ptrdiff_t>(stride) : -static_cast<ptrdiff_t>(stride);
        gathered = gather(firstSourceRow, sourceRowStep, left, count, span, rows, out, outStep);
      }
      for (int y = bandTop; y < bandTop + count; ++y) {
        store.BeginRow(y);
        if (!gathered) {
          turnRow(y);
        } else {
          const uint8_t* line = scratch.data() + stride * static_cast<size_t>(y - bandTop);
          if (store.Direct()) {
            std::memcpy(RowPtr(y) + 3 * x0, line, lineBytes);
          } else {
            ForColumns(x0, x1, store.Reverse(y), [&](int x) {
              const uint8_t* p = line + 3 * static_cast<size_t>(x - x0);
              store.Store(x, p[2], p[1], p[0]);
            });
          }
        }
        if (Progress(y - firstRow, rowCount - 1)) return;
      }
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
