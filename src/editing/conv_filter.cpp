/*
 * Builds integer kernels and runs them over an image. A set-up method replaces the kernel with its
 * offsets, bias and factor; BeginFilter then derives a table of finished output bytes from them,
 * and FilterPixel or RenderRows read the bound source. The kernel must stay unchanged from
 * BeginFilter to EndFilter, since the table is not rebuilt. Pixels near the border go through
 * PixelAt, which counts only the weights inside the image, while interior pixels can take a
 * quicker path that rounds alike because both rely on Output.
 */
#include "editing/conv_filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "engine/messages.h"
#include "engine/numeric.h"

namespace orv {

namespace {

constexpr int32_t kMaxKernelSide = 99;
// Interior pixels look their output up in a table of every sum the kernel can give, as long
// as that table stays small.
constexpr int64_t kMaxOutputTable = int64_t{1} << 22;

// s is the standard deviation, and each curve encloses an area of 1. The tent reaches zero at s
// times the root of 6 and the rectangle ends at s times the root of 3: with s = 1.16 that is about
// 2.01, so distances 0, 1 and 2 count.
long double Distribution(TDistributionShape shape, long double x, long double s) {
  x = std::fabs(x);
  switch (shape) {
    case TDistributionShape::dsGaussian:
      return std::exp(-x * x / (2 * s * s)) / (s * std::sqrt(2 * std::numbers::pi_v<long double>));
    case TDistributionShape::dsTent: {
      const long double a = s * std::sqrt(6.0L);
      return x <= a ? x * (-1 / (a * a)) + 1 / a : 0;
    }
    case TDistributionShape::dsRect: {
      const long double a = s * std::sqrt(3.0L);
      return x <= a ? 1 / (2 * a) : 0;
    }
  }
  return 0;
}

// The interior's inner loop, built for the widest vector unit the processor has.
__attribute__((target_clones("avx2", "default"))) void MultiplyAdd(int32_t* acc,
                                                                    const uint8_t* row,
                                                                    size_t n, int32_t weight) {
  for (size_t i = 0; i < n; ++i) acc[i] += weight * row[i];
}

}  // namespace

TConvFilter::TConvFilter() : values_{1} {}

void TConvFilter::SetWidth(int32_t v) {
  if (v < 1 || v > kMaxKernelSide)
    throw EPGConvFilter(PGLangStrFmt(msg::OutOfRange, "TConvFilter.Width"));
  if (v == width_) return;
  width_ = v;
  values_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
}

void TConvFilter::SetHeight(int32_t v) {
  if (v < 1 || v > kMaxKernelSide)
    throw EPGConvFilter(PGLangStrFmt(msg::OutOfRange, "TConvFilter.Height"));
  if (v == height_) return;
  height_ = v;
  values_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
}

int32_t& TConvFilter::Cell(int col, int row) {
  if (col < 0 || col >= width_ || row < 0 || row >= height_)
    throw EPGConvFilter(PGLangStr(msg::XYIndexOutOfRange));
  return values_[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(width_)];
}

int32_t TConvFilter::Values(int col, int row) const {
  return const_cast<TConvFilter*>(this)->Cell(col, row);
}

void TConvFilter::SetValues(int col, int row, int32_t v) {
  Cell(col, row) = v;
}

int64_t TConvFilter::KernelSum() const {
  int64_t sum = 0;
  for (int32_t v : values_)
    sum += v;
  return sum;
}

int32_t TConvFilter::Centre() const {
  return Values(width_ / 2, height_ / 2);
}

void TConvFilter::SetCentre(int32_t v) {
  SetValues(width_ / 2, height_ / 2, v);
}

void TConvFilter::Negate() {
  for (int32_t& v : values_)
    v = -v;
}

void TConvFilter::SetDistribution(TDistributionShape shape, bool useDistance,
                                  long double stdDeviation) {
  const auto f = [&](long double x) { return Distribution(shape, x, stdDeviation); };
  // Per shape: the weight of distance k along an axis (the radius ends before the first that is
  // not positive) and the weight of a cell at offset (dx, dy).
  std::function<int64_t(long double)> axisWeight;
  std::function<int32_t(long double, long double)> cellWeight;
  if (shape == TDistributionShape::dsGaussian || shape == TDistributionShape::dsTent) {
    const long double f0 = f(0);
    // The scale gives the centre cell weight 16 in both modes; without useDistance a cell is a
    // product of two curve values, so f0 enters twice. A Gaussian of deviation 1 weighs 16, 10, 2
    // and then 0 along the axis, which makes a 5 x 5 kernel.
    const long double scale = useDistance ? 16 / f0 : 16 / (f0 * f0);
    axisWeight = [=](long double k) {
      return useDistance ? Round(f(k) * scale) : Round(f0 * (f(k) * scale));
    };
    cellWeight = [=](long double dx, long double dy) {
      return static_cast<int32_t>(
          Round(useDistance ? f(std::sqrt(dx * dx + dy * dy)) * scale : f(dx) * scale * f(dy)));
    };
  } else if (shape == TDistributionShape::dsRect) {
    axisWeight = [=](long double k) { return f(k) > 0 ? 1 : 0; };
    cellWeight = [=](long double dx, long double dy) {
      return (useDistance ? f(std::sqrt(dx * dx + dy * dy)) : f(dx) * f(dy)) > 0 ? 1 : 0;
    };
  }
  int32_t radius = 0;
  if (axisWeight) {
    int32_t k = 0;
    // The bound on k ends the search for very wide curves; a radius above 49 then makes SetWidth
    // raise.
    while (axisWeight(k) > 0 && k <= kMaxKernelSide)
      ++k;
    radius = k - 1;
    SetWidth(2 * radius + 1);
    SetHeight(2 * radius + 1);
    for (int row = 0; row < height_; ++row)
      for (int col = 0; col < width_; ++col)
        SetValues(col, row, cellWeight(col - radius, row - radius));
  }
  // The negative offset centres the kernel on the output pixel. Bias and factor are reset because
  // an earlier SetContour may have changed them.
  offsetX_ = offsetY_ = -radius;
  bias_ = 0;
  factor_ = 1.0L;
}

void TConvFilter::SetSharpen(TDistributionShape shape, bool useDistance, long double stdDeviation,
                             long double percent) {
  SetDistribution(shape, useDistance, stdDeviation);
  const int64_t s = KernelSum();
  Negate();
  // The surrounding cells are now negative, and a smaller percent enlarges the centre against
  // them, which weakens the effect. Thirteen cells of weight 1 at 50 percent give a centre of 26
  // and a total of 26 - 12 = 14. percent is a divisor and must not be zero.
  SetCentre(static_cast<int32_t>(Round(100 / percent * s)));
}

void TConvFilter::SetDetail(TDistributionShape shape, bool useDistance, long double stdDeviation,
                            long double percent) {
  SetDistribution(shape, useDistance, stdDeviation);
  const int64_t s = KernelSum(), w0 = Centre();
  Negate();
  // s - w0 + 1 is one more than the negated neighbours take away, so at 100 percent the kernel
  // adds up to 1.
  SetCentre(static_cast<int32_t>(Round(100 / percent * (s - w0 + 1))));
}

void TConvFilter::SetSmooth(TDistributionShape shape, bool useDistance, long double stdDeviation,
                            long double percent) {
  SetDistribution(shape, useDistance, stdDeviation);
  const int64_t s = KernelSum(), w0 = Centre();
  // percent is the share of the smoothed image in the result. At 50 the centre gains s, the total
  // becomes 2s, and each output is half source pixel, half average.
  SetCentre(static_cast<int32_t>(w0 + Round((100 / percent - 1) * s)));
}

void TConvFilter::SetContour(TDistributionShape shape, bool useDistance, long double stdDeviation,
                             long double percent, bool whiteBk) {
  SetDistribution(shape, useDistance, stdDeviation);
  const int64_t s = KernelSum(), w0 = Centre();
  Negate();
  // The weights add up to 1, so a flat interior area sums to its own value. On white, percent
  // times that value plus 255 clamps to 255; a pixel darker than its surroundings can sum below
  // zero and falls towards 0. On black the factor's sign is turned, so flat areas clamp to 0 and
  // negative sums rise.
  SetCentre(static_cast<int32_t>(s - w0 + 1));
  bias_ = whiteBk ? 100 : 0;
  factor_ = whiteBk ? percent : -percent;
}

void TConvFilter::SetBlur(long double percent, long double radius) {
  const int32_t n = static_cast<int32_t>(Round(radius));
  SetWidth(2 * n + 1);
  SetHeight(2 * n + 1);
  offsetX_ = -(width_ / 2);
  offsetY_ = -(height_ / 2);
  bias_ = 0;
  factor_ = 1.0L;
  // SetWidth and SetHeight keep the cells when the size is unchanged, so old weights have to be
  // cleared before counting.
  std::fill(values_.begin(), values_.end(), 0);
  // Drops 360 samples, one per degree, on a circle of the given radius; cells hit more often weigh
  // more. The samples add up to 360, which the centre adjustment below relies on: at 50 percent
  // the centre gains another 360, half the total.
  for (int i = 0; i < 360; ++i) {
    const long double a = i * std::numbers::pi_v<long double> / 180;
    const int col = static_cast<int>(Round(radius * std::sin(a)) - offsetX_);
    const int row = static_cast<int>(Round(radius * std::cos(a)) - offsetY_);
    ++Cell(col, row);
  }
  SetCentre(static_cast<int32_t>(Centre() + Round((100 / percent - 1) * 360)));
}

uint8_t TConvFilter::Output(int64_t sum, int64_t weights) const {
  // With weights that cancel out to zero the plain sum is used instead of a quotient. Bias is a
  // percentage of 255, so 100 adds full white.
  const long double v =
      weights != 0 ? static_cast<long double>(sum) / weights : static_cast<long double>(sum);
  return static_cast<uint8_t>(
      std::clamp<int64_t>(Round(factor_ * v + bias_ * 255 * 0.01L), 0, 255));
}

// --- Running ---

void TConvFilter::BeginFilter(const TPixelGraphic* source) {
  TPGFilter::BeginFilter(source);
  // An empty rows24_ tells SourceRow to read the 24-bit source directly, so rows of an earlier
  // source must not remain.
  rows24_.clear();
  if (source->BitCount() != TBitCount::bc24) {
    const int w = source->Width(), h = source->Height();
    rows24Stride_ = 3 * static_cast<size_t>(w);
    rows24_.resize(rows24Stride_ * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor c = source->Pixels(x, y);
        uint8_t* p =
            rows24_.data() + static_cast<size_t>(y) * rows24Stride_ + 3 * static_cast<size_t>(x);
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
  }
  // A channel sum is lowest when 255 lies under every negative weight and 0 under the others, and
  // highest the other way round. A centre of 26 with twelve cells of -1 spans -3060..6630, a table
  // of 9691 entries. Too wide a span leaves the table empty, and RenderRows then uses PixelAt
  // throughout.
  int64_t low = 0, high = 0;
  fullWeight_ = 0;
  for (int32_t v : values_) {
    (v < 0 ? low : high) += int64_t{255} * v;
    fullWeight_ += v;
  }
  lowestSum_ = low;
  outputs_.clear();
  if (high - low + 1 <= kMaxOutputTable) {
    outputs_.resize(static_cast<size_t>(high - low + 1));
    for (int64_t s = low; s <= high; ++s)
      outputs_[static_cast<size_t>(s - low)] = Output(s, fullWeight_);
  }
}

void TConvFilter::EndFilter() {
  TPGFilter::EndFilter();
  rows24_ = {};
  outputs_ = {};
}

const uint8_t* TConvFilter::SourceRow(int y) const {
  if (rows24_.empty()) return source_->ScanLine(y);
  return rows24_.data() + static_cast<size_t>(y) * rows24Stride_;
}

void TConvFilter::PixelAt(int x, int y, uint8_t* out) const {
  const int w = source_->Width(), h = source_->Height();
  // Dividing by only the weights met keeps borders from darkening: a 3 x 3 kernel of ones centred
  // on a corner pixel sums four cells and divides by 4.
  int64_t weights = 0, sum[3] = {0, 0, 0};
  for (int row = 0; row < height_; ++row) {
    const int sy = y + row + offsetY_;
    if (sy < 0 || sy >= h) continue;
    const uint8_t* src = SourceRow(sy);
    const int32_t* k = values_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
    for (int col = 0; col < width_; ++col) {
      const int sx = x + col + offsetX_;
      if (sx < 0 || sx >= w) continue;
      const int64_t v = k[col];
      const uint8_t* p = src + 3 * static_cast<size_t>(sx);
      weights += v;
      sum[0] += v * p[0];
      sum[1] += v * p[1];
      sum[2] += v * p[2];
    }
  }
  for (int c = 0; c < 3; ++c)
    out[c] = Output(sum[c], weights);
}

TColor TConvFilter::FilterPixel(int x, int y) const {
  uint8_t bgr[3];
  PixelAt(x, y, bgr);
  return RGB(bgr[2], bgr[1], bgr[0]);
}

void TConvFilter::RenderRows(int y0, int y1, uint8_t* out, size_t stride) const {
  const int w = source_->Width(), h = source_->Height();
  // Columns and rows whose every kernel cell lies inside the image; the rest go by the rule.
  const int xLow = std::max(0, -offsetX_);
  // A kernel 5 wide with offset -2 on 100 columns gives xLow = 2 and xHigh = 97, whose last cell
  // reaches column 99.
  const int xHigh = std::min(w - 1, w - width_ - offsetX_);
  int64_t magnitude = 0;
  for (int32_t v : values_)
    magnitude += std::abs(int64_t{v});
  // The magnitude bound keeps every partial sum within the int32_t accumulators, whatever the
  // order of the weights. An image too narrow for an interior also takes the slow path.
  const bool fast = !outputs_.empty() && xLow <= xHigh && magnitude * 255 < (int64_t{1} << 31);
  std::vector<int32_t> acc;
  for (int y = y0; y < y1; ++y, out += stride) {
    const bool rowInside = y + offsetY_ >= 0 && y + offsetY_ + height_ - 1 < h;
    if (!fast || !rowInside) {
      for (int x = 0; x < w; ++x)
        PixelAt(x, y, out + 3 * static_cast<size_t>(x));
      continue;
    }
    for (int x = 0; x < xLow; ++x)
      PixelAt(x, y, out + 3 * static_cast<size_t>(x));
    for (int x = xHigh + 1; x < w; ++x)
      PixelAt(x, y, out + 3 * static_cast<size_t>(x));
    // Interior: whole-row multiply-adds per kernel cell, which the compiler vectorises.
    const size_t begin = 3 * static_cast<size_t>(xLow), end = 3 * static_cast<size_t>(xHigh + 1);
    acc.assign(end - begin, 0);
    int32_t* a = acc.data();
    // n counts bytes, not pixels: all three channels take the same weight, so a row is handled as
    // one run.
    const size_t n = end - begin;
    for (int row = 0; row < height_; ++row) {
      const uint8_t* src = SourceRow(y + row + offsetY_);
      const int32_t* k = values_.data() + static_cast<size_t>(row) * static_cast<size_t>(width_);
      for (int col = 0; col < width_; ++col) {
        const int32_t v = k[col];
        if (v == 0) continue;
        MultiplyAdd(a, src + begin + 3 * static_cast<ptrdiff_t>(col + offsetX_), n, v);
      }
    }
    const uint8_t* table = outputs_.data();
    uint8_t* o = out + begin;
    // Every cell took part here, so the sum lies within the table's range and fullWeight_ was the
    // right divisor.
    for (size_t i = 0; i < n; ++i)
      o[i] = table[a[i] - lowestSum_];
  }
}

}  // namespace orv
