#pragma once
// The arithmetic of the image view, apart from any window: the displayed size for each stretch
// rule, centring, the automatic control size, the tiles of a tiled picture and when a display
// copy is needed. The view calls these; tests check them without a display.
#include <cstdint>

#include "engine/types.h"

namespace orv {

// Size rules, in the order the view's property lists them.
enum class TStretch : uint8_t {
  sNeverKAR,
  sAlways,
  sAlwaysKAR,
  sShrink,
  sShrinkKAR,
  sEnlarge,
  sEnlargeKAR,
  sAlwaysLongerEdgeKAR,
  sShrinkLongerEdgeKAR,
  sEnlargeShrinkLongerEdgeKAR,
  sEnlargeLongerEdgeKAR,
  sZoomKAR,
};

enum class TTiling : uint8_t { tNone, tRepeat, tMirrorHorizontal, tMirrorVertical, tMirror };

struct TDisplaySize {
  int width = 0;
  int height = 0;
  // The scale the picture is shown at: 1 unscaled, -1 when the aspect is not kept.
  long double zoom = 1;
};

// The room the view has and what its scroll bars take.
struct TViewArea {
  int width = 0;  // the control less twice its border
  int height = 0;
  int vScrollWidth = 0;   // a vertical scroll bar's width
  int hScrollHeight = 0;  // a horizontal scroll bar's height
};

// The displayed size of an image of iw x ih under `stretch`. Without an image (iw or ih 0) or
// without room the image's own size shows, at zoom 1.
TDisplaySize ComputeDisplaySize(TStretch stretch, int iw, int ih, const TViewArea& area,
                                long double zoomFactor);

struct TPlacement {
  int left = 0;
  int top = 0;
  bool hBar = false;  // a horizontal scroll bar will show
  bool vBar = false;
};

// Where the picture box goes: the top left corner, or centred in what the scroll bars leave.
TPlacement PlacePicture(int dw, int dh, const TViewArea& area, bool center);

struct TAutoSizeLimits {
  int minWidth = 0, maxWidth = INT32_MAX;
  int minHeight = 0, maxHeight = INT32_MAX;
};

struct TControlSize {
  int width = 0;
  int height = 0;
};

// The control size that shows an image of iw x ih whole: the image, the border on each side, the
// scroll bars the limits will need, clamped to the limits.
TControlSize ComputeAutoSize(int iw, int ih, int border, const TViewArea& bars,
                             const TAutoSizeLimits& limits);

// The tile columns and rows a tiled picture needs to cover the client area; picture box P at
// (left, top) with size w x h. Without tiling only tile (0, 0).
struct TTileRange {
  int firstColumn = 0, lastColumn = 0;
  int firstRow = 0, lastRow = 0;
};
TTileRange ComputeTileRange(int left, int top, int w, int h, int clientWidth, int clientHeight,
                            TTiling tiling);

// Whether tile (i, j) shows the picture mirrored left to right / upside down.
bool TileMirroredHorizontally(int i, TTiling tiling, bool flipHorizontal);
bool TileMirroredVertically(int j, TTiling tiling, bool flipVertical);

// What decides whether the view needs a display copy of its image.
struct TDisplayCopyInput {
  bool hasImage = false;
  int screenDepth = 24;  // bits per pixel of the screen
  int imageBits = 24;
  TStretchMode stretchMode = TStretchMode::smFast;
  bool boxDiffersFromImage = false;  // shown at another size than the image's
  bool reduceOnLoad = false;
  bool rebuild = false;
  TPaletteIdent imageKind = TPaletteIdent::pTrueColor;
  TPaletteIdent palette8Sys8 = TPaletteIdent::pOptimized252Sys16;
};
bool DisplayCopyNeeded(const TDisplayCopyInput& in);

}  // namespace orv
