#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// T[e] for error e, from the table the image built.
int Limit(const TPixelGraphic& g, int e) {
  return g.DitherLimitTable()[static_cast<size_t>(e + 255)];
}

TEST(DitherLimitTest, AutomaticLimitsFollowThePaletteKind) {
  struct Case {
    TPaletteIdent kind;
    TBitCount bits;
    std::vector<std::pair<int, int>> values;  // error, limited error
  };
  const Case cases[] = {
      // L = 255 with the soft knee: 127..254 halved plus 63, 255 itself unchanged.
      {TPaletteIdent::pBlackWhite,
       TBitCount::bc1,
       {{0, 0}, {126, 126}, {127, 126}, {200, 163}, {254, 190}, {255, 255}, {-254, -190}}},
      // L = 32: up to 15 unchanged, 16..48 halved plus 8, beyond that 32.
      {TPaletteIdent::pUnknown,
       TBitCount::bc8,
       {{15, 15}, {16, 16}, {17, 16}, {48, 32}, {49, 32}, {255, 32}, {-17, -16}, {-255, -32}}},
      {TPaletteIdent::pSys16, TBitCount::bc4, {{63, 63}, {64, 64}, {192, 128}, {193, 128}}},
      {TPaletteIdent::pGray256, TBitCount::bc8, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {-3, -1}}},
      {TPaletteIdent::pGray236, TBitCount::bc8, {{1, 0}, {2, 1}, {4, 2}, {5, 3}}},
      {TPaletteIdent::pSpecial216, TBitCount::bc8, {{42, 42}, {43, 42}, {129, 85}, {130, 86}}},
      {TPaletteIdent::pSpecial252, TBitCount::bc8, {{51, 51}, {52, 52}, {156, 104}, {157, 104}}},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    g.SetSize(4, 1, c.bits);
    if (c.kind == TPaletteIdent::pUnknown) {
      g.SetPaletteCount(3);
    } else {
      g.SetPaletteIdent(c.kind);
    }
    g.SetDitherErrorLimitSoft(false);  // ignored with automatic limits
    g.BeginDither();
    ASSERT_EQ(g.DitherLimitTable().size(), 511u);
    for (auto [e, t] : c.values)
      EXPECT_EQ(Limit(g, e), t) << "kind " << static_cast<int>(c.kind) << " error " << e;
    g.EndDither();
    EXPECT_TRUE(g.DitherLimitTable().empty());
  }
}

TEST(DitherLimitTest, ManualLimits) {
  TPixelGraphic g;
  g.SetSize(4, 1, TBitCount::bc1);
  g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  g.SetDitherErrorLimitAuto(false);
  g.SetDitherErrorLimit(0);
  g.SetDitherErrorLimitSoft(false);
  g.BeginDither();
  for (int e = -255; e <= 255; ++e)
    ASSERT_EQ(Limit(g, e), 0) << e;
  g.SetDitherErrorLimit(100);
  g.BeginDither();
  EXPECT_EQ(Limit(g, 99), 99);
  EXPECT_EQ(Limit(g, 100), 100);
  EXPECT_EQ(Limit(g, 255), 100);
  g.SetDitherErrorLimitSoft(true);
  g.BeginDither();
  EXPECT_EQ(Limit(g, 49), 49);
  EXPECT_EQ(Limit(g, 50), 50);
  EXPECT_EQ(Limit(g, 150), 100);
  EXPECT_EQ(Limit(g, 151), 100);
}

TEST(DitherTest, ZeroLimitIsPlainNearestMapping) {
  TPixelGraphic g;
  g.SetSize(16, 4, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pSys16);
  g.SetDitherErrorLimitAuto(false);
  g.SetDitherErrorLimit(0);
  g.SetDitherErrorLimitSoft(false);
  g.BeginDither();
  for (int y = 0; y < 4; ++y) {
    g.NextDitherRow();
    for (int i = 0; i < 16; ++i) {
      const int x = y % 2 ? 15 - i : i;
      g.SetPixelDithered(x, y, 40 + 13 * x, 200 - 9 * y, 90);
    }
  }
  g.EndDither();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(g.PixelIndex(x, y), g.NearestIndex(RGB(40 + 13 * x, 200 - 9 * y, 90)));
}

// Dithers a flat grey image into black and white the way every caller does.
void DitherFlatGray(TPixelGraphic& g, int w, int h, int level) {
  g.SetSize(w, h, TBitCount::bc1);
  g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  g.BeginDither();
  for (int y = 0; y < h; ++y) {
    g.NextDitherRow();
    for (int i = 0; i < w; ++i)
      g.SetPixelDithered(y % 2 ? w - 1 - i : i, y, level, level, level);
  }
  g.EndDither();
}

TEST(DitherTest, FlatGrayBecomesAPatternWithTheRightShareOfWhite) {
  for (int level : {32, 64, 128, 191, 224}) {
    TPixelGraphic g;
    DitherFlatGray(g, 64, 64, level);
    int white = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        white += g.PixelIndex(x, y) == 1;
    EXPECT_NEAR(white / 4096.0, level / 255.0, 0.03) << level;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 4096);
  }
}

// Grey levels into black and white, worked through the rules by hand: errors in sixteenths,
// the soft limit table for L = 255, row 0 left to right and row 1 right to left. Scanning row 1
// left to right as well would give 0 1 1 0 there.
TEST(DitherTest, SerpentineOrderWorkedExample) {
  const int levels[2][4] = {{100, 150, 200, 60}, {90, 140, 210, 40}};
  const uint32_t expected[2][4] = {{0, 1, 1, 0}, {1, 0, 1, 0}};
  TPixelGraphic g;
  g.SetSize(4, 2, TBitCount::bc1);
  g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  g.BeginDither();
  for (int y = 0; y < 2; ++y) {
    g.NextDitherRow();
    for (int i = 0; i < 4; ++i) {
      const int x = y % 2 ? 3 - i : i;
      g.SetPixelDithered(x, y, levels[y][x], levels[y][x], levels[y][x]);
    }
  }
  g.EndDither();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(g.PixelIndex(x, y), expected[y][x]) << x << "," << y;
}

TEST(DitherTest, ColourPathMatchesAnIndependentReference) {
  // A flat orange between system colours. The channel sums of the result were computed by a
  // separate script from the same rules; the limit table (L = 128) keeps red below its target.
  TPixelGraphic g;
  g.SetSize(40, 40, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pSys16);
  const int r = 230, gg = 140, b = 40;
  g.BeginDither();
  for (int y = 0; y < 40; ++y) {
    g.NextDitherRow();
    for (int i = 0; i < 40; ++i)
      g.SetPixelDithered(y % 2 ? 39 - i : i, y, r, gg, b);
  }
  g.EndDither();
  int sr = 0, sg = 0, sb = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor c = g.Pixels(x, y);
      sr += GetRValue(c), sg += GetGValue(c), sb += GetBValue(c);
    }
  EXPECT_EQ(sr, 348378);
  EXPECT_EQ(sg, 224448);
  EXPECT_EQ(sb, 62976);
}

TEST(DitherTest, OutsideTheImageOrWithoutBeginNothingHappens) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc1);
  g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  g.SetPixelDithered(0, 0, 255, 255, 255);  // no BeginDither
  EXPECT_EQ(g.PixelIndex(0, 0), 0u);
  g.BeginDither();
  g.NextDitherRow();
  g.SetPixelDithered(5, 0, 255, 255, 255);
  g.SetPixelDithered(-1, 0, 255, 255, 255);
  g.EndDither();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(g.PixelIndex(x, y), 0u);
}

}  // namespace
}  // namespace orv
