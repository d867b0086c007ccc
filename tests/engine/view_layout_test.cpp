/*
 * Checks the arithmetic for showing a picture in a scrollable view against literal numbers:
 * displayed size and zoom, position and scroll bars, the size of a control that fits its picture,
 * tile ranges and mirroring, and whether a separate display copy is needed. The functions take
 * plain values and return plain results, so no window is involved and the tests do not depend on
 * each other's order. The scroll bar thickness is set in one helper and runs through many expected
 * values, which must be recalculated if it changes.
 */
#include "engine/view_layout.h"

#include <gtest/gtest.h>

#include <climits>

namespace orv {
namespace {

// Both bars are 15 thick, so a 200 pixel side shrinks to 185 once a bar takes its share; that is
// the 185 in the tables below.
constexpr TViewArea Area(int w, int h) {
  return {w, h, 15, 15};
}

TEST(DisplaySizeTest, EveryStretchRule) {
  struct Case {
    const char* note;
    TStretch stretch;
    int iw, ih;
    TViewArea area;
    int dw, dh;
    // A value of -1 marks a result whose sides were scaled by different factors, such as 300 x 100
    // shown as 200 x 150, where no single zoom applies.
    double zoom;
    // Only the sZoomKAR rows set this. There 3 x 2.5 = 7.5 becomes 8, while a factor of 0 or below
    // counts as 1.
    long double zoomFactor = 1;
  };
  // Fitting with the aspect kept drops the fraction: 300 x 100 in 200 x 200 gets the height 100 *
  // 200 / 300 = 66.67, expected as 66. Beside one bar, 400 x 100 grows by 185 / 100 = 1.85 to 740
  // x 185. An empty image or an area without width yields the image's own size at zoom 1.
  const Case cases[] = {
      {"never", TStretch::sNeverKAR, 300, 100, Area(200, 200), 300, 100, 1},
      {"always", TStretch::sAlways, 300, 100, Area(200, 150), 200, 150, -1},
      {"always KAR wide", TStretch::sAlwaysKAR, 300, 100, Area(200, 200), 200, 66, 200.0 / 300},
      {"always KAR tall", TStretch::sAlwaysKAR, 50, 100, Area(200, 200), 100, 200, 2},
      {"always KAR same aspect", TStretch::sAlwaysKAR, 100, 50, Area(200, 100), 200, 100, 2},
      {"shrink KAR fits", TStretch::sShrinkKAR, 100, 50, Area(200, 200), 100, 50, 1},
      {"shrink KAR too wide", TStretch::sShrinkKAR, 100, 50, Area(50, 200), 50, 25, 0.5},
      {"shrink one side", TStretch::sShrink, 300, 100, Area(200, 200), 200, 100, -1},
      {"shrink fits", TStretch::sShrink, 100, 100, Area(200, 200), 100, 100, 1},
      {"enlarge both", TStretch::sEnlarge, 100, 50, Area(200, 200), 200, 200, -1},
      // Wider than the area: the horizontal bar takes its height from the room.
      {"enlarge beside a bar", TStretch::sEnlarge, 300, 50, Area(200, 200), 300, 185, -1},
      {"enlarge KAR smaller", TStretch::sEnlargeKAR, 100, 50, Area(200, 200), 200, 100, 2},
      {"enlarge KAR larger", TStretch::sEnlargeKAR, 300, 50, Area(200, 200), 300, 50, 1},
      {"longer edge square", TStretch::sAlwaysLongerEdgeKAR, 100, 100, Area(200, 200), 200, 200, 2},
      // The longer edge fills the area beside one scroll bar; the picture scrolls the other way.
      {"longer edge wide", TStretch::sAlwaysLongerEdgeKAR, 400, 100, Area(200, 200), 740, 185,
       1.85},
      {"longer edge tall", TStretch::sAlwaysLongerEdgeKAR, 100, 400, Area(200, 200), 185, 740,
       1.85},
      {"shrink longer edge, one-way scroll", TStretch::sShrinkLongerEdgeKAR, 400, 100,
       Area(200, 200), 400, 100, 1},
      {"shrink longer edge, two-way scroll", TStretch::sShrinkLongerEdgeKAR, 400, 400,
       Area(200, 200), 200, 200, 0.5},
      {"shrink longer edge, fits beside the bar", TStretch::sShrinkLongerEdgeKAR, 190, 150,
       Area(200, 200), 190, 150, 1},
      {"enlarge-shrink longer edge, smaller", TStretch::sEnlargeShrinkLongerEdgeKAR, 100, 50,
       Area(200, 200), 200, 100, 2},
      {"enlarge-shrink longer edge, huge", TStretch::sEnlargeShrinkLongerEdgeKAR, 400, 400,
       Area(200, 200), 200, 200, 0.5},
      {"enlarge longer edge, narrow", TStretch::sEnlargeLongerEdgeKAR, 100, 400, Area(200, 200),
       185, 740, 1.85},
      {"enlarge longer edge, large", TStretch::sEnlargeLongerEdgeKAR, 300, 300, Area(200, 200), 300,
       300, 1},
      {"zoom 2.5 rounds halves to even", TStretch::sZoomKAR, 3, 3, Area(200, 200), 8, 8, 2.5, 2.5L},
      {"zoom 0 is 1", TStretch::sZoomKAR, 3, 3, Area(200, 200), 3, 3, 1, 0},
      {"zoom negative is 1", TStretch::sZoomKAR, 3, 3, Area(200, 200), 3, 3, 1, -2},
      {"no image", TStretch::sAlwaysKAR, 0, 0, Area(200, 200), 0, 0, 1},
      {"no room", TStretch::sAlwaysKAR, 30, 20, Area(0, 200), 30, 20, 1},
  };
  for (const Case& c : cases) {
    const TDisplaySize d = ComputeDisplaySize(c.stretch, c.iw, c.ih, c.area, c.zoomFactor);
    EXPECT_EQ(d.width, c.dw) << c.note;
    EXPECT_EQ(d.height, c.dh) << c.note;
    EXPECT_NEAR(static_cast<double>(d.zoom), c.zoom, 1e-12) << c.note;
  }
}

TEST(PlacementTest, CentringLeavesRoomForScrollBars) {
  // Wider than the area only: left stays 0 (the view scrolls to the middle), and the vertical
  // centring uses the height less the horizontal bar.
  TPlacement p = PlacePicture(300, 100, Area(200, 200), true);
  EXPECT_EQ(p.left, 0);
  // The bar takes 15 of the 200 pixels, and integer division turns 85 / 2 into 42.
  EXPECT_EQ(p.top, (185 - 100) / 2);
  EXPECT_TRUE(p.hBar);
  EXPECT_FALSE(p.vBar);
  // A bar in one direction can bring the other: 190 wide fits 200 until the vertical bar shows.
  p = PlacePicture(190, 300, Area(200, 200), true);
  EXPECT_TRUE(p.vBar);
  // The vertical bar leaves 200 - 15 = 185 pixels of width, 5 too few for the picture.
  EXPECT_TRUE(p.hBar);
  EXPECT_EQ(p.left, 0);
  p = PlacePicture(100, 50, Area(200, 200), true);
  EXPECT_EQ(p.left, 50);
  EXPECT_EQ(p.top, 75);
  p = PlacePicture(100, 50, Area(200, 200), false);
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.top, 0);
}

TEST(AutoSizeTest, GrowsByTheBarsTheLimitsForce) {
  TAutoSizeLimits limits;
  limits.maxWidth = 250;
  // Capping the width at 250 forces a horizontal bar, so the uncapped height grows by its
  // thickness, from 200 to 215. Area(0, 0) still supplies that thickness.
  TControlSize s = ComputeAutoSize(300, 200, 0, Area(0, 0), limits);
  EXPECT_EQ(s.width, 250);
  EXPECT_EQ(s.height, 215);
  // The margin of 2 counts on both sides: 100 + 2 * 2 = 104.
  s = ComputeAutoSize(100, 80, 2, Area(0, 0), TAutoSizeLimits{});
  EXPECT_EQ(s.width, 104);
  EXPECT_EQ(s.height, 84);
  TAutoSizeLimits both;
  both.maxWidth = 100;
  both.maxHeight = 100;
  both.minWidth = 90;
  // With both sides capped the bars cannot enlarge the control, so it stays at 100 x 100; the
  // minimum of 90 is already met.
  s = ComputeAutoSize(300, 300, 0, Area(0, 0), both);
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.height, 100);
  TAutoSizeLimits small;
  small.minWidth = 64;
  small.minHeight = 48;
  s = ComputeAutoSize(10, 10, 1, Area(0, 0), small);
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.height, 48);
}

