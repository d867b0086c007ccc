/*
 * Checks the convolution filter in two ways: by the kernels its set-up calls build, and by the
 * pictures that come out of applying them. The kernel tests read every cell back and compare it
 * with literal tables, sums, offsets, factors and biases. The picture tests run a filter into a
 * fresh 24-bit target, first on inputs whose result is known beforehand, then on random ones. For
 * the random ones a slow per-pixel calculation supplies the expected colour, so a change to the
 * filter's arithmetic has to be made there as well.
 */
#include "editing/conv_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/numeric.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<int32_t>>;

// Values takes the column first, then the row; the result is indexed row first, so the expected
// tables read as the kernel looks.
Rows Kernel(const TConvFilter& f) {
  Rows rows(static_cast<size_t>(f.Height()));
  for (int r = 0; r < f.Height(); ++r)
    for (int c = 0; c < f.Width(); ++c)
      rows[static_cast<size_t>(r)].push_back(f.Values(c, r));
  return rows;
}

// The signed total of the cells, which is the weight a pixel is divided by when the whole kernel
// lies inside the picture.
int64_t Sum(const TConvFilter& f) {
  int64_t s = 0;
  for (const auto& row : Kernel(f))
    for (int32_t v : row)
      s += v;
  return s;
}

constexpr auto kGaussian = TDistributionShape::dsGaussian;
constexpr auto kRect = TDistributionShape::dsRect;

