// Resampled copies: per axis sampling, linear interpolation or box averaging, in exact integer
// arithmetic. Each target column's taps are computed once; each source row is resampled
// horizontally once and reused by every target row that needs it.
//
// Each pass floors its sums by its axis divisor. Where every sum of a pass provably stays below
// 2^31 (the usual case: 255 times a tap's total weight, which is the source length for boxes
// and twice the target length for linear taps), the pass sums in 32 bits and divides by a
// reciprocal, which the compiler can vectorise; otherwise it sums in 64 bits and divides
// plainly. Both give the same quotients, so the choice never shows in the pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/fixed_divide.h"
#include "engine/pixel_graphic.h"
#include "engine/row_resampler.h"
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
  // The largest sum of a valid tap's weights, or -1 when a weight is negative or the taps run
  // backwards (then no bound is known and the 64-bit path is taken).
  int64_t maxWeight = 0;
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

// The sum of a tap's weights. The terms stay below 2^62 (end weights at most twice the target
// length, below 2^33; fewer than 2^31 pixels between, `mid` below 2^31), so it cannot overflow.
int64_t TapWeight(const TTap& t, int64_t mid) {
  if (t.w0 < 0) return -1;
  if (t.s1 == t.s0) return t.w0;
  if (t.s1 < t.s0 || t.w1 < 0) return -1;
  return t.w0 + (int64_t{t.s1} - t.s0 - 1) * mid + t.w1;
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
    if (!t.valid) continue;
    a.maxSpan = std::max(a.maxSpan, t.s1 - t.s0 + 1);
    const int64_t weight = TapWeight(t, a.mid);
    a.maxWeight = weight < 0 || a.maxWeight < 0 ? -1 : std::max(a.maxWeight, weight);
  }
  return a;
}

constexpr int64_t kMaxSum = TReciprocal::kMaxNumerator;

// True when sums of values 0..top weighed by this axis's taps stay within kMaxSum and its
// divisor has a reciprocal. A tap's sum is at most top times its total weight, and the pixels
// between its ends weigh `mid` >= 1 each, so partial sums (the pixels between summed before
// they are weighed) are no larger.
bool Fits32(const TAxis& a, int64_t top) {
  if (a.maxWeight < 0 || a.divisor < 1 || a.divisor > int64_t{TReciprocal::kMaxDivisor})
    return false;
  if (top < 0 || top > kMaxSum || a.maxWeight > kMaxSum) return false;
  return top * a.maxWeight <= kMaxSum;  // both below 2^31: no overflow
}

// The largest value a pass over this axis gives for inputs 0..top, or -1 when unknown.
int64_t LargestQuotient(const TAxis& a, int64_t top) {
  if (a.maxWeight < 0 || top < 0 || (top > 0 && a.maxWeight > INT64_MAX / top)) return -1;
  return top * a.maxWeight / a.divisor;
}

// The arithmetic of one pass: sums provably below 2^31 in 32 bits, divided by the reciprocal
// of the axis divisor...
struct TNarrowSums {
  using TSum = uint32_t;
  TReciprocal reciprocal;
  int32_t Divide(uint32_t sum) const { return static_cast<int32_t>(reciprocal.Divide(sum)); }
};

// ...and any others in 64 bits, divided plainly.
struct TWideSums {
  using TSum = int64_t;
  int64_t divisor;
  int32_t Divide(int64_t sum) const { return static_cast<int32_t>(sum / divisor); }
};

// A column tap as the row loop reads it. A tap without source pixels counts as a single pixel
// of weight 0 at byte 0, so its values come out as the 0 such columns always held.
template <typename S>
struct TPackedTap {
  static constexpr uint32_t kSingle = UINT32_MAX;
  size_t first = 0, last = 0;  // byte offsets of the end pixels
  uint32_t between = kSingle;  // pixels between the ends, or kSingle for a one-pixel tap
  S w0 = 0, w1 = 0;
};

template <typename S>
std::vector<TPackedTap<S>> PackTaps(const TAxis& a) {
  std::vector<TPackedTap<S>> packed(a.taps.size());
  for (size_t i = 0; i < a.taps.size(); ++i) {
    const TTap& t = a.taps[i];
    if (!t.valid) continue;
    TPackedTap<S>& p = packed[i];
    p.first = 3 * static_cast<size_t>(t.s0);
    p.last = 3 * static_cast<size_t>(t.s1);
    if (t.s1 != t.s0) p.between = static_cast<uint32_t>(std::max(0, t.s1 - t.s0 - 1));
    p.w0 = static_cast<S>(t.w0);
    p.w1 = static_cast<S>(t.w1);
  }
  return packed;
}

