/*
 * Pure arithmetic for the printed page: margins and grid give the frames, a frame with its border
 * and the picture's aspect gives the picture's rectangle, and the frame alone places the caption.
 * Rows and columns pass through ClampAlbumGrid here and in the page count, so the divisions cannot
 * meet a zero.
 */
#include "albums/album_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/numeric.h"

namespace orv {

std::vector<TFrameRect> AlbumPageLayout(int dpi, int pageW, int pageH, const TPageMargins& margins,
                                        const TFrameSetup& setup) {
  const int rows = ClampAlbumGrid(setup.Rows);
  const int cols = ClampAlbumGrid(setup.Cols);
  const auto dots = [dpi](double inches) { return static_cast<int>(Round(dpi * inches)); };
  const int left = dots(margins.Left);
  const int top = dots(margins.Top);
  // Integer division leaves spare dots at the right and bottom. A 2550 x 3300 page at 300 dpi with
  // one-inch margins and 2 x 3 frames gives 1950 / 2 = 975 by 2700 / 3 = 900.
  const int w = (pageW - dots(margins.Left) - dots(margins.Right)) / cols;
  const int h = (pageH - dots(margins.Top) - dots(margins.Bottom)) / rows;
  std::vector<TFrameRect> frames;
  frames.reserve(static_cast<size_t>(rows * cols));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      frames.push_back({left + c * w, top + r * h, left + (c + 1) * w, top + (r + 1) * h});
  return frames;
}

TFrameRect AlbumImageRect(const TFrameRect& frame, int border, double aspect) {
  // Written as a negated comparison so that NaN is caught as well as zero and negatives; such
  // pictures are treated as square.
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  int iw = frame.Width() - 2 * border;
  int ih = static_cast<int>(Round(aspect * iw));
  // For a 975 x 900 frame, border 150 and aspect 2, the width 675 would need a height of 1350.
  // Only 600 is free, so the picture becomes 300 x 600.
  if (frame.Height() - 2 * border < ih) {
    ih = frame.Height() - 2 * border;
    iw = static_cast<int>(Round(ih / aspect));
  }
  // A border wider than the frame would turn the picture inside out.
  iw = std::max(iw, 1);
  ih = std::max(ih, 1);
  const int left = frame.Left + (frame.Width() - iw) / 2;
  const int top = frame.Top + (frame.Height() - ih) / 2;
  return {left, top, left + iw, top + ih};
}

TCaptionPos AlbumCaptionPos(const TFrameRect& frame, int textWidth, int xHeight) {
  return {(frame.Left + frame.Right) / 2 - textWidth / 2,
          frame.Bottom - static_cast<int>(Round(1.5 * xHeight))};
}

std::string AlbumCaptionText(const TAlbumEntry& entry, int captionOption) {
  if (captionOption == 1) return std::filesystem::path(entry.Path).filename().string();
  if (captionOption == 2) return entry.Caption;
  return "";
}

int AlbumPageCount(int entries, const TFrameSetup& setup) {
  const int perPage = ClampAlbumGrid(setup.Rows) * ClampAlbumGrid(setup.Cols);
  // Rounds up: with 6 frames a page, 13 entries take 3 pages and 0 entries take none.
  return entries / perPage + (entries % perPage > 0 ? 1 : 0);
}

}  // namespace orv
