#pragma once
// Device-independent bitmaps: the header, colour table and pixels of a BMP file without its
// 14-byte file header. BMP files and the clipboard's packed DIBs share this code.
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// Reads a core (12-byte) or info (40-byte) header, its colour table and the pixels from the
// stream position into `graphic`. Header faults raise EPGBMPFileFormatReader with "BMP: " and
// the reason; pixel data that ends early leaves the remaining pixels as they were initialised.
void ReadDIB(TStream& stream, TPixelGraphic& graphic);

// Writes the 40-byte info header, PaletteCount colour-table entries and the pixel storage.
void WritePackedDIB(TStream& stream, const TPixelGraphic& graphic);

}  // namespace orv
