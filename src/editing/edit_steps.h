#pragma once
// The editor's filter and effect commands as plain steps on an image, so the image editor and
// orvella-cli run the same code. Point filters work in place (a palette image keeps its bit
// count and indices; only its palette changes); convolution filters, Pencil Drawing and the
// effects give a 24-bit image; Posterize gives a 4-bit image of 8 optimised colours.
#include <memory>
#include <string>

#include "editing/conv_filter.h"
#include "engine/pixel_graphic.h"

namespace orv {

enum class TEditKind {
  Negative,
  GrayScale,
  GrayScaleUnweighted,
  BCG,
  BCGY,
  RGB,
  CMY,
  YCbCr,
  HLS,
  HSV,
  Sharpen,
  Detail,
  Smooth,
  Contour,
  Blur,
  Pencil,
  Posterize,
  Emboss,
  Fisheye,
  Swirl,
  Spray,
  MonoNoise,
  ColorNoise,
  Mosaic,
  Bevel,
};

struct TEditStep {
  TEditKind kind = TEditKind::Negative;
  // BCG: brightness, contrast, gamma. Shifts: the three dialog values. Convolutions: standard
  // deviation and percent (Blur: percent and radius). Spray, noise, mosaic: the amount.
  long double values[3] = {0, 0, 0};
  TDistributionShape shape = TDistributionShape::dsGaussian;
  bool radial = true;           // convolutions: UseDistance
  bool whiteBackground = true;  // Contour
};

// Runs `step` on `image`; steps that make a new image replace it.
void ApplyEditStep(std::unique_ptr<TPixelGraphic>& image, const TEditStep& step);
// Whether a step makes a new image (convolutions, effects, Pencil, Posterize, the bevel) rather
// than changing the image in place (point filters).
bool MakesNewImage(TEditKind kind);
// The result of `step` as a new image; the source is left as it was.
std::unique_ptr<TPixelGraphic> EditedImage(const TPixelGraphic& image, const TEditStep& step);

// The editor's Pencil Drawing: a contour (Rect, radial, 1.16, 792 %, white background) into a
// new 24-bit image, then grey (RGB weighting) in place.
std::unique_ptr<TPixelGraphic> PencilDrawing(const TPixelGraphic& image);
// The editor's Posterize: a 4-bit copy of 8 optimised colours, without diffusion.
std::unique_ptr<TPixelGraphic> Posterize(const TPixelGraphic& image);

}  // namespace orv