// Channel sums of one source row for every target column, divided by the column divisor. The
// pixels between a tap's ends share one weight, so they are summed first and weighed once.
template <typename TSums>
void ResampleRow(const uint8_t* src, const std::vector<TPackedTap<typename TSums::TSum>>& taps,
                 typename TSums::TSum mid, const TSums& sums, int32_t* out) {
  using S = typename TSums::TSum;
  for (const TPackedTap<S>& t : taps) {
    const uint8_t* p = src + t.first;
    S b = p[0] * t.w0, g = p[1] * t.w0, r = p[2] * t.w0;
    if (t.between != TPackedTap<S>::kSingle) {
      S bm = 0, gm = 0, rm = 0;
      for (uint32_t k = 0; k < t.between; ++k) {
        p += 3;
        bm += p[0], gm += p[1], rm += p[2];
      }
      p = src + t.last;
      b += bm * mid + p[0] * t.w1, g += gm * mid + p[1] * t.w1, r += rm * mid + p[2] * t.w1;
    }
    out[0] = sums.Divide(b);
    out[1] = sums.Divide(g);
    out[2] = sums.Divide(r);
    out += 3;
  }
}

// Horizontally resampled source rows, kept while target rows still need them. They come from a
// whole source, or are put in one by one as they arrive (then `rows` is null).
class THorizontalRows {
 public:
  THorizontalRows(TSourceRows* rows, const TAxis& columns, int capacity)
      : rows_(rows),
        columns_(columns),
        width_(columns.taps.size()),
        narrow_(Fits32(columns, 255)),
        reciprocal_(narrow_ ? columns.divisor : 1) {
    if (narrow_)
      narrowTaps_ = PackTaps<uint32_t>(columns);
    else
      wideTaps_ = PackTaps<int64_t>(columns);
    slots_.resize(static_cast<size_t>(capacity));
    for (Slot& s : slots_)
      s.values.resize(3 * width_);
  }

  // Channel sums of source row t for every target column, divided by the column divisor. Rows
  // put in are all kept that a target row can still draw from (the capacity exceeds a tap's
  // span and taps never go back), so only a whole source is read again.
  const int32_t* Get(int t) {
    Slot& slot = slots_[static_cast<size_t>(t) % slots_.size()];
    if (slot.row == t || rows_ == nullptr) return slot.values.data();
    Put(t, rows_->Row(t));
    return slot.values.data();
  }

  // Source row t, 3 bytes a pixel; it takes the place of the oldest kept row.
  void Put(int t, const uint8_t* src) {
    Slot& slot = slots_[static_cast<size_t>(t) % slots_.size()];
    slot.row = -1;
    Resample(src, slot.values.data());
    slot.row = t;
  }

 private:
  struct Slot {
    int row = -1;
    std::vector<int32_t> values;
  };

  void Resample(const uint8_t* src, int32_t* out) const {
    if (narrow_)
      ResampleRow(src, narrowTaps_, static_cast<uint32_t>(columns_.mid), TNarrowSums{reciprocal_},
                  out);
    else
      ResampleRow(src, wideTaps_, columns_.mid, TWideSums{columns_.divisor}, out);
  }

  TSourceRows* rows_;
  const TAxis& columns_;
  size_t width_;
  bool narrow_;
  TReciprocal reciprocal_;
  std::vector<TPackedTap<uint32_t>> narrowTaps_;  // the taps of the path in use
  std::vector<TPackedTap<int64_t>> wideTaps_;
  std::vector<Slot> slots_;
};

// One target row's channel values: the horizontally resampled source rows of a row tap weighed,
// summed per column and divided by the row divisor.
template <typename TSums>
class TVerticalPass {
 public:
  TVerticalPass(const TAxis& rows, TSums sums, size_t values)
      : rows_(rows), sums_(sums), totals_(values), between_(values), out_(values) {}

  const int32_t* Row(THorizontalRows& hrows, const TTap& t) {
    const size_t n = totals_.size();
    S* totals = totals_.data();
    const int32_t* h = hrows.Get(t.s0);
    const S w0 = static_cast<S>(t.w0);
    for (size_t i = 0; i < n; ++i)
      totals[i] = static_cast<S>(h[i]) * w0;
    if (t.s1 != t.s0) {
      if (t.s1 - t.s0 > 1) {  // the rows between weigh alike: summed first, weighed once
        S* between = between_.data();
        std::fill(between_.begin(), between_.end(), S{0});
        for (int s = t.s0 + 1; s < t.s1; ++s) {
          h = hrows.Get(s);
          for (size_t i = 0; i < n; ++i)
            between[i] += static_cast<S>(h[i]);
        }
        const S mid = static_cast<S>(rows_.mid);
        for (size_t i = 0; i < n; ++i)
          totals[i] += between[i] * mid;
      }
      h = hrows.Get(t.s1);
      const S w1 = static_cast<S>(t.w1);
      for (size_t i = 0; i < n; ++i)
        totals[i] += static_cast<S>(h[i]) * w1;
    }
    int32_t* out = out_.data();
    for (size_t i = 0; i < n; ++i)
      out[i] = sums_.Divide(totals[i]);
    return out;
  }

 private:
  using S = typename TSums::TSum;
  const TAxis& rows_;
  TSums sums_;
  std::vector<S> totals_, between_;
  std::vector<int32_t> out_;
};

