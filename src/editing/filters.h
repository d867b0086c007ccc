#pragma once
// Filters: objects that, bound to a source image, say what each pixel becomes. Point filters
// (Negative, GrayScale, BCG and the colour-space shifts) map one colour to another, so a palette
// image is filtered through its palette alone; the convolution filter (conv_filter.h) looks at
// neighbourhoods. ApplyFilter runs any filter over a whole image.
#include <array>
#include <cstdint>
#include <memory>

#include "editing/color_spaces.h"
#include "engine/color.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"

namespace orv {

// A filter cannot be applied ("Cannot apply this filter to a source that is identical to the
// target").
ORV_DECLARE_EXCEPTION(EPGFilter, EPixelGraphic);
// A colour with saturation 0 was given a defined hue.
ORV_DECLARE_EXCEPTION(EPGSaturationHue, EPixelGraphic);

class TPGFilterClass {
 public:
  virtual ~TPGFilterClass() = default;
};

class TPGFilter : public TPGFilterClass {
 public:
  // A new filter of the same class with its default settings.
  virtual std::unique_ptr<TPGFilter> Create() const { return std::make_unique<TPGFilter>(); }
  virtual void BeginFilter(const TPixelGraphic* source) { source_ = source; }
  virtual TColor FilterPixel(int x, int y) const;
  virtual void EndFilter() { source_ = nullptr; }
  virtual bool IsPointFilter() const { return false; }
  virtual TColor FilterColor(TColor color) const { return color; }

  // The filtered colours of rows [y0, y1) of the bound source into `out` (3 bytes a pixel,
  // blue, green, red; `stride` bytes a row), exactly as FilterPixel gives them. May run on
  // several threads at once for disjoint rows, so it must not change the filter.
  virtual void RenderRows(int y0, int y1, uint8_t* out, size_t stride) const;

  const TPixelGraphic* Source() const { return source_; }

 protected:
  const TPixelGraphic* source_ = nullptr;
};

// The point filters' common part: FilterPixel is FilterColor of the source colour. Filters
// whose colour map works channel by channel through tables say so, so that true-colour rows go
// through the tables.
class TPointFilter : public TPGFilter {
 public:
  TColor FilterPixel(int x, int y) const override;
  bool IsPointFilter() const override { return true; }
  void RenderRows(int y0, int y1, uint8_t* out, size_t stride) const override;
  // Fills the tables (red, green, blue) and returns true when FilterColor is one table lookup a
  // channel.
  virtual bool ChannelTables(std::array<TChannelTable, 3>&) const { return false; }
};

class TNegativeFilter : public TPointFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TNegativeFilter>(); }
  TColor FilterColor(TColor color) const override;
  bool ChannelTables(std::array<TChannelTable, 3>& tables) const override;
};

class TGrayScaleFilter : public TPointFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override {
    return std::make_unique<TGrayScaleFilter>();
  }
  TColor FilterColor(TColor color) const override;
  bool RGBWeighting() const { return rgbWeighting_; }
  void SetRGBWeighting(bool v) { rgbWeighting_ = v; }

 private:
  bool rgbWeighting_ = true;
};

// Brightness (percent), contrast and gamma through one table built at BeginFilter; with UseY
// only the luminance changes.
class TBCGFilter : public TPointFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TBCGFilter>(); }
  void BeginFilter(const TPixelGraphic* source) override;
  TColor FilterColor(TColor color) const override;
  bool ChannelTables(std::array<TChannelTable, 3>& tables) const override;

  bool UseY() const { return useY_; }
  void SetUseY(bool v) { useY_ = v; }
  int32_t Brightness() const { return brightness_; }
  void SetBrightness(int32_t v) { brightness_ = v; }
  long double Contrast() const { return contrast_; }
  void SetContrast(long double v) { contrast_ = v; }
  long double Gamma() const { return gamma_; }
  void SetGamma(long double v) { gamma_ = v; }
  const TChannelTable& Table() const { return table_; }

 private:
  TChannelTable table_{};
  bool useY_ = false;
  int32_t brightness_ = 1;
  long double contrast_ = 1.0L;
  long double gamma_ = 1.0L;
};

// The colour-space shift filters: three tables of the shifted component values, the identity
// when made.
class TXXXFilter : public TPointFilter {
 public:
  TXXXFilter();
  TChannelTable Table1, Table2, Table3;
};

class TRGBFilter : public TXXXFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TRGBFilter>(); }
  TColor FilterColor(TColor color) const override;
  bool ChannelTables(std::array<TChannelTable, 3>& tables) const override;
};

class TCMYFilter : public TXXXFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TCMYFilter>(); }
  TColor FilterColor(TColor color) const override;
  bool ChannelTables(std::array<TChannelTable, 3>& tables) const override;
};

class TYCbCrFilter : public TXXXFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<TYCbCrFilter>(); }
  TColor FilterColor(TColor color) const override;
};

class THLSFilter : public TXXXFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<THLSFilter>(); }
  TColor FilterColor(TColor color) const override;
};

class THSVFilter : public TXXXFilter {
 public:
  std::unique_ptr<TPGFilter> Create() const override { return std::make_unique<THSVFilter>(); }
  TColor FilterColor(TColor color) const override;
};

// How the filter dialogs fill a shift table: a percent value -100..100 shifts every entry by
// V * 255 div 100 (clamped); a hue -180..180 degrees shifts by H * 256 div 360 steps around
// the circle.
void FillPercentTable(TChannelTable& table, int percent);
void FillHueTable(TChannelTable& table, int degrees);

// Fills `target` with `filter` applied to `source`. `source` may be `target` only for a point
// filter. Palette images under point filters change only their palette; everything else goes
// pixel by pixel (serpentine, with error diffusion when the target dithers), with progress after
// every row and an abort that keeps the rows done.
void ApplyFilter(TPixelGraphic& target, TPGFilter& filter, const TPixelGraphic& source);

}  // namespace orv