TEST(TilingTest, RangesAndMirrorForms) {
  TTileRange r = ComputeTileRange(0, 0, 100, 100, 250, 250, TTiling::tMirror);
  EXPECT_EQ(r.firstColumn, 0);
  EXPECT_EQ(r.lastColumn, 2);
  EXPECT_EQ(r.firstRow, 0);
  EXPECT_EQ(r.lastRow, 2);
  // A first tile at x = 10 leaves a gap that column -1 (-90 to 10) fills, and column 2 (210 to
  // 310) covers the right edge. Row 0 spans 30 to 130, which passes the height of 120, so it is
  // the last.
  r = ComputeTileRange(10, 30, 100, 100, 250, 120, TTiling::tRepeat);
  EXPECT_EQ(r.firstColumn, -1);
  EXPECT_EQ(r.lastColumn, 2);
  EXPECT_EQ(r.firstRow, -1);
  EXPECT_EQ(r.lastRow, 0);
  r = ComputeTileRange(10, 30, 100, 100, 250, 120, TTiling::tNone);
  EXPECT_EQ(r.firstColumn, 0);
  EXPECT_EQ(r.lastColumn, 0);

  struct Form {
    int i, j;
    bool lr, ud;
  };
  // Odd tiles are mirrored, negative ones too. In C++ -1 % 2 is -1, so a parity test written as %
  // 2 == 1 would miss tile (-1, -1).
  for (const Form& f :
       {Form{0, 0, false, false}, Form{1, 0, true, false}, Form{0, 1, false, true},
        Form{1, 1, true, true}, Form{-1, -1, true, true}, Form{2, -2, false, false}}) {
    EXPECT_EQ(TileMirroredHorizontally(f.i, TTiling::tMirror, false), f.lr) << f.i;
    EXPECT_EQ(TileMirroredVertically(f.j, TTiling::tMirror, false), f.ud) << f.j;
  }
  EXPECT_TRUE(TileMirroredHorizontally(1, TTiling::tMirrorHorizontal, false));
  EXPECT_FALSE(TileMirroredVertically(1, TTiling::tMirrorHorizontal, false));
  EXPECT_FALSE(TileMirroredHorizontally(1, TTiling::tMirrorHorizontal, true));  // flip undoes it
  EXPECT_TRUE(TileMirroredHorizontally(0, TTiling::tRepeat, true));
}

