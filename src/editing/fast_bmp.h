#pragma once
// TFastBMP: a 24-bit pixel buffer with direct row access, which the effects work on. Rows run
// top to bottom, 3 bytes per pixel as blue, green, red, each row padded to a multiple of 4 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/color.h"

namespace orv {

class TPixelGraphic;

class TFastBMP {
 public:
  // An empty (0 x 0) buffer.
  TFastBMP() = default;
  // A black buffer; raises EPGInvalidSize for a negative or oversized size.
  TFastBMP(int width, int height);
  // The image's pixels as 24-bit colour, whatever its bit count. Raises EPGInvalidPaletteIndex
  // for a palette image holding an index past its palette.
  explicit TFastBMP(const TPixelGraphic& image);

  // Copies own their pixels; the row table is rebuilt for the new storage.
  TFastBMP(const TFastBMP& other);
  TFastBMP& operator=(const TFastBMP& other);
  // A moved-from buffer is empty.
  TFastBMP(TFastBMP&& other) noexcept;
  TFastBMP& operator=(TFastBMP&& other) noexcept;
  ~TFastBMP() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes after each row's pixels: Width mod 4, which makes every row a multiple of 4 bytes.
  int RowGap() const { return width_ % 4; }
  // Bytes per row: 3 x Width + RowGap.
  int RowSize() const { return 3 * width_ + RowGap(); }
  // Bytes of all rows.
  int Size() const { return RowSize() * height_; }

  // Start of row y (0 = top); y must lie inside the buffer.
  uint8_t* RowPtrs(int y) { return rowPtrs_[static_cast<size_t>(y)]; }
  const uint8_t* RowPtrs(int y) const { return rowPtrs_[static_cast<size_t>(y)]; }
  // First byte of the top row; null when empty.
  uint8_t* Bits() { return bits_.empty() ? nullptr : bits_.data(); }
  const uint8_t* Bits() const { return bits_.empty() ? nullptr : bits_.data(); }

  // One pixel as a colour (red in the low byte). Outside the buffer reads give 0 and writes do
  // nothing.
  TColor Pixels(int x, int y) const;
  void SetPixels(int x, int y, TColor color);

  // Makes `target` a 24-bit image of this buffer's size holding its pixels.
  void CopyTo(TPixelGraphic& target) const;

 private:
  void Allocate(int width, int height);
  void BuildRowPtrs();
  bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> bits_;
  std::vector<uint8_t*> rowPtrs_;
};

}  // namespace orv
