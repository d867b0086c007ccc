// Resampled copies: per axis sampling, linear interpolation or box averaging, in exact integer
// arithmetic. Each target column's taps are computed once; each source row is resampled
// horizontally once and reused by every target row that needs it.
#include <algorithm>
#include <vector>

#include "engine/pixel_graphic.h"
#include "engine/row_store.h"

namespace orv {

namespace {

enum class TMethod { kSample, kLinear, kBox };

// The source pixels one target pixel draws from along one axis: s0..s1, s0 weighing w0, s1
// weighing w1 and those between weighing `mid`.
struct TTap {
  int s0 = 0, s1 = 0;
  int64_t w0 = 0, w1 = 0;
  bool valid = false;
};

struct TAxis {
  TMethod method = TMethod::kSample;
  int64_t divisor = 1;
  int64_t mid = 0;
  std::vector<TTap> taps;  // one per target position from the first handled one
  int maxSpan = 1;         // the most source pixels a tap covers
};

TMethod ChooseMethod(TStretchMode mode, int source, int dest) {
  if (dest < source) {
    if (mode == TStretchMode::smMedium) return TMethod::kLinear;
    if (mode == TStretchMode::smPrecise) return TMethod::kBox;
  } else if (dest > source) {
    if (mode == TStretchMode::smPrecise) return TMethod::kLinear;
    if (mode == TStretchMode::smMedium) return TMethod::kBox;
  }
  return TMethod::kSample;
}

TTap MakeTap(TMethod method, int64_t sl, int64_t sw, int64_t dw, int64_t u, int size) {
  TTap t;
  auto inside = [size](int64_t s) { return s >= 0 && s < size; };
  int64_t s0 = 0, s1 = 0;
  switch (method) {
    case TMethod::kSample:
      s0 = s1 = sl + sw * u / dw;
      t.w0 = 1;
      t.valid = inside(s0);
      break;
    case TMethod::kLinear: {
      // Twice the target pixel's centre in source units times dw: the taps are the source
      // pixels on either side of it.
      const int64_t centre = sw + 2 * u * sw;
      s0 = sl + (centre - dw) / (2 * dw);
      s1 = sl + (centre + dw) / (2 * dw);
      t.w0 = 2 * dw + (dw + 2 * (s0 - sl) * dw) - centre;
      t.w1 = 2 * dw - (dw + 2 * (s1 - sl) * dw) + centre;
      const bool single = dw + 2 * (s0 - sl) * dw == centre || s0 == s1;
      t.valid = inside(s0) && inside(s1);
      if (!t.valid && dw > sw && inside(s0) != inside(s1)) {
        // Enlarging: the edge pixels repeat outwards.
        s0 = std::clamp<int64_t>(s0, 0, size - 1);
        s1 = std::clamp<int64_t>(s1, 0, size - 1);
        t.valid = true;
      }
      // One tap carries the whole weight: the centre sits on s0, or the edge repeat moved
      // both taps onto the same pixel.
      if (single || s0 == s1) {
        s1 = s0;
        t.w0 = 2 * dw;
      }
      break;
    }
    case TMethod::kBox: {
      const int64_t end = sw * (u + 1);
      s0 = sl + sw * u / dw;
      s1 = sl + end / dw - (end % dw == 0 ? 1 : 0);
      t.w0 = dw * (s0 - sl + 1) - sw * u;
      t.w1 = end - (s1 - sl) * dw;
      if (s0 == s1) t.w0 = sw;
      t.valid = inside(s0) && inside(s1);
      break;
    }
  }
  t.s0 = static_cast<int>(std::clamp<int64_t>(s0, INT32_MIN, INT32_MAX));
  t.s1 = static_cast<int>(std::clamp<int64_t>(s1, INT32_MIN, INT32_MAX));
  return t;
}

TAxis MakeAxis(TStretchMode mode, int sl, int sw, int dw, int first, int last, int size) {
  TAxis a;
  a.method = ChooseMethod(mode, sw, dw);
  a.divisor = a.method == TMethod::kLinear ? 2 * int64_t{dw} : (a.method == TMethod::kBox ? sw : 1);
  a.mid = dw;
  a.taps.reserve(static_cast<size_t>(std::max(0, last - first + 1)));
  for (int u = first; u <= last; ++u) {
    a.taps.push_back(MakeTap(a.method, sl, sw, dw, u, size));
    const TTap& t = a.taps.back();
    if (t.valid) a.maxSpan = std::max(a.maxSpan, t.s1 - t.s0 + 1);
  }
  return a;
}

// Horizontally resampled source rows, kept while target rows still need them.
class THorizontalRows {
 public:
  THorizontalRows(TSourceRows& rows, const TAxis& columns, int capacity)
      : rows_(rows), columns_(columns), width_(columns.taps.size()) {
    slots_.resize(static_cast<size_t>(capacity));
    for (Slot& s : slots_)
      s.values.resize(3 * width_);
  }

