#pragma once
// TConvFilter: each output pixel is the weighted sum of the source pixels under an integer
// kernel, divided by the weights that fall inside the image, then scaled, offset and clamped.
// The set-up operations build the program's Sharpen, Detail, Smooth, Contour and Blur kernels
// from a distribution shape.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/filters.h"

namespace orv {

// A kernel size or cell out of range.
ORV_DECLARE_EXCEPTION(EPGConvFilter, EPixelGraphic);

enum class TDistributionShape : uint8_t { dsGaussian, dsTent, dsRect };

class TConvFilter : public TPGFilter {
 public:
  TConvFilter();
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TConvFilter>(); }
  void BeginFilter(const TPixelGraphic* source) override;
  void EndFilter() override;
  TColor FilterPixel(int x, int y) const override;
  void RenderRows(int y0, int y1, uint8_t* out, size_t stride) const override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // A new size clears every cell; sizes outside 1..99 raise EPGConvFilter.
  void SetWidth(int32_t v);
  void SetHeight(int32_t v);
  int32_t Values(int col, int row) const;
  void SetValues(int col, int row, int32_t v);
  int32_t OffsetX() const { return offsetX_; }
  void SetOffsetX(int32_t v) { offsetX_ = v; }
  int32_t OffsetY() const { return offsetY_; }
  void SetOffsetY(int32_t v) { offsetY_ = v; }
  long double Bias() const { return bias_; }
  void SetBias(long double v) { bias_ = v; }
  long double Factor() const { return factor_; }
  void SetFactor(long double v) { factor_ = v; }

  void SetDistribution(TDistributionShape shape, bool useDistance, long double stdDeviation);
  void SetSharpen(TDistributionShape shape, bool useDistance, long double stdDeviation,
                  long double percent);
  void SetDetail(TDistributionShape shape, bool useDistance, long double stdDeviation,
                 long double percent);
  void SetSmooth(TDistributionShape shape, bool useDistance, long double stdDeviation,
                 long double percent);
  void SetContour(TDistributionShape shape, bool useDistance, long double stdDeviation,
                  long double percent, bool whiteBk);
  void SetBlur(long double percent, long double radius);

  // The output channel for a weighted channel sum and the weights that took part.
  uint8_t Output(int64_t sum, int64_t weights) const;

 private:
  int32_t& Cell(int col, int row);
  int64_t KernelSum() const;
  int32_t Centre() const;
  void SetCentre(int32_t v);
  void Negate();
  // The source row `y` as blue, green, red bytes.
  const uint8_t* SourceRow(int y) const;
  // One pixel by the rule, cells outside the image left out.
  void PixelAt(int x, int y, uint8_t* out) const;

  std::vector<int32_t> values_;
  int32_t width_ = 1;
  int32_t height_ = 1;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  long double bias_ = 0;
  long double factor_ = 1.0L;

  // Set while bound: the source's colours as 24-bit rows when it has another bit count, and
  // the outputs of every channel sum a full kernel can give (interior pixels look them up).
  std::vector<uint8_t> rows24_;
  size_t rows24Stride_ = 0;
  std::vector<uint8_t> outputs_;
  int64_t lowestSum_ = 0;
  int64_t fullWeight_ = 0;
};

}  // namespace orv
