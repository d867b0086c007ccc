/*
 * Checks the predefined palette tables and the code that recognises them in an image. The table
 * tests look at sizes, chosen entries and, for the 252-colour table, the whole content. The
 * identification tests then use those same tables as input: a table is copied, perhaps altered,
 * loaded into a small image and identified. A wrong table entry can therefore pass the round trip,
 * and only the table tests can catch it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/palettes.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// Puts `colors` into an 8-bit image entry by entry (without naming a kind) and identifies it.
TPaletteIdent Identify(const std::vector<TColor>& colors, TBitCount bits = TBitCount::bc8) {
  TPixelGraphic g;
  g.SetSize(1, 1, bits);
  g.SetPaletteCount(static_cast<int>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i)
    g.SetPaletteColor(static_cast<int>(i), colors[i]);
  g.IdentifyPalette();
  return g.PaletteIdent();
}

// Returns a copy, so a test can swap, change or drop entries without touching the shared table.
std::vector<TColor> Palette(TPaletteIdent kind) {
  std::span<const TColor> p = PredefinedPalette(kind);
  return {p.begin(), p.end()};
}

TEST(PaletteTableTest, PredefinedPalettesHaveTheirDefiningEntries) {
  struct Case {
    TPaletteIdent kind;
    size_t size;
    size_t index;
    TColor color;
  };
  const Case cases[] = {
      {TPaletteIdent::pBlackWhite, 2, 1, Gray(255)},
      {TPaletteIdent::pSysGray4, 4, 1, Gray(128)},
      {TPaletteIdent::pSysGray4, 4, 2, Gray(192)},
      {TPaletteIdent::pGray4, 4, 1, Gray(85)},
      {TPaletteIdent::pGray4, 4, 2, Gray(170)},
      {TPaletteIdent::pGray16, 16, 1, Gray(17)},
      {TPaletteIdent::pGray236, 236, 1, Gray(1)},      // round(255 / 235)
      {TPaletteIdent::pGray236, 236, 118, Gray(128)},  // round(128.06)
      {TPaletteIdent::pGray236, 236, 235, Gray(255)},
      {TPaletteIdent::pGray256, 256, 200, Gray(200)},
      {TPaletteIdent::pSys16, 16, 7, RGB(192, 192, 192)},
      {TPaletteIdent::pSys16, 16, 9, RGB(255, 0, 0)},
      {TPaletteIdent::pSpecial125, 125, 25 * 1 + 5 * 2 + 3, RGB(64, 128, 192)},
      {TPaletteIdent::pSpecial125, 125, 124, RGB(255, 255, 255)},
      {TPaletteIdent::pSpecial216, 216, 36 * 1 + 6 * 2 + 3, RGB(51, 102, 153)},
      {TPaletteIdent::pSpecial252, 252, 16, RGB(0, 0, 64)},
      {TPaletteIdent::pSpecial252, 252, 17, RGB(0, 0, 192)},
      {TPaletteIdent::pSpecial252, 252, 124, RGB(255, 255, 192)},
      {TPaletteIdent::pSpecial252, 252, 125, RGB(32, 32, 32)},
      {TPaletteIdent::pSpecial252, 252, 251, RGB(224, 96, 192)},
  };
  for (const Case& c : cases) {
    std::span<const TColor> p = PredefinedPalette(c.kind);
    // ASSERT rather than EXPECT, because the next line indexes the span, which has no bounds
    // check. A wrong size ends the whole test, so later cases do not run.
    ASSERT_EQ(p.size(), c.size) << static_cast<int>(c.kind);
    EXPECT_EQ(p[c.index], c.color) << static_cast<int>(c.kind) << " entry " << c.index;
  }
  // These kinds name no fixed list of colours, so the lookup must give an empty span.
  for (TPaletteIdent k : {TPaletteIdent::pNone, TPaletteIdent::pTrueColor, TPaletteIdent::pUnknown,
                          TPaletteIdent::pOptimized252Sys16, TPaletteIdent::pSource})
    EXPECT_TRUE(PredefinedPalette(k).empty());
}

TEST(PaletteTableTest, Special252IsDistinctColorsOnTheNineLevels) {
  const auto& t = Special252Table();
  std::set<TColor> seen(t.begin(), t.end());
  EXPECT_EQ(seen.size(), 252u);
  // Steps of 32, with the top level at 255 because 256 does not fit in a channel.
  const std::set<int> levels = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  for (TColor c : t) {
    EXPECT_TRUE(levels.count(GetRValue(c)) && levels.count(GetGValue(c)) &&
                levels.count(GetBValue(c)))
        << std::hex << c;
  }
  // Order counts here: entry i of the system colours must be entry i of the table, for the first
  // 16.
  EXPECT_TRUE(std::equal(SystemColors16.begin(), SystemColors16.end(), t.begin()));
}

// Size alone cannot settle the kind: pSysGray4 and pGray4 both have 4 entries, pSys16 and pGray16
// both have 16.
TEST(IdentifyPaletteTest, EveryPredefinedKindIsRecognised) {
  for (TPaletteIdent kind :
       {TPaletteIdent::pBlackWhite, TPaletteIdent::pSysGray4, TPaletteIdent::pSys16,
        TPaletteIdent::pGray4, TPaletteIdent::pGray16, TPaletteIdent::pGray236,
        TPaletteIdent::pGray256, TPaletteIdent::pSpecial125, TPaletteIdent::pSpecial216,
        TPaletteIdent::pSpecial252}) {
    EXPECT_EQ(Identify(Palette(kind)), kind) << static_cast<int>(kind);
  }
}

TEST(IdentifyPaletteTest, NearMissesAreUnknown) {
  std::vector<TColor> sys = Palette(TPaletteIdent::pSys16);
  std::swap(sys[1], sys[2]);  // same colours, another order
  EXPECT_EQ(Identify(sys), TPaletteIdent::pUnknown);

  std::vector<TColor> gray = Palette(TPaletteIdent::pGray256);
  // Only the last of 256 entries differs, so a comparison that stops early would still report
  // pGray256.
  gray[255] = Gray(254);
  EXPECT_EQ(Identify(gray), TPaletteIdent::pUnknown);

  std::vector<TColor> shortGray = Palette(TPaletteIdent::pGray256);
  // The 255 entries left all match the start of pGray256, so the count has to be compared too.
  shortGray.pop_back();
  EXPECT_EQ(Identify(shortGray), TPaletteIdent::pUnknown);

  EXPECT_EQ(Identify({Gray(255), Gray(0)}), TPaletteIdent::pUnknown);  // white, black
}

TEST(IdentifyPaletteTest, EmptyPalettesAndGrayFlag) {
  // With no entries the bit depth decides the result.
  EXPECT_EQ(Identify({}, TBitCount::bc8), TPaletteIdent::pNone);
  EXPECT_EQ(Identify({}, TBitCount::bc24), TPaletteIdent::pTrueColor);

  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc8);
  // Entry 0 is never set below, so the gray result also depends on the colour SetPaletteCount
  // leaves there.
  g.SetPaletteCount(2);
  g.SetPaletteColor(1, Gray(77));
  g.IdentifyPalette();
  EXPECT_TRUE(g.PaletteIsGray());
  // Blue is one step off, which is enough to lose the gray flag. The flag is read only after
  // identifying again.
  g.SetPaletteColor(1, RGB(77, 77, 78));
  g.IdentifyPalette();
  EXPECT_FALSE(g.PaletteIsGray());

  // An image without a palette must not count as gray merely because it has no coloured entry.
  TPixelGraphic t;
  t.SetSize(1, 1, TBitCount::bc24);
  t.IdentifyPalette();
  EXPECT_FALSE(t.PaletteIsGray());
}

}  // namespace
}  // namespace orv
