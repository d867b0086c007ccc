#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/palettes.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

std::vector<TColor> PaletteOf(const TPixelGraphic& g) {
  return {g.Palette().begin(), g.Palette().end()};
}

// The image that receives the palette: 8 bits, so any count up to 256 fits.
struct Target : TPixelGraphic {
  Target() { SetSize(1, 1, TBitCount::bc8); }
};

// A 24-bit image whose pixels cycle through `colors`.
void TrueColorOf(TPixelGraphic& g, int w, int h, const std::vector<TColor>& colors) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, colors[(y * w + x) % colors.size()]);
}

// An 8-bit image using the first `used` entries of `colors` as its palette.
void PaletteImageOf(TPixelGraphic& g, int w, int h, const std::vector<TColor>& colors) {
  g.SetSize(w, h, TBitCount::bc8);
  g.SetPaletteCount(static_cast<int>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i)
    g.SetPaletteColor(static_cast<int>(i), colors[i]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, static_cast<uint32_t>((y * w + x) % colors.size()));
}

TEST(OptimizedPaletteTest, EmptySourceGivesSystemColours) {
  TPixelGraphic empty;
  Target t;
  BuildOptimizedPalette(t, empty, 2, false);
  EXPECT_EQ(PaletteOf(t), (std::vector<TColor>{RGB(0, 0, 0), RGB(128, 0, 0)}));
  BuildOptimizedPalette(t, empty, 252, false);
  EXPECT_EQ(t.PaletteCount(), 16);
  EXPECT_EQ(t.PaletteIdent(), TPaletteIdent::pSys16);
  // Sixteen or fewer wanted with system colours leaves no room for own colours either.
  TPixelGraphic one;
  TrueColorOf(one, 1, 1, {RGB(1, 2, 3)});
  BuildOptimizedPalette(t, one, 16, true);
  EXPECT_EQ(t.PaletteIdent(), TPaletteIdent::pSys16);
}

TEST(OptimizedPaletteTest, SinglePixelGivesItsCellCentre) {
  TPixelGraphic src;
  TrueColorOf(src, 1, 1, {RGB(100, 150, 200)});
  Target t;
  BuildOptimizedPalette(t, src, 16, false);
  // Cell (12, 37, 25): centre (8 * 12 + 4, 4 * 37 + 2, 8 * 25 + 4).
  EXPECT_EQ(PaletteOf(t), (std::vector<TColor>{RGB(100, 150, 204)}));
  EXPECT_EQ(t.PaletteIdent(), TPaletteIdent::pUnknown);

  BuildOptimizedPalette(t, src, 252, true);
  std::vector<TColor> expected = {RGB(100, 150, 204)};
  expected.insert(expected.end(), SystemColors16.begin(), SystemColors16.end());
  EXPECT_EQ(PaletteOf(t), expected);
}

TEST(OptimizedPaletteTest, MedianCutKeepsFewDistinctColours) {
  // Colours at cell centres come back exactly when there is room for all of them.
  const std::vector<TColor> colors = {RGB(4, 2, 4), RGB(252, 254, 252), RGB(100, 150, 204),
                                      RGB(204, 18, 36), RGB(60, 230, 12)};
  TPixelGraphic src;
  TrueColorOf(src, 7, 5, colors);
  Target t;
  BuildOptimizedPalette(t, src, 236, false);
  const std::vector<TColor> got = PaletteOf(t);
  EXPECT_EQ(std::set<TColor>(got.begin(), got.end()),
            std::set<TColor>(colors.begin(), colors.end()));
  EXPECT_EQ(got.size(), colors.size());
}

TEST(OptimizedPaletteTest, MedianCutAveragesClustersByCount) {
  // Two clusters, two entries: each entry is its cluster's count-weighted cell-centre mean.
  TPixelGraphic src;
  src.SetSize(4, 1, TBitCount::bc24);
  src.SetPixels(0, 0, RGB(4, 2, 4));  // cell (0, 0, 0)
  src.SetPixels(1, 0, RGB(4, 2, 4));
  src.SetPixels(2, 0, RGB(12, 2, 4));  // cell (1, 0, 0)
  src.SetPixels(3, 0, RGB(250, 250, 250));
  Target t;
  BuildOptimizedPalette(t, src, 2, false);
  ASSERT_EQ(t.PaletteCount(), 2);
  // Red: (4 * 2 + 12 + 1) / 3 = 7.
  EXPECT_EQ(t.PaletteColors(0), RGB(7, 2, 4));
  EXPECT_EQ(t.PaletteColors(1), RGB(252, 250, 252));
}

