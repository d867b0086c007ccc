#pragma once
// The editor's pixel effects over TFastBMP buffers. The noise effects and Spray Paint draw from
// the program's one random source (random_source.h) in a fixed order, so a given sequence of
// runs gives the same pictures every time.
//
// Effects with a source and a work buffer expect both to be made from the same image; they walk
// the work buffer and never read the source outside its own size. Every effect accepts empty and
// one-pixel buffers.
#include "editing/fast_bmp.h"
#include "engine/color.h"

namespace orv {

// Adds Random(a) - a div 2 to each channel separately (three draws per pixel: blue, green, red).
// A negative amount counts as 0.
void ColorNoise(TFastBMP& work, int a);
// Adds one draw Random(a) - a div 2 to all three channels, so grey stays grey.
void MonoNoise(TFastBMP& work, int a);
// Each work pixel takes a source pixel up to c pixels away, c itself a draw below a.
void SprayPaint(const TFastBMP& source, TFastBMP& work, int a);
// Blocks of a x b pixels, each filled with the pixel a half block into it (the last row or column
// when that lies beyond the buffer). Nothing happens when a or b is 0 or less.
void Mosaic(TFastBMP& work, int a, int b);
// Each channel becomes ((255 - q) + p) div 2 with q the pixel below right; the last two rows use
// the pixel at column 1 of the last row as it was before the effect.
void Emboss(TFastBMP& work);
// A lens of radius amount x Width about the middle, which magnifies the middle by about two.
// Pixels at or beyond the radius keep their source colour.
void Fisheye(const TFastBMP& source, TFastBMP& work, float amount);
// Turns the picture about its middle by a quarter turn less r / v radians at distance r.
void Swirl(const TFastBMP& source, TFastBMP& work, float v);

// The source's colour at (sx, sy), bilinear over the pixel at the truncated position and its
// right and lower neighbours, with positions outside the buffer wrapped around. Black for an
// empty source. Any float is accepted: NaN counts as 0 and huge values are limited first.
TColor WrapSample(const TFastBMP& source, float sx, float sy);

}  // namespace orv
