/*
 * Computes a contact sheet's layout and paints it into one 24-bit image. GenerateContactSheet
 * measures the title and footer, sizes the sheet, fills the background and then places the files
 * one by one; the title and footer come last. Each entry is painted from back to front: shadow,
 * thumbnail, caption. Thumbnail and caption positions both start from CellOrigin, so they stay
 * aligned when the grid changes. Text is measured and drawn through the caller's TSheetText, and
 * messages and progress go out through TSheetEvents.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "editing/bevel.h"
#include "editing/conv_filter.h"
#include "editing/filters.h"
#include "engine/numeric.h"
#include "formats/photo_orientation.h"

namespace orv {

namespace {

constexpr int kMargin = 20;  // the sheet's edge to the first cell
constexpr int kBevelRings = 6;
constexpr int kShadowSteps = 6;
constexpr int kCaptionGap = 24;  // the cell's top to its caption, less S
constexpr int kCaptionHeight = 20;
constexpr int kTitleTop = 20;
constexpr int kFooterGap = 10;  // the footer's line above FH
constexpr const char* kTooLong = "Text Too Long";

// Either callback in the events may be left empty; its texts are then dropped.
void Tell(const TSheetEvents& events, const std::string& text) {
  if (events.message) events.message(text);
}

void Status(const TSheetEvents& events, int panel, const std::string& text) {
  if (events.status) events.status(panel, text);
}

// Fills the sheet with copies of the background picture; a picture that does not load is told
// and the sheet takes the background colour instead (a black sheet would hide black captions).
void TileBackground(TPixelGraphic& sheet, const std::string& file, const TSheetEvents& events) {
  TPixelGraphic tile;
  try {
    tile.LoadFromFile(file);
  } catch (const std::exception&) {
    Tell(events, "Could not load Background Image file " + file);
    sheet.Clear();
    return;
  }
  if (tile.Empty()) return;
  // The first row of tiles is copied tile by tile; every row below repeats a row of it, so a tiny
  // tile on a large sheet costs no more than a large one.
  const int h = tile.Height();
  // Limiting the height to one tile makes TilePositions return just the first row of tiles.
  for (const TSheetPoint& p :
       TilePositions(sheet.Width(), std::min(h, sheet.Height()), tile.Width(), h))
    sheet.CopyRect(p.x, p.y, tile, 0, 0, tile.Width(), h);
  const size_t rowBytes = 3 * static_cast<size_t>(sheet.Width());
  // Row y repeats the finished row y % h: with a tile 50 high, row 120 is a copy of row 20.
  for (int y = h; y < sheet.Height(); ++y)
    std::memcpy(sheet.ScanLine(y), sheet.ScanLine(y % h), rowBytes);
  sheet.Changed();
}

// Title or footer: centred at y, or "Text Too Long" from the left edge.
void DrawTitleLine(TPixelGraphic& sheet, TSheetText& text, const TSheetFont& font,
                   const std::string& line, int y) {
  const int left = TitleLeft(sheet.Width(), text.TextWidth(font, line));
  if (left < 0)
    text.DrawText(sheet, font, 0, y, kTooLong, nullptr);
  else
    text.DrawText(sheet, font, left, y, line, nullptr);
}

// Loading and scaling come before any drawing, so a picture that fails there leaves its cell
// showing plain background.
void PlaceEntry(TPixelGraphic& sheet, const std::string& file, int k, const TContactSheetOptions& o,
                int titleHeight, TSheetText& text) {
  TPixelGraphic picture;
  LoadPicture(picture, file, 0, o.upright);
  const std::unique_ptr<TPixelGraphic> thumbnail = SheetThumbnail(picture, o);
  const TSheetSize size{thumbnail->Width(), thumbnail->Height()};
  const TSheetPoint at = ThumbnailPosition(CellOrigin(o, k, titleHeight), o.size, size);
  // The shadow must be read from and written to the bare background, before the thumbnail is
  // copied over the sheet.
  if (o.dropShadow) DropShadow(sheet, at.x, at.y, size.width, size.height);
  sheet.CopyRect(at.x, at.y, *thumbnail, 0, 0, size.width, size.height);
  if (!o.includeFileNames) return;
  const std::string name = std::filesystem::path(file).filename().string();
  const TSheetFont font = CaptionFont(o);
  const TCaptionPlace place = CaptionPlace(o, k, titleHeight, text.TextWidth(font, name));
  text.DrawText(sheet, font, place.x, place.y, name, &place.clip);
}

}  // namespace

TSheetFont CaptionFont(const TContactSheetOptions& options) {
  return TSheetFont{"Arial", 8, options.textColor};
}

// --- Layout ---

int SheetRows(int count, int columns) {
  return count / columns + (count % columns != 0 ? 1 : 0);
}

// Truncates: an "X" 37 pixels high gives 51.8 and so 51.
int TitleHeight(int heightOfX) {
  return static_cast<int>(Trunc(1.4L * heightOfX));
}

// With the defaults, ten pictures take two rows: the width is 20 x 5 + 96 x 6 + 40 = 716, the
// height 30 + 2 x 96 + 60 = 282 without title and footer.
TSheetSize SheetSize(const TContactSheetOptions& o, int count, int titleHeight, int footerHeight) {
  const int rows = SheetRows(count, o.columns);
  return {o.hSpace * (o.columns - 1) + o.size * o.columns + 40,
          o.vSpace * (rows - 1) + rows * o.size + titleHeight + footerHeight + 60};
}

// The longer side fills the cell: 1600 x 1200 in a cell of 96 gives 96 x 72. A square picture
// takes the second branch and gives 96 x 96.
TSheetSize ThumbnailSize(int w, int h, int s) {
  // Extended precision, as the quotients always were: 1 / 3 x 96 must stay 32.
  if (h < w) return {s, static_cast<int>(Trunc(static_cast<long double>(h) / w * s))};
  return {static_cast<int>(Trunc(static_cast<long double>(w) / h * s)), s};
}

// Entries fill the grid row by row. With the defaults, entry 7 is in column 1 of row 1, at x = 116
// + 20 = 136 and y = 126 + 20 = 146 below the title.
TSheetPoint CellOrigin(const TContactSheetOptions& o, int k, int titleHeight) {
  const int c = k % o.columns, r = k / o.columns;
  return {c * (o.size + o.hSpace) + kMargin, titleHeight + r * (o.size + o.vSpace) + kMargin};
}

// A 96 x 72 thumbnail in a cell of 96 moves down by 24; one of 72 x 96 moves right by 12.
TSheetPoint ThumbnailPosition(TSheetPoint cell, int s, TSheetSize thumbnail) {
  return {cell.x + (s - thumbnail.width) / 2, cell.y + s - thumbnail.height};
}

TCaptionPlace CaptionPlace(const TContactSheetOptions& o, int k, int titleHeight, int textWidth) {
  const int d = CellOrigin(o, k, titleHeight).x;
  const int r = k / o.columns;
  TCaptionPlace place;
  // A name 60 pixels wide under a cell of 96 starts at D + 18. One too wide starts at the clip's
  // left edge, so its beginning stays readable and its end is cut off.
  place.x = textWidth < o.hSpace + o.size ? o.size / 2 + d - textWidth / 2 : d - o.hSpace / 2;
  // The row term leaves out the 20-pixel margin, so the caption starts 4 pixels below the cell's
  // bottom edge.
  place.y = titleHeight + r * (o.vSpace + o.size) + o.size + kCaptionGap;
  // The clip reaches half a gap to each side, so captions of neighbouring columns never overlap.
  place.clip = {d - o.hSpace / 2, place.y, o.size + d + o.hSpace / 2, place.y + kCaptionHeight};
  return place;
}

void DropShadow(TPixelGraphic& sheet, int x, int y, int w, int h) {
  auto darken = [&sheet](int px, int py, int e) {
    // Shadow pixels beyond the sheet are skipped.
    if (px < 0 || py < 0 || px >= sheet.Width() || py >= sheet.Height()) return;
    const TColor c = sheet.Pixels(px, py);
    sheet.SetPixels(px, py,
                    RGB(ShadowChannel(GetRValue(c), e), ShadowChannel(GetGValue(c), e),
                        ShadowChannel(GetBValue(c), e)));
  };
  // Each step is an L one pixel wide, further out and lighter: a white channel of 255 becomes 127
  // at step 0 and 127 + 21 x 5 = 232 at step 5.
  for (int e = 0; e < kShadowSteps; ++e) {
    for (int px = x + 6; px <= x + w + e; ++px)
      darken(px, y + h + e, e);
    // Stops one row short because the loop above has already darkened the corner; a second pass
    // would darken the darkened value again.
    for (int py = y + 6; py <= y + h + e - 1; ++py)
      darken(x + w + e, py, e);
  }
}

// The frame replaces the picture's outermost pixels, so the thumbnail keeps its size and position.
void AddThumbnailBorder(TPixelGraphic& thumbnail, TColor color) {
  const int w = thumbnail.Width(), h = thumbnail.Height();
  for (int x = 0; x < w; ++x) {
    thumbnail.SetPixels(x, 0, color);
    thumbnail.SetPixels(x, h - 1, color);
  }
  for (int y = 0; y < h; ++y) {
    thumbnail.SetPixels(0, y, color);
    thumbnail.SetPixels(w - 1, y, color);
  }
}

std::vector<TSheetPoint> TilePositions(int sheetW, int sheetH, int w, int h) {
  std::vector<TSheetPoint> tiles;
  // A tile without width or height would never advance the loops below.
  if (w <= 0 || h <= 0) return tiles;
  // The last tile of a row or column may reach past the sheet: width 100 with tiles of 40 gives x
  // = 0, 40 and 80.
  for (int y = 0; y < sheetH; y += h)
    for (int x = 0; x < sheetW; x += w)
      tiles.push_back({x, y});
  return tiles;
}

// Text exactly as wide as the sheet still fits and gives 0, so -1 can only mean too wide.
int TitleLeft(int sheetWidth, int textWidth) {
  return textWidth > sheetWidth ? -1 : (sheetWidth - textWidth) / 2;
}

// --- Generation ---

std::unique_ptr<TPixelGraphic> SheetThumbnail(const TPixelGraphic& picture,
                                              const TContactSheetOptions& o) {
  const TSheetSize size = ThumbnailSize(picture.Width(), picture.Height(), o.size);
  auto thumbnail = std::make_unique<TPixelGraphic>();
  // Background, stretch mode and size are set before the copy, which resamples the picture into
  // the size already given.
  thumbnail->SetBackGroundColor(o.backgroundColor);
  thumbnail->SetStretchMode(TStretchMode::smPrecise);
  thumbnail->SetSize(size.width, size.height, TBitCount::bc24);
  thumbnail->CopyFrom(picture);
  if (o.autoSharpen) {
    TConvFilter sharpen;
    sharpen.SetSharpen(TDistributionShape::dsTent, false, 0.75L, o.sharpeningFactor);
    // The filter reads one graphic and writes another; the result then takes the thumbnail's
    // place.
    auto sharpened = std::make_unique<TPixelGraphic>();
    sharpened->SetBackGroundColor(o.backgroundColor);
    ApplyFilter(*sharpened, sharpen, *thumbnail);
    thumbnail = std::move(sharpened);
  }
  // The border follows sharpening, so its colour stays exact, and precedes the bevel, which
  // therefore shades the frame too.
  if (o.addBorder) AddThumbnailBorder(*thumbnail, o.borderColor);
  if (o.bevel) Bevel3D(*thumbnail, kBevelRings);
  return thumbnail;
}

void GenerateContactSheet(const std::vector<std::string>& files, const TContactSheetOptions& o,
                          TSheetText& text, const TSheetEvents& events,
                          std::unique_ptr<TPixelGraphic>& sheet) {
  if (files.empty()) {
    Tell(events, "You must drag some images into the listbox first!");
    return;
  }
  const int count = static_cast<int>(files.size());
  auto made = std::make_unique<TPixelGraphic>();
  made->SetStretchMode(TStretchMode::smPrecise);
  // A title or footer that is switched off takes no height.
  const int titleHeight = o.includeTitle ? TitleHeight(text.TextHeight(o.titleFont, "X")) : 0;
  const int footerHeight = o.includeFooter ? TitleHeight(text.TextHeight(o.footerFont, "X")) : 0;
  made->SetBackGroundColor(o.backgroundColor);
  const TSheetSize size = SheetSize(o, count, titleHeight, footerHeight);
  made->SetSize(size.width, size.height, TBitCount::bc24);
  made->BeginUpdate();
  // The reference stays valid after the move below, which passes on ownership but not the object.
  // The caller's old sheet is released only there, so an exception while sizing the new one leaves
  // the old in place.
  TPixelGraphic& g = *made;
  sheet = std::move(made);

  std::exception_ptr escaped;
  try {
    if (o.useBackgroundImage)
      TileBackground(g, o.backgroundImage, events);
    else
      g.Clear();
    Status(events, 0,
           "ThumbOrv size : " + std::to_string(size.width) + " X " + std::to_string(size.height));
    for (int k = 0; k < count; ++k) {
      Status(events, 1, "Processing " + std::to_string(k + 1) + " of " + std::to_string(count));
      // One unreadable file costs only its own cell. What reaches the outer handler comes from the
      // background, a status call or the error message's own callback.
      try {
        PlaceEntry(g, files[static_cast<size_t>(k)], k, o, titleHeight, text);
      } catch (...) {
        Tell(events, "Error loading file " + files[static_cast<size_t>(k)]);
      }
    }
  } catch (...) {
    escaped = std::current_exception();
  }

  // The title and footer go on whatever was made.
  try {
    if (o.includeTitle) DrawTitleLine(g, text, o.titleFont, o.title, kTitleTop);
    if (o.includeFooter)
      DrawTitleLine(g, text, o.footerFont, o.footer, size.height - footerHeight - kFooterGap);
  } catch (...) {
    // The first exception is the one kept; a later one from the title or footer is dropped.
    if (!escaped) escaped = std::current_exception();
  }
  // Everything since BeginUpdate is caught, so this matching call is reached before the stored
  // exception goes on to the caller.
  g.EndUpdate();
  if (escaped) std::rethrow_exception(escaped);
}

}  // namespace orv
