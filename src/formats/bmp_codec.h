#pragma once
// The BMP file writer on its own: TPixelGraphic streams and SaveToStream always write BMP,
// whatever the format lists hold.
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// A complete BMP file: file header, info header, colour table, pixels.
void WriteBMPFile(TStream& stream, const TPixelGraphic& graphic);

}  // namespace orv
