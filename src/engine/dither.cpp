// Error diffusion into palette images: Floyd-Steinberg weights in serpentine order, with a
// limit table that caps how much error a pixel passes on.
#include <algorithm>

#include "engine/numeric.h"
#include "engine/pixel_graphic.h"

namespace orv {

namespace {

// The error limit that suits each palette kind: coarse palettes need more diffusion.
int AutoErrorLimit(TPaletteIdent kind) {
  switch (kind) {
    case TPaletteIdent::pBlackWhite:
      return 255;
    case TPaletteIdent::pSysGray4:
    case TPaletteIdent::pSys16:
    case TPaletteIdent::pGray4:
      return 128;
    case TPaletteIdent::pGray236:
      return 3;
    case TPaletteIdent::pGray256:
      return 2;
    case TPaletteIdent::pSpecial125:
    case TPaletteIdent::pSpecial252:
      return 104;
    case TPaletteIdent::pSpecial216:
      return 86;
    default:
      return 32;
  }
}

// Sixteenths rounded to the nearest whole, halves away from zero, kept within the table.
inline int ErrorOf(int32_t a) {
  const int e = a >= 0 ? (a + 8) / 16 : (a - 8) / 16;
  return std::clamp(e, -255, 255);
}

}  // namespace

void TPixelGraphic::BeginDither() {
  EndDither();
  const size_t entries = 3 * (static_cast<size_t>(width_) + 2);
  ditherRows_[0].assign(entries, 0);
  ditherRows_[1].assign(entries, 0);
  ditherCurrent_ = 0;
  paletteIsGray_ = std::all_of(palette_.begin(), palette_.end(), [](TColor c) {
    return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
  });

  const int limit = ditherErrorLimitAuto_ ? AutoErrorLimit(paletteIdent_) : ditherErrorLimit_;
  const bool soft = ditherErrorLimitAuto_ || ditherErrorLimitSoft_;
  int32_t t[256];
  for (int e = 0; e < 256; ++e)
    t[e] = e;
  if (limit != 255)
    for (int e = limit; e < 256; ++e)
      t[e] = limit;
  if (soft)
    for (int e = limit / 2; e <= 3 * limit / 2 && e < 255; ++e)
      t[e] = e / 2 + limit / 4;
  ditherLimit_.assign(511, 0);
  for (int e = 0; e < 256; ++e) {
    ditherLimit_[255 + e] = t[e];
    ditherLimit_[255 - e] = -t[e];
  }
}

void TPixelGraphic::NextDitherRow() {
  ditherCurrent_ ^= 1;
  std::vector<int32_t>& next = ditherRows_[ditherCurrent_ ^ 1];
  std::fill(next.begin(), next.end(), 0);
}

void TPixelGraphic::SetPixelDithered(int x, int y, int r, int g, int b) {
  // Outside the image, or without BeginDither for this width, there is nothing to diffuse into.
  if (!InRange(x, y) || ditherRows_[0].size() != 3 * (static_cast<size_t>(width_) + 2)) {
    if (raiseOnOutOfRange_) RaiseOutOfRange();
    return;
  }
  ++changeStamp_;
  int32_t* cur = ditherRows_[ditherCurrent_].data() + 3 * (x + 1);
  int32_t* below = ditherRows_[ditherCurrent_ ^ 1].data() + 3 * (x + 1);
  const int d = (y & 1) ? -3 : 3;  // scan direction, in accumulator entries
  const int32_t* limit = ditherLimit_.data() + 255;
  auto spread = [&](int channel, int err) {
    cur[d + channel] += 7 * err;
    below[channel] += 5 * err;
    below[-d + channel] += 3 * err;
    below[d + channel] += err;
  };
  if (!paletteIsGray_) {
    const int vr = Clamp255(r + limit[ErrorOf(cur[0])]);
    const int vg = Clamp255(g + limit[ErrorOf(cur[1])]);
    const int vb = Clamp255(b + limit[ErrorOf(cur[2])]);
    const uint32_t i = NearestIndex(RGB(vr, vg, vb));
    WriteRaw(x, y, i);
    const TColor p = PaletteColors(static_cast<int>(i));
    spread(0, vr - GetRValue(p));
    spread(1, vg - GetGValue(p));
    spread(2, vb - GetBValue(p));
  } else {
    const int v = Clamp255(GraySum(RGB(r, g, b), rgbWeighting_) / 3 + limit[ErrorOf(cur[1])]);
    const uint32_t i = NearestIndex(Gray(static_cast<uint32_t>(v)));
    WriteRaw(x, y, i);
    spread(1, v - GetGValue(PaletteColors(static_cast<int>(i))));
  }
}

void TPixelGraphic::EndDither() {
  ditherRows_[0] = {};
  ditherRows_[1] = {};
  ditherLimit_ = {};
}

}  // namespace orv
