/*
 * Picks once, at construction, how colours reach a target, and unpacks source rows to blue, green,
 * red bytes. A store begins a row before pixels go into it, since that call sets the row that
 * later stores write to. The source reader builds a 256-entry colour table up front for palette
 * pictures and keeps one unpacked row, while 24-bit rows are handed out in place.
 */
#include "engine/row_store.h"

#include "engine/exceptions.h"
#include "engine/messages.h"

namespace orv {

TRowStore::TRowStore(TPixelGraphic& target) : target_(target) {
  if (target.BitCount() == TBitCount::bc24) {
    mode_ = Mode::kDirect;
  } else if (target.Dither()) {
    mode_ = Mode::kDither;
  } else {
    mode_ = Mode::kNearest;
  }
  // Leftover diffusion state from an earlier run goes; a diffusing store starts afresh.
  target.EndDither();
  if (mode_ == Mode::kDither) target.BeginDither();
}

TRowStore::~TRowStore() {
  if (mode_ == Mode::kDither) target_.EndDither();
}

void TRowStore::BeginRow(int y) {
  y_ = y;
  if (mode_ == Mode::kDirect) row_ = target_.ScanLine(y);
  if (mode_ == Mode::kDither) target_.NextDitherRow();
}

TSourceRows::TSourceRows(const TPixelGraphic& source) : source_(source) {
  if (source.BitCount() == TBitCount::bc24) return;
  const bool indexIsColor = source.PaletteIdent() == TPaletteIdent::pTrueColor;
  for (int i = 0; i < 256; ++i) {
    // With a true-colour palette every index counts as valid, whatever the palette count.
    // Otherwise an index past the count gets colour 0 and stays marked invalid, so Row can tell it
    // from real black.
    valid_[i] = indexIsColor || i < source.PaletteCount();
    const TColor c = valid_[i] ? source.PaletteColors(i) : 0;
    // Stored as blue, green, red like a 24-bit row.
    lut_[i] = GetBValue(c) | (GetGValue(c) << 8) | (static_cast<uint32_t>(GetRValue(c)) << 16);
  }
  buffer_.resize(3 * static_cast<size_t>(source.Width()));
}

const uint8_t* TSourceRows::Row(int y) {
  if (source_.BitCount() == TBitCount::bc24) return source_.ScanLine(y);
  // Asking again for the row just unpacked costs nothing.
  if (y == bufferedRow_) return buffer_.data();
  const int w = source_.Width();
  const uint8_t* raw = source_.ScanLine(y);
  uint8_t* out = buffer_.data();
  for (int x = 0; x < w; ++x, out += 3) {
    uint32_t index;
    switch (source_.BitCount()) {
      case TBitCount::bc1:
        index = IndexAt<TBitCount::bc1>(raw, x);
        break;
      case TBitCount::bc4:
        index = IndexAt<TBitCount::bc4>(raw, x);
        break;
      default:
        index = IndexAt<TBitCount::bc8>(raw, x);
        break;
    }
    // A pixel whose index lies past the palette has no colour: the same error as reading it.
    if (!valid_[index]) {
      // The buffer is partly overwritten by now, so it must not pass for the row it held before.
      bufferedRow_ = -1;
      throw EPGInvalidPaletteIndex(PGLangStr(msg::InvalidPaletteIndex));
    }
    // For red 10, green 20, blue 30 the entry is 0x0A141E, which gives bytes 30, 20, 10.
    const uint32_t c = lut_[index];
    out[0] = static_cast<uint8_t>(c);
    out[1] = static_cast<uint8_t>(c >> 8);
    out[2] = static_cast<uint8_t>(c >> 16);
  }
  bufferedRow_ = y;
  return buffer_.data();
}

// Leaves the row buffer alone, so a pointer from Row stays usable.
TColor TSourceRows::Color(int x, int y) const {
  if (source_.BitCount() == TBitCount::bc24) {
    const uint8_t* p = source_.ScanLine(y) + 3 * static_cast<size_t>(x);
    return RGB(p[2], p[1], p[0]);
  }
  return source_.Pixels(x, y);
}

}  // namespace orv
