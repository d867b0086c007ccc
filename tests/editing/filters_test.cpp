/*
 * Runs point filters on small pictures and compares pixels, palettes and stored data with expected
 * values. The first tests check single colours, the shift tables and the colour space conversions;
 * the later ones check the routes through ApplyFilter: palette only, pixel by pixel with
 * dithering, and row by row. Filters carry state between calls: settings and tables stay in force
 * until changed, while the bound source is released when ApplyFilter ends, even after an abort.
 */
#include "editing/filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// A 24-bit image of the given colours, one row.
std::unique_ptr<TPixelGraphic> Row24(const std::vector<TColor>& colors) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(static_cast<int>(colors.size()), 1, TBitCount::bc24);
  for (size_t i = 0; i < colors.size(); ++i)
    g->SetPixels(static_cast<int>(i), 0, colors[i]);
  return g;
}

// Source and target are the same picture, so this also exercises filtering in place. The filter
// keeps its settings, which lets a test change one table and call again.
TColor Filtered(TPGFilter& f, TColor c) {
  auto g = Row24({c});
  ApplyFilter(*g, f, *g);
  return g->Pixels(0, 0);
}

TEST(PointFilterTest, GreyAndNegative) {
  TGrayScaleFilter grey;
  EXPECT_EQ(Filtered(grey, RGB(255, 0, 0)), Gray(76));
  EXPECT_EQ(Filtered(grey, RGB(255, 255, 255)), Gray(255));
  // With weighting, pure red gives 76, about 0.30 of 255; without it the channels count equally,
  // 255 / 3 = 85. White must stay 255 in both modes, so rounding may not lose a step.
  grey.SetRGBWeighting(false);
  EXPECT_EQ(Filtered(grey, RGB(255, 0, 0)), Gray(85));
  EXPECT_EQ(Filtered(grey, RGB(255, 255, 255)), Gray(255));

  TPixelGraphic picture, original;
  test::FillPattern(picture, 37, 11, TBitCount::bc24, TPaletteIdent::pTrueColor);
  original.Assign(&picture);
  TNegativeFilter negative;
  ApplyFilter(picture, negative, picture);
  EXPECT_EQ(picture.Pixels(3, 4), RGB(255, 255, 255) ^ original.Pixels(3, 4));
  // Inverting twice gives 255 - (255 - v) = v, so the stored data must match the original exactly.
  ApplyFilter(picture, negative, picture);
  EXPECT_EQ(test::StorageOf(picture), test::StorageOf(original));
}

TEST(PointFilterTest, BrightnessContrastGamma) {
  const struct {
    const char* name;
    int brightness;
    long double contrast, gamma;
    // Contrast scales around 127.5: 128 becomes 127.5 + 0.5 * 5 = 130 and 127 becomes 125. Gamma
    // acts as an exponent on the 0 to 1 range: (128 / 255)^5 * 255 is about 8.1, so 8.
    std::vector<std::pair<int, int>> map;  // channel in, channel out
  } cases[] = {
      {"identity", 0, 1, 1, {{0, 0}, {1, 1}, {127, 127}, {128, 128}, {254, 254}, {255, 255}}},
      {"brightness +100", 100, 1, 1, {{0, 255}, {128, 255}}},
      {"brightness -100", -100, 1, 1, {{255, 0}}},
      {"contrast 5", 0, 5, 1, {{127, 125}, {128, 130}, {0, 0}, {255, 255}}},
      {"gamma 5", 0, 1, 5, {{128, 8}, {255, 255}, {0, 0}}},
  };
  for (const auto& c : cases) {
    TBCGFilter f;
    f.SetBrightness(c.brightness);
    f.SetContrast(c.contrast);
    f.SetGamma(c.gamma);
    for (const auto& [in, out] : c.map)
      EXPECT_EQ(Filtered(f, Gray(static_cast<uint32_t>(in))), Gray(static_cast<uint32_t>(out)))
          << c.name << " " << in;
  }
  // With UseY only the luminance changes: a grey stays grey.
  TBCGFilter y;
  y.SetUseY(true);
  y.SetBrightness(20);
  y.SetContrast(1.5L);
  y.SetGamma(0.8L);
  for (uint32_t v : {0u, 40u, 128u, 200u, 255u}) {
    const TColor out = Filtered(y, Gray(v));
    EXPECT_EQ(GetRValue(out), GetGValue(out)) << v;
    EXPECT_EQ(GetGValue(out), GetBValue(out)) << v;
  }
}

