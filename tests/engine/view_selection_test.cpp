/*
 * Checks the geometry and the decisions behind selecting part of a picture with the mouse. The
 * tests follow a drag from start to end: finding the handle under the pointer, choosing what a
 * press begins, then computing the created, resized or moved rectangle, and finally the cursor,
 * stripes and frame used for display. Two coordinate systems meet here: boxes with exclusive right
 * and bottom edges in picture-box pixels, and rectangles with a width and height in image pixels.
 * Most cases share one selection, so its numbers recur in the expected values.
 */
#include "engine/view_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace orv {

// GoogleTest finds PrintTo through argument-dependent lookup, so both overloads stand in orv
// itself; that lookup would not reach into the unnamed namespace below. They make a failed
// comparison show coordinates instead of raw bytes.
static void PrintTo(const TSelRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ") " << r.width << " x " << r.height;
}
static void PrintTo(const TSelBox& b, std::ostream* os) {
  *os << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

namespace {

// A selection at (20, 30) to (60, 50) in picture-box pixels.
constexpr TSelBox kR{20, 30, 60, 50};

TEST(ViewSelection, HandleBoxesLieThreeToEightPixelsOutside) {
  // Handles are 5 pixels square with a gap of 3 to the selection: left ones start at 20 - 8 = 12,
  // right ones at 60 + 3 = 63, middle ones centre on 40. The rows must keep the order of the
  // THandle values, because the loop casts its index to THandle.
  const TSelBox expected[kHandleCount] = {
      {12, 22, 17, 27}, {38, 22, 43, 27}, {63, 22, 68, 27}, {12, 38, 17, 43},
      {63, 38, 68, 43}, {12, 53, 17, 58}, {38, 53, 43, 58}, {63, 53, 68, 58},
  };
  for (int i = 0; i < kHandleCount; ++i) {
    EXPECT_EQ(HandleBox(kR, static_cast<THandle>(i)), expected[i]) << "handle " << i;
    EXPECT_EQ(HitHandle(kR, {expected[i].left, expected[i].top}), i);
    EXPECT_EQ(HitHandle(kR, {expected[i].right - 1, expected[i].bottom - 1}), i);
  }
  // Right and bottom edges are outside; the selection itself is no handle.
  EXPECT_EQ(HitHandle(kR, {17, 22}), -1);
  EXPECT_EQ(HitHandle(kR, {12, 27}), -1);
  EXPECT_EQ(HitHandle(kR, {40, 40}), -1);
  // On a tiny selection the handles overlap; the table's order decides.
  const TSelBox dot{10, 10, 11, 11};
  EXPECT_EQ(HitHandle(dot, {8, 5}), static_cast<int>(THandle::hTopMiddle));
  // Far off the coordinate range nothing wraps.
  const TSelBox far{INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX};
  // This handle would start 3 pixels past the selection's edge at INT_MAX; both sides stop at the
  // limit, leaving a box of no width.
  const TSelBox br = HandleBox(far, THandle::hBottomRight);
  EXPECT_EQ(br.left, INT_MAX);
  EXPECT_EQ(br.right, INT_MAX);
}

// What a left press starts in each mode, inside the selection, on a handle and elsewhere.
TEST(ViewSelection, PressDecidesByModeAndPlace) {
  using enum TActionMode;
  // The second point lies within the top-left handle, which spans 12 to 17 across and 22 to 27
  // down.
  const TSelPoint inside{30, 35}, onHandle{14, 24}, elsewhere{100, 100};
  struct Case {
    TActionMode mode;
    bool selection, needsScrolling;
    TSelPoint p;
    TSelDrag expected;
  } cases[] = {
      {amMoveImage, true, true, inside, TSelDrag::dsPan},
      {amMoveImage, true, false, inside, TSelDrag::dsNone},
      {amMoveImage, false, true, elsewhere, TSelDrag::dsPan},
      {amMoveResizeCreateSelection, true, true, inside, TSelDrag::dsMoveSelection},
      {amMoveResizeCreateSelection, true, false, onHandle, TSelDrag::dsResizeTopLeft},
      {amMoveResizeCreateSelection, true, false, elsewhere, TSelDrag::dsCreateSelection},
      {amMoveResizeCreateSelection, false, false, inside, TSelDrag::dsCreateSelection},
      {amMoveResizeCreateSelection, false, false, onHandle, TSelDrag::dsCreateSelection},
      {amMoveSelection, true, true, inside, TSelDrag::dsMoveSelection},
      {amMoveSelection, true, true, elsewhere, TSelDrag::dsNone},
      {amMoveSelection, false, false, inside, TSelDrag::dsNone},
      {amMoveSelectionMoveImage, true, true, inside, TSelDrag::dsMoveSelection},
      {amMoveSelectionMoveImage, true, true, elsewhere, TSelDrag::dsPan},
      {amMoveSelectionMoveImage, true, false, elsewhere, TSelDrag::dsNone},
      {amMoveSelectionMoveImage, true, false, onHandle, TSelDrag::dsNone},
      {amCreateSelection, true, true, inside, TSelDrag::dsCreateSelection},
      {amCreateSelection, false, false, elsewhere, TSelDrag::dsCreateSelection},
      {amNone, true, true, inside, TSelDrag::dsNone},
  };
  for (const Case& c : cases) {
    TPressInput in;
    in.mode = c.mode;
    in.selection = c.selection;
    // The box is passed even when selection is false, so those rows also show that a leftover
    // rectangle is ignored: a press at onHandle then creates a selection instead of resizing.
    in.r = kR;
    in.p = c.p;
    in.needsScrolling = c.needsScrolling;
    EXPECT_EQ(DecidePress(in).state, c.expected)
        << "mode " << static_cast<int>(c.mode) << " at " << c.p.x << "," << c.p.y;
  }
}

TEST(ViewSelection, GrabOffsetsKeepThePointersGripOnTheEdge) {
  TPressInput in;
  in.mode = TActionMode::amMoveResizeCreateSelection;
  in.selection = true;
  in.r = kR;
  in.rect = {20, 30, 40, 20};
  struct Case {
    THandle handle;
    // For a left or top edge the offset is pointer minus edge, 15 - 20 = -5. For a right or bottom
    // edge it is pointer minus size, 65 - 40 = 25, so that a later pointer less the offset gives
    // the new size directly. An axis the handle does not change gets 0.
    TSelPoint offset;  // pointer at image (15, 25) for top/left, (65, 55) for bottom/right
  } cases[] = {
      {THandle::hTopLeft, {-5, -5}},     {THandle::hTopMiddle, {0, -5}},
      {THandle::hTopRight, {25, -5}},    {THandle::hMiddleLeft, {-5, 0}},
      {THandle::hMiddleRight, {25, 0}},  {THandle::hBottomLeft, {-5, 35}},
      {THandle::hBottomMiddle, {0, 35}}, {THandle::hBottomRight, {25, 35}},
  };
  for (const Case& c : cases) {
    const TSelBox box = HandleBox(kR, c.handle);
    in.p = {box.left, box.top};
    in.pi = {box.left < 20 ? 15 : 65, box.top < 30 ? 25 : 55};
    // A middle handle is neither left nor right of the selection, so the choice above would put it
    // at 65; 40 is the true middle. The next line does the same for y.
    if (c.handle == THandle::hTopMiddle || c.handle == THandle::hBottomMiddle) in.pi.x = 40;
    if (c.handle == THandle::hMiddleLeft || c.handle == THandle::hMiddleRight) in.pi.y = 40;
    const TPressResult r = DecidePress(in);
    EXPECT_EQ(r.state, ResizeStateOf(c.handle));
    EXPECT_EQ(r.offset, c.offset) << "handle " << static_cast<int>(c.handle);
    // Dragging by nothing leaves the rectangle as it was.
    EXPECT_EQ(ResizeRect(r.state, in.rect, in.pi, r.offset), in.rect);
  }
}

TEST(ViewSelection, CreateRectSpansBothCornersIncluded) {
  // Both corner pixels belong to the result, hence the extra one: 10 - 4 + 1 = 7 wide and 10 - 7 +
  // 1 = 4 high. A click without movement selects one pixel.
  EXPECT_EQ(CreateRect({10, 10}, {4, 7}), (TSelRect{4, 7, 7, 4}));
  EXPECT_EQ(CreateRect({10, 10}, {10, 10}), (TSelRect{10, 10, 1, 1}));
  EXPECT_EQ(CreateRect({-3, 2}, {5, -1}), (TSelRect{-3, -1, 9, 4}));
}

TEST(ViewSelection, ResizeStopsAtOnePixel) {
  // The far edges are at x = 30 and y = 20 and stay put while a left or top handle moves, so left
  // stops at 29 and top at 19. Moving left to 5 widens the rectangle to 30 - 5 = 25.
  const TSelRect rect{10, 10, 20, 10};
  struct Case {
    TSelDrag state;
    TSelPoint pi;
    TSelRect expected;
  } cases[] = {
      // The top-left handle dragged right and down past the far edges.
      {TSelDrag::dsResizeTopLeft, {100, 100}, {29, 19, 1, 1}},
      {TSelDrag::dsResizeTopLeft, {5, 8}, {5, 8, 25, 12}},
      {TSelDrag::dsResizeTopMiddle, {100, 2}, {10, 2, 20, 18}},
      {TSelDrag::dsResizeMiddleLeft, {0, 100}, {0, 10, 30, 10}},
      // Right and bottom handles take the pointer less their offset (0 here) as the size.
      {TSelDrag::dsResizeBottomRight, {-50, -50}, {10, 10, 1, 1}},
      {TSelDrag::dsResizeBottomRight, {40, 12}, {10, 10, 40, 12}},
      {TSelDrag::dsResizeMiddleRight, {7, 99}, {10, 10, 7, 10}},
      {TSelDrag::dsResizeBottomMiddle, {99, 3}, {10, 10, 20, 3}},
      {TSelDrag::dsResizeTopRight, {25, 100}, {10, 19, 25, 1}},
      {TSelDrag::dsResizeBottomLeft, {100, 30}, {29, 10, 1, 30}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResizeRect(c.state, rect, c.pi, {0, 0}), c.expected)
        << "state " << static_cast<int>(c.state);
}

TEST(ViewSelection, MoveKeepsOneColumnAndRowOnTheImage) {
  // The new corner is the pointer less the grip, 50 - 5 = 45, then limited to the range from 1 -
  // width to image size - 1, here -9 to 99 across.
  const TSelRect rect{20, 20, 10, 10};
  EXPECT_EQ(MoveRect(rect, {-1000, 25}, {5, 5}, 100, 80), (TSelRect{-9, 20, 10, 10}));
  EXPECT_EQ(MoveRect(rect, {1000, 1000}, {5, 5}, 100, 80), (TSelRect{99, 79, 10, 10}));
  EXPECT_EQ(MoveRect(rect, {50, 40}, {5, 5}, 100, 80), (TSelRect{45, 35, 10, 10}));
  // A selection larger than the picture still keeps a pixel on it.
  EXPECT_EQ(MoveRect({0, 0, 500, 500}, {-2000, 3}, {0, 0}, 100, 80), (TSelRect{-499, 3, 500, 500}));
}

TEST(ViewSelection, StripesAreFourPixelBandsShiftedPerStep) {
  int second = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) second += StripeIsSecondColor(x, y, 0);
  // Half of the 64 pixels in an 8 x 8 tile, so both colours cover equal areas.
  EXPECT_EQ(second, 32);
  EXPECT_FALSE(StripeIsSecondColor(0, 0, 0));
  EXPECT_TRUE(StripeIsSecondColor(4, 0, 0));
  EXPECT_TRUE(StripeIsSecondColor(5, 0, 1));  // step 1 moves the band by a pixel
  EXPECT_FALSE(StripeIsSecondColor(4, 0, 1));
  EXPECT_EQ(StripeIsSecondColor(3, 4, 2), StripeIsSecondColor(4, 3, 2));  // diagonal bands
  // The index is the step plus the first two numbers, modulo 8: 3 - 13 - 2 = -12 becomes 4, where
  // C++'s % alone would give -4.
  EXPECT_EQ(StripeBrushIndex(3, {-13, -2, 0, 0}), 4);  // never negative
  EXPECT_EQ(StripeBrushIndex(7, {1, 0, 0, 0}), 0);
}

TEST(ViewSelection, CursorPrecedence) {
  using enum TActionMode;
  const TSelBox handle = HandleBox(kR, THandle::hTopRight);
  struct Case {
    TActionMode mode;
    bool selection, needsScrolling, panning;
    TSelPoint p;
    TViewCursor expected;
  } cases[] = {
      {amMoveImage, false, false, false, {5, 5}, TViewCursor::vcDefault},
      {amMoveImage, false, true, false, {5, 5}, TViewCursor::vcOpenHand},
      {amMoveImage, false, true, true, {5, 5}, TViewCursor::vcClosedHand},
      {amMoveSelectionMoveImage, true, true, false, {30, 35}, TViewCursor::vcMoveArrows},
      {amMoveSelectionMoveImage, true, true, false, {5, 5}, TViewCursor::vcOpenHand},
      {amMoveResizeCreateSelection, false, false, false, {30, 35}, TViewCursor::vcCrossHair},
      {amMoveResizeCreateSelection, true, false, false, {30, 35}, TViewCursor::vcMoveArrows},
      {amMoveResizeCreateSelection, true, false, false, {handle.left, handle.top},
       TViewCursor::vcSizeNESW},
      {amMoveResizeCreateSelection, true, false, false, {14, 40}, TViewCursor::vcSizeWE},
      {amMoveResizeCreateSelection, true, false, false, {40, 55}, TViewCursor::vcSizeNS},
      {amMoveResizeCreateSelection, true, false, false, {65, 55}, TViewCursor::vcSizeNWSE},
      {amMoveSelection, true, false, false, {handle.left, handle.top}, TViewCursor::vcDefault},
      {amCreateSelection, true, false, false, {30, 35}, TViewCursor::vcCrossHair},
      {amNone, true, true, false, {30, 35}, TViewCursor::vcDefault},
  };
  for (const Case& c : cases) {
    // Filled by position in an order unlike that of Case; the last two members are both flags, so
    // swapping them would still compile.
    TCursorInput in{c.mode, c.selection, kR, c.p, c.needsScrolling, c.panning};
    EXPECT_EQ(ChooseCursor(in), c.expected)
        << "mode " << static_cast<int>(c.mode) << " at " << c.p.x << "," << c.p.y;
  }
}

TEST(ViewSelection, FrameStripsCoverTheFrameAndHandles) {
  // A width of 8 matches the farthest reach of the handles, gap 3 plus size 5. Each strip runs the
  // full length including the corners, so neighbours overlap there.
  const TFrameStrips s = FrameStrips(kR, 8);
  EXPECT_EQ(s.strip[0], (TSelBox{12, 22, 20, 58}));
  EXPECT_EQ(s.strip[1], (TSelBox{12, 22, 68, 30}));
  EXPECT_EQ(s.strip[2], (TSelBox{60, 22, 68, 58}));
  EXPECT_EQ(s.strip[3], (TSelBox{12, 50, 68, 58}));
  // Every handle lies in a strip.
  for (int i = 0; i < kHandleCount; ++i) {
    const TSelBox h = HandleBox(kR, static_cast<THandle>(i));
    // One strip must hold the handle entirely; a handle split between two strips would fail here.
    bool covered = false;
    for (const TSelBox& strip : s.strip)
      covered |= h.left >= strip.left && h.right <= strip.right && h.top >= strip.top &&
                 h.bottom <= strip.bottom;
    EXPECT_TRUE(covered) << "handle " << i;
  }
}

}  // namespace
}  // namespace orv
