#pragma once
// The image editor's commands as plain functions on an image, apart from any window: each makes
// a new image from the current one (or changes it in place), so the window only keeps the undo
// copy, asks its dialogs and hands the result to its view. orvella-cli runs the same functions.
#include <memory>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

namespace orv {

// Turned clockwise by `angle` degrees about the middle, grown to the turned picture's bounding
// box, with the source's bit count and palette; interpolated except for quarter turns.
std::unique_ptr<TPixelGraphic> RotatedImage(const TPixelGraphic& image, double angle);

// The angle of the "Arbitrary..." dialog: the typed number clockwise, or 360 less it.
double ArbitraryAngle(int typed, bool counterClockwise);

// The part of the picture under a selection, pixel values and palette unchanged. The rectangle
// is cut to the picture first; nullptr when nothing of it lies on the picture.
std::unique_ptr<TPixelGraphic> CroppedImage(const TPixelGraphic& image, int left, int top,
                                            int width, int height);

// A frame of `width` pixels in `color` painted over the picture's edge (an ellipse outside which
// everything is painted, with `oval`).
std::unique_ptr<TPixelGraphic> BorderedImage(const TPixelGraphic& image, bool oval, int width,
                                             TColor color);

// A 24-bit copy resampled to width x height.
std::unique_ptr<TPixelGraphic> ResizedImage(const TPixelGraphic& image, int width, int height);

// "Constrain Proportions": the other side for a new side, Round(newSide * oldOther / oldSide).
// The old side 0 leaves the other as it was.
int ConstrainedSide(int newSide, int oldSide, int oldOther);

// What the colour-resolution dialog chose.
struct TColorRezChoice {
  TBitCount bits = TBitCount::bc24;
  TPaletteIdent kind = TPaletteIdent::pTrueColor;  // a fixed palette, when optimizedColors is 0
  int optimizedColors = 0;                         // an optimised palette of this many colours
  bool addSystemColors = false;                    // for an 8-bit optimised palette
  bool dither = true;
  bool rgbWeighting = true;
};
std::unique_ptr<TPixelGraphic> ColorResolutionImage(const TPixelGraphic& image,
                                                    const TColorRezChoice& choice);

// The picture a GIF holds: true colour reduced to 252 optimised colours with the 16 system
// colours and diffusion; palette pictures copied as they are.
std::unique_ptr<TPixelGraphic> ReducedForGIF(const TPixelGraphic& image);

}  // namespace orv