TEST(OptimizedPaletteTest, OctreeKeepsFewColoursExactly) {
  const std::vector<TColor> colors = {RGB(10, 20, 30), RGB(200, 100, 0), RGB(0, 255, 128)};
  TPixelGraphic src;
  PaletteImageOf(src, 5, 5, colors);
  Target t;
  BuildOptimizedPalette(t, src, 16, false);
  const std::vector<TColor> got = PaletteOf(t);
  EXPECT_EQ(std::set<TColor>(got.begin(), got.end()),
            std::set<TColor>(colors.begin(), colors.end()));
}

TEST(OptimizedPaletteTest, OctreeMergesListedNodes) {
  // Four dark colours that differ only in their two lowest red bits, and white. The dark ones
  // merge step by step into one leaf holding their mean; white keeps its own leaf.
  const std::vector<TColor> colors = {RGB(0, 0, 0), RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0),
                                      RGB(255, 255, 255)};
  TPixelGraphic src;
  PaletteImageOf(src, 5, 1, colors);
  Target t;
  BuildOptimizedPalette(t, src, 2, false);
  // The four dark colours merge into one leaf (their mean), white stays.
  EXPECT_EQ(PaletteOf(t), (std::vector<TColor>{RGB(1, 0, 0), RGB(255, 255, 255)}));
}

TEST(OptimizedPaletteTest, OctreeWithNoListedNodeMergesAtTheRoot) {
  // Three colours that part at the top bit of red, green and blue: the root has three children
  // but no colour ever came back through one, so no node is listed. The deepest branching node,
  // the root, merges: one entry, the count-weighted mean.
  const std::vector<TColor> colors = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  TPixelGraphic src;
  src.SetSize(4, 1, TBitCount::bc8);
  src.SetPaletteCount(3);
  for (int i = 0; i < 3; ++i)
    src.SetPaletteColor(i, colors[static_cast<size_t>(i)]);
  src.SetPixelIndex(0, 0, 0);
  src.SetPixelIndex(1, 0, 0);
  src.SetPixelIndex(2, 0, 1);
  src.SetPixelIndex(3, 0, 2);
  Target t;
  BuildOptimizedPalette(t, src, 2, false);
  EXPECT_EQ(PaletteOf(t), (std::vector<TColor>{RGB(127, 63, 63)}));
}

TEST(OptimizedPaletteTest, OctreeRespectsTheWantedCount) {
  // A full 256-colour palette image reduced to every smaller count never exceeds it.
  std::vector<TColor> colors;
  for (int i = 0; i < 256; ++i)
    colors.push_back(RGB((i * 37) & 255, (i * 91 + 13) & 255, (i * 151 + 7) & 255));
  TPixelGraphic src;
  PaletteImageOf(src, 16, 16, colors);
  for (int count : {1, 2, 3, 8, 17, 100, 236}) {
    Target t;
    BuildOptimizedPalette(t, src, count, false);
    EXPECT_GE(t.PaletteCount(), 1) << count;
    EXPECT_LE(t.PaletteCount(), count) << count;
  }
}

TEST(OptimizedPaletteTest, ProgressAndAbort) {
  TPixelGraphic src;
  src.SetSize(3, 4, TBitCount::bc24);
  for (int x = 0; x < 3; ++x)
    src.SetPixels(x, 0, RGB(4, 2, 4));
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      src.SetPixels(x, y, RGB(252, 254, 252));
  Target t;
  std::string log;
  t.OnProgressStart = [&](TPixelGraphic&) { log += "start "; };
  t.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    log += std::to_string(step) + "/" + std::to_string(max) + " ";
    abort = step == 0;
  };
  t.OnProgressEnd = [&](TPixelGraphic&) { log += "end"; };
  BuildOptimizedPalette(t, src, 8, false);
  EXPECT_EQ(log, "start 0/3 end");
  // Only the first row was counted.
  EXPECT_EQ(PaletteOf(t), (std::vector<TColor>{RGB(4, 2, 4)}));
  EXPECT_EQ(src.Pixels(0, 3), RGB(252, 254, 252));  // the source is untouched
}

TEST(OptimizedPaletteTest, CountIsBoundedByTheTargetFormat) {
  TPixelGraphic src;
  TrueColorOf(src, 8, 8, {RGB(4, 2, 4), RGB(252, 254, 252), RGB(100, 150, 204)});
  TPixelGraphic t;
  t.SetSize(1, 1, TBitCount::bc1);
  BuildOptimizedPalette(t, src, 256, false);
  EXPECT_EQ(t.PaletteCount(), 2);
}

}  // namespace
}  // namespace orv