TEST(ConvFilterTest, DistributionKernels) {
  TConvFilter f;
  f.SetDistribution(kGaussian, true, 0.75L);
  EXPECT_EQ(Kernel(f), (Rows{{3, 7, 3}, {7, 16, 7}, {3, 7, 3}}));
  EXPECT_EQ(f.OffsetX(), -1);
  EXPECT_EQ(f.OffsetY(), -1);
  f.SetDistribution(kGaussian, true, 1.30L);
  EXPECT_EQ(f.Width(), 7);
  EXPECT_EQ(f.Values(3, 3), 16);
  // The total pins the cells that are not listed one by one here.
  EXPECT_EQ(Sum(f), 172);
  EXPECT_EQ(Kernel(f)[0], (std::vector<int32_t>{0, 0, 1, 1, 1, 0, 0}));
  f.SetDistribution(kRect, true, 1.00L);
  EXPECT_EQ(Kernel(f), (Rows{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
  f.SetDistribution(kRect, true, 1.16L);
  EXPECT_EQ(
      Kernel(f),
      (Rows{{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}));
  f.SetDistribution(TDistributionShape::dsTent, false, 0.75L);
  EXPECT_EQ(f.Values(f.Width() / 2, f.Height() / 2), 16);  // the centre is always 16
}

TEST(ConvFilterTest, TheFiveSetUps) {
  TConvFilter f;
  // The neighbours are those of the smoothing kernel negated, -40 together, so a centre of 112
  // leaves 72.
  f.SetSharpen(kGaussian, true, 0.75L, 50);
  EXPECT_EQ(Kernel(f), (Rows{{-3, -7, -3}, {-7, 112, -7}, {-3, -7, -3}}));
  EXPECT_EQ(Sum(f), 72);
  f.SetDetail(kGaussian, true, 0.75L, 75);
  // The neighbours again take away 40: 55 - 40 = 15.
  EXPECT_EQ(f.Values(1, 1), 55);
  EXPECT_EQ(Sum(f), 15);
  f.SetSmooth(kGaussian, true, 0.75L, 100);
  EXPECT_EQ(Kernel(f), (Rows{{3, 7, 3}, {7, 16, 7}, {3, 7, 3}}));
  f.SetSmooth(kGaussian, true, 0.75L, 50);
  // 56 is the sum of the plain kernel (16 + 4 x 7 + 4 x 3). Adding it to the centre makes the
  // weight 112, so half of the result is the pixel itself and half the smoothed value; at 100
  // nothing is added.
  EXPECT_EQ(f.Values(1, 1), 16 + 56);
  f.SetContour(kRect, true, 1.00L, 792, true);
  EXPECT_EQ(Kernel(f), (Rows{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}));
  EXPECT_EQ(f.Bias(), 100);
  EXPECT_EQ(f.Factor(), 792);
  // Without the white background the bias is 0 and the factor changes its sign.
  f.SetContour(kRect, true, 1.00L, 50, false);
  EXPECT_EQ(f.Bias(), 0);
  EXPECT_EQ(f.Factor(), -50);
  // The ring adds up to 360 (4 x 17 + 8 x 25 + 4 x 23), the same total the single cell below
  // holds; halving the amount doubles that cell to 720.
  f.SetBlur(100, 2.5L);
  EXPECT_EQ(Kernel(f), (Rows{{17, 25, 23, 25, 17},
                             {25, 0, 0, 0, 25},
                             {23, 0, 0, 0, 23},
                             {25, 0, 0, 0, 25},
                             {17, 25, 23, 25, 17}}));
  EXPECT_EQ(f.OffsetX(), -2);
  f.SetBlur(100, 0.5L);
  EXPECT_EQ(Kernel(f), (Rows{{360}}));
  f.SetBlur(50, 0.5L);
  EXPECT_EQ(Kernel(f), (Rows{{720}}));
}

TEST(ConvFilterTest, KernelRangeErrors) {
  TConvFilter f;
  for (int bad : {0, 100, -3}) {
    try {
      f.SetWidth(bad);
      // Reached only when the call above did not throw, so a missing exception cannot pass
      // unnoticed.
      ADD_FAILURE();
    } catch (const EPGConvFilter& e) {
      EXPECT_STREQ(e.what(), "TConvFilter.Width out of range");
    }
    EXPECT_THROW(f.SetHeight(bad), EPGConvFilter);
  }
  EXPECT_EQ(f.Width(), 1);
  EXPECT_EQ(f.Values(0, 0), 1);  // still the identity
  f.SetWidth(3);
  EXPECT_EQ(f.Values(0, 0), 0);  // a new size clears
  try {
    // Column 3 is the first one past a width of 3.
    f.Values(3, 0);
    ADD_FAILURE();
  } catch (const EPGConvFilter& e) {
    EXPECT_STREQ(e.what(), "X, Y index out of range");
  }
  EXPECT_THROW(f.SetValues(0, 3, 1), EPGConvFilter);
}

void Flat(TPixelGraphic& g, int w, int h, TColor c) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, c);
}

// The target starts as a single pixel, so the comparisons also show that ApplyFilter gives it the
// source's size.
std::unique_ptr<TPixelGraphic> Apply(TConvFilter& f, const TPixelGraphic& source) {
  auto target = std::make_unique<TPixelGraphic>();
  target->SetSize(1, 1, TBitCount::bc24);
  ApplyFilter(*target, f, source);
  return target;
}

TEST(ConvFilterTest, FlatImagesAndTheIdentity) {
  TPixelGraphic picture;
  test::FillPattern(picture, 23, 17, TBitCount::bc24, TPaletteIdent::pTrueColor);
  TConvFilter identity;
  // Compares the whole storage, not only the colours that Pixels returns.
  EXPECT_EQ(test::StorageOf(*Apply(identity, picture)), test::StorageOf(picture));

  TPixelGraphic flat;
  Flat(flat, 9, 8, RGB(90, 140, 30));
  // On one flat colour the weighted mean is that colour, also at the borders. The contour cases
  // end at the limits instead: a bias of 100 adds 255 before clamping, while a negative factor
  // without bias cannot rise above 0.
  const struct {
    const char* name;
    std::function<void(TConvFilter&)> setUp;
    TColor want;
  } cases[] = {
      {"smooth", [](TConvFilter& f) { f.SetSmooth(kGaussian, true, 1.30L, 100); },
       RGB(90, 140, 30)},
      {"sharpen", [](TConvFilter& f) { f.SetSharpen(kGaussian, true, 0.75L, 50); },
       RGB(90, 140, 30)},
      {"contour white", [](TConvFilter& f) { f.SetContour(kRect, true, 1.16L, 792, true); },
       RGB(255, 255, 255)},
      {"contour black", [](TConvFilter& f) { f.SetContour(kRect, true, 1.16L, 792, false); },
       RGB(0, 0, 0)},
      {"blur 0.5", [](TConvFilter& f) { f.SetBlur(40, 0.5L); }, RGB(90, 140, 30)},
  };
  for (const auto& c : cases) {
    TConvFilter f;
    c.setUp(f);
    const auto out = Apply(f, flat);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(out->Pixels(x, y), c.want) << c.name << x << "," << y;
  }
  TConvFilter f;
  // Source and target must be different objects.
  EXPECT_THROW(ApplyFilter(picture, f, picture), EPGFilter);
}

// The rule itself, pixel by pixel through Pixels, as plainly as it is stated.
TColor Reference(const TConvFilter& f, const TPixelGraphic& g, int x, int y) {
  int64_t w = 0, sum[3] = {0, 0, 0};
  for (int row = 0; row < f.Height(); ++row)
    for (int col = 0; col < f.Width(); ++col) {
      const int sx = x + col + f.OffsetX(), sy = y + row + f.OffsetY();
      // Cells outside the picture count neither in the sums nor in the weight. With the 3 x 3
      // smoothing kernel at offset -1, pixel (0, 0) uses only 16, 7, 7 and 3, so it is divided by
      // 33 instead of 56.
      if (sx < 0 || sy < 0 || sx >= g.Width() || sy >= g.Height()) continue;
      const int64_t v = f.Values(col, row);
      const TColor c = g.Pixels(sx, sy);
      w += v;
      sum[0] += v * GetRValue(c);
      sum[1] += v * GetGValue(c);
      sum[2] += v * GetBValue(c);
    }
  uint32_t out[3];
  for (int i = 0; i < 3; ++i) {
    // With a weight of 0 the plain sum is used, which also avoids dividing by zero.
    const long double q = w != 0 ? static_cast<long double>(sum[i]) / w : sum[i];
    // The bias is a percentage of 255. Clamping happens while the value is still signed, since a
    // negative one would wrap in the cast to uint32_t.
    out[i] = static_cast<uint32_t>(
        std::clamp<int64_t>(Round(f.Factor() * q + f.Bias() * 255 * 0.01L), 0, 255));
  }
  return RGB(out[0], out[1], out[2]);
}

// The fast path (row multiply-adds, a table of outputs, several threads) gives what the rule
// gives, on random images, kernels, offsets, factors and biases, thin images included.
TEST(ConvFilterTest, FastPathEqualsTheRule) {
  // The fixed seed repeats the same rounds on every run of one build. The standard leaves the
  // distribution's algorithm open, so another standard library may produce other pictures.
  std::mt19937 random(2024);
  const auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int round = 0; round < 160; ++round) {
    // Rounds ending in 0 are one pixel wide, those ending in 1 one pixel high. As the filter is
    // chosen by round % 4, the former always meet sharpen or blur, the latter contour or the free
    // kernel.
    const int w = round % 10 == 0 ? 1 : pick(1, round % 7 == 0 ? 300 : 40);
    const int h = round % 10 == 1 ? 1 : pick(1, round % 7 == 0 ? 240 : 40);
    TPixelGraphic source;
    const bool palette = round % 5 == 0;
    source.SetSize(w, h, palette ? TBitCount::bc8 : TBitCount::bc24);
    if (palette) source.SetPaletteIdent(TPaletteIdent::pGray256);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        source.SetPixelIndex(x, y, random() & (palette ? 0xFF : 0xFFFFFF));
    TConvFilter f;
    switch (round % 4) {
      case 0:
        f.SetSharpen(kGaussian, pick(0, 1) == 1, pick(40, 130) / 100.0L, pick(10, 200));
        break;
      case 1:
        f.SetContour(kRect, true, 1.16L, 792, pick(0, 1) == 1);
        break;
      case 2:
        f.SetBlur(pick(10, 100), pick(50, 500) / 100.0L);
        break;
      default:
        // The size has to be set before the values, because a new size clears the kernel. Even
        // sizes and mixed signs are allowed here, so weights can be negative or 0.
        f.SetWidth(pick(1, 6));
        f.SetHeight(pick(1, 6));
        for (int r = 0; r < f.Height(); ++r)
          for (int c = 0; c < f.Width(); ++c)
            f.SetValues(c, r, pick(-40, 60));
        // An offset can move the kernel off the picture: one column at offset -6 finds nothing for
        // x below 6, and the bias alone decides the colour.
        f.SetOffsetX(pick(-6, 2));
        f.SetOffsetY(pick(-6, 2));
        f.SetFactor(pick(-300, 300) / 100.0L);
        f.SetBias(pick(-50, 50));
        break;
    }
    // The colours must match exactly, without tolerance, and a failure names the round and size.
    const auto out = Apply(f, source);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(out->Pixels(x, y), Reference(f, source, x, y))
            << "round " << round << " (" << w << " x " << h << ") at " << x << "," << y;
  }
}

}  // namespace
}  // namespace orv
