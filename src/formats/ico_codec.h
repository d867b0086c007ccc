#pragma once
// Windows icon files: what callers of the ICO reader may catch, and the icon handler that turns
// one image of an icon file into colours. The reader registers itself through formats/codecs.h.
#include <cstdint>
#include <vector>

#include "engine/color.h"
#include "engine/exceptions.h"
#include "engine/streams.h"

namespace orv {

// Faults of the ICO reader: "Not an Icon file" and "Index out of bounds".
ORV_DECLARE_EXCEPTION(EPGIcoFileFormatReader, EPixelGraphic);

// One 16-byte entry of an icon file's directory.
struct tIconDirEntry {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInRes = 0;
  uint32_t imageOffset = 0;
};

// The directory of an icon or cursor file.
struct tIconDirectory {
  uint16_t type = 0;  // 1 icon, 2 cursor
  std::vector<tIconDirEntry> entries;
};

// What an image's bitmap info header says about it.
struct tIconImageInfo {
  int width = 0;
  int height = 0;  // the header's height covers pixels and mask, this is half of it
  int bitCount = 0;
};

// Holds one icon image rebuilt in memory as a one-image icon file (directory header, entry,
// info header, palette, pixel rows and mask rows, rows bottom-up and padded to 4 bytes), and
// tells the colour of each of its pixels.
class tIconHandler {
 public:
  // The directory at stream position 0. False, with an empty directory, when the stream holds
  // no usable one: fewer than 6 bytes, a reserved word other than 0, a type other than 1 or 2,
  // no entries, or an entry whose data lies past the end of the stream.
  static bool ReadDirectory(TStream& stream, tIconDirectory& directory);
  // The facts of the info header at the entry's offset; zeros when the stream does not hold it.
  static tIconImageInfo ReadImageInfo(TStream& stream, const tIconDirEntry& entry);

  // Rebuilds the entry's image. False (and nothing held) unless it is 8 to 64 pixels each way,
  // of 1, 4 or 8 bits, and its size in the directory is exactly that of the rebuilt image.
  bool LoadIcon(TStream& stream, const tIconDirEntry& entry, uint16_t fileType);
  void FreeIcon();
  bool Loaded() const { return !icon_.empty(); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour of pixel (x, y), row 0 at the top: the mask colour where the mask is set,
  // otherwise the palette entry of the pixel's index. Both within the image.
  TColor PixelColor(int x, int y) const;
  TColor MaskColor() const { return maskColor_; }

  // The size of a rebuilt one-image icon file of these dimensions.
  static int64_t RebuiltSize(int width, int height, int bitCount);

 private:
  std::vector<uint8_t> icon_;
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 0;
  size_t paletteAt_ = 0;
  size_t pixelsAt_ = 0;
  size_t maskAt_ = 0;
  size_t pixelRowBytes_ = 0;
  size_t maskRowBytes_ = 0;
  TColor maskColor_ = RGB(255, 255, 255);
  bool paletteBGR_ = true;  // icon files store palette entries blue first
};

}  // namespace orv
