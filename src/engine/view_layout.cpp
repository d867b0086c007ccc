/*
 * Does the geometry for showing a picture in a scrolling area. A stretch mode is turned into a
 * display size, and that size is then placed, which settles the scroll bars and the centring
 * offsets; the automatic size goes the other way, from picture to control. The rest finds the tile
 * indexes that cover a client area, how each tile is mirrored and whether the screen needs a
 * converted copy. Results depend on the arguments alone, so nothing is kept between calls.
 */
#include "engine/view_layout.h"

#include <algorithm>

#include "engine/numeric.h"

namespace orv {

namespace {

using LD = long double;

// The largest size of the image's aspect that fits the area. Ratios are compared by
// cross-multiplying, so equal aspects tie exactly.
TDisplaySize Fit(int64_t iw, int64_t ih, int64_t aw, int64_t ah) {
  // A 400x300 picture in a 200x200 area gives 80000 > 60000, so the width binds and the result is
  // 200x150 at scale 0.5.
  if (iw * ah <= aw * ih)
    return {static_cast<int>(ah * iw / ih), static_cast<int>(ah), static_cast<LD>(ah) / ih};
  return {static_cast<int>(aw), static_cast<int>(aw * ih / iw), static_cast<LD>(aw) / iw};
}

// The fitted size when it fills the area beside the scroll bars; else the longer edge fills
// the area next to one scroll bar and the picture scrolls the other way.
TDisplaySize LongerEdge(int64_t iw, int64_t ih, const TViewArea& a) {
  const TDisplaySize fit = Fit(iw, ih, a.width, a.height);
  if (fit.width >= a.width - a.vScrollWidth && fit.height >= a.height - a.hScrollHeight) return fit;
  // With a 100x100 area and bars of 10, a 100x200 picture fits only as 50x100, so it becomes
  // 90x180 and scrolls vertically.
  if (iw * a.height < int64_t{a.width} * ih) {
    const int64_t dw = a.width - a.vScrollWidth;
    return {static_cast<int>(dw), static_cast<int>(dw * ih / iw), static_cast<LD>(dw) / iw};
  }
  const int64_t dh = a.height - a.hScrollHeight;
  return {static_cast<int>(dh * iw / ih), static_cast<int>(dh), static_cast<LD>(dh) / ih};
}

}  // namespace

TDisplaySize ComputeDisplaySize(TStretch stretch, int iw, int ih, const TViewArea& a,
                                long double zoomFactor) {
  const TDisplaySize unscaled{iw, ih, 1};
  if (iw <= 0 || ih <= 0 || a.width <= 0 || a.height <= 0) return unscaled;
  const int aw = a.width, ah = a.height, sv = a.vScrollWidth, sh = a.hScrollHeight;
  const bool fits = iw <= aw && ih <= ah;
  const bool smaller = iw < aw && ih < ah;
  // Scrolling needed in at most one direction.
  const bool scrollsOneWay = (iw <= aw || ih <= ah - sh) && (iw <= aw - sv || ih <= ah);
  switch (stretch) {
    case TStretch::sNeverKAR:
      return unscaled;
    case TStretch::sAlways:
      // A scale of -1 says that the axes stretch independently, so no single factor describes the
      // result.
      return {aw, ah, -1};
    case TStretch::sAlwaysKAR:
      return Fit(iw, ih, aw, ah);
    case TStretch::sShrink: {
      const int dw = aw < iw ? aw : iw, dh = ah < ih ? ah : ih;
      return {dw, dh, dw != iw || dh != ih ? -1.0L : 1.0L};
    }
    case TStretch::sShrinkKAR:
      return fits ? unscaled : Fit(iw, ih, aw, ah);
    case TStretch::sEnlarge: {
      // An axis that overflows brings a scroll bar, which shortens the room the other axis may
      // fill: 200x50 in 100x100 with bars of 10 becomes 200x90.
      const int ah2 = aw < iw ? ah - sh : ah, aw2 = ah < ih ? aw - sv : aw;
      const int dw = iw < aw2 ? aw2 : iw, dh = ih < ah2 ? ah2 : ih;
      return {dw, dh, dw != iw || dh != ih ? -1.0L : 1.0L};
    }
    case TStretch::sEnlargeKAR:
      return smaller ? Fit(iw, ih, aw, ah) : unscaled;
    case TStretch::sAlwaysLongerEdgeKAR:
      return LongerEdge(iw, ih, a);
    case TStretch::sShrinkLongerEdgeKAR:
      // A picture 95 wide and 200 high in a 100x100 area with bars of 10 counts as scrolling both
      // ways, since the vertical bar leaves only 90.
      return scrollsOneWay ? unscaled : LongerEdge(iw, ih, a);
    case TStretch::sEnlargeShrinkLongerEdgeKAR:
      if (smaller) return Fit(iw, ih, aw, ah);
      return scrollsOneWay ? unscaled : LongerEdge(iw, ih, a);
    case TStretch::sEnlargeLongerEdgeKAR:
      return iw < aw || ih < ah ? LongerEdge(iw, ih, a) : unscaled;
    case TStretch::sZoomKAR: {
      const LD z = zoomFactor > 0 ? zoomFactor : 1;
      return {static_cast<int>(Round(iw * z)), static_cast<int>(Round(ih * z)), z};
    }
  }
  return unscaled;
}

TPlacement PlacePicture(int dw, int dh, const TViewArea& a, bool center) {
  TPlacement p;
  int aw = a.width, ah = a.height;
  // Each scroll bar takes room from the other direction, so look twice.
  for (int pass = 0; pass < 2; ++pass) {
    // The flags charge each bar once. For 95x150 in 100x100 with bars of 10, the first pass adds
    // the vertical bar and the second finds 95 > 90 and adds the horizontal one.
    if (aw < dw && !p.hBar) {
      ah -= a.hScrollHeight;
      p.hBar = true;
    }
    if (ah < dh && !p.vBar) {
      aw -= a.vScrollWidth;
      p.vBar = true;
    }
  }
  if (center) {
    if (dh < ah) p.top = (ah - dh) / 2;
    if (dw < aw) p.left = (aw - dw) / 2;
  }
  return p;
}

TControlSize ComputeAutoSize(int iw, int ih, int border, const TViewArea& bars,
                             const TAutoSizeLimits& limits) {
  int64_t w = int64_t{iw} + 2 * border, h = int64_t{ih} + 2 * border;
  bool hBar = false, vBar = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (limits.maxWidth < w && !hBar) {
      h += bars.hScrollHeight;
      hBar = true;
    }
    if (limits.maxHeight < h && !vBar) {
      w += bars.vScrollWidth;
      vBar = true;
    }
  }
  // The minimum is applied last, so it wins if the limits contradict each other.
  w = std::max<int64_t>(std::min<int64_t>(w, limits.maxWidth), limits.minWidth);
  h = std::max<int64_t>(std::min<int64_t>(h, limits.maxHeight), limits.minHeight);
  return {static_cast<int>(w), static_cast<int>(h)};
}

