#pragma once
// Writes one palette image as a GIF file through giflib, the way the program's animated-GIF
// component saves a picture: the image, interlace and transparency flags in, a numeric error code
// out. Not part of the format lists (GIF has no writer there); callers use it directly.
#include <string>

#include "engine/color.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// The codes besides 0 (written) and giflib's own error numbers (E_GIF_ERR_*, 1 to 10; for
// example E_GIF_ERR_OPEN_FAILED when the file cannot be made, E_GIF_ERR_WRITE_FAILED or
// E_GIF_ERR_DISK_IS_FULL when writing stops: giflib gives the second for the coded pixels).
//
// The image is empty, not of 1, 4 or 8 bits, or wider or taller than a GIF can hold (65535).
inline constexpr int kGIFErrorUnsupportedImage = -1;
// The finished file could not take the target's place (the target is left as it was).
inline constexpr int kGIFErrorReplaceFailed = -2;

// Writes `image` as a one-frame GIF file into `stream` at its position. The colour table is the
// image's palette, grown with black entries to a power of two of at least 2 entries and to
// cover every pixel index the image holds. With `transparent` a graphic control block marks as
// transparent the palette entry equal to `transparentColor`, or else the nearest entry (least
// sum of squared channel differences, the lowest index on ties). With `interlaced` the rows
// are stored in the four interlace passes. Returns 0 or an error code above; after a failure
// the stream holds a partial file.
int WriteGIFStream(const TPixelGraphic& image, TStream& stream, bool interlaced, bool transparent,
                   TColor transparentColor);

// The same into a file: written beside `fileName` and renamed over it only when complete, so a
// failure leaves no partial file and any earlier file as it was.
int WriteGIFFile(const TPixelGraphic& image, const std::string& fileName, bool interlaced,
                 bool transparent, TColor transparentColor);

}  // namespace orv
