/*
 * Builds the fixed colour tables and hands them out by palette kind. Small generators compute the
 * grey ramps, the colour cubes and the 252-entry table from level formulas and two literal lists.
 * PredefinedPalette runs them for all the kinds on its first call and from then on returns views
 * into the stored result. Entry order is part of the result, since pixels refer to colours by
 * index.
 */
#include "engine/palettes.h"

#include <vector>

#include "engine/numeric.h"

namespace orv {

// The order counts: these are the indexes of a pSys16 image and also entries 0..15 of the
// 252-colour table. Light grey (192) comes before mid grey (128).
const std::array<TColor, 16> SystemColors16 = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

namespace {

// The length is fixed by the total: 16 system colours, 109 further cube colours and these 127 make
// 252.
constexpr std::array<TColor, 127> kSpecial252Tail = {
    RGB(32, 32, 32),    RGB(96, 96, 96),    RGB(160, 160, 160), RGB(224, 224, 224),
    RGB(255, 224, 255), RGB(224, 224, 255), RGB(224, 255, 255), RGB(224, 255, 224),
    RGB(255, 255, 224), RGB(255, 224, 224), RGB(255, 192, 224), RGB(224, 192, 255),
    RGB(192, 224, 255), RGB(192, 255, 224), RGB(224, 255, 192), RGB(255, 224, 192),
    RGB(224, 192, 224), RGB(192, 192, 224), RGB(192, 224, 224), RGB(192, 224, 192),
    RGB(224, 224, 192), RGB(224, 192, 192), RGB(255, 160, 192), RGB(255, 160, 224),
    RGB(255, 160, 255), RGB(224, 160, 255), RGB(192, 160, 255), RGB(160, 160, 255),
    RGB(160, 192, 255), RGB(160, 224, 255), RGB(160, 255, 255), RGB(160, 255, 224),
    RGB(160, 255, 192), RGB(160, 255, 160), RGB(192, 255, 160), RGB(224, 255, 160),
    RGB(255, 255, 160), RGB(255, 224, 160), RGB(255, 192, 160), RGB(255, 160, 160),
    RGB(224, 160, 192), RGB(224, 160, 224), RGB(192, 160, 224), RGB(160, 160, 224),
    RGB(160, 192, 224), RGB(160, 224, 224), RGB(160, 224, 192), RGB(160, 224, 160),
    RGB(192, 224, 160), RGB(224, 224, 160), RGB(224, 192, 160), RGB(224, 160, 160),
    RGB(255, 128, 160), RGB(255, 128, 224), RGB(224, 128, 255), RGB(160, 128, 255),
    RGB(128, 160, 255), RGB(128, 224, 255), RGB(128, 255, 224), RGB(128, 255, 160),
    RGB(160, 255, 128), RGB(224, 255, 128), RGB(255, 224, 128), RGB(255, 160, 128),
    RGB(192, 160, 192), RGB(160, 160, 192), RGB(160, 192, 192), RGB(160, 192, 160),
    RGB(192, 192, 160), RGB(192, 160, 160), RGB(224, 128, 160), RGB(224, 128, 192),
    RGB(224, 128, 224), RGB(192, 128, 224), RGB(160, 128, 224), RGB(128, 128, 224),
    RGB(128, 160, 224), RGB(128, 192, 224), RGB(128, 224, 224), RGB(128, 224, 192),
    RGB(128, 224, 160), RGB(128, 224, 128), RGB(160, 224, 128), RGB(192, 224, 128),
    RGB(224, 224, 128), RGB(224, 192, 128), RGB(224, 160, 128), RGB(224, 128, 128),
    RGB(255, 96, 128),  RGB(255, 96, 160),  RGB(255, 96, 192),  RGB(255, 96, 224),
    RGB(255, 96, 255),  RGB(224, 96, 255),  RGB(192, 96, 255),  RGB(160, 96, 255),
    RGB(128, 96, 255),  RGB(96, 96, 255),   RGB(96, 128, 255),  RGB(96, 160, 255),
    RGB(96, 192, 255),  RGB(96, 224, 255),  RGB(96, 255, 255),  RGB(96, 255, 224),
    RGB(96, 255, 192),  RGB(96, 255, 160),  RGB(96, 255, 128),  RGB(96, 255, 96),
    RGB(128, 255, 96),  RGB(160, 255, 96),  RGB(192, 255, 96),  RGB(224, 255, 96),
    RGB(255, 255, 96),  RGB(255, 224, 96),  RGB(255, 192, 96),  RGB(255, 160, 96),
    RGB(255, 128, 96),  RGB(255, 96, 96),   RGB(192, 128, 160), RGB(160, 128, 192),
    RGB(128, 160, 192), RGB(128, 192, 160), RGB(160, 192, 128), RGB(192, 160, 128),
    RGB(224, 96, 128),  RGB(224, 96, 160),  RGB(224, 96, 192),
};

// Fills the table in three runs. All 16 system colours lie on the 5-level cube, so skipping them
// leaves 125 - 16 = 109, and n ends exactly at 252. Changing a level or a system colour can alter
// that sum and push n past the array or leave black entries at the end.
std::array<TColor, 252> MakeSpecial252() {
  std::array<TColor, 252> t{};
  size_t n = 0;
  for (TColor c : SystemColors16)
    t[n++] = c;
  const int levels[5] = {0, 64, 128, 192, 255};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels) {
        TColor c = RGB(r, g, b);
        bool isSystem = false;
        for (TColor s : SystemColors16)
          isSystem = isSystem || s == c;
        if (!isSystem) t[n++] = c;
      }
  for (TColor c : kSpecial252Tail)
    t[n++] = c;
  return t;
}

// Here top is the last index, so the ramp ends at 255. Division truncates, but 4 and 16 entries
// come out even, in steps of 85 and 17.
std::vector<TColor> GrayRamp(int count, int top) {
  std::vector<TColor> p(count);
  for (int i = 0; i < count; ++i)
    p[i] = Gray(i * 255 / top);
  return p;
}

// Blue runs fastest, so the index is (r * levelCount + g) * levelCount + b: red 2, green 0, blue 1
// in a 5-level cube is entry 51.
std::vector<TColor> Cube(int levelCount, int levelDivisor, int levelRound) {
  std::vector<TColor> p;
  p.reserve(levelCount * levelCount * levelCount);
  for (int r = 0; r < levelCount; ++r)
    for (int g = 0; g < levelCount; ++g)
      for (int b = 0; b < levelCount; ++b) {
        // A levelRound of levelDivisor - 1 rounds up. Five levels give 0, 64, 128, 192, 255, the
        // same steps as in MakeSpecial252; six give multiples of 51.
        auto level = [&](int i) { return (i * 255 + levelRound) / levelDivisor; };
        p.push_back(RGB(level(r), level(g), level(b)));
      }
  return p;
}

std::vector<TColor> MakePredefinedPalette(TPaletteIdent kind) {
  switch (kind) {
    case TPaletteIdent::pBlackWhite:
      return {RGB(0, 0, 0), RGB(255, 255, 255)};
    case TPaletteIdent::pSysGray4:
      return {Gray(0), Gray(128), Gray(192), Gray(255)};
    case TPaletteIdent::pSys16:
      return {SystemColors16.begin(), SystemColors16.end()};
    case TPaletteIdent::pGray4:
      return GrayRamp(4, 3);
    case TPaletteIdent::pGray16:
      return GrayRamp(16, 15);
    case TPaletteIdent::pGray236: {
      // 255 / 235 is not whole, so entries are rounded to the nearest grey: entry 6 is 6.51 and
      // becomes 7, where GrayRamp would cut it to 6.
      std::vector<TColor> p(236);
      for (int i = 0; i < 236; ++i)
        p[i] = Gray(static_cast<uint32_t>(Round(i * 255.0 / 235.0)));
      return p;
    }
    case TPaletteIdent::pGray256:
      return GrayRamp(256, 255);
    case TPaletteIdent::pSpecial125:
      return Cube(5, 4, 3);
    case TPaletteIdent::pSpecial216:
      return Cube(6, 5, 4);
    case TPaletteIdent::pSpecial252: {
      const std::array<TColor, 252> t = MakeSpecial252();
      return {t.begin(), t.end()};
    }
    // An empty palette tells the caller that the kind has no fixed colours.
    default:
      return {};
  }
}

}  // namespace

// Built on the first call, once even when several threads arrive together, and the reference stays
// good until the program ends.
const std::array<TColor, 252>& Special252Table() {
  static const std::array<TColor, 252> table = MakeSpecial252();
  return table;
}

std::span<const TColor> PredefinedPalette(TPaletteIdent kind) {
  static const auto palettes = [] {
    // One slot per kind up to and including pSource, so kinds without a fixed palette index an
    // empty vector. A kind beyond pSource must not be passed.
    std::array<std::vector<TColor>, static_cast<size_t>(TPaletteIdent::pSource) + 1> all;
    for (size_t k = 0; k < all.size(); ++k)
      all[k] = MakePredefinedPalette(static_cast<TPaletteIdent>(k));
    return all;
  }();
  // The span points into the static vectors, so callers may keep it without copying.
  return palettes[static_cast<size_t>(kind)];
}

}  // namespace orv