TEST(PointFilterTest, ShiftTablesAsTheDialogsFillThem) {
  TChannelTable t;
  // The percentage is turned into whole steps of 255 with the fraction dropped: 50 gives 127, and
  // -1 gives -2, so 10 becomes 8. Sums outside 0 to 255 are clamped.
  FillPercentTable(t, 50);
  EXPECT_EQ(t[0], 127);
  EXPECT_EQ(t[200], 255);
  FillPercentTable(t, -1);
  EXPECT_EQ(t[10], 8);
  EXPECT_EQ(t[1], 0);
  // Hue uses 256 steps for the circle, so 90 degrees are 64 steps. Results wrap instead of
  // clamping: 200 + 64 - 256 = 8, and below, 10 - 64 + 256 = 202. One degree is 0.71 steps and
  // drops to 0, leaving the table an identity.
  FillHueTable(t, 90);
  EXPECT_EQ(t[0], 64);
  EXPECT_EQ(t[200], 8);  // around the circle
  FillHueTable(t, -90);
  EXPECT_EQ(t[10], 202);
  for (int small : {1, -1}) {
    FillHueTable(t, small);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(t[static_cast<size_t>(i)], i) << small;
  }
}

TEST(PointFilterTest, ColourSpaceShifts) {
  TRGBFilter rgb;
  FillPercentTable(rgb.Table1, 100);
  EXPECT_EQ(Filtered(rgb, RGB(3, 50, 60)), RGB(255, 50, 60));
  FillPercentTable(rgb.Table1, -100);
  EXPECT_EQ(Filtered(rgb, RGB(200, 50, 60)), RGB(0, 50, 60));

  TCMYFilter cmy;  // more cyan is less red
  // 20 % is 51 steps. Red 200 is cyan 55, which becomes 106, and back in red that is 255 - 106 =
  // 149.
  FillPercentTable(cmy.Table1, 20);
  EXPECT_EQ(Filtered(cmy, RGB(200, 50, 60)), RGB(149, 50, 60));

  const std::vector<TColor> colours = {RGB(200, 30, 60), RGB(10, 250, 128), RGB(90, 90, 200),
                                       RGB(255, 0, 0), Gray(77)};
  // A hue shift below 2 degrees is no shift; +180 and -180 meet.
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<TXXXFilter> f;
    if (kind == 0)
      f = std::make_unique<THLSFilter>();
    else
      f = std::make_unique<THSVFilter>();
    for (TColor c : colours) {
      const TColor unchanged = Filtered(*f, c);
      FillHueTable(f->Table1, 1);
      EXPECT_EQ(Filtered(*f, c), unchanged) << kind;
      FillHueTable(f->Table1, -1);
      EXPECT_EQ(Filtered(*f, c), unchanged) << kind;
      // 180 degrees are 128 steps, and +128 and -128 reach the same entry modulo 256.
      FillHueTable(f->Table1, 180);
      const TColor half = Filtered(*f, c);
      FillHueTable(f->Table1, -180);
      EXPECT_EQ(Filtered(*f, c), half) << kind;
      // Resets the table for the next colour; otherwise its unchanged value would be taken with
      // the -180 shift still in force.
      FillHueTable(f->Table1, 0);
    }
  }
  // A grey under HLS: grey of the mapped lightness, and no exception for its missing hue.
  THLSFilter hls;
  FillHueTable(hls.Table1, 120);
  FillPercentTable(hls.Table2, 10);
  // The saturation shift must have no effect on a grey. Only the lightness counts: 10 % is 25
  // steps, so 100 becomes 125.
  FillPercentTable(hls.Table3, 50);
  const TColor grey = Filtered(hls, Gray(100));
  EXPECT_EQ(grey, Gray(125));
  // Pure red turned by 120 degrees under HSV is nearly green: the table shifts by 85 steps,
  // 119.53 degrees.
  THSVFilter hsv;
  FillHueTable(hsv.Table1, 120);
  EXPECT_EQ(Filtered(hsv, RGB(255, 0, 0)), RGB(2, 255, 0));
  // YCbCr: more luminance lightens a grey and keeps it grey.
  TYCbCrFilter ycc;
  FillPercentTable(ycc.Table1, 10);
  EXPECT_EQ(Filtered(ycc, Gray(100)), Gray(125));
}

