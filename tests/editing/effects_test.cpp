// The pixel effects, their 24-bit buffer, the random source they draw from and the bevel frame,
// checked pixel by pixel on small generated buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "editing/bevel.h"
#include "editing/effects.h"
#include "editing/fast_bmp.h"
#include "editing/random_source.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

using ColorAt = std::function<TColor(int x, int y)>;

TFastBMP Make(int w, int h, const ColorAt& at) {
  TFastBMP b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixels(x, y, at(x, y));
  return b;
}

TFastBMP Flat(int w, int h, TColor c) {
  return Make(w, h, [c](int, int) { return c; });
}

// A different colour for every pixel of buffers up to 256 x 256.
TFastBMP Tagged(int w, int h) {
  return Make(w, h, [](int x, int y) { return RGB(x, y, 77); });
}

// Every pixel, row by row; sizes are compared by the caller.
std::vector<TColor> PixelsOf(const TFastBMP& b) {
  std::vector<TColor> v;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      v.push_back(b.Pixels(x, y));
  return v;
}

bool IsGray(TColor c) {
  return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
}

// The seed after `n` more draws from `seed`; a draw advances the seed whatever its limit.
uint32_t SeedAfter(uint32_t seed, int n) {
  SetRandSeed(seed);
  for (int i = 0; i < n; ++i)
    Random(0);
  return RandSeed();
}

// --- Random source ---

TEST(RandomSourceTest, FirstDrawsFromSeedZero) {
  SetRandSeed(0);
  const uint32_t seeds[] = {1u, 134775814u, 3698175007u};
  const uint32_t below100[] = {0, 3, 86};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Random(100), below100[i]) << "draw " << i;
    EXPECT_EQ(RandSeed(), seeds[i]) << "draw " << i;
  }
  // The draw is the high half of seed x n, so the limit changes the value, not the sequence.
  EXPECT_EQ(Random(100), 20u);
  EXPECT_EQ(Random(256), 69u);
  EXPECT_EQ(Random(0xFFFFFFFFu), 2884733761u);
}

TEST(RandomSourceTest, DrawBelowZeroIsZeroAndStillAdvances) {
  SetRandSeed(41);
  EXPECT_EQ(Random(0), 0u);
  EXPECT_EQ(RandSeed(), 41u * 134775813u + 1u);
}

// --- TFastBMP ---

TEST(FastBMPTest, RowsArePaddedToFourBytes) {
  for (int w = 0; w <= 5; ++w) {
    const TFastBMP b(w, 3);
    SCOPED_TRACE("width " + std::to_string(w));
    EXPECT_EQ(b.RowGap(), w % 4);
    EXPECT_EQ(b.RowSize(), 3 * w + w % 4);
    EXPECT_EQ(b.RowSize() % 4, 0);
    EXPECT_EQ(b.Size(), 3 * b.RowSize());
    EXPECT_EQ(b.RowPtrs(1) - b.RowPtrs(0), b.RowSize());
    EXPECT_EQ(b.RowPtrs(2) - b.RowPtrs(1), b.RowSize());
  }
}

TEST(FastBMPTest, RefusesNegativeAndHugeSizes) {
  EXPECT_THROW(TFastBMP(-1, 3), EPGInvalidSize);
  EXPECT_THROW(TFastBMP(3, -1), EPGInvalidSize);
  EXPECT_THROW(TFastBMP(100000, 100000), EPGInvalidSize);
}

struct RoundTripCase {
  TBitCount bits;
  TPaletteIdent palette;
  int width;
};

class FastBMPRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FastBMPRoundTripTest, KeepsEveryColourAndTheRowOrder) {
  const RoundTripCase& c = GetParam();
  TPixelGraphic image;
  test::FillPattern(image, c.width, 4, c.bits, c.palette);
  const TFastBMP buffer(image);
  ASSERT_EQ(buffer.Width(), c.width);
  ASSERT_EQ(buffer.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(buffer.Pixels(x, y), image.Pixels(x, y)) << x << "," << y;
  // Top row first, blue, green, red.
  const TColor topLeft = image.Pixels(0, 0);
  EXPECT_EQ(buffer.RowPtrs(0)[0], GetBValue(topLeft));
  EXPECT_EQ(buffer.RowPtrs(0)[1], GetGValue(topLeft));
  EXPECT_EQ(buffer.RowPtrs(0)[2], GetRValue(topLeft));

  TPixelGraphic back;
  back.SetSize(2, 2, TBitCount::bc8);
  back.SetPaletteIdent(TPaletteIdent::pGray256);
  buffer.CopyTo(back);
  ASSERT_EQ(back.BitCount(), TBitCount::bc24);
  ASSERT_EQ(back.Width(), c.width);
  ASSERT_EQ(back.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(back.Pixels(x, y), image.Pixels(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    BitCountsAndWidths, FastBMPRoundTripTest,
    ::testing::Values(RoundTripCase{TBitCount::bc1, TPaletteIdent::pBlackWhite, 13},
                      RoundTripCase{TBitCount::bc1, TPaletteIdent::pBlackWhite, 1},
                      RoundTripCase{TBitCount::bc4, TPaletteIdent::pSys16, 5},
                      RoundTripCase{TBitCount::bc4, TPaletteIdent::pGray16, 2},
                      RoundTripCase{TBitCount::bc8, TPaletteIdent::pGray256, 3},
                      RoundTripCase{TBitCount::bc24, TPaletteIdent::pTrueColor, 1},
                      RoundTripCase{TBitCount::bc24, TPaletteIdent::pTrueColor, 6}));

TEST(FastBMPTest, EmptyImagesGiveEmptyBuffersAndBack) {
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    TPixelGraphic image;
    image.SetSize(w, h, TBitCount::bc24);
    const TFastBMP buffer(image);
    EXPECT_EQ(buffer.Width(), w);
    EXPECT_EQ(buffer.Height(), h);
    TPixelGraphic back;
    test::FillPattern(back, 3, 3, TBitCount::bc24, TPaletteIdent::pTrueColor);
    buffer.CopyTo(back);
    EXPECT_EQ(back.Width(), w);
    EXPECT_EQ(back.Height(), h);
  }
}

// The row table points into the buffer's own storage, so copies must not share it.
TEST(FastBMPTest, CopiesAndMovesOwnTheirRows) {
  const TFastBMP original = Tagged(3, 2);
  TFastBMP copy(original);
  copy.SetPixels(1, 1, RGB(9, 9, 9));
  EXPECT_EQ(original.Pixels(1, 1), RGB(1, 1, 77));
  EXPECT_EQ(copy.RowPtrs(1), copy.Bits() + copy.RowSize());

  TFastBMP assigned;
  assigned = copy;
  copy.SetPixels(0, 0, RGB(8, 8, 8));
  EXPECT_EQ(assigned.Pixels(0, 0), RGB(0, 0, 77));
  EXPECT_EQ(assigned.Pixels(1, 1), RGB(9, 9, 9));

  TFastBMP moved(std::move(assigned));
  EXPECT_EQ(moved.Pixels(1, 1), RGB(9, 9, 9));
  EXPECT_EQ(assigned.Width(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(assigned.Height(), 0);
}

// --- Random effects: draw order and reproducibility ---

struct RandomEffectCase {
  std::string name;
  std::function<void(const TFastBMP& source, TFastBMP& work, int a)> run;
  int drawsPerPixel;
};

const std::vector<RandomEffectCase>& RandomEffects() {
  static const std::vector<RandomEffectCase> cases = {
      {"ColorNoise", [](const TFastBMP&, TFastBMP& w, int a) { ColorNoise(w, a); }, 3},
      {"MonoNoise", [](const TFastBMP&, TFastBMP& w, int a) { MonoNoise(w, a); }, 1},
      {"SprayPaint", [](const TFastBMP& s, TFastBMP& w, int a) { SprayPaint(s, w, a); }, 3},
  };
  return cases;
}

// Every later run depends on how many draws each run takes, also with nothing to change.
TEST(EffectRandomTest, DrawsAFixedNumberPerPixel) {
  for (const RandomEffectCase& e : RandomEffects()) {
    for (int a : {0, 1, 37}) {
      const TFastBMP source = Tagged(5, 3);
      TFastBMP work(source);
      SetRandSeed(99);
      e.run(source, work, a);
      EXPECT_EQ(RandSeed(), SeedAfter(99, 15 * e.drawsPerPixel)) << e.name << " amount " << a;
    }
  }
}

TEST(EffectRandomTest, AmountZeroChangesNothing) {
  for (const RandomEffectCase& e : RandomEffects()) {
    const TFastBMP source = Tagged(6, 4);
    TFastBMP work(source);
    e.run(source, work, 0);
    EXPECT_EQ(PixelsOf(work), PixelsOf(source)) << e.name;
  }
}

TEST(EffectRandomTest, SameSeedGivesTheSamePictureAndTheSeedMovesOn) {
  for (const RandomEffectCase& e : RandomEffects()) {
    const TFastBMP source = Tagged(9, 7);
    TFastBMP first(source), second(source), third(source);
    SetRandSeed(2024);
    e.run(source, first, 40);
    SetRandSeed(2024);
    e.run(source, second, 40);
    e.run(source, third, 40);  // continues from where the second run left the seed
    EXPECT_EQ(PixelsOf(first), PixelsOf(second)) << e.name;
    EXPECT_NE(PixelsOf(first), PixelsOf(third)) << e.name;
    EXPECT_NE(PixelsOf(first), PixelsOf(source)) << e.name;
  }
}

// Rows top to bottom, pixels left to right, and per pixel blue, green, red.
TEST(EffectRandomTest, ColorNoiseDrawsBlueGreenRedPixelByPixel) {
  const int a = 21;
  SetRandSeed(777);
  std::vector<TColor> expected;
  for (int i = 0; i < 6; ++i) {
    const int b = 128 + static_cast<int>(Random(a)) - a / 2;
    const int g = 128 + static_cast<int>(Random(a)) - a / 2;
    const int r = 128 + static_cast<int>(Random(a)) - a / 2;
    expected.push_back(RGB(r, g, b));
  }
  TFastBMP work = Flat(3, 2, Gray(128));
  SetRandSeed(777);
  ColorNoise(work, a);
  EXPECT_EQ(PixelsOf(work), expected);
}

// Draws of a = 100 move a channel by -50..49: black and white pixels must clamp, not wrap.
TEST(EffectRandomTest, NoiseClampsAtBothEnds) {
  const ColorAt stripes = [](int x, int) { return x % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255); };
  for (const RandomEffectCase& e : RandomEffects()) {
    if (e.name == "SprayPaint") continue;
    TFastBMP work = Make(20, 20, stripes);
    e.run(work, work, 100);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const TColor c = work.Pixels(x, y);
        for (int ch : {GetRValue(c), GetGValue(c), GetBValue(c)}) {
          if (x % 2) {
            ASSERT_LE(ch, 49) << e.name << " at " << x << "," << y;
          } else {
            ASSERT_GE(ch, 205) << e.name << " at " << x << "," << y;
          }
        }
      }
  }
}

TEST(EffectRandomTest, MonoNoiseKeepsGreyColourNoiseDoesNot) {
  const TFastBMP greys = Make(8, 8, [](int x, int y) { return Gray((x * 37 + y * 91) % 256); });
  TFastBMP mono(greys), color(greys);
  SetRandSeed(0);
  MonoNoise(mono, 100);
  ColorNoise(color, 100);
  int nonGrey = 0;
  for (TColor c : PixelsOf(mono))
    EXPECT_TRUE(IsGray(c)) << std::hex << c;
  for (TColor c : PixelsOf(color))
    nonGrey += IsGray(c) ? 0 : 1;
  EXPECT_NE(PixelsOf(mono), PixelsOf(greys));
  EXPECT_GT(nonGrey, 32);
}

// --- Spray Paint ---

TEST(EffectSprayPaintTest, AmountOneCopiesEveryPixelToItself) {
  const TFastBMP source = Tagged(7, 5);
  TFastBMP work = Flat(7, 5, 0);
  SprayPaint(source, work, 1);
  EXPECT_EQ(PixelsOf(work), PixelsOf(source));
}

TEST(EffectSprayPaintTest, PixelsComeFromLessThanTheAmountAway) {
  const int a = 6;
  const TFastBMP source = Tagged(20, 20);
  TFastBMP work = Flat(20, 20, RGB(255, 255, 255));
  SetRandSeed(5);
  SprayPaint(source, work, a);
  int moved = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const TColor c = work.Pixels(x, y);
      ASSERT_EQ(GetBValue(c), 77) << "not a source pixel at " << x << "," << y;
      const int sx = GetRValue(c), sy = GetGValue(c);
      EXPECT_LE(std::abs(sx - x), a - 1) << x << "," << y;
      EXPECT_LE(std::abs(sy - y), a - 1) << x << "," << y;
      moved += sx != x || sy != y ? 1 : 0;
    }
  EXPECT_GT(moved, 200);
}

// --- Mosaic ---

struct MosaicCase {
  int w, h, a, b;
  // Runs of {block width or height, sample column or row}, left to right or top to bottom.
  std::vector<std::pair<int, int>> columns, rows;
};

std::vector<int> SamplePerIndex(const std::vector<std::pair<int, int>>& runs) {
  std::vector<int> v;
  for (const auto& [count, sample] : runs)
    v.insert(v.end(), static_cast<size_t>(count), sample);
  return v;
}

TEST(EffectMosaicTest, FillsEachBlockWithItsSamplePixel) {
  const MosaicCase cases[] = {
      // The third block's centre (25) lies past the edge, so it takes the last column and row.
      {25, 25, 10, 10, {{10, 5}, {10, 15}, {5, 24}}, {{10, 5}, {10, 15}, {5, 24}}},
      {7, 5, 3, 2, {{3, 2}, {3, 5}, {1, 6}}, {{2, 1}, {2, 3}, {1, 4}}},
      // Half of 1 rounds up: every pixel takes its lower right neighbour, read before it changes.
      {4, 3, 1, 1, {{1, 1}, {1, 2}, {1, 3}, {1, 3}}, {{1, 1}, {1, 2}, {1, 2}}},
      {5, 5, 8, 8, {{5, 4}}, {{5, 4}}},
  };
  for (const MosaicCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " blocks " +
                 std::to_string(c.a) + "x" + std::to_string(c.b));
    const TFastBMP source = Tagged(c.w, c.h);
    TFastBMP work(source);
    Mosaic(work, c.a, c.b);
    const std::vector<int> sx = SamplePerIndex(c.columns), sy = SamplePerIndex(c.rows);
    ASSERT_EQ(sx.size(), static_cast<size_t>(c.w));
    ASSERT_EQ(sy.size(), static_cast<size_t>(c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(work.Pixels(x, y), source.Pixels(sx[x], sy[y])) << x << "," << y;
  }
}

TEST(EffectMosaicTest, NonPositiveBlocksChangeNothing) {
  for (const auto& [a, b] :
       {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 2}, std::pair{2, -3}}) {
    const TFastBMP source = Tagged(6, 6);
    TFastBMP work(source);
    Mosaic(work, a, b);
    EXPECT_EQ(PixelsOf(work), PixelsOf(source)) << a << "x" << b;
  }
}

// --- Emboss ---

struct EmbossCase {
  std::string name;
  int w, h;
  std::vector<int> before, after;  // grey levels, row by row
};

TEST(EffectEmbossTest, ComparesWithThePixelBelowRightAndTheLastRowsWithColumnOne) {
  const EmbossCase cases[] = {
      {"flat", 3, 2, {128, 128, 128, 128, 128, 128}, {127, 127, 127, 127, 127, 127}},
      // Row 0 against the row below, shifted left; rows 1 and 2 against (1, 2) as it was, even
      // after the last row has overwritten it.
      {"3x3",
       3,
       3,
       {10, 20, 30, 40, 50, 60, 70, 80, 90},
       {107, 107, 112, 107, 112, 117, 122, 127, 132}},
      {"one row", 3, 1, {10, 20, 30}, {122, 127, 132}},
      // One pixel wide: column 0 stands in for the missing column 1.
      {"one column", 1, 3, {10, 40, 70}, {112, 112, 127}},
      {"one pixel", 1, 1, {200}, {127}},
  };
  for (const EmbossCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFastBMP work = Make(c.w, c.h, [&](int x, int y) { return Gray(c.before[y * c.w + x]); });
    Emboss(work);
    std::vector<TColor> expected;
    for (int v : c.after)
      expected.push_back(Gray(v));
    EXPECT_EQ(PixelsOf(work), expected);
  }
}

TEST(EffectEmbossTest, ChannelsAreIndependent) {
  TFastBMP work = Flat(2, 3, RGB(0, 128, 255));
  Emboss(work);
  for (TColor c : PixelsOf(work))
    EXPECT_EQ(c, RGB(127, 127, 127));
  TFastBMP mixed = Make(2, 3, [](int x, int) { return x ? RGB(0, 100, 200) : RGB(50, 60, 70); });
  Emboss(mixed);
  // (0, 0) against (1, 1): red (255 - 0 + 50) div 2, green (255 - 100 + 60) div 2, ...
  EXPECT_EQ(mixed.Pixels(0, 0), RGB(152, 107, 62));
}

// --- Fisheye ---

TEST(EffectFisheyeTest, KeepsTheCentrePixel) {
  const TFastBMP source = Tagged(8, 6);
  TFastBMP work(8, 6);
  Fisheye(source, work, 1.0f);
  EXPECT_EQ(work.Pixels(4, 3), source.Pixels(4, 3));
}

// Near the middle a step of 2 pixels in the picture is one pixel of the source.
TEST(EffectFisheyeTest, MagnifiesTheMiddleByAboutTwo) {
  const TFastBMP source = Tagged(200, 2);
  TFastBMP work(200, 2);
  Fisheye(source, work, 1.0f);
  for (int d = 1; d <= 5; ++d) {
    EXPECT_EQ(work.Pixels(100 + 2 * d, 1), source.Pixels(100 + d, 1)) << d;
    EXPECT_EQ(work.Pixels(100 - 2 * d, 1), source.Pixels(100 - d, 1)) << -d;
  }
}

// In a tall picture the lens edge falls inside it; (22, 193) of 100 x 194 lies exactly on it.
TEST(EffectFisheyeTest, PixelsOnAndBeyondTheLensEdgeStay) {
  const TFastBMP source = Tagged(100, 194);
  TFastBMP work(100, 194);
  Fisheye(source, work, 1.0f);
  for (const auto& [x, y] :
       {std::pair{22, 193}, std::pair{78, 193}, std::pair{0, 0}, std::pair{99, 193}})
    EXPECT_EQ(work.Pixels(x, y), source.Pixels(x, y)) << x << "," << y;
  EXPECT_NE(work.Pixels(60, 97), source.Pixels(60, 97)) << "inside the lens";
}

TEST(EffectFisheyeTest, NoLensLeavesThePicture) {
  for (float amount : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
    const TFastBMP source = Tagged(9, 6);
    TFastBMP work(9, 6);
    Fisheye(source, work, amount);
    EXPECT_EQ(PixelsOf(work), PixelsOf(source)) << amount;
  }
}

// Just inside the edge the lens reaches billions of pixels out, past any int.
TEST(EffectFisheyeTest, HugeReachJustInsideTheEdgeStillGivesASourcePixel) {
  const TFastBMP source = Make(3000, 1, [](int x, int) { return RGB(x & 255, x >> 8, 9); });
  TFastBMP work(3000, 1);
  Fisheye(source, work, std::nextafter(0.5f, 1.0f));
  const TColor c = work.Pixels(0, 0);
  EXPECT_EQ(GetBValue(c), 9);
  EXPECT_LT(GetRValue(c) + 256 * GetGValue(c), 3000);
}

// --- Swirl ---

TEST(EffectSwirlTest, TurnsTheMiddleByAQuarterTurn) {
  const TFastBMP source = Tagged(5, 5);
  TFastBMP work(5, 5);
  Swirl(source, work, 1e30f);  // no shrinking of the turn with distance
  // Sources in row or column 0 are left out: a position a hair below 0 truncates to 0 and then
  // weighs toward row or column 1, as sampling does everywhere.
  for (int y = 0; y < 4; ++y)
    for (int x = 1; x < 5; ++x)
      EXPECT_EQ(work.Pixels(x, y), source.Pixels(4 - y, x)) << x << "," << y;
}

// With v = 20 / pi the turn at distance 10 has shrunk to nothing, in every direction.
TEST(EffectSwirlTest, TurnShrinksByOneRadianPerVPixels) {
  const TFastBMP source = Tagged(21, 21);
  TFastBMP work(21, 21);
  Swirl(source, work, 20.0f / 3.14159265f);
  for (const auto& [x, y] : {std::pair{20, 10}, std::pair{0, 10}, std::pair{10, 20},
                             std::pair{10, 0}, std::pair{10, 10}})
    EXPECT_EQ(work.Pixels(x, y), source.Pixels(x, y)) << x << "," << y;
}

// --- WrapSample ---

TEST(EffectWrapSampleTest, InterpolatesAndWraps) {
  // Row 0: 10, 100, 101, 102; row 1: 30 throughout.
  const TFastBMP source = Make(4, 2, [](int x, int y) { return Gray(y ? 30 : (x ? 99 + x : 10)); });
  struct Case {
    float sx, sy;
    int grey;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 100},  {1.5f, 0.0f, 100},   // 100.5 goes to the even 100
      {2.5f, 0.0f, 102},                       // 101.5 goes to the even 102
      {3.5f, 0.0f, 56},                        // the last column's neighbour is column 0
      {1.0f, 0.25f, 82},                       // 0.75 x 100 + 0.25 x 30 = 82.5
      {1.0f, 1.5f, 65},                        // the last row's neighbour is row 0
      {4.0f, 0.0f, 10},   {5.0f, 0.0f, 100},   // past the right edge: column mod width
      {-1.0f, 0.0f, 102}, {-2.0f, 0.0f, 101},  // left of it: from the right edge
      {-0.25f, 0.0f, 78},  // truncates to 0: 0.25 x column 0 + 0.75 x column 1 = 77.5
      {0.0f, -1.0f, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapSample(source, c.sx, c.sy), Gray(c.grey)) << c.sx << "," << c.sy;
}

TEST(EffectWrapSampleTest, AcceptsAnyFloat) {
  const TFastBMP source = Tagged(5, 3);
  const std::vector<TColor> colours = PixelsOf(source);
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {
      1e30f, -1e30f, 3e9f, -3e9f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  for (float sx : values)
    for (float sy : values) {
      const TColor c = WrapSample(source, sx, sy);
      EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << sx << "," << sy;
    }
  EXPECT_EQ(WrapSample(TFastBMP(), 1.0f, 1.0f), 0u);
}

// --- Every effect on degenerate sizes (the sanitizers watch the memory) ---

TEST(EffectSafetyTest, EveryEffectHandlesEmptyAndThinBuffers) {
  const std::pair<std::string, std::function<void(const TFastBMP&, TFastBMP&)>> effects[] = {
      {"ColorNoise", [](const TFastBMP&, TFastBMP& w) { ColorNoise(w, 60); }},
      {"MonoNoise", [](const TFastBMP&, TFastBMP& w) { MonoNoise(w, 60); }},
      {"SprayPaint", [](const TFastBMP& s, TFastBMP& w) { SprayPaint(s, w, 60); }},
      {"Mosaic 3x2", [](const TFastBMP&, TFastBMP& w) { Mosaic(w, 3, 2); }},
      {"Mosaic huge", [](const TFastBMP&, TFastBMP& w) { Mosaic(w, 2147483647, 2147483647); }},
      {"Emboss", [](const TFastBMP&, TFastBMP& w) { Emboss(w); }},
      {"Fisheye", [](const TFastBMP& s, TFastBMP& w) { Fisheye(s, w, 1.0f); }},
      {"Fisheye small", [](const TFastBMP& s, TFastBMP& w) { Fisheye(s, w, 0.2f); }},
      {"Swirl", [](const TFastBMP& s, TFastBMP& w) { Swirl(s, w, 100.0f); }},
      {"Swirl v 0", [](const TFastBMP& s, TFastBMP& w) { Swirl(s, w, 0.0f); }},
  };
  const std::pair<int, int> sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1},
                                       {1, 6}, {6, 1}, {2, 2}, {3, 2}};
  for (const auto& [name, run] : effects)
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(name + " on " + std::to_string(w) + "x" + std::to_string(h));
      const TFastBMP source = Tagged(w, h);
      TFastBMP work(source);
      run(source, work);
      EXPECT_EQ(work.Width(), w);
      EXPECT_EQ(work.Height(), h);
    }
}

