/*
 * Holds a picture as blue, green, red bytes in one vector, with a table of row pointers into it
 * for quick row access. Allocate checks and sets the size, clears the bytes and builds the table,
 * so both sizing constructors go through it. The table must match the vector's storage: copies
 * rebuild it and moves carry it along. The image constructor and CopyTo convert from and to
 * TPixelGraphic.
 */
#include "editing/fast_bmp.h"

#include <cstring>
#include <string>
#include <utility>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/pixel_graphic.h"

namespace orv {

void TFastBMP::Allocate(int width, int height) {
  if (width < 0) throw EPGInvalidSize(PGLangStr(msg::NegativeWidth));
  if (height < 0) throw EPGInvalidSize(PGLangStr(msg::NegativeHeight));
  // Same limit as the images the buffers are made from; it also keeps every byte offset in int.
  const int64_t rowSize = 3 * int64_t{width} + width % 4;
  // Dividing the limit instead of multiplying rowSize by height avoids 64-bit overflow, and height
  // > 0 guards the division. A width of 5 gives 15 + 1 = 16 bytes per row.
  if (height > 0 && rowSize > kMaxImageBytes / height)
    throw EPGInvalidSize(PGLangStrFmt(
        msg::OutOfRange,
        "Image size " + std::to_string(width) + " x " + std::to_string(height) + " x 24 bit"));
  width_ = width;
  height_ = height;
  bits_.assign(static_cast<size_t>(rowSize * height), 0);
  // Comes last because it takes addresses inside the block that assign has just settled.
  BuildRowPtrs();
}

void TFastBMP::BuildRowPtrs() {
  rowPtrs_.resize(static_cast<size_t>(height_));
  uint8_t* base = bits_.data();
  for (int y = 0; y < height_; ++y)
    rowPtrs_[static_cast<size_t>(y)] = base + static_cast<size_t>(y) * RowSize();
}

TFastBMP::TFastBMP(int width, int height) {
  Allocate(width, height);
}

TFastBMP::TFastBMP(const TPixelGraphic& image) {
  Allocate(image.Width(), image.Height());
  if (image.Empty()) return;
  const size_t pixelBytes = 3 * static_cast<size_t>(width_);
  if (image.BitCount() == TBitCount::bc24) {
    // Same byte order, only the row order differs: ScanLine counts from the top.
    for (int y = 0; y < height_; ++y)
      std::memcpy(RowPtrs(y), image.ScanLine(y), pixelBytes);
    return;
  }
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = RowPtrs(y);
    for (int x = 0; x < width_; ++x, p += 3) {
      // Pixels gives the colour behind the palette index, so the buffer holds colours and needs no
      // palette.
      const TColor c = image.Pixels(x, y);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
}

// rowPtrs_ is left out of the initialisers because a plain copy would point into the other
// buffer's storage.
TFastBMP::TFastBMP(const TFastBMP& other)
    : width_(other.width_), height_(other.height_), bits_(other.bits_) {
  BuildRowPtrs();
}

TFastBMP& TFastBMP::operator=(const TFastBMP& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    bits_ = other.bits_;
    BuildRowPtrs();
  }
  return *this;
}

// A moved vector keeps its heap block, so the row table stays valid in its new owner.
TFastBMP::TFastBMP(TFastBMP&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      bits_(std::move(other.bits_)),
      rowPtrs_(std::move(other.rowPtrs_)) {
  other.bits_.clear();
  other.rowPtrs_.clear();
}

TFastBMP& TFastBMP::operator=(TFastBMP&& other) noexcept {
  // Without this test a self-move would clear its own pixels below.
  if (this != &other) {
    // Zeroing the source's size keeps it in step with its emptied vectors, so InRange rejects
    // every position there.
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    bits_ = std::move(other.bits_);
    rowPtrs_ = std::move(other.rowPtrs_);
    other.bits_.clear();
    other.rowPtrs_.clear();
  }
  return *this;
}

TColor TFastBMP::Pixels(int x, int y) const {
  if (!InRange(x, y)) return 0;
  const uint8_t* p = RowPtrs(y) + 3 * static_cast<size_t>(x);
  return RGB(p[2], p[1], p[0]);
}

void TFastBMP::SetPixels(int x, int y, TColor color) {
  if (!InRange(x, y)) return;
  uint8_t* p = RowPtrs(y) + 3 * static_cast<size_t>(x);
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

void TFastBMP::CopyTo(TPixelGraphic& target) const {
  TPGUpdateGuard update(target);  // listeners hear of the new size and pixels once
  // Sizing comes first so that ScanLine refers to rows of the new image. The loop copies pixel
  // bytes without this buffer's row padding.
  target.SetSize(width_, height_, TBitCount::bc24);
  if (target.Empty()) return;
  const size_t pixelBytes = 3 * static_cast<size_t>(width_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(target.ScanLine(y), RowPtrs(y), pixelBytes);
}

}  // namespace orv