// Writes target rows: each row tap's vertical pass, stored column by column from column x0.
// The vertical arithmetic is chosen once, as the horizontal pass's largest value allows.
class TTargetRows {
 public:
  TTargetRows(THorizontalRows& hrows, const TAxis& columns, const TAxis& rows, TRowStore& store,
              int x0)
      : hrows_(hrows), columns_(columns), rows_(rows), store_(store), x0_(x0) {
    // The horizontal pass's values are at most 255 * its largest tap weight / its divisor (255
    // in practice); the vertical sums weigh those.
    const size_t values = 3 * columns.taps.size();
    if (Fits32(rows, LargestQuotient(columns, 255)))
      narrow_ = std::make_unique<TVerticalPass<TNarrowSums>>(
          rows, TNarrowSums{TReciprocal(rows.divisor)}, values);
    else
      wide_ = std::make_unique<TVerticalPass<TWideSums>>(rows, TWideSums{rows.divisor}, values);
  }

  // Target row y from row tap `tap`; false when the tap has no source rows.
  bool Write(int y, size_t tap) {
    const TTap& t = rows_.taps[tap];
    if (!t.valid) return false;
    const int32_t* values = narrow_ ? narrow_->Row(hrows_, t) : wide_->Row(hrows_, t);
    store_.BeginRow(y);
    const int x1 = x0_ + static_cast<int>(columns_.taps.size());
    ForColumns(x0_, x1, store_.Reverse(y), [&](int x) {
      const size_t i = static_cast<size_t>(x - x0_);
      if (!columns_.taps[i].valid) return;
      const int32_t* v = values + 3 * i;
      store_.Store(x, v[2], v[1], v[0]);
    });
    return true;
  }

 private:
  THorizontalRows& hrows_;
  const TAxis& columns_;
  const TAxis& rows_;
  TRowStore& store_;
  int x0_;
  std::unique_ptr<TVerticalPass<TNarrowSums>> narrow_;
  std::unique_ptr<TVerticalPass<TWideSums>> wide_;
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
  THorizontalRows hrows(&sourceRows, columns, rows.maxSpan + 1);
  TRowStore store(*this);
  // Progress counts the rows that are written; rows without source rows are skipped.
  const int handled = static_cast<int>(
      std::count_if(rows.taps.begin(), rows.taps.end(), [](const TTap& t) { return t.valid; }));
  TTargetRows target(hrows, columns, rows, store, x0);
  {
    int step = 0;
    TProgressBracket progress(*this);  // ends before the change is told
    for (int y = y0; y < y1; ++y) {
      if (!target.Write(y, static_cast<size_t>(y - y0))) continue;
      if (Progress(step++, handled - 1)) break;
    }
  }
  Changed();
}

// --- Rows that arrive one by one ---

struct TRowResampler::TState {
  TState(TPixelGraphic& t, int sw, int sh)
      : target(t),
        sourceWidth(sw),
        sourceHeight(sh),
        copy(sw == t.Width() && sh == t.Height()),
        columns(MakeAxis(t.StretchMode(), 0, sw, t.Width(), 0, t.Width() - 1, sw)),
        rows(MakeAxis(t.StretchMode(), 0, sh, t.Height(), 0, t.Height() - 1, sh)),
        hrows(nullptr, columns, rows.maxSpan + 1),
        store(t),
        rowsOut(hrows, columns, rows, store, 0) {}

  TPixelGraphic& target;
  int sourceWidth, sourceHeight;
  bool copy;  // the same size: rows go in as they are, as StretchCopy copies them then
  TAxis columns, rows;
  THorizontalRows hrows;
  TRowStore store;
  TTargetRows rowsOut;
  int pushed = 0;
  size_t nextRow = 0;  // the first target row not written yet
};

TRowResampler::TRowResampler(TPixelGraphic& target, int sourceWidth, int sourceHeight)
    : state_(std::make_unique<TState>(target, sourceWidth, sourceHeight)) {}

TRowResampler::~TRowResampler() = default;

void TRowResampler::PushRow(const uint8_t* bgr) {
  TState& s = *state_;
  if (s.pushed >= s.sourceHeight || s.target.Empty()) return;
  const int r = s.pushed++;
  if (s.copy) {
    std::memcpy(s.target.ScanLine(r), bgr, 3 * static_cast<size_t>(s.sourceWidth));
    return;
  }
  s.hrows.Put(r, bgr);
  // Every target row whose last source row is in now; taps never go back.
  while (s.nextRow < s.rows.taps.size()) {
    const TTap& t = s.rows.taps[s.nextRow];
    if (t.valid && t.s1 > r) break;
    const int y = static_cast<int>(s.nextRow);
    s.rowsOut.Write(y, s.nextRow++);
  }
}

void TRowResampler::Finish() {
  const std::vector<uint8_t> black(3 * static_cast<size_t>(std::max(0, state_->sourceWidth)));
  while (state_->pushed < state_->sourceHeight && !state_->target.Empty()) PushRow(black.data());
  state_->target.Changed();
}

}  // namespace orv