TTileRange ComputeTileRange(int left, int top, int w, int h, int clientWidth, int clientHeight,
                            TTiling tiling) {
  TTileRange r;
  if (tiling == TTiling::tNone || w <= 0 || h <= 0) return r;
  const int right = left + w, bottom = top + h;
  // Division truncates towards zero: left 25 and width 10 give -34 / 10 = -3, the tile spanning -5
  // to 5 that covers the left edge.
  if (left > 0) r.firstColumn = (1 - right) / w;
  if (right < clientWidth) r.lastColumn = (clientWidth - left - 1) / w;
  if (top > 0) r.firstRow = (1 - bottom) / h;
  if (bottom < clientHeight) r.lastRow = (clientHeight - top - 1) / h;
  return r;
}

bool TileMirroredHorizontally(int i, TTiling tiling, bool flipHorizontal) {
  const bool mirrors = tiling == TTiling::tMirrorHorizontal || tiling == TTiling::tMirror;
  // The inequality acts as exclusive or, so a flipped picture appears unflipped in odd tiles.
  // Negative odd indexes leave remainder -1, hence the test against 0.
  return flipHorizontal != (mirrors && i % 2 != 0);
}

bool TileMirroredVertically(int j, TTiling tiling, bool flipVertical) {
  const bool mirrors = tiling == TTiling::tMirrorVertical || tiling == TTiling::tMirror;
  return flipVertical != (mirrors && j % 2 != 0);
}

bool DisplayCopyNeeded(const TDisplayCopyInput& in) {
  if (!in.hasImage) return false;
  const int s = in.screenDepth, b = in.imageBits;
  bool needed =
      (s < b && s <= 8) || (in.stretchMode != TStretchMode::smFast && in.boxDiffersFromImage);
  if (b <= 8 && s <= 8) {
    if (s < 8) {
      // 16-colour screens show the system colours only.
      if (in.imageKind != TPaletteIdent::pSys16 && (!in.reduceOnLoad || in.rebuild)) needed = true;
    } else if (!needed) {
      // Reached only when no resampled copy is wanted; a palette choice of pSource or of the
      // image's own kind then needs no conversion.
      if (in.palette8Sys8 == TPaletteIdent::pSource || in.palette8Sys8 == in.imageKind)
        needed = false;
      else
        needed = !in.reduceOnLoad || in.rebuild;
    }
  }
  return needed;
}

}  // namespace orv