TEST(DisplayCopyTest, WhenTheViewNeedsACopy) {
  struct Case {
    const char* note;
    TDisplayCopyInput in;
    bool needed;
  };
  auto with = [](int screen, int bits, TPaletteIdent kind) {
    TDisplayCopyInput in;
    in.hasImage = true;
    in.screenDepth = screen;
    in.imageBits = bits;
    in.imageKind = kind;
    return in;
  };
  TDisplayCopyInput smooth = with(24, 24, TPaletteIdent::pTrueColor);
  smooth.stretchMode = TStretchMode::smPrecise;
  // Smoothing needs a copy only when the shown size differs; smoothSameSize changes this flag
  // alone and expects no copy.
  smooth.boxDiffersFromImage = true;
  TDisplayCopyInput smoothSameSize = smooth;
  smoothSameSize.boxDiffersFromImage = false;
  TDisplayCopyInput source8 = with(8, 8, TPaletteIdent::pUnknown);
  source8.palette8Sys8 = TPaletteIdent::pSource;
  TDisplayCopyInput sameKind = with(8, 8, TPaletteIdent::pGray256);
  sameKind.palette8Sys8 = TPaletteIdent::pGray256;
  TDisplayCopyInput reduced = with(8, 8, TPaletteIdent::pUnknown);
  // The row "optimised for 8 bits" has the same depth and kind, so reduceOnLoad alone turns the
  // answer to false, and rebuild turns it back to true.
  reduced.reduceOnLoad = true;
  TDisplayCopyInput reducedRebuild = reduced;
  reducedRebuild.rebuild = true;
  TDisplayCopyInput none;
  const Case cases[] = {
      {"deep screen, device stretch", with(24, 24, TPaletteIdent::pTrueColor), false},
      {"deep screen, palette image", with(24, 8, TPaletteIdent::pUnknown), false},
      {"smoothed resize", smooth, true},
      {"smoothing at the image's own size", smoothSameSize, false},
      {"true colour on 8 bits", with(8, 24, TPaletteIdent::pTrueColor), true},
      {"true colour on 4 bits", with(4, 24, TPaletteIdent::pTrueColor), true},
      {"system colours on 4 bits", with(4, 4, TPaletteIdent::pSys16), false},
      {"greys on 4 bits", with(4, 8, TPaletteIdent::pGray256), true},
      {"own palette kept on 8 bits", source8, false},
      {"same kind on 8 bits", sameKind, false},
      {"optimised for 8 bits", with(8, 8, TPaletteIdent::pUnknown), true},
      {"reduced on load", reduced, false},
      {"reduced on load, rebuild", reducedRebuild, true},
      {"no image", none, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DisplayCopyNeeded(c.in), c.needed) << c.note;
}

}  // namespace
}  // namespace orv
