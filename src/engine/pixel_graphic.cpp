/*
 * Holds an image as one block of bottom-up rows padded to 4 bytes, and gives access to it by row,
 * by raw value and by colour. SetSize is the way to new storage: it drops the old block, works out
 * the layout, allocates and rebuilds the bitmap header. Public pixel calls check the range and
 * then go through ReadRaw and WriteRaw, which do not. Changes raise a stamp, and Changed also
 * tells the listener unless an update is open.
 */
#include "engine/pixel_graphic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/screen_gamma.h"
#include "engine/storage_reuse.h"

namespace orv {

// Only these four depths exist; 16 or 32, for example, raises.
TBitCount BitCountFromNum(int n) {
  switch (n) {
    case 1:
      return TBitCount::bc1;
    case 4:
      return TBitCount::bc4;
    case 8:
      return TBitCount::bc8;
    case 24:
      return TBitCount::bc24;
    default:
      throw EPGInvalidBitCountNum(PGLangStrFmt(msg::InvalidValueFor, "BitCountNum"));
  }
}

void TPixelGraphic::FreeDeleter::operator()(uint8_t* p) const {
  std::free(p);
}

TPixelGraphic::TPixelGraphic() : imageGamma_(CurrentScreenGamma()) {}

TPixelGraphic::~TPixelGraphic() {
  ReleaseStorage();
}

// --- Size and format ---

void TPixelGraphic::ReleaseStorage() {
  // Every block leaves through here (the destructor too): large ones are mappings of their own,
  // which only this call knows how to give back.
  ReleaseStorageBlock(bits_.release(), static_cast<size_t>(imageSize_));
  // The header and colour table describe the block, so they go with it.
  infoHeader_ = TBitmapInfoHeader{};
  dibColorTable_.clear();
}

// Pixels are not carried over. The same size and format keeps the block and fills it with the
// background, while anything else gives a new zero-filled block.
void TPixelGraphic::SetSize(int width, int height, TBitCount bitCount) {
  if (width < 0) throw EPGInvalidSize(PGLangStr(msg::NegativeWidth));
  if (height < 0) throw EPGInvalidSize(PGLangStr(msg::NegativeHeight));
  SetFileSize(width, height);
  if (width == width_ && height == height_ && bitCount == bitCount_) {
    Clear();
    return;
  }
  width_ = width;
  height_ = height;
  bitCount_ = bitCount;
  // Must run before imageSize_ changes, because the old block is given back by its old size.
  ReleaseStorage();
  // A palette never outgrows the colour table of the format, even while the image is empty.
  if (PaletteCount() > MaxPaletteCount()) SetPaletteCount(MaxPaletteCount());

  // Rows are rounded up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which become 256
  // bits or 32 bytes.
  rowBytes_ = (int64_t{BitsOf(bitCount)} * width + 31) / 32 * 4;
  // Compare before multiplying: rows of 6 GB times 2 billion rows overflow even 64 bits.
  const bool tooLarge = height > 0 && rowBytes_ > kMaxImageBytes / height;
  imageSize_ = tooLarge ? kMaxImageBytes + 1 : rowBytes_ * height;

  // Leaves a consistent empty image and tells the listener before raising. The old pixels are
  // already gone by then.
  auto fail = [&](const std::string& message) {
    width_ = height_ = fileWidth_ = fileHeight_ = 0;
    rowBytes_ = imageSize_ = 0;
    Changed();
    throw EPGInvalidSize(message);
  };
  if (tooLarge) {
    fail(PGLangStrFmt(msg::OutOfRange, "Image size " + std::to_string(width) + " x " +
                                           std::to_string(height) + " x " +
                                           std::to_string(BitsOf(bitCount)) + " bit"));
  }
  // A width or height of 0 is allowed: the dimensions are kept, but there is no block.
  if (imageSize_ > 0) {
    const int tableSize = ColorTableSizeOf(bitCount);
    if (PaletteCount() > tableSize) SetPaletteCount(tableSize);
    if (bitCount == TBitCount::bc24) paletteIdent_ = TPaletteIdent::pTrueColor;
    // A new image starts zero-filled; large blocks come as untouched zero pages or, in a batch
    // worker, as the last picture's storage cleared.
    bits_.reset(AllocateZeroedStorage(static_cast<size_t>(imageSize_)));
    if (bits_ == nullptr) fail(PGLangStrFmt(msg::Failed, "CreateDIBSection"));
    BuildDibHeader();
  }
  Changed();
}

void TPixelGraphic::SetWidth(int value) {
  if (value != width_) SetSize(value, height_, bitCount_);
}

void TPixelGraphic::SetHeight(int value) {
  if (value != height_) SetSize(width_, value, bitCount_);
}

void TPixelGraphic::SetBitCount(TBitCount value) {
  if (value != bitCount_) SetSize(width_, height_, value);
}

void TPixelGraphic::BuildDibHeader() {
  const int tableSize = ColorTableSizeOf(bitCount_);
  infoHeader_ = TBitmapInfoHeader{};
  infoHeader_.biWidth = width_;
  // A positive height marks the rows as bottom-up, which matches RowPtr.
  infoHeader_.biHeight = height_;
  infoHeader_.biBitCount = static_cast<uint16_t>(BitsOf(bitCount_));
  infoHeader_.biSizeImage = static_cast<uint32_t>(imageSize_);
  infoHeader_.biClrUsed = static_cast<uint32_t>(tableSize);
  dibColorTable_.assign(tableSize, 0);
  // Table entries past the palette repeat colour 0; with no palette they stay zero.
  for (int i = 0; i < tableSize && !palette_.empty(); ++i)
    dibColorTable_[i] = ColorToRGBQuad(i < PaletteCount() ? palette_[i] : palette_[0]);
}

// Row 0 is the top of the picture but the last in memory: with 3 rows it starts at 2 * rowBytes_.
// The caller must have checked y.
uint8_t* TPixelGraphic::RowPtr(int y) const {
  return bits_.get() + (height_ - 1 - y) * rowBytes_;
}

// Counts as a change at once, since the caller may write through the pointer unseen.
uint8_t* TPixelGraphic::ScanLine(int y) {
  ++changeStamp_;
  return const_cast<uint8_t*>(std::as_const(*this).ScanLine(y));
}

// Reading needs no stamp: workers read images on other threads.
const uint8_t* TPixelGraphic::ScanLine(int y) const {
  // An empty image gives null for any y instead of raising.
  if (bits_ == nullptr) return nullptr;
  if (y < 0 || y >= height_) RaiseOutOfRange();
  return RowPtr(y);
}

void TPixelGraphic::Clear() {
  if (bits_ == nullptr) return;
  if (backGroundColor_ == 0) {
    std::memset(bits_.get(), 0, static_cast<size_t>(imageSize_));
  } else if (bitCount_ == TBitCount::bc8) {
    for (int y = 0; y < height_; ++y)
      std::memset(RowPtr(y), static_cast<uint8_t>(backGroundColor_), static_cast<size_t>(width_));
  } else {
    // Write the first row pixel by pixel, then copy its pixel bytes to every other row.
    for (int x = 0; x < width_; ++x)
      WriteRaw(x, 0, backGroundColor_);
    // Rounded up to whole bytes: 10 pixels at 1 bit take 2. The row padding is left out.
    const size_t pixelBytes = (static_cast<size_t>(BitsOf(bitCount_)) * width_ + 7) / 8;
    for (int y = 1; y < height_; ++y)
      std::memcpy(RowPtr(y), RowPtr(0), pixelBytes);
  }
  Changed();
}

// --- Pixels ---

void TPixelGraphic::RaiseOutOfRange() const {
  throw EPGXYIndexOutOfRange(PGLangStr(msg::XYIndexOutOfRange));
}

uint32_t TPixelGraphic::ReadRaw(int x, int y) const {
  const uint8_t* row = RowPtr(y);
  switch (bitCount_) {
    case TBitCount::bc1:
      // The leftmost pixel is the highest bit: x = 10 is read from byte 1, shifted right by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case TBitCount::bc4:
      // Even x lies in the high half of the byte, odd x in the low half.
      return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case TBitCount::bc8:
      return row[x];
    case TBitCount::bc24: {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      return RGB(p[2], p[1], p[0]);
    }
  }
  return 0;
}

// Takes what ReadRaw returns, a palette index or a 24-bit colour. Below 8 bits the neighbours
// share the byte, so only the pixel's own bits are replaced.
void TPixelGraphic::WriteRaw(int x, int y, uint32_t value) {
  uint8_t* row = RowPtr(y);
  switch (bitCount_) {
    case TBitCount::bc1: {
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      // Any value other than 1 clears the bit, so 3 is written as 0.
      if (value == 1)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case TBitCount::bc4: {
      uint8_t& b = row[x >> 1];
      const uint8_t v = static_cast<uint8_t>(value & 0x0F);
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v)
                  : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      break;
    }
    case TBitCount::bc8:
      row[x] = static_cast<uint8_t>(value);
      break;
    case TBitCount::bc24: {
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      p[0] = GetBValue(value);
      p[1] = GetGValue(value);
      p[2] = GetRValue(value);
      break;
    }
  }
}

uint32_t TPixelGraphic::PixelIndex(int x, int y) const {
  if (!InRange(x, y)) {
    if (raiseOnOutOfRange_) RaiseOutOfRange();
    // This is the raw background value, a palette index in palette formats.
    return backGroundColor_;
  }
  return ReadRaw(x, y);
}

// Raises the stamp but does not call the listener, so a loop over pixels causes no flood of
// events. The stamp moves even if the position is outside.
void TPixelGraphic::SetPixelIndex(int x, int y, uint32_t value) {
  ++changeStamp_;
  if (!InRange(x, y)) {
    if (raiseOnOutOfRange_) RaiseOutOfRange();
    return;
  }
  WriteRaw(x, y, value);
}

TColor TPixelGraphic::Pixels(int x, int y) const {
  if (!InRange(x, y)) {
    if (raiseOnOutOfRange_) RaiseOutOfRange();
    // A fill value set before a palette arrived (a view sets it before it loads) may lie beyond
    // the palette: an outside read then gives the value itself rather than raise.
    if (bitCount_ != TBitCount::bc24 && paletteIdent_ != TPaletteIdent::pTrueColor &&
        backGroundColor_ >= static_cast<uint32_t>(PaletteCount()))
      return backGroundColor_;
    return BackGroundColor();
  }
  const uint32_t v = ReadRaw(x, y);
  return bitCount_ == TBitCount::bc24 ? v : PaletteColors(static_cast<int>(v));
}

void TPixelGraphic::SetPixels(int x, int y, TColor color) {
  ++changeStamp_;
  if (!InRange(x, y)) {
    if (raiseOnOutOfRange_) RaiseOutOfRange();
    return;
  }
  WriteRaw(x, y, bitCount_ == TBitCount::bc24 ? color : NearestIndex(color));
}

TColor TPixelGraphic::BackGroundColor() const {
  if (bitCount_ == TBitCount::bc24) return backGroundColor_;
  return PaletteColors(static_cast<int>(backGroundColor_));
}

void TPixelGraphic::SetBackGroundColor(TColor color) {
  // The field holds a colour at 24 bits and a palette index otherwise. SetSize does not convert it
  // when the format changes.
  backGroundColor_ = bitCount_ == TBitCount::bc24 ? color : NearestIndex(color);
}

// --- Notification ---

void TPixelGraphic::EndUpdate() {
  // A surplus call does not push the counter below 0, but it still reports a change.
  if (updateCount_ > 0) --updateCount_;
  Changed();
}

void TPixelGraphic::Changed() {
  // The stamp rises even while an update holds the listener back.
  ++changeStamp_;
  if (updateCount_ == 0 && OnChange) OnChange(*this);
}

void TPixelGraphic::ProgressStart() {
  if (OnProgressStart) OnProgressStart(*this);
}

bool TPixelGraphic::Progress(int step, int max) {
  // With no handler the answer is false, so the work runs to its end.
  bool abort = false;
  if (OnProgress) OnProgress(*this, step, max, abort);
  return abort;
}

void TPixelGraphic::ProgressEnd() {
  if (OnProgressEnd) OnProgressEnd(*this);
}

TPGUpdateGuard::~TPGUpdateGuard() noexcept(false) {
  // A listener that fails while another error unwinds must not end the program.
  if (std::uncaught_exceptions() > uncaught_) {
    // A second exception leaving a destructor during unwinding would call std::terminate.
    try {
      g_.EndUpdate();
    } catch (...) {
    }
  } else {
    // In the normal case a listener's exception reaches the caller.
    g_.EndUpdate();
  }
}

// --- Copies ---

void TPixelGraphic::Assign(const TPixelGraphic* source) {
  // Null turns this into an empty 24-bit image.
  if (source == nullptr) {
    SetSize(0, 0, TBitCount::bc24);
    return;
  }
  if (source == this) return;
  // The steps below each may report a change; the guard joins them into one event at the end.
  TPGUpdateGuard update(*this);
  SetSize(source->width_, source->height_, source->bitCount_);
  // Has to follow SetSize, which sets the file size to the image size.
  SetFileSize(source->fileWidth_, source->fileHeight_);
  // Same size and format mean the same row layout, so the block is copied whole, padding included.
  if (bits_ != nullptr)
    std::memcpy(bits_.get(), source->bits_.get(), static_cast<size_t>(imageSize_));
  // The kind is set first, then the source's own count and colours replace whatever it installed,
  // and finally the kind is identified again from the result.
  SetPaletteIdent(source->paletteIdent_);
  SetPaletteCount(source->PaletteCount());
  for (int i = 0; i < source->PaletteCount(); ++i)
    SetPaletteColor(i, source->palette_[i]);
  IdentifyPalette();
  // Copied raw: the index means the same colour now that format and palette match the source.
  backGroundColor_ = source->backGroundColor_;
  dither_ = source->dither_;
  ditherErrorLimit_ = source->ditherErrorLimit_;
  ditherErrorLimitAuto_ = source->ditherErrorLimitAuto_;
  ditherErrorLimitSoft_ = source->ditherErrorLimitSoft_;
  SetUseColorCache(source->useColorCache_);
  imageGamma_ = source->imageGamma_;
  SetRGBWeighting(source->rgbWeighting_);
  rotateInterpolation_ = source->rotateInterpolation_;
  stretchMode_ = source->stretchMode_;
  readWarningAction_ = source->readWarningAction_;
  transparent_ = source->transparent_;
  transparentColor_ = source->transparentColor_;
  raiseOnOutOfRange_ = source->raiseOnOutOfRange_;
  saveColorResWarningAction_ = source->saveColorResWarningAction_;
}

}  // namespace orv
