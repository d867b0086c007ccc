#pragma once
// Contact sheets ("ThumbOrvs"): many pictures as thumbnails in a grid on one 24-bit image, each
// with its file name, under an optional title and above an optional footer, on a plain or tiled
// background, with optional border, 3D bevel and drop shadow. The layout is plain arithmetic
// here; text goes through TSheetText, which the platform layer implements with Qt, so the
// creator window and orvella-cli make the same sheet and tests can measure text as they like.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

namespace orv {

// --- Text ---

struct TSheetFont {
  TSheetFont() = default;
  TSheetFont(std::string fontName, int points, TColor textColor = 0, bool isBold = false,
             bool isItalic = false)
      : name(std::move(fontName)),
        size(points),
        color(textColor),
        bold(isBold),
        italic(isItalic) {}

  std::string name = "Arial";
  int size = 8;  // points
  TColor color = 0;
  bool bold = false;
  bool italic = false;
};

// A rectangle by its edges; right and bottom are outside it.
struct TSheetRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TSheetRect&) const = default;
};

// Measuring and drawing text on a sheet. Text is drawn with a transparent background, the top of
// its line at y.
class TSheetText {
 public:
  virtual ~TSheetText() = default;
  virtual int TextWidth(const TSheetFont& font, const std::string& text) = 0;
  virtual int TextHeight(const TSheetFont& font, const std::string& text) = 0;
  // Draws `text` at (x, y); with `clip`, nothing outside that rectangle changes.
  virtual void DrawText(TPixelGraphic& sheet, const TSheetFont& font, int x, int y,
                        const std::string& text, const TSheetRect* clip) = 0;
};

// --- Options ---

inline constexpr TColor kSheetWhite = 0xFFFFFF;
inline constexpr TColor kSheetRed = 0x0000FF;
inline constexpr TColor kSheetMaroon = 0x000080;

// The thumbnail cell size S the options accept.
inline constexpr int kMinSheetCell = 30;
inline constexpr int kMaxSheetCell = 900;
inline constexpr int kMinSheetColumns = 2;
inline constexpr int kMaxSheetColumns = 20;
inline constexpr int kMinSheetHSpace = 5;
inline constexpr int kMinSheetVSpace = 20;
inline constexpr int kSheetSpaceStep = 5;
// The gaps' upper limit is ours: wide enough for any real sheet, small enough that sizes never
// overflow.
inline constexpr int kMaxSheetSpace = 500;
inline constexpr int kMinSheetFontSize = 6;
inline constexpr int kMaxSheetFontSize = 72;
inline constexpr int kMinSharpening = 50;
inline constexpr int kMaxSharpening = 100;

// The text the background picture's edit shows before a file is chosen.
inline constexpr const char* kNoBackgroundImage = "None selected...";

// Every setting of the options window, with its defaults.
struct TContactSheetOptions {
  int size = 96;    // S
  int columns = 6;  // C
  int hSpace = 20;  // HS
  int vSpace = 30;  // VS
  TColor backgroundColor = kSheetWhite;
  TColor textColor = 0;
  bool includeFileNames = true;
  bool upright = false;  // photos turned by their EXIF orientation
  bool autoSharpen = true;
  int sharpeningFactor = 50;
  bool useBackgroundImage = false;
  std::string backgroundImage = kNoBackgroundImage;
  bool addBorder = true;
  TColor borderColor = kSheetRed;
  bool dropShadow = true;
  bool bevel = false;
  bool includeTitle = false;
  TSheetFont titleFont{"Arial", 24, kSheetRed};
  std::string title = "ThumbOrv created by Orvella";
  bool includeFooter = false;
  TSheetFont footerFont{"Arial", 8, kSheetMaroon};
  std::string footer = "https://www.marrowfield.example/orvella/";
};

// The file names' font: Arial, 8 points, in the text colour.
TSheetFont CaptionFont(const TContactSheetOptions& options);

// --- Layout ---

struct TSheetPoint {
  int x = 0, y = 0;
  bool operator==(const TSheetPoint&) const = default;
};
struct TSheetSize {
  int width = 0, height = 0;
  bool operator==(const TSheetSize&) const = default;
};

