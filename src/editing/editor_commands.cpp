/*
 * Builds the results of the editor's image commands as new TPixelGraphic objects, leaving the
 * const source alone and handing ownership to the caller. Rotate, crop and border start from
 * LikeSource, which carries over bit count and palette. Resizing, colour resolution and GIF
 * reduction set up a format of their own: size, palette and conversion options go in first, and
 * CopyFrom comes last because it converts the pixels with them.
 */
#include "editing/editor_commands.h"

#include <algorithm>
#include <cstdint>

#include "engine/numeric.h"

namespace orv {

namespace {

// An empty image with the source's bit count and palette, to receive a result.
std::unique_ptr<TPixelGraphic> LikeSource(const TPixelGraphic& image) {
  auto next = std::make_unique<TPixelGraphic>();
  next->SetBitCount(image.BitCount());
  if (image.BitCount() != TBitCount::bc24) next->CopyPaletteFrom(image);
  return next;
}

}  // namespace

std::unique_ptr<TPixelGraphic> RotatedImage(const TPixelGraphic& image, double angle) {
  auto next = LikeSource(image);
  next->SetRotateInterpolation(true);
  next->Rotate(image, angle, true);
  return next;
}

double ArbitraryAngle(int typed, bool counterClockwise) {
  // 90 counter-clockwise becomes 270 clockwise; 0 becomes 360, not 0.
  return counterClockwise ? 360.0 - typed : typed;
}

std::unique_ptr<TPixelGraphic> CroppedImage(const TPixelGraphic& image, int left, int top,
                                            int width, int height) {
  // A selection may hang off the picture; only what lies on it is kept.
  const int64_t l = std::max<int64_t>(left, 0);
  const int64_t t = std::max<int64_t>(top, 0);
  // The sums are taken in 64 bits so left + width cannot overflow int. With left -10 and width 50
  // on a picture 100 wide, l is 0 and r is 40, leaving 40 columns.
  const int64_t r = std::min<int64_t>(int64_t{left} + width, image.Width());
  const int64_t b = std::min<int64_t>(int64_t{top} + height, image.Height());
  // A zero or negative width or height ends here too, since r cannot then exceed l.
  if (l >= r || t >= b) return nullptr;
  auto next = LikeSource(image);
  next->SetSize(static_cast<int>(r - l), static_cast<int>(b - t), image.BitCount());
  // Raw indices are copied without a colour match, which holds because LikeSource gave both images
  // the same palette.
  for (int y = 0; y < next->Height(); ++y)
    for (int x = 0; x < next->Width(); ++x)
      next->SetPixelIndex(x, y, image.PixelIndex(static_cast<int>(l) + x, static_cast<int>(t) + y));
  return next;
}

std::unique_ptr<TPixelGraphic> BorderedImage(const TPixelGraphic& image, bool oval, int width,
                                             TColor color) {
  auto next = LikeSource(image);
  next->MakeBorder(image, oval, width, color);
  return next;
}

std::unique_ptr<TPixelGraphic> ResizedImage(const TPixelGraphic& image, int width, int height) {
  auto next = std::make_unique<TPixelGraphic>();
  next->SetStretchMode(image.StretchMode());
  next->SetSize(width, height, TBitCount::bc24);
  next->CopyFrom(image);
  return next;
}

int ConstrainedSide(int newSide, int oldSide, int oldOther) {
  if (oldSide == 0) return oldOther;
  // A new side of 300 for an old 200 x 150 gives 225. Long double keeps the product from
  // overflowing int, and the clamp below holds huge results within its range.
  const long double v = static_cast<long double>(newSide) * oldOther / oldSide;
  return static_cast<int>(std::clamp<int64_t>(Round(v), INT32_MIN, INT32_MAX));
}

std::unique_ptr<TPixelGraphic> ColorResolutionImage(const TPixelGraphic& image,
                                                    const TColorRezChoice& choice) {
  auto next = std::make_unique<TPixelGraphic>();
  next->SetSize(image.Width(), image.Height(), choice.bits);
  if (choice.bits != TBitCount::bc24) {
    // An optimised palette takes precedence over choice.kind, and system colours are added only at
    // 8 bits.
    if (choice.optimizedColors > 0)
      BuildOptimizedPalette(*next, image, choice.optimizedColors,
                            choice.bits == TBitCount::bc8 && choice.addSystemColors);
    else
      next->SetPaletteIdent(choice.kind);
  }
  next->SetDither(choice.dither);
  next->SetRGBWeighting(choice.rgbWeighting);
  next->CopyFrom(image);
  return next;
}

std::unique_ptr<TPixelGraphic> ReducedForGIF(const TPixelGraphic& image) {
  auto next = std::make_unique<TPixelGraphic>();
  if (image.BitCount() != TBitCount::bc24) {
    next->Assign(&image);
    return next;
  }
  next->SetDither(true);
  next->SetRGBWeighting(true);
  next->SetSize(image.Width(), image.Height(), TBitCount::bc8);
  BuildOptimizedPalette(*next, image, 252, true);
  next->CopyFrom(image);
  return next;
}

}  // namespace orv
