// Nearest-colour lookup and predefined palettes of TPixelGraphic.
#include <limits>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/palettes.h"
#include "engine/pixel_graphic.h"

namespace orv {

void TPixelGraphic::SetPaletteIdent(TPaletteIdent kind) {
  if (kind == paletteIdent_) return;
  std::span<const TColor> p = PredefinedPalette(kind);
  if (static_cast<int>(p.size()) > MaxPaletteCount())
    throw EPGInvalidPaletteIndex(PGLangStr(msg::InvalidPaletteIndex));
  if (kind == TPaletteIdent::pNone || kind == TPaletteIdent::pTrueColor) SetPaletteCount(0);
  if (!p.empty()) {
    SetPaletteCount(static_cast<int>(p.size()));
    // A count that did not change leaves the kind as it was; entries need a palette kind.
    paletteIdent_ = TPaletteIdent::pUnknown;
    for (size_t i = 0; i < p.size(); ++i)
      SetPaletteColor(static_cast<int>(i), p[i]);
  }
  paletteIdent_ = kind;
  InvalidateLastLookup();
  FreeColorCache();
}

void TPixelGraphic::FreeColorCache() {}

uint32_t TPixelGraphic::NearestIndex(TColor color) {
  if (!lastLookupInvalid_ && color == lastLookupColor_) return lastLookupResult_;
  if (paletteIdent_ == TPaletteIdent::pNone) throw EPGNoPalette(PGLangStr(msg::NoPalette));
  uint32_t result = color;
  if (paletteIdent_ != TPaletteIdent::pTrueColor) {
    int best = std::numeric_limits<int>::max();
    for (int i = 0; i < PaletteCount(); ++i) {
      const TColor p = palette_[static_cast<size_t>(i)];
      const int dr = GetRValue(p) - GetRValue(color);
      const int dg = GetGValue(p) - GetGValue(color);
      const int db = GetBValue(p) - GetBValue(color);
      const int d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        result = static_cast<uint32_t>(i);
      }
    }
  }
  lastLookupInvalid_ = false;
  lastLookupColor_ = color;
  lastLookupResult_ = result;
  return result;
}

}  // namespace orv
