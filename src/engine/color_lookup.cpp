// Nearest-colour lookup, the colour cache and predefined palettes of TPixelGraphic.
#include <array>
#include <cstring>
#include <limits>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/palettes.h"
#include "engine/pixel_graphic.h"
#include "engine/special252_cells.h"

namespace orv {

namespace {

// Five bits of red, six of green and five of blue make 65536 cells. The cache spends one byte per
// cell on the palette index and one bit per cell on the valid flag, so the flags take 8192 bytes.
constexpr int kCacheCells = 32 * 64 * 32;

// Cache cells are (R / 8, G / 4, B / 8).
constexpr int CacheCell(int r, int g, int b) {
  // The largest cell is 31 * 2048 + 63 * 32 + 31 = 65535. A part outside its range lands on
  // another colour's cell: g = 64 gives the same number as g = 0 with r one higher, so callers
  // must check ranges first.
  return r * 2048 + g * 32 + b;
}
constexpr int CacheCellOf(TColor c) {
  return CacheCell(GetRValue(c) >> 3, GetGValue(c) >> 2, GetBValue(c) >> 3);
}

// The channels widen to int before subtracting, so negative differences are fine; the largest
// result is 3 * 255 * 255 = 195075.
constexpr int SquaredDistance(TColor a, TColor b) {
  const int dr = GetRValue(a) - GetRValue(b);
  const int dg = GetGValue(a) - GetGValue(b);
  const int db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// Three candidate system colours per (R / 64, G / 64, B / 64) cell. An approximation: the table,
// not exact nearness, defines the result.
constexpr uint8_t kSys16Cells[64][3] = {
    // R 0..63
    {0, 0, 0},
    {4, 4, 4},
    {4, 4, 4},
    {12, 12, 12},  // G 0..63
    {2, 2, 2},
    {6, 6, 6},
    {6, 6, 6},
    {6, 12, 12},  // G 64..127
    {2, 2, 2},
    {6, 6, 6},
    {6, 6, 6},
    {6, 14, 14},  // G 128..191
    {10, 10, 10},
    {6, 10, 10},
    {6, 14, 14},
    {14, 14, 14},  // G 192..255
    // R 64..127
    {1, 1, 1},
    {5, 5, 5},
    {5, 5, 5},
    {5, 12, 12},
    {3, 3, 3},
    {8, 8, 8},
    {8, 8, 8},
    {8, 12, 12},
    {3, 3, 3},
    {8, 8, 8},
    {8, 8, 8},
    {7, 8, 14},
    {3, 10, 10},
    {8, 10, 10},
    {7, 8, 14},
    {7, 14, 14},
    // R 128..191
    {1, 1, 1},
    {5, 5, 5},
    {5, 5, 5},
    {5, 13, 13},
    {3, 3, 3},
    {8, 8, 8},
    {8, 8, 8},
    {7, 8, 13},
    {3, 3, 3},
    {8, 8, 8},
    {7, 8, 8},
    {7, 7, 7},
    {3, 11, 11},
    {7, 8, 11},
    {7, 7, 7},
    {7, 7, 7},
    // R 192..255
    {9, 9, 9},
    {5, 9, 9},
    {5, 13, 13},
    {13, 13, 13},
    {3, 9, 9},
    {8, 9, 9},
    {7, 8, 13},
    {7, 13, 13},
    {3, 11, 11},
    {7, 8, 11},
    {7, 7, 7},
    {7, 7, 7},
    {11, 11, 11},
    {7, 11, 11},
    {7, 7, 7},
    {7, 15, 15},
};

// Picks the cell's nearest candidate, the earlier one on a tie. (200, 100, 30) falls in cell 3 *
// 16 + 1 * 4 + 0 = 52, whose row {3, 9, 9} leaves entries 3 and 9 to compare. Rows are padded by
// repetition, so equal first two candidates mean that there is no choice to make.
uint32_t Sys16Index(TColor c) {
  const uint8_t* cand =
      kSys16Cells[(GetRValue(c) >> 6) * 16 + (GetGValue(c) >> 6) * 4 + (GetBValue(c) >> 6)];
  uint32_t result = cand[0];
  if (cand[1] == cand[0]) return result;
  if (SquaredDistance(c, SystemColors16[cand[1]]) < SquaredDistance(c, SystemColors16[result]))
    result = cand[1];
  if (cand[2] != cand[1] &&
      SquaredDistance(c, SystemColors16[cand[2]]) < SquaredDistance(c, SystemColors16[result]))
    result = cand[2];
  return result;
}

// Starts from the first candidate, so each cell's candidate list must hold at least one entry. The
// strict comparison keeps the earlier candidate on a tie.
uint32_t Special252Index(TColor c) {
  const std::array<TColor, 252>& table = Special252Table();
  std::span<const uint8_t> cand = Special252Candidates(Special252Cell(c));
  uint32_t result = cand[0];
  int best = SquaredDistance(c, table[result]);
  for (size_t i = 1; i < cand.size(); ++i) {
    const int d = SquaredDistance(c, table[cand[i]]);
    if (d < best) best = d, result = cand[i];
  }
  return result;
}

// pGray236: the entry whose grey times 3 is nearest to the grey sum, the lower one on a tie.
uint32_t Gray236Index(int g) {
  // Built once, on the first call, for every sum from 0 to 3 * 255 = 765.
  static const std::array<uint8_t, 766> table = [] {
    std::array<uint8_t, 766> t{};
    std::span<const TColor> p = PredefinedPalette(TPaletteIdent::pGray236);
    size_t e = 0;
    for (int sum = 0; sum < 766; ++sum) {
      // e never moves back between sums, which finds the nearest entry only while the palette's
      // greys ascend.
      while (e + 1 < p.size() &&
             std::abs(3 * GetRValue(p[e + 1]) - sum) < std::abs(3 * GetRValue(p[e]) - sum))
        ++e;
      t[sum] = static_cast<uint8_t>(e);
    }
    return t;
  }();
  // The index is not checked here: g must lie in 0..765.
  return table[g];
}

uint32_t Special125Index(TColor c) {
  auto level = [](int v) { return ((v == 224 ? 225 : v) + 31) / 64; };
  return 25 * level(GetRValue(c)) + 5 * level(GetGValue(c)) + level(GetBValue(c));
}

// Six levels per channel: 0..26 gives 0, 27..77 gives 1, and so on up to 231..255, which gives 5.
// (255, 128, 0) gives 36 * 5 + 6 * 2 + 0 = 192.
uint32_t Special216Index(TColor c) {
  auto level = [](int v) { return (v + 24) / 51; };
  return 36 * level(GetRValue(c)) + 6 * level(GetGValue(c)) + level(GetBValue(c));
}

}  // namespace

// The predefined kinds are answered by formula or table without reading palette_, so paletteIdent_
// must name a kind only while the entries really are that palette in its order. Other kinds search
// the entries.
uint32_t TPixelGraphic::ComputeNearestIndex(TColor c) {
  const int g = GraySum(c, rgbWeighting_);
  switch (paletteIdent_) {
    case TPaletteIdent::pNone:
      throw EPGNoPalette(PGLangStr(msg::NoPalette));
    case TPaletteIdent::pTrueColor:
      return c;
    case TPaletteIdent::pBlackWhite:
      // Sums from 383 up give 1, lower ones 0.
      return static_cast<uint32_t>((g + 1) / 384);
    case TPaletteIdent::pSysGray4:
      return g <= 192 ? 0 : g <= 480 ? 1 : g <= 670 ? 2 : 3;
    case TPaletteIdent::pSys16:
      return Sys16Index(c);
    case TPaletteIdent::pGray4:
      // The steps fall at 128, 383 and 638, halfway between the multiples of 255.
      return static_cast<uint32_t>((g + 127) / 255);
    case TPaletteIdent::pGray16:
      return static_cast<uint32_t>((g + 25) / 51);
    case TPaletteIdent::pGray236:
      return Gray236Index(g);
    case TPaletteIdent::pGray256:
      return static_cast<uint32_t>((g + 1) / 3);
    case TPaletteIdent::pSpecial125:
      return Special125Index(c);
    case TPaletteIdent::pSpecial216:
      return Special216Index(c);
    case TPaletteIdent::pSpecial252:
      return Special252Index(c);
    default:
      return useColorCache_ ? CachedNearestIndex(c) : ExactNearestIndex(c);
  }
}

// The lowest index wins a tie, and an empty palette gives 0.
uint32_t TPixelGraphic::ExactNearestIndex(TColor c) const {
  int best = std::numeric_limits<int>::max();
  uint32_t result = 0;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int d = SquaredDistance(c, palette_[i]);
    if (d < best) {
      best = d;
      result = static_cast<uint32_t>(i);
    }
  }
  return result;
}

// Both arrays start zeroed, so no cell is valid until an entry claims it. Nearness is counted in
// cells, not in colour distance, so a cached index can differ from the one ExactNearestIndex
// finds.
void TPixelGraphic::BuildColorCache() {
  colorCache_.reset(new uint8_t[kCacheCells]());
  colorCacheValid_.reset(new uint8_t[kCacheCells / 8]());
  uint8_t* index = colorCache_.get();
  uint8_t* valid = colorCacheValid_.get();
  auto visit = [&](int r, int g, int b, uint8_t e) {
    if (r < 0 || r > 31 || g < 0 || g > 63 || b < 0 || b > 31) return;
    const int cell = CacheCell(r, g, b);
    const uint8_t bit = static_cast<uint8_t>(1u << (cell & 7));
    // The first claim stands: a smaller ring beats a larger one, and a lower index wins within a
    // ring. It also makes repeated visits harmless, as when ring 0 reaches its single cell six
    // times.
    if (valid[cell >> 3] & bit) return;
    valid[cell >> 3] |= bit;
    index[cell] = e;
  };
  // Rings 0..4 around every entry's cell, entries in index order within a ring: each entry claims
  // the unclaimed cells of the six faces of the cube at that distance.
  for (int ring = 0; ring <= 4; ++ring) {
    for (size_t e = 0; e < palette_.size(); ++e) {
      const TColor c = palette_[e];
      // An entry (100, 100, 100) has its centre at (12, 25, 12), which is cell 25388.
      const int r0 = GetRValue(c) >> 3, g0 = GetGValue(c) >> 2, b0 = GetBValue(c) >> 3;
      const auto entry = static_cast<uint8_t>(e);
      for (int side : {-ring, ring})
        for (int u = -ring; u <= ring; ++u)
          for (int v = -ring; v <= ring; ++v)
            visit(r0 + side, g0 + u, b0 + v, entry);
      for (int side : {-ring, ring})
        for (int u = -ring; u <= ring; ++u)
          for (int v = -ring; v <= ring; ++v)
            visit(r0 + u, g0 + side, b0 + v, entry);
      for (int side : {-ring, ring})
        for (int u = -ring; u <= ring; ++u)
          for (int v = -ring; v <= ring; ++v)
            visit(r0 + u, g0 + v, b0 + side, entry);
    }
  }
  cacheNeedsBuild_ = false;
}

// The cell's first colour to be searched decides for its neighbours too, so answers in such cells
// can depend on the order of lookups.
uint32_t TPixelGraphic::CachedNearestIndex(TColor c) {
  if (cacheNeedsBuild_ || !colorCache_) BuildColorCache();
  const int cell = CacheCellOf(c);
  const uint8_t bit = static_cast<uint8_t>(1u << (cell & 7));
  if (colorCacheValid_[cell >> 3] & bit) return colorCache_[cell];
  // Far from every entry: search once; the whole cell answers with this index from now on.
  const uint32_t result = ExactNearestIndex(c);
  colorCache_[cell] = static_cast<uint8_t>(result);
  colorCacheValid_[cell >> 3] |= bit;
  return result;
}

void TPixelGraphic::FreeColorCache() {
  colorCache_.reset();
  colorCacheValid_.reset();
  cacheNeedsBuild_ = true;
}

void TPixelGraphic::SetPaletteIdent(TPaletteIdent kind) {
  if (kind == paletteIdent_) return;
  std::span<const TColor> p = PredefinedPalette(kind);
  // Checked before anything changes, so a throw leaves the palette and its kind as they were.
  if (static_cast<int>(p.size()) > MaxPaletteCount())
    throw EPGInvalidPaletteIndex(PGLangStr(msg::InvalidPaletteIndex));
  if (kind == TPaletteIdent::pNone || kind == TPaletteIdent::pTrueColor) SetPaletteCount(0);
  if (!p.empty()) {
    SetPaletteCount(static_cast<int>(p.size()));
    // An unchanged count leaves the old kind in place, which may not take entries.
    paletteIdent_ = TPaletteIdent::pUnknown;
    for (size_t i = 0; i < p.size(); ++i)
      SetPaletteColor(static_cast<int>(i), p[i]);
  }
  // Set only after the entries are written, because the kind decides how lookups are answered.
  // Indices remembered under the old palette are then dropped.
  paletteIdent_ = kind;
  InvalidateLastLookup();
  FreeColorCache();
}

}  // namespace orv
