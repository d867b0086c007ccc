/*
 * Turns pointer positions into selection rectangles, cursors and repaint strips, keeping no state
 * between calls. DecidePress maps a press to a drag state and a grab offset; the caller keeps both
 * and hands the offset to MoveRect or ResizeRect on later moves, while CreateRect works from an
 * anchor point. Hit tests use picture-box pixels but the dragged rectangles are in image pixels,
 * so the two must not be mixed. DecidePress and ChooseCursor share the mode predicates and
 * HitHandle, which keeps the cursor in step with what a press would start.
 */
#include "engine/view_selection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace orv {

namespace {

// Sums and differences of coordinates are made in 64 bits; a selection set far off the picture
// must not wrap around.
int Clamp32(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

bool LeftColumn(THandle h) {
  return h == THandle::hTopLeft || h == THandle::hMiddleLeft || h == THandle::hBottomLeft;
}
bool RightColumn(THandle h) {
  return h == THandle::hTopRight || h == THandle::hMiddleRight || h == THandle::hBottomRight;
}
bool TopRow(THandle h) {
  return h == THandle::hTopLeft || h == THandle::hTopMiddle || h == THandle::hTopRight;
}
bool BottomRow(THandle h) {
  return h == THandle::hBottomLeft || h == THandle::hBottomMiddle || h == THandle::hBottomRight;
}

// Inverse of ResizeStateOf, valid for resize states alone: an earlier state would give a negative
// number that is no handle, so ResizeRect tests IsResize first.
THandle HandleOf(TSelDrag state) {
  return static_cast<THandle>(static_cast<int>(state) - static_cast<int>(TSelDrag::dsResizeTopLeft));
}

}  // namespace

// Away from the limits of int the boxes lie outside r, so a press on one is not a press inside the
// selection. With r.left 10 and r.right 20 the left boxes span 2 to 7, the middle ones 13 to 18
// and the right ones 23 to 28, ends excluded.
TSelBox HandleBox(const TSelBox& r, THandle h) {
  const int mx = Clamp32((int64_t{r.left} + r.right) / 2);
  const int my = Clamp32((int64_t{r.top} + r.bottom) / 2);
  int left, top;
  if (LeftColumn(h))
    left = Clamp32(int64_t{r.left} - 8);
  else if (RightColumn(h))
    left = Clamp32(int64_t{r.right} + 3);
  else
    left = Clamp32(int64_t{mx} - 2);
  if (TopRow(h))
    top = Clamp32(int64_t{r.top} - 8);
  else if (BottomRow(h))
    top = Clamp32(int64_t{r.bottom} + 3);
  else
    top = Clamp32(int64_t{my} - 2);
  return {left, top, Clamp32(int64_t{left} + 5), Clamp32(int64_t{top} + 5)};
}

int HitHandle(const TSelBox& r, TSelPoint p) {
  for (int i = 0; i < kHandleCount; ++i)
    if (HandleBox(r, static_cast<THandle>(i)).Contains(p)) return i;
  return -1;
}

bool ModeMovesSelection(TActionMode m) {
  return m == TActionMode::amMoveResizeCreateSelection || m == TActionMode::amMoveSelection ||
         m == TActionMode::amMoveSelectionMoveImage;
}
bool ModePans(TActionMode m) {
  return m == TActionMode::amMoveImage || m == TActionMode::amMoveSelectionMoveImage;
}
bool ModeCreates(TActionMode m) {
  return m == TActionMode::amMoveResizeCreateSelection || m == TActionMode::amCreateSelection;
}

TPressResult DecidePress(const TPressInput& in) {
  TPressResult out;
  if (ModeMovesSelection(in.mode) && in.selection && in.r.Contains(in.p)) {
    out.state = TSelDrag::dsMoveSelection;
    out.offset = {Clamp32(int64_t{in.pi.x} - in.rect.left), Clamp32(int64_t{in.pi.y} - in.rect.top)};
    return out;
  }
  if (ModePans(in.mode) && in.needsScrolling) {
    out.state = TSelDrag::dsPan;
    return out;
  }
  if (ModeHasHandles(in.mode) && in.selection) {
    const int hit = HitHandle(in.r, in.p);
    if (hit >= 0) {
      const auto h = static_cast<THandle>(hit);
      out.state = ResizeStateOf(h);
      // For left and top edges the offset is the distance from that edge; for right and bottom it
      // is pointer minus size, so that ResizeRect gets the new size by one subtraction. With width
      // 20 and a press at image x 31 the offset is 11, and dragging to 36 gives width 25.
      if (LeftColumn(h)) out.offset.x = Clamp32(int64_t{in.pi.x} - in.rect.left);
      if (RightColumn(h)) out.offset.x = Clamp32(int64_t{in.pi.x} - in.rect.width);
      if (TopRow(h)) out.offset.y = Clamp32(int64_t{in.pi.y} - in.rect.top);
      if (BottomRow(h)) out.offset.y = Clamp32(int64_t{in.pi.y} - in.rect.height);
      return out;
    }
  }
  if (ModeCreates(in.mode)) out.state = TSelDrag::dsCreateSelection;
  return out;
}

// Counts both the anchor's and the pointer's pixel, hence the + 1: anchor 7 and pointer 3 give
// left 3 and width 5, and equal points give a 1 x 1 rectangle.
TSelRect CreateRect(TSelPoint anchor, TSelPoint pi) {
  return {std::min(anchor.x, pi.x), std::min(anchor.y, pi.y),
          Clamp32(std::llabs(int64_t{pi.x} - anchor.x) + 1),
          Clamp32(std::llabs(int64_t{pi.y} - anchor.y) + 1)};
}

TSelRect ResizeRect(TSelDrag state, const TSelRect& rect, TSelPoint pi, TSelPoint offset) {
  if (!IsResize(state)) return rect;
  const THandle h = HandleOf(state);
  TSelRect out = rect;
  if (LeftColumn(h)) {
    // The right edge stays fixed while the left one moves. Stopping at right - 1 leaves a width of
    // at least 1, so dragging past the opposite edge does not flip the rectangle.
    const int64_t right = int64_t{rect.left} + rect.width;
    const int64_t left = std::min(int64_t{pi.x} - offset.x, right - 1);
    out.left = Clamp32(left);
    out.width = Clamp32(right - out.left);
  } else if (RightColumn(h)) {
    out.width = Clamp32(std::max<int64_t>(int64_t{pi.x} - offset.x, 1));
  }
  if (TopRow(h)) {
    const int64_t bottom = int64_t{rect.top} + rect.height;
    const int64_t top = std::min(int64_t{pi.y} - offset.y, bottom - 1);
    out.top = Clamp32(top);
    out.height = Clamp32(bottom - out.top);
  } else if (BottomRow(h)) {
    out.height = Clamp32(std::max<int64_t>(int64_t{pi.y} - offset.y, 1));
  }
  return out;
}

TSelRect MoveRect(const TSelRect& rect, TSelPoint pi, TSelPoint offset, int imageW, int imageH) {
  TSelRect out = rect;
  // With width 20 on an image 100 wide, left may run from -19 to 99.
  out.left = Clamp32(std::min(std::max(int64_t{pi.x} - offset.x, 1 - int64_t{rect.width}),
                              int64_t{imageW} - 1));
  out.top = Clamp32(std::min(std::max(int64_t{pi.y} - offset.y, 1 - int64_t{rect.height}),
                             int64_t{imageH} - 1));
  return out;
}

int StripeBrushIndex(int counter, const TSelBox& r) {
  // The % operator keeps the sign of its left operand, so a sum of -3 gives -3 and is lifted to 5.
  const int64_t k = (int64_t{counter} + r.left + r.top) % 8;
  return static_cast<int>(k < 0 ? k + 8 : k);
}

TViewCursor ChooseCursor(const TCursorInput& in) {
  TViewCursor c = TViewCursor::vcDefault;
  if (ModePans(in.mode) && in.needsScrolling)
    c = in.panning ? TViewCursor::vcClosedHand : TViewCursor::vcOpenHand;
  if (ModeCreates(in.mode)) c = TViewCursor::vcCrossHair;
  if (ModeMovesSelection(in.mode) && in.selection && in.r.Contains(in.p))
    c = TViewCursor::vcMoveArrows;
  if (ModeHasHandles(in.mode) && in.selection) {
    switch (HitHandle(in.r, in.p)) {
      case static_cast<int>(THandle::hTopMiddle):
      case static_cast<int>(THandle::hBottomMiddle):
        c = TViewCursor::vcSizeNS;
        break;
      case static_cast<int>(THandle::hMiddleLeft):
      case static_cast<int>(THandle::hMiddleRight):
        c = TViewCursor::vcSizeWE;
        break;
      case static_cast<int>(THandle::hTopLeft):
      case static_cast<int>(THandle::hBottomRight):
        c = TViewCursor::vcSizeNWSE;
        break;
      case static_cast<int>(THandle::hTopRight):
      case static_cast<int>(THandle::hBottomLeft):
        c = TViewCursor::vcSizeNESW;
        break;
      default:
        break;
    }
  }
  return c;
}

// The side strips run the full height and the horizontal ones the full width, both widened by e,
// so each e x e corner is covered twice and no gap is left there.
TFrameStrips FrameStrips(const TSelBox& r, int e) {
  auto add = [](int a, int b) { return Clamp32(int64_t{a} + b); };
  TFrameStrips s;
  s.strip[0] = {add(r.left, -e), add(r.top, -e), r.left, add(r.bottom, e)};
  s.strip[1] = {add(r.left, -e), add(r.top, -e), add(r.right, e), r.top};
  s.strip[2] = {r.right, add(r.top, -e), add(r.right, e), add(r.bottom, e)};
  s.strip[3] = {add(r.left, -e), r.bottom, add(r.right, e), add(r.bottom, e)};
  return s;
}

}  // namespace orv