// Rows for `count` pictures in `columns` columns: count div C, one more for a part row.
int SheetRows(int count, int columns);
// Title or footer height from the height of "X" in its font: Trunc(1.4 x height).
int TitleHeight(int heightOfX);
// SW = HS x (C - 1) + S x C + 40; SH = VS x (R - 1) + R x S + TH + FH + 60.
TSheetSize SheetSize(const TContactSheetOptions& options, int count, int titleHeight,
                     int footerHeight);
// A W x H picture's thumbnail in a cell of S: S x Trunc(H / W x S) when H < W, else
// Trunc(W / H x S) x S. Small pictures are enlarged too.
TSheetSize ThumbnailSize(int w, int h, int s);
// The top-left corner (D, T) of the cell of entry k: D = c x (S + HS) + 20,
// T = TH + r x (S + VS) + 20 with c = k mod C, r = k div C.
TSheetPoint CellOrigin(const TContactSheetOptions& options, int k, int titleHeight);
// Where a thumbnail goes in its cell: centred across it, its bottom on the cell's bottom edge.
TSheetPoint ThumbnailPosition(TSheetPoint cell, int s, TSheetSize thumbnail);

// A file name under its cell: where it is drawn and the rectangle it is clipped to.
struct TCaptionPlace {
  int x = 0, y = 0;
  TSheetRect clip;
};
// For entry k whose name is `textWidth` pixels wide: centred under the cell when narrower than
// HS + S, else from the clip rectangle's left edge D - HS div 2; y = TH + r x (VS + S) + S + 24;
// clipped to (D - HS div 2, y) .. (S + D + HS div 2, y + 20).
TCaptionPlace CaptionPlace(const TContactSheetOptions& options, int k, int titleHeight,
                           int textWidth);

// The drop shadow's value of one channel at step e (0 next to the thumbnail, darkest, to 5).
constexpr int ShadowChannel(int v, int e) {
  return v / 2 + (v / 12) * e;
}
// Darkens the sheet below and right of a w x h thumbnail at (x, y) in six one-pixel steps: on row
// y + h + e the columns x + 6 .. x + w + e, on column x + w + e the rows y + 6 .. y + h + e - 1.
void DropShadow(TPixelGraphic& sheet, int x, int y, int w, int h);
// The one-pixel frame: the outermost rows and columns take `color`.
void AddThumbnailBorder(TPixelGraphic& thumbnail, TColor color);
// The top-left corners of w x h tiles from (0, 0) covering a sheetW x sheetH sheet, row by row.
std::vector<TSheetPoint> TilePositions(int sheetW, int sheetH, int w, int h);
// Where a title or footer of `textWidth` pixels starts on a sheet `sheetWidth` wide:
// (SW - width) div 2; none (-1) when it is wider than the sheet ("Text Too Long" at 0 instead).
int TitleLeft(int sheetWidth, int textWidth);

// --- Generation ---

struct TSheetEvents {
  // A message for the user ("Error loading file " + path, ...).
  std::function<void(const std::string&)> message;
  // Status texts: panel 0 the sheet size, panel 1 the progress.
  std::function<void(int panel, const std::string&)> status;
};

// The thumbnail of one picture as the sheet shows it (steps: resample into the thumbnail size
// with smPrecise, sharpen, border, bevel). Raises the engine's exceptions.
std::unique_ptr<TPixelGraphic> SheetThumbnail(const TPixelGraphic& picture,
                                              const TContactSheetOptions& options);

// Makes the contact sheet of `files` into `sheet`. An empty list gives the message "You must drag
// some images into the listbox first!" and leaves `sheet` as it was. A file that fails gives
// "Error loading file " + path and the rest goes on. Once made, `sheet` holds the new sheet even
// when something unexpected escapes the files' loop: the title and footer are still drawn, then
// it is raised again.
void GenerateContactSheet(const std::vector<std::string>& files,
                          const TContactSheetOptions& options, TSheetText& text,
                          const TSheetEvents& events, std::unique_ptr<TPixelGraphic>& sheet);

}  // namespace orv
