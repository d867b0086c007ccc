#pragma once
// Device-independent bitmaps: the header, colour table and pixels of a BMP file without its
// 14-byte file header. BMP files and the clipboard's packed DIBs share this code.
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// Faults of the BMP codec and of packed DIBs ("BMP: " + message).
ORV_DECLARE_EXCEPTION(EPGBMPFileFormatReader, EPixelGraphic);
// Clipboard data that is not a packed DIB.
ORV_DECLARE_EXCEPTION(EPGUnknownClipboardFormat, EPixelGraphic);

// The facts of a core or info header that reading needs.
struct TDIBHeader {
  uint32_t size = 0;  // 12 core, 40 info, 52/56 info with masks, 64 OS/2 2.x, 108 V4, 124 V5
  bool core = false;  // the 12-byte OS/2 header
  int width = 0;
  int height = 0;  // always positive
  bool topDown = false;
  int planes = 1;
  int bitCount = 0;
  uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  bool headerMasks = false;  // the header itself holds the red, green and blue masks
  uint32_t masks[3] = {0, 0, 0};
};

// The header's name for the file's facts: "V4", "V5", "OS/2 2.x", or "" for the 12- and 40-byte
// forms.
const char* DIBHeaderName(const TDIBHeader& header);

// Reads and checks the header at the stream position, raising the reader's messages for faults.
TDIBHeader ReadDIBHeader(TStream& stream);

// Reads a core (12-byte), info (40-byte) or extended info header (52, 56, 108 and 124 bytes;
// the 64-byte OS/2 2.x form), its colour table and the pixels from the stream position into
// `graphic`. What the extended forms add beyond their masks (colour space, profile) is not used. Header faults raise EPGBMPFileFormatReader with "BMP: " and
// the reason; pixel data that ends early leaves the remaining pixels as they were initialised.
// `pixelOffset`, when known (a BMP file header gives it), is where the pixels start relative to
// the header; -1 reads them right after the colour table.
void ReadDIB(TStream& stream, TPixelGraphic& graphic, int64_t pixelOffset = -1);

// The colour-table entries a written DIB holds: the palette, or for a 1-, 4- or 8-bit image
// without palette the full table of black entries (a count of 0 would tell readers "full
// table" and they would take the pixels for the missing colours).
int DIBColorTableEntries(const TPixelGraphic& graphic);

// Writes the 40-byte info header, DIBColorTableEntries colour-table entries and the pixel
// storage.
void WritePackedDIB(TStream& stream, const TPixelGraphic& graphic);

}  // namespace orv
