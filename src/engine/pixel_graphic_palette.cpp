// Palette access and identification of TPixelGraphic.
#include <algorithm>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/palettes.h"
#include "engine/pixel_graphic.h"

namespace orv {

// Keeps the palette of an image in step with what is derived from it: the kind recorded in
// paletteIdent_, the DIB colour table and header count, and the nearest-colour lookup memory.
// Changing the length or an entry marks the palette pUnknown or pNone and drops the lookup memory.
// The gray flag and a predefined kind are only worked out again by IdentifyPalette, so it belongs
// after the last of a series of edits, as CopyPaletteFrom does.
int TPixelGraphic::MaxPaletteCount() const {
  return bitCount_ == TBitCount::bc24 ? 256 : ColorTableSizeOf(bitCount_);
}

void TPixelGraphic::SetPaletteCount(int count) {
  count = std::clamp(count, 0, MaxPaletteCount());
  if (count != PaletteCount()) {
    // Surviving entries keep their colours and added ones start as black.
    palette_.resize(static_cast<size_t>(count), 0);
    ++changeStamp_;
    paletteIdent_ = count > 0 ? TPaletteIdent::pUnknown : TPaletteIdent::pNone;
    InvalidateLastLookup();
    if (bits_ != nullptr) infoHeader_.biClrUsed = static_cast<uint32_t>(count);
  }
  FreeColorCache();
}

TColor TPixelGraphic::PaletteColors(int index) const {
  // For true colour the index is the colour itself, so no range applies.
  if (paletteIdent_ == TPaletteIdent::pTrueColor) return static_cast<TColor>(index);
  if (index < 0 || index >= PaletteCount())
    throw EPGInvalidPaletteIndex(PGLangStr(msg::InvalidPaletteIndex));
  return palette_[static_cast<size_t>(index)];
}

void TPixelGraphic::SetPaletteColor(int index, TColor color) {
  if (paletteIdent_ == TPaletteIdent::pNone || paletteIdent_ == TPaletteIdent::pTrueColor)
    throw EPGNoPalette(PGLangStr(msg::NoPalette));
  if (index < 0 || index >= PaletteCount())
    throw EPGInvalidPaletteIndex(PGLangStr(msg::InvalidPaletteIndex));
  // The colour table can be shorter than the palette, or empty without storage, hence its own
  // bound.
  if (static_cast<size_t>(index) < dibColorTable_.size())
    dibColorTable_[static_cast<size_t>(index)] = ColorToRGBQuad(color);
  palette_[static_cast<size_t>(index)] = color;
  ++changeStamp_;
  paletteIdent_ = TPaletteIdent::pUnknown;
  InvalidateLastLookup();
  FreeColorCache();
}

void TPixelGraphic::CopyPaletteFrom(const TPixelGraphic& source) {
  if (&source == this) return;
  // The count is clamped to this format: a 256-entry source leaves a 4-bit image its first 16
  // colours.
  SetPaletteCount(source.PaletteCount());
  for (int i = 0; i < PaletteCount(); ++i)
    SetPaletteColor(i, source.palette_[static_cast<size_t>(i)]);
  // Also turns a 24-bit image whose palette was just emptied from pNone back to pTrueColor.
  IdentifyPalette();
}

void TPixelGraphic::IdentifyPalette() {
  paletteIsGray_ =
      bitCount_ != TBitCount::bc24 && std::all_of(palette_.begin(), palette_.end(), [](TColor c) {
        return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
      });
  // Checked in this order: the first kind whose palette equals ours names it.
  static constexpr TPaletteIdent kCandidates[] = {
      TPaletteIdent::pBlackWhite, TPaletteIdent::pGray4,      TPaletteIdent::pSysGray4,
      TPaletteIdent::pGray16,     TPaletteIdent::pGray236,    TPaletteIdent::pGray256,
      TPaletteIdent::pSys16,      TPaletteIdent::pSpecial216, TPaletteIdent::pSpecial125,
      TPaletteIdent::pSpecial252,
  };
  for (TPaletteIdent kind : kCandidates) {
    std::span<const TColor> p = PredefinedPalette(kind);
    // Lengths must match too, so a palette that merely begins like a predefined one is not taken
    // for it.
    if (std::equal(p.begin(), p.end(), palette_.begin(), palette_.end())) {
      paletteIdent_ = kind;
      return;
    }
  }
  if (bitCount_ == TBitCount::bc24 && palette_.empty())
    paletteIdent_ = TPaletteIdent::pTrueColor;
  else
    paletteIdent_ = palette_.empty() ? TPaletteIdent::pNone : TPaletteIdent::pUnknown;
}

void TPixelGraphic::SetUseColorCache(bool value) {
  if (value == useColorCache_) return;
  useColorCache_ = value;
  // A cache cell answers for a group of close colours, so the remembered index may differ from an
  // exact search.
  InvalidateLastLookup();
  Changed();
}

void TPixelGraphic::SetRGBWeighting(bool value) {
  if (value == rgbWeighting_) return;
  rgbWeighting_ = value;
  InvalidateLastLookup();
}

}  // namespace orv