TEST(ColorSpaceTest, ConversionsAndTheUndefinedHue) {
  long double h, s, v, r, g, b;
  RGBToHSV(1, 0, 0, h, s, v);
  EXPECT_EQ(h, 0);
  RGBToHSV(0, 0, 1, h, s, v);
  EXPECT_EQ(h, 240);
  RGBToHSV(0.5L, 0.5L, 0.5L, h, s, v);
  EXPECT_EQ(h, HueUndefined);
  HSVToRGB(HueUndefined, 0, 0.25L, r, g, b);
  EXPECT_EQ(r, 0.25L);
  try {
    // Saturation 0 is accepted only together with HueUndefined, so a defined hue has to throw.
    HSVToRGB(10, 0, 0.5L, r, g, b);
    ADD_FAILURE();
  } catch (const EPGSaturationHue& e) {
    EXPECT_STREQ(e.what(), "Saturation=0 and Hue defined");
  }
  EXPECT_THROW(HLSToRGB(10, 0.5L, 0, r, g, b), EPGSaturationHue);
  // HLS passes lightness before saturation, so v receives the lightness here and s stays last.
  RGBToHLS(0.2L, 0.6L, 0.4L, h, v, s);
  HLSToRGB(h, v, s, r, g, b);
  EXPECT_NEAR(static_cast<double>(r), 0.2, 1e-12);
  EXPECT_NEAR(static_cast<double>(g), 0.6, 1e-12);
  EXPECT_NEAR(static_cast<double>(b), 0.4, 1e-12);
  TChannelTable t;
  for (int i = 0; i < 256; ++i)
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // Fractional positions are interpolated between neighbouring entries. 255 is the last index, so
  // the lookup there must not depend on an entry 256.
  EXPECT_EQ(TableLookup(t, 10.25L), 10.25L);
  EXPECT_EQ(TableLookup(t, 255), 255);
  EXPECT_NEAR(static_cast<double>(HueLookup(t, 90)), 90, 1e-9);
  // 359 degrees is position 255.29, between the last entry and entry 0. Interpolation has to treat
  // that 0 as 256, or the result would fall back towards 0 degrees.
  EXPECT_NEAR(static_cast<double>(HueLookup(t, 359)), 359, 1e-9);
}

TEST(ApplyFilterTest, PalettePathKeepsIndicesAndChangesOnlyThePalette) {
  TPixelGraphic g;
  test::FillPattern(g, 9, 7, TBitCount::bc8, TPaletteIdent::pGray256);
  const auto indices = test::StorageOf(g);
  int progress = 0;
  g.OnProgress = [&](TPixelGraphic&, int, int, bool&) { ++progress; };
  TNegativeFilter f;
  ApplyFilter(g, f, g);
  EXPECT_EQ(test::StorageOf(g), indices);
  EXPECT_EQ(g.BitCount(), TBitCount::bc8);
  EXPECT_EQ(g.PaletteColors(0), Gray(255));
  // No progress calls are expected, since no rows are processed when only the palette changes.
  EXPECT_EQ(progress, 0);
  // Into a distinct target of a higher bit count: a copy, then its palette.
  TPixelGraphic four, eight;
  test::FillPattern(four, 5, 3, TBitCount::bc4, TPaletteIdent::pSys16);
  eight.SetSize(1, 1, TBitCount::bc8);
  ApplyFilter(eight, f, four);
  EXPECT_EQ(eight.BitCount(), TBitCount::bc4);
  EXPECT_EQ(eight.Pixels(2, 1), RGB(255, 255, 255) ^ four.Pixels(2, 1));
}