  // Channel sums of source row t for every target column, divided by the column divisor.
  const int32_t* Get(int t) {
    Slot& slot = slots_[static_cast<size_t>(t) % slots_.size()];
    if (slot.row == t) return slot.values.data();
    slot.row = -1;
    Resample(rows_.Row(t), slot.values.data());
    slot.row = t;
    return slot.values.data();
  }

 private:
  struct Slot {
    int row = -1;
    std::vector<int32_t> values;
  };

  void Resample(const uint8_t* src, int32_t* out) const {
    const int64_t div = columns_.divisor, mid = columns_.mid;
    for (size_t i = 0; i < width_; ++i, out += 3) {
      const TTap& t = columns_.taps[i];
      if (!t.valid) continue;
      const uint8_t* p = src + 3 * static_cast<size_t>(t.s0);
      int64_t b = p[0] * t.w0, g = p[1] * t.w0, r = p[2] * t.w0;
      if (t.s1 != t.s0) {
        for (int s = t.s0 + 1; s < t.s1; ++s) {
          p += 3;
          b += p[0] * mid, g += p[1] * mid, r += p[2] * mid;
        }
        p = src + 3 * static_cast<size_t>(t.s1);
        b += p[0] * t.w1, g += p[1] * t.w1, r += p[2] * t.w1;
      }
      out[0] = static_cast<int32_t>(b / div);
      out[1] = static_cast<int32_t>(g / div);
      out[2] = static_cast<int32_t>(r / div);
    }
  }

  TSourceRows& rows_;
  const TAxis& columns_;
  size_t width_;
  std::vector<Slot> slots_;
};

}  // namespace

void TPixelGraphic::CopyFrom(const TPixelGraphic& source) {
  StretchCopy(0, 0, width_, height_, source, 0, 0, source.Width(), source.Height());
}

void TPixelGraphic::StretchCopy(int destLeft, int destTop, int destWidth, int destHeight,
                                const TPixelGraphic& source, int sourceLeft, int sourceTop,
                                int sourceWidth, int sourceHeight) {
  if (&source == this) {  // reading what is being written would smear the picture
    TPixelGraphic copy;
    copy.Assign(this);
    StretchCopy(destLeft, destTop, destWidth, destHeight, copy, sourceLeft, sourceTop, sourceWidth,
                sourceHeight);
    return;
  }
  if (destWidth == sourceWidth && destHeight == sourceHeight) {
    CopyRect(destLeft, destTop, source, sourceLeft, sourceTop, sourceWidth, sourceHeight);
    return;
  }
  if (Empty() || source.Empty()) return;
  // Empty or inverted rectangles have nothing to resample.
  if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;

  const int x0 = std::max(destLeft, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{destLeft} + destWidth, width_));
  const int y0 = std::max(destTop, 0);
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{destTop} + destHeight, height_));

  const TAxis columns = MakeAxis(stretchMode_, sourceLeft, sourceWidth, destWidth, x0 - destLeft,
                                 x1 - 1 - destLeft, source.Width());
  const TAxis rows = MakeAxis(stretchMode_, sourceTop, sourceHeight, destHeight, y0 - destTop,
                              y1 - 1 - destTop, source.Height());

  TSourceRows sourceRows(source);
  THorizontalRows hrows(sourceRows, columns, rows.maxSpan + 1);
  TRowStore store(*this);
  std::vector<int64_t> totals(3 * columns.taps.size());
  // Progress counts the rows that are written; rows without source rows are skipped.
  const int handled = static_cast<int>(
      std::count_if(rows.taps.begin(), rows.taps.end(), [](const TTap& t) { return t.valid; }));
  int step = 0;
  {
    TProgressBracket progress(*this);
    for (int y = y0; y < y1; ++y) {
      const TTap& t = rows.taps[static_cast<size_t>(y - y0)];
      if (!t.valid) continue;
      std::fill(totals.begin(), totals.end(), 0);
      auto add = [&](int sourceRow, int64_t weight) {
        const int32_t* h = hrows.Get(sourceRow);
        for (size_t i = 0; i < totals.size(); ++i)
          totals[i] += h[i] * weight;
      };
      add(t.s0, t.w0);
      if (t.s1 != t.s0) {
        for (int s = t.s0 + 1; s < t.s1; ++s)
          add(s, rows.mid);
        add(t.s1, t.w1);
      }
      store.BeginRow(y);
      const int64_t div = rows.divisor;
      ForColumns(x0, x1, store.Reverse(y), [&](int x) {
        const size_t i = static_cast<size_t>(x - x0);
        if (!columns.taps[i].valid) return;
        const int64_t* v = &totals[3 * i];
        store.Store(x, static_cast<int>(v[2] / div), static_cast<int>(v[1] / div),
                    static_cast<int>(v[0] / div));
      });
      if (Progress(step++, handled - 1)) break;
    }
  }
  Changed();
}

}  // namespace orv
