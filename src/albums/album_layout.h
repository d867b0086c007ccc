#pragma once
// Where an album's pictures go on a printed page: the grid of frames, a picture's rectangle in
// its frame, and its caption's position. All values are printer dots.
#include <vector>

#include "albums/album_file.h"

namespace orv {

struct TFrameRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TFrameRect&) const = default;
};

struct TPageMargins {
  double Left = 1;  // inches
  double Top = 1;
  double Right = 1;
  double Bottom = 1;
};

// The frames of one page, row by row (frame r * Cols + c), for a page of pageW x pageH dots at
// `dpi` dots per inch in both directions. Rows and columns are taken as 1..6.
std::vector<TFrameRect> AlbumPageLayout(int dpi, int pageW, int pageH, const TPageMargins& margins,
                                        const TFrameSetup& setup);

// The rectangle a picture whose height / width is `aspect` takes in `frame` inside `border`
// dots: as wide as the frame allows unless that makes it too tall, centred. Never less than 1
// dot a side.
TFrameRect AlbumImageRect(const TFrameRect& frame, int border, double aspect);

// The caption's top-left corner: centred on the frame, one and a half "X" heights above its
// bottom.
struct TCaptionPos {
  int X = 0;
  int Y = 0;
};
TCaptionPos AlbumCaptionPos(const TFrameRect& frame, int textWidth, int xHeight);

// The caption an entry shows for caption option 1 (the file name without folder) or 2 (its
// caption); "" for 0.
std::string AlbumCaptionText(const TAlbumEntry& entry, int captionOption);

// Pages an album of `entries` entries fills.
int AlbumPageCount(int entries, const TFrameSetup& setup);

}  // namespace orv