// A true-colour picture into a dithering 8-bit target goes pixel by pixel, serpentine, through
// the diffusion, exactly as the diffusion's own loop would.
TEST(ApplyFilterTest, PixelPathDiffusesInSerpentineOrder) {
  TPixelGraphic source;
  test::FillPattern(source, 31, 9, TBitCount::bc24, TPaletteIdent::pTrueColor);
  TGrayScaleFilter grey;
  // Builds equal targets for both runs. ApplyFilter has to bring the 1x1 picture to the source
  // size while keeping its bit count, palette and dithering.
  const auto target = [] {
    auto t = std::make_unique<TPixelGraphic>();
    t->SetSize(1, 1, TBitCount::bc4);
    t->SetPaletteIdent(TPaletteIdent::pGray16);
    t->SetDither(true);
    return t;
  };
  auto filtered = target();
  std::vector<int> rows;
  filtered->OnProgress = [&](TPixelGraphic&, int y, int max, bool&) {
    rows.push_back(y);
    EXPECT_EQ(max, 8);
  };
  ApplyFilter(*filtered, grey, source);
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

  auto manual = target();
  manual->SetSize(31, 9, TBitCount::bc4);
  manual->BeginDither();
  for (int y = 0; y < 9; ++y) {
    manual->NextDitherRow();
    for (int i = 0; i < 31; ++i) {
      // Even rows run left to right and odd rows right to left: in row 1, i = 0 is x = 30. The
      // diffused error depends on this order, so another one would change the stored pixels.
      const int x = y % 2 == 0 ? i : 30 - i;
      const int v = GraySum(source.Pixels(x, y), true) / 3;
      manual->SetPixelDithered(x, y, v, v, v);
    }
  }
  manual->EndDither();
  EXPECT_EQ(test::StorageOf(*filtered), test::StorageOf(*manual));
}

TEST(ApplyFilterTest, RefusalsEmptyImagesAndAbort) {
  struct TNotAPointFilter : TPGFilter {};
  TNotAPointFilter plain;
  auto one = Row24({RGB(1, 2, 3)});
  TPixelGraphic& g = *one;
  try {
    ApplyFilter(g, plain, g);
    ADD_FAILURE();
  } catch (const EPGFilter& e) {
    EXPECT_STREQ(e.what(), "Cannot apply this filter to a source that is identical to the target");
  }
  EXPECT_EQ(g.Pixels(0, 0), RGB(1, 2, 3));

  TPixelGraphic empty;
  empty.SetSize(0, 5, TBitCount::bc24);
  TNegativeFilter negative;
  EXPECT_NO_THROW(ApplyFilter(empty, negative, empty));

  // Abort after row 2: rows 3 and on keep what they held; the filter is unbound.
  TPixelGraphic picture, original;
  test::FillPattern(picture, 400, 300, TBitCount::bc24, TPaletteIdent::pTrueColor);
  original.Assign(&picture);
  // The callback comes after its row is written, so row 2 is already inverted when the abort takes
  // effect.
  picture.OnProgress = [](TPixelGraphic&, int y, int, bool& abort) { abort = y == 2; };
  ApplyFilter(picture, negative, picture);
  EXPECT_EQ(picture.Pixels(7, 2), RGB(255, 255, 255) ^ original.Pixels(7, 2));
  EXPECT_EQ(picture.Pixels(7, 3), original.Pixels(7, 3));
  EXPECT_EQ(picture.Pixels(399, 299), original.Pixels(399, 299));
  EXPECT_EQ(negative.Source(), nullptr);
}

// Every point filter through the row path (tables, several threads) equals its colour map.
TEST(ApplyFilterTest, RowsEqualTheColourMap) {
  TPixelGraphic source;
  source.SetSize(300, 260, TBitCount::bc24);
  // The fixed seed gives the same colours on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x)
      source.SetPixels(x, y, random() & 0xFFFFFF);
  TBCGFilter bcg;
  bcg.SetBrightness(-12);
  bcg.SetContrast(1.7L);
  bcg.SetGamma(0.6L);
  TCMYFilter cmy;
  FillPercentTable(cmy.Table2, -30);
  THSVFilter hsv;
  FillHueTable(hsv.Table1, 45);
  TGrayScaleFilter grey;
  TPGFilter* filters[] = {&bcg, &cmy, &hsv, &grey};
  for (TPGFilter* f : filters) {
    TPixelGraphic target;
    target.SetSize(1, 1, TBitCount::bc24);
    ApplyFilter(target, *f, source);
    // ApplyFilter has left the filter unbound, so it is bound again before FilterColor is called
    // directly.
    f->BeginFilter(&source);
    for (int y = 0; y < source.Height(); y += 7)
      for (int x = 0; x < source.Width(); x += 3)
        ASSERT_EQ(target.Pixels(x, y), f->FilterColor(source.Pixels(x, y))) << x << "," << y;
    f->EndFilter();
  }
}

}  // namespace
}  // namespace orv