TEST(EffectSafetyTest, SprayPaintWithHugeAmountStaysInside) {
  const TFastBMP source = Tagged(4, 3);
  TFastBMP work(source);
  SprayPaint(source, work, 2147483647);
  for (TColor c : PixelsOf(work))
    EXPECT_EQ(GetBValue(c), 77);
}

// --- Bevel ---

TEST(BevelTest, RingsAreThreePercentOfTheWidth) {
  const std::pair<int, int> cases[] = {{100, 3}, {33, 0}, {34, 1}, {0, 0}, {640, 19}};
  for (const auto& [width, rings] : cases)
    EXPECT_EQ(BevelRings(width), rings) << width;
}

TEST(BevelTest, LightensTopAndLeftDarkensBottomAndRight) {
  TPixelGraphic image;
  image.SetSize(100, 100, TBitCount::bc24);
  image.SetBackGroundColor(RGB(90, 200, 10));
  image.Clear();
  Bevel3D(image, BevelRings(image.Width()));

  // Each channel truncated after the factor, in extended precision (90 x 1.3 gives 116), and
  // lightening stops at 255.
  const TColor kept = RGB(90, 200, 10);
  const TColor top = RGB(139, 255, 15);           // x 1.55
  const TColor bottom = RGB(63, 140, 7);          // x 0.7
  const TColor left = RGB(116, 255, 13);          // x 1.3
  const TColor right = RGB(72, 160, 8);           // x 0.8
  const TColor bottomThenLeft = RGB(81, 182, 9);  // x 0.7, then x 1.3
  const TColor rightThenTop = RGB(111, 248, 12);  // x 0.8, then x 1.55
  struct Case {
    int x, y;
    TColor expected;
  };
  const Case cases[] = {
      {50, 0, top},
      {50, 1, top},
      {50, 2, top},
      {50, 3, kept},
      {0, 0, top},
      {99, 0, top},
      {1, 1, top},
      {50, 50, kept},
      {50, 99, bottom},
      {50, 98, bottom},
      {50, 97, bottom},
      {50, 96, kept},
      {0, 50, left},
      {1, 50, left},
      {2, 50, left},
      {3, 50, kept},
      {99, 50, right},
      {98, 50, right},
      {97, 50, right},
      {96, 50, kept},
      {0, 99, bottomThenLeft},
      {1, 98, bottomThenLeft},
      {2, 97, bottomThenLeft},
      {99, 1, rightThenTop},
      {98, 2, rightThenTop},
      // The right edge's darkening stops two rows early; the bottom ring covers those rows.
      {99, 97, right},
      {99, 98, bottom},
      {99, 99, bottom},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image.Pixels(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(BevelTest, SmallImagesAndManyRingsStayInside) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 7}, {0, 0}};
  for (const auto& [w, h] : sizes) {
    TPixelGraphic image;
    test::FillPattern(image, w, h, TBitCount::bc24, TPaletteIdent::pTrueColor);
    image.SetRaiseOnOutOfRange(true);  // a write past the edge would raise
    EXPECT_NO_THROW(Bevel3D(image, 1000)) << w << "x" << h;
  }
}

TEST(BevelTest, LeavesPaletteImagesAlone) {
  TPixelGraphic image;
  test::FillPattern(image, 6, 6, TBitCount::bc8, TPaletteIdent::pGray256);
  const std::vector<uint8_t> before = test::StorageOf(image);
  Bevel3D(image, 2);
  EXPECT_EQ(test::StorageOf(image), before);
}

}  // namespace
}  // namespace orv
