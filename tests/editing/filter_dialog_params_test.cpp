/*
 * Follows filter dialog values from slider input to a configured filter. DefaultFilterParams
 * supplies a parameter set, SetSlider brings a value into range, SliderValueText formats it, and
 * SetUpDialogFilter passes the set to a filter made by MakeDialogFilter. The kind goes along with
 * each step, because it decides what a slider index means. The preview size calculation is tested
 * on its own.
 */
#include "editing/filter_dialog_params.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using K = TFilterDialogKind;

// Hue sliders wrap by 360 degrees: 190 becomes 190 - 360 = -170, and 540 becomes 180, not -180.
// The other sliders in the table stop at the nearer end of their range.
TEST(FilterDialogParamsTest, SlidersClampOrWrap) {
  const struct {
    K kind;
    int index, value, stored;
  } cases[] = {
      {K::HLS, 0, 190, -170},  {K::HSV, 0, -200, 160},      {K::HLS, 0, 540, 180},
      {K::RGB, 0, 150, 100},   {K::CMY, 2, -101, -100},     {K::BCG, 1, 300, 100},
      {K::Sharpen, 0, 20, 40}, {K::Contour, 1, 5000, 1000}, {K::Blur, 0, 10, 50},
  };
  for (const auto& c : cases) {
    TFilterParams p = DefaultFilterParams(c.kind);
    SetSlider(p, c.kind, c.index, c.value);
    EXPECT_EQ(p.sliders[static_cast<size_t>(c.index)], c.stored)
        << static_cast<int>(c.kind) << " " << c.value;
  }
  // Contrast and Gamma as factors: 10 stores 5.00, 1.5 reads back as 1.50.
  EXPECT_EQ(SliderOfFactor(10), 100);
  EXPECT_EQ(SliderValueText(K::BCG, 1, SliderOfFactor(10)), "5.00");
  EXPECT_EQ(SliderValueText(K::BCG, 2, SliderOfFactor(1.5L)), "1.50");
  EXPECT_EQ(SliderOfFactor(0.01L), -100);
  // The value is scaled by 100 and then limited: 0.754 gives 75, while 9 would give 900 and stops
  // at 500.
  EXPECT_EQ(SliderOfHundredths(0.754L, 40, 130), 75);
  EXPECT_EQ(SliderOfHundredths(9, 50, 500), 500);
}

TEST(FilterDialogParamsTest, ValueTexts) {
  const struct {
    K kind;
    int index, value;
    // UTF-8 text. Some literals are split after \xB1 because a hex escape takes in every hex digit
    // that follows, so the 0 would become part of it.
    const char* text;
  } cases[] = {
      {K::RGB, 0, 50, "+50%"},
      {K::RGB, 1, 0,
       "\xC2\xB1"
       "0%"},
      {K::YCbCr, 2, -30, "-30%"},
      {K::HLS, 0, -170, "-170\xC2\xB0"},
      {K::HSV, 0, 0,
       "\xC2\xB1"
       "0\xC2\xB0"},
      {K::Sharpen, 1, 50, "50%"},
      {K::Sharpen, 0, 75, "0.75"},
      {K::Blur, 0, 250, "2.50"},
      {K::BCG, 1, 0, "1.00"},
      {K::BCG, 2, -100, "0.20"},
      {K::BCG, 0, 5, "+5%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SliderValueText(c.kind, c.index, c.value), c.text);
}

TEST(FilterDialogParamsTest, DefaultsSetUpTheFilters) {
  EXPECT_TRUE(DefaultFilterParams(K::GrayScale).check);
  EXPECT_EQ(DefaultFilterParams(K::Contour).shape, TDistributionShape::dsRect);
  EXPECT_EQ(DefaultFilterParams(K::Smooth).sliders[0], 130);
  EXPECT_EQ(DefaultFilterParams(K::Blur).sliders[0], 250);
  EXPECT_FALSE(FilterDialogSpec(K::Sharpen).preview);
  EXPECT_TRUE(FilterDialogSpec(K::BCG).preview);
  EXPECT_STREQ(FilterDialogSpec(K::BCG).radioGroup, "Apply on");

  auto sharpen = MakeDialogFilter(K::Sharpen);
  SetUpDialogFilter(K::Sharpen, DefaultFilterParams(K::Sharpen), *sharpen);
  const auto& conv = dynamic_cast<const TConvFilter&>(*sharpen);
  EXPECT_EQ(conv.Values(1, 1), 112);  // Gaussian 0.75, 50 %

  TFilterParams bcg = DefaultFilterParams(K::BCG);
  bcg.sliders = {10, 100, -100};
  bcg.secondRadio = true;
  auto f = MakeDialogFilter(K::BCG);
  SetUpDialogFilter(K::BCG, bcg, *f);
  const auto& b = dynamic_cast<const TBCGFilter&>(*f);
  EXPECT_EQ(b.Brightness(), 10);
  EXPECT_NEAR(static_cast<double>(b.Contrast()), 5.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(b.Gamma()), 0.2, 1e-12);
  EXPECT_TRUE(b.UseY());

  TFilterParams contour = DefaultFilterParams(K::Contour);
  contour.secondRadio = true;  // "Black"
  auto c = MakeDialogFilter(K::Contour);
  SetUpDialogFilter(K::Contour, contour, *c);
  EXPECT_EQ(dynamic_cast<const TConvFilter&>(*c).Factor(), -100);
}

// The longer side shrinks to 140 and the other follows in proportion: 3000x7 gives 7 * 140 / 3000
// = 0.33, which ends as 0. Smaller pictures are not enlarged.
TEST(FilterDialogParamsTest, PreviewSourceSizes) {
  const struct {
    int w, h, outW, outH;
  } cases[] = {{1000, 500, 140, 70}, {50, 30, 50, 30}, {500, 1000, 70, 140},
               {141, 141, 140, 140}, {0, 30, 0, 0},    {3000, 7, 140, 0}};
  for (const auto& c : cases) {
    // Starting at -1 exposes an output that was never written, even where 0 is expected.
    int w = -1, h = -1;
    PreviewSourceSize(c.w, c.h, 140, w, h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace orv
