/*
 * Checks how a colour is turned into a palette index. Predefined palettes are compared with fixed
 * expected indices and, for the 252-colour palette, with a brute-force search over its entries;
 * its candidate lists are checked cell by cell as well. Arbitrary palettes go through a colour
 * cache whose answer can differ from the exact search, so those tests fix both results and the
 * order of calls that fills or drops the cache. The last test shows pixel and background writes
 * using the same lookup.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/exceptions.h"
#include "engine/palettes.h"
#include "engine/pixel_graphic.h"
#include "engine/special252_cells.h"

namespace orv {
namespace {

// Squared distance with the three channels weighted equally. No root is needed because the values
// are only compared, and the largest one, 3 * 255 * 255 = 195075, fits an int.
int Dist(TColor a, TColor b) {
  const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b),
            db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// An 8-bit image carrying a predefined palette.
void WithKind(TPixelGraphic& g, TPaletteIdent kind, bool weighting = true) {
  g.SetSize(1, 1, TBitCount::bc8);
  g.SetPaletteIdent(kind);
  g.SetRGBWeighting(weighting);
}

TEST(GraySumTest, WeightedAndPlain) {
  EXPECT_EQ(GraySum(RGB(255, 255, 255), true), 765);
  EXPECT_EQ(GraySum(RGB(255, 255, 255), false), 765);
  EXPECT_EQ(GraySum(RGB(127, 127, 127), true), 381);
  EXPECT_EQ(GraySum(RGB(0, 255, 0), true), 449);  // 1761 * 255 / 1000, truncated
  EXPECT_EQ(GraySum(RGB(0, 255, 0), false), 255);
  // A weighted sum is truncated, so the darkest red falls to 0 and cannot be told from black.
  EXPECT_EQ(GraySum(RGB(1, 0, 0), true), 0);
}

TEST(NearestIndexTest, FixedKindsAtTheirBoundaries) {
  struct Case {
    TPaletteIdent kind;
    bool weighting;
    TColor color;
    uint32_t index;
  };
  // Most rows come in pairs on both sides of a threshold. For pGray16 the sums 0..765 are split
  // into steps of 51, so 25 still gives 0 and 26 gives 1. For pSpecial125 the index is 25 * red
  // level + 5 * green level + blue level: red 224 is level 4 and gives 100, green 33 is level 1
  // and gives 5. pSpecial216 works alike with factors 36, 6 and 1, so white gives 5 * 36 + 5 * 6 +
  // 5 = 215.
  const Case cases[] = {
      // Grey sums straddling each threshold, made with plain channel sums.
      {TPaletteIdent::pBlackWhite, false, RGB(127, 127, 128), 0},  // 382
      {TPaletteIdent::pBlackWhite, false, RGB(127, 128, 128), 1},  // 383
      {TPaletteIdent::pBlackWhite, true, Gray(127), 0},
      {TPaletteIdent::pBlackWhite, true, Gray(128), 1},
      {TPaletteIdent::pSysGray4, false, RGB(64, 64, 64), 0},     // 192
      {TPaletteIdent::pSysGray4, false, RGB(64, 64, 65), 1},     // 193
      {TPaletteIdent::pSysGray4, false, RGB(160, 160, 160), 1},  // 480
      {TPaletteIdent::pSysGray4, false, RGB(160, 160, 161), 2},  // 481
      {TPaletteIdent::pSysGray4, false, RGB(223, 223, 224), 2},  // 670
      {TPaletteIdent::pSysGray4, false, RGB(223, 224, 224), 3},  // 671
      {TPaletteIdent::pGray4, false, RGB(127, 0, 0), 0},
      {TPaletteIdent::pGray4, false, RGB(128, 0, 0), 1},
      {TPaletteIdent::pGray4, false, RGB(255, 255, 255), 3},
      {TPaletteIdent::pGray16, false, RGB(25, 0, 0), 0},
      {TPaletteIdent::pGray16, false, RGB(26, 0, 0), 1},
      {TPaletteIdent::pGray16, false, RGB(255, 255, 255), 15},
      {TPaletteIdent::pGray236, false, RGB(18, 0, 0), 5},  // 15 and 21 equally near: lower
      {TPaletteIdent::pGray236, false, RGB(19, 0, 0), 6},
      {TPaletteIdent::pGray236, false, RGB(0, 0, 0), 0},
      {TPaletteIdent::pGray236, false, RGB(255, 255, 255), 235},
      {TPaletteIdent::pGray256, false, RGB(1, 0, 0), 0},
      {TPaletteIdent::pGray256, false, RGB(2, 0, 0), 1},
      {TPaletteIdent::pGray256, true, Gray(200), 200},
      {TPaletteIdent::pSpecial125, true, RGB(224, 0, 0), 100},  // level 4
      {TPaletteIdent::pSpecial125, true, RGB(223, 0, 0), 75},   // level 3
      {TPaletteIdent::pSpecial125, true, RGB(0, 32, 0), 0},
      {TPaletteIdent::pSpecial125, true, RGB(0, 33, 0), 5},
      {TPaletteIdent::pSpecial125, true, RGB(0, 0, 255), 4},
      {TPaletteIdent::pSpecial216, true, RGB(26, 0, 0), 0},
      {TPaletteIdent::pSpecial216, true, RGB(27, 0, 0), 36},
      {TPaletteIdent::pSpecial216, true, RGB(255, 255, 255), 215},
      {TPaletteIdent::pSys16, true, RGB(100, 100, 200), 8},  // grey beats blue in cell (1,1,3)
      {TPaletteIdent::pSys16, true, RGB(250, 5, 5), 9},
      {TPaletteIdent::pSpecial252, true, RGB(30, 30, 30), 125},
      {TPaletteIdent::pSpecial252, true, RGB(0, 0, 70), 16},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    WithKind(g, c.kind, c.weighting);
    EXPECT_EQ(g.NearestIndex(c.color), c.index)
        << "kind " << static_cast<int>(c.kind) << " colour " << std::hex << c.color;
  }
}

// This holds only while a palette has no colour twice, since a lookup can return just one of two
// equal entries.
TEST(NearestIndexTest, PaletteEntriesMapToThemselves) {
  for (TPaletteIdent kind :
       {TPaletteIdent::pBlackWhite, TPaletteIdent::pGray4, TPaletteIdent::pGray16,
        TPaletteIdent::pGray236, TPaletteIdent::pGray256, TPaletteIdent::pSys16,
        TPaletteIdent::pSpecial125, TPaletteIdent::pSpecial216, TPaletteIdent::pSpecial252,
        TPaletteIdent::pSysGray4}) {
    TPixelGraphic g;
    WithKind(g, kind, kind != TPaletteIdent::pSysGray4);
    for (int i = 0; i < g.PaletteCount(); ++i)
      ASSERT_EQ(g.NearestIndex(g.PaletteColors(i)), static_cast<uint32_t>(i))
          << "kind " << static_cast<int>(kind);
  }
}

TEST(NearestIndexTest, NoPaletteAndTrueColor) {
  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc8);
  // Growing to one entry and shrinking back leaves an 8-bit image with a palette of length zero,
  // for which the lookup has no index to return and throws.
  g.SetPaletteCount(1);
  g.SetPaletteCount(0);
  try {
    g.NearestIndex(RGB(1, 2, 3));
    FAIL();
  } catch (const EPGNoPalette& e) {
    EXPECT_STREQ(e.what(), "No palette");
  }
  TPixelGraphic t;
  t.SetSize(1, 1, TBitCount::bc24);
  // Without a palette at 24 bits the colour itself is the pixel value and comes back unchanged.
  EXPECT_EQ(t.NearestIndex(RGB(1, 2, 3)), RGB(1, 2, 3));
}

TEST(Special252Test, CellListsStartWithTheLatticeNearestAndHoldNoRepeats) {
  const auto& t = Special252Table();
  size_t total = 0;
  for (int cell = 0; cell < kSpecial252CellCount; ++cell) {
    std::span<const uint8_t> list = Special252Candidates(cell);
    ASSERT_FALSE(list.empty());
    total += list.size();
    // A cell number is 81 * r + 9 * g + b with steps 0..8 per channel, and its lattice point lies
    // at 32 times each step. Cell 100 splits into 1, 2, 1 and gives (32, 64, 32). Step 8 would
    // give 256 and is held at 255.
    const TColor lattice = RGB(std::min(32 * (cell / 81), 255), std::min(32 * (cell / 9 % 9), 255),
                               std::min(32 * (cell % 9), 255));
    int nearest = 0;
    // The strict comparison keeps the lower index on a tie, and the list's first element has to
    // follow the same rule.
    for (int e = 1; e < 252; ++e)
      if (Dist(t[e], lattice) < Dist(t[nearest], lattice)) nearest = e;
    EXPECT_EQ(list[0], nearest) << "cell " << cell;
    std::vector<bool> seen(252);
    for (uint8_t e : list) {
      EXPECT_FALSE(seen[e]) << "cell " << cell;
      seen[e] = true;
    }
  }
  // Nine steps per channel make 729 cells, so a larger total shows that some lists offer more than
  // one candidate.
  EXPECT_GT(total, 729u);
}

// The lookup must land on an entry at the smallest distance for every colour. The full sweep of
// all 16.7 million colours runs in the benchmark program; here a dense grid through every cell,
// including each cell's border colours.
TEST(Special252Test, LookupIsAlwaysANearestEntry) {
  const auto& t = Special252Table();
  TPixelGraphic g;
  WithKind(g, TPaletteIdent::pSpecial252);
  std::vector<int> levels;
  for (int v = 0; v < 256; v += 7)
    levels.push_back(v);
  // The cell around 32 * c covers 32 * c - 16 to 32 * c + 15. The four values are its first and
  // last colour and the neighbour beyond each: 15, 16, 47 and 48 for c = 1.
  for (int c = 0; c <= 8; ++c)
    for (int v : {32 * c - 17, 32 * c - 16, 32 * c + 15, 32 * c + 16})
      if (v >= 0 && v <= 255) levels.push_back(v);
  // Neither loop above reaches 255.
  levels.push_back(255);
  for (int r : levels)
    for (int gg : levels)
      for (int b : levels) {
        const TColor c = RGB(r, gg, b);
        int best = INT_MAX;
        for (TColor e : t)
          best = std::min(best, Dist(c, e));
        // Distances are compared, not indices, so either of two equally near entries is accepted.
        ASSERT_EQ(Dist(c, t[g.NearestIndex(c)]), best) << r << "," << gg << "," << b;
      }
}

// --- The colour cache of arbitrary palettes ---

void WithPalette(TPixelGraphic& g, const std::vector<TColor>& colors) {
  g.SetSize(1, 1, TBitCount::bc8);
  g.SetPaletteCount(static_cast<int>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i)
    g.SetPaletteColor(static_cast<int>(i), colors[i]);
  // A palette recognised as a predefined kind would not exercise the cache, so the setup insists
  // on pUnknown.
  ASSERT_EQ(g.PaletteIdent(), TPaletteIdent::pUnknown);
}

TEST(ColorCacheTest, ExactSearchTakesTheFirstOfTheNearest) {
  TPixelGraphic g;
  WithPalette(g, {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
  g.SetUseColorCache(false);
  // Red and blue are both at 127² + 128² + 128² = 48897, black is just behind at 49152.
  EXPECT_EQ(g.NearestIndex(RGB(128, 128, 128)), 1u);  // red and blue tie: lower index
  EXPECT_EQ(g.NearestIndex(RGB(128, 128, 135)), 2u);
  EXPECT_EQ(g.NearestIndex(RGB(135, 128, 128)), 1u);
}

TEST(ColorCacheTest, FarCellIsSearchedOnceThenAnswersForAllItsColours) {
  TPixelGraphic g;
  WithPalette(g, {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
  // Cell (16, 32, 16) holds R 128..135, G 128..131, B 128..135, far from every entry's cell.
  EXPECT_EQ(g.NearestIndex(RGB(128, 128, 135)), 2u);
  // The previous colour lies in the same cell, and its answer is reused.
  EXPECT_EQ(g.NearestIndex(RGB(135, 128, 128)), 2u);  // exact search would say 1
  // A palette change drops the cache: the next colour is searched anew.
  g.SetPaletteColor(0, RGB(0, 0, 0));
  // Entry 0 was given the colour it already had, yet the answer changes from 2 to 1: the call
  // drops the cache even when the value stays the same.
  EXPECT_EQ(g.NearestIndex(RGB(135, 128, 128)), 1u);
  g.FreeColorCache();
  EXPECT_EQ(g.NearestIndex(RGB(128, 128, 135)), 2u);
}

TEST(ColorCacheTest, RingsClaimCellsInEntryOrder) {
  // Both entries' cells lie four rings from cell (3, 4, 0); the first entry claims it, although
  // the second is nearer to (31, 17, 0).
  TPixelGraphic g;
  WithPalette(g, {RGB(0, 0, 0), RGB(0, 32, 0)});
  // The exact squared distances are 31² + 17² = 1250 to entry 0 and 31² + 15² = 1186 to entry 1,
  // so only the claiming order explains the 0.
  EXPECT_EQ(g.NearestIndex(RGB(31, 17, 0)), 0u);
  g.SetUseColorCache(false);
  EXPECT_EQ(g.NearestIndex(RGB(31, 17, 0)), 1u);
  g.SetUseColorCache(true);
  EXPECT_EQ(g.NearestIndex(RGB(31, 17, 0)), 0u);
}

TEST(ColorCacheTest, LastLookupIsForgottenOnEveryChange) {
  TPixelGraphic g;
  WithPalette(g, {RGB(0, 0, 0), RGB(200, 200, 200)});
  const TColor c = RGB(180, 180, 180);
  EXPECT_EQ(g.NearestIndex(c), 1u);
  g.SetPaletteColor(0, c);
  // A remembered result would still say 1 here, although entry 0 now matches exactly.
  EXPECT_EQ(g.NearestIndex(c), 0u);
  g.SetPaletteCount(3);
  g.SetPaletteColor(2, c);
  // Entry 0 must stop being equal to c, or it would tie with entry 2 and win as the lower index.
  g.SetPaletteColor(0, 0);
  EXPECT_EQ(g.NearestIndex(c), 2u);

  TPixelGraphic w;
  WithKind(w, TPaletteIdent::pBlackWhite);
  EXPECT_EQ(w.NearestIndex(RGB(0, 255, 0)), 1u);  // weighted grey 449
  w.SetRGBWeighting(false);
  EXPECT_EQ(w.NearestIndex(RGB(0, 255, 0)), 0u);  // plain grey 255
  w.SetPaletteIdent(TPaletteIdent::pGray256);
  // The plain sum 255 divided by 3 gives grey level 85.
  EXPECT_EQ(w.NearestIndex(RGB(0, 255, 0)), 85u);
}

TEST(ColorCacheTest, PixelAndBackgroundWritesGoThroughTheLookup) {
  TPixelGraphic g;
  g.SetSize(2, 1, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pSys16);
  g.SetPixels(1, 0, RGB(250, 250, 5));
  EXPECT_EQ(g.PixelIndex(1, 0), 11u);
  // Reading back gives the palette's colour, not the one that was written.
  EXPECT_EQ(g.Pixels(1, 0), RGB(255, 255, 0));
  g.SetBackGroundColor(RGB(0, 0, 250));
  EXPECT_EQ(g.BackGroundValue(), 12u);
}

}  // namespace
}  // namespace orv
