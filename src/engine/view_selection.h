#pragma once
// The arithmetic of the image view's selection, apart from any window: what a press starts,
// the rectangle each drag gives, the handle boxes, the stripes of the marching ants and the
// cursor a position announces. The view feeds these mouse positions and shows the results;
// tests check them without a display.
#include <cstdint>

namespace orv {

// What a left-button drag on the picture does.
enum class TActionMode : uint8_t {
  amMoveImage,
  amMoveResizeCreateSelection,
  amMoveSelection,
  amMoveSelectionMoveImage,
  amCreateSelection,
  amNone,
};

// The eight handles, in the order a press tests them.
enum class THandle : uint8_t {
  hTopLeft,
  hTopMiddle,
  hTopRight,
  hMiddleLeft,
  hMiddleRight,
  hBottomLeft,
  hBottomMiddle,
  hBottomRight,
};
inline constexpr int kHandleCount = 8;

enum class TSelDrag : uint8_t {
  dsNone,
  dsPan,
  dsMoveSelection,
  dsCreateSelection,
  dsResizeTopLeft,  // the resize states follow THandle's order
  dsResizeTopMiddle,
  dsResizeTopRight,
  dsResizeMiddleLeft,
  dsResizeMiddleRight,
  dsResizeBottomLeft,
  dsResizeBottomMiddle,
  dsResizeBottomRight,
};

constexpr bool IsResize(TSelDrag d) { return d >= TSelDrag::dsResizeTopLeft; }
constexpr bool IsSelectionDrag(TSelDrag d) {
  return d == TSelDrag::dsMoveSelection || d == TSelDrag::dsCreateSelection || IsResize(d);
}
constexpr TSelDrag ResizeStateOf(THandle h) {
  return static_cast<TSelDrag>(static_cast<int>(TSelDrag::dsResizeTopLeft) + static_cast<int>(h));
}

struct TSelPoint {
  int x = 0, y = 0;
  bool operator==(const TSelPoint&) const = default;
};

// Left and top inclusive, right and bottom exclusive.
struct TSelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(TSelPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const TSelBox&) const = default;
};

// The selection in image pixels.
struct TSelRect {
  int left = 0, top = 0, width = 1, height = 1;
  bool operator==(const TSelRect&) const = default;
};

// The 5 x 5 box of a handle, 3 to 8 pixels outside the selection's picture-box rectangle r.
TSelBox HandleBox(const TSelBox& r, THandle h);
// The first handle whose box holds p, or -1.
int HitHandle(const TSelBox& r, TSelPoint p);

// Does a mode let a press move the selection, pan the picture, draw a new selection?
bool ModeMovesSelection(TActionMode m);
bool ModePans(TActionMode m);
bool ModeCreates(TActionMode m);
inline bool ModeHasHandles(TActionMode m) { return m == TActionMode::amMoveResizeCreateSelection; }

// Everything a left-button press decides on.
struct TPressInput {
  TActionMode mode = TActionMode::amNone;
  bool selection = false;   // the selection is shown
  TSelBox r;                // the selection in picture-box pixels
  TSelPoint p;              // the pointer in picture-box pixels
  TSelPoint pi;             // the pointer in image pixels
  TSelRect rect;            // the selection in image pixels
  bool needsScrolling = false;
};

struct TPressResult {
  TSelDrag state = TSelDrag::dsNone;
  TSelPoint offset;  // the grab offset for move and resize
};

TPressResult DecidePress(const TPressInput& in);

// The rectangle while a drag goes on; pi is the pointer in image pixels.
TSelRect CreateRect(TSelPoint anchor, TSelPoint pi);
TSelRect ResizeRect(TSelDrag state, const TSelRect& rect, TSelPoint pi, TSelPoint offset);
// Keeps at least one column and one row of the selection on an image of imageW x imageH.
TSelRect MoveRect(const TSelRect& rect, TSelPoint pi, TSelPoint offset, int imageW, int imageH);

// The stripe brush k (0..7): does pixel (x, y) of its 8 x 8 pattern take the second colour?
constexpr bool StripeIsSecondColor(int x, int y, int k) { return (x + y - k + 8) % 8 > 3; }
// The brush a frame uses: (counter + r.left + r.top) mod 8, never negative.
int StripeBrushIndex(int counter, const TSelBox& r);

// The cursors the view shows over the picture box.
enum class TViewCursor : uint8_t {
  vcDefault,  // the picture box's own cursor
  vcOpenHand,
  vcClosedHand,
  vcCrossHair,
  vcMoveArrows,
  vcSizeNS,
  vcSizeWE,
  vcSizeNWSE,
  vcSizeNESW,
};

struct TCursorInput {
  TActionMode mode = TActionMode::amNone;
  bool selection = false;
  TSelBox r;
  TSelPoint p;  // the pointer in picture-box pixels
  bool needsScrolling = false;
  bool panning = false;
};
// Later rules win: hands, cross-hair, arrows inside the selection, size cursors over handles.
TViewCursor ChooseCursor(const TCursorInput& in);

// The four strips around a frame that need painting again when it changes, each e pixels wide
// outside r: left, top, right, bottom.
struct TFrameStrips {
  TSelBox strip[4];
};
TFrameStrips FrameStrips(const TSelBox& r, int e);

}  // namespace orv
