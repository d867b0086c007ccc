// Contact sheets: the layout arithmetic, and whole sheets generated from small files made here,
// checked pixel by pixel. Text goes through a stand-in whose characters are boxes of known size,
// so captions, titles and their clipping are exact without fonts.
#include "tools/contact_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "editing/bevel.h"
#include "editing/conv_filter.h"
#include "editing/filters.h"

namespace orv {
namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kGreen = RGB(0, 255, 0);

// Characters are kCharWidth pixels wide; a line is twice the font's point size high. Drawing
// fills each text's box in the font's colour, cut to the clip rectangle, and records the call.
class TBoxText : public TSheetText {
 public:
  static constexpr int kCharWidth = 7;
  struct TCall {
    TSheetFont font;
    int x, y;
    std::string text;
    std::optional<TSheetRect> clip;
  };

  int TextWidth(const TSheetFont&, const std::string& text) override {
    return kCharWidth * static_cast<int>(text.size());
  }
  int TextHeight(const TSheetFont& font, const std::string&) override { return 2 * font.size; }
  void DrawText(TPixelGraphic& sheet, const TSheetFont& font, int x, int y, const std::string& text,
                const TSheetRect* clip) override {
    calls.push_back({font, x, y, text, clip ? std::optional(*clip) : std::nullopt});
    TSheetRect box{x, y, x + TextWidth(font, text), y + TextHeight(font, text)};
    if (clip != nullptr)
      box = {std::max(box.left, clip->left), std::max(box.top, clip->top),
             std::min(box.right, clip->right), std::min(box.bottom, clip->bottom)};
    for (int py = box.top; py < box.bottom; ++py)
      for (int px = box.left; px < box.right; ++px)
        sheet.SetPixels(px, py, font.color);
  }

  std::vector<TCall> calls;
};

// Options that leave the thumbnails exactly their pictures: nothing sharpened or framed.
TContactSheetOptions PlainOptions() {
  TContactSheetOptions o;
  o.autoSharpen = false;
  o.addBorder = false;
  o.dropShadow = false;
  o.includeFileNames = false;
  return o;
}

void WriteSolid(const std::string& path, int w, int h, TColor color) {
  TPixelGraphic g;
  g.SetBackGroundColor(color);
  g.SetSize(w, h, TBitCount::bc24);
  g.Clear();
  g.SaveToFile(path);
}

// The bounding box of the pixels of `color` in the sheet; left > right when none.
TSheetRect BoxOf(const TPixelGraphic& g, TColor color) {
  TSheetRect r{g.Width(), g.Height(), -1, -1};
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (g.Pixels(x, y) == color)
        r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
             std::max(r.bottom, y + 1)};
  return r;
}

class ContactSheetTest : public ::testing::Test {
 protected:
  ContactSheetTest() {
    events.message = [this](const std::string& m) { messages.push_back(m); };
    events.status = [this](int panel, const std::string& s) { status[panel].push_back(s); };
  }

  std::unique_ptr<TPixelGraphic> Generate(const std::vector<std::string>& files,
                                          const TContactSheetOptions& o) {
    std::unique_ptr<TPixelGraphic> sheet;
    GenerateContactSheet(files, o, text, events, sheet);
    return sheet;
  }

  test::TTempDir dir{"contact_sheet"};
  TBoxText text;
  TSheetEvents events;
  std::vector<std::string> messages;
  std::vector<std::string> status[2];
};

// --- Layout ---

TEST(ContactSheetLayout, SheetSizes) {
  struct Case {
    int count, columns, size, hSpace, vSpace, title, footer;
    TSheetSize expected;
  } cases[] = {
      {7, 6, 96, 20, 30, 0, 0, {716, 282}},  // 2 rows: 20 x 5 + 96 x 6 + 40, 30 + 192 + 60
      {6, 6, 96, 20, 30, 0, 0, {716, 156}},  // one full row
      {12, 6, 96, 20, 30, 0, 0, {716, 282}},
      {13, 6, 96, 20, 30, 0, 0, {716, 408}},
      {1, 2, 30, 5, 20, 0, 0, {105, 90}},
      {3, 2, 50, 10, 25, 33, 11, {150, 229}},  // title and footer add their heights
  };
  for (const Case& c : cases) {
    TContactSheetOptions o;
    o.columns = c.columns;
    o.size = c.size;
    o.hSpace = c.hSpace;
    o.vSpace = c.vSpace;
    EXPECT_EQ(SheetSize(o, c.count, c.title, c.footer), c.expected) << c.count << "/" << c.columns;
  }
  EXPECT_EQ(SheetRows(7, 6), 2);
  EXPECT_EQ(SheetRows(6, 6), 1);
  EXPECT_EQ(SheetRows(1, 20), 1);
  EXPECT_EQ(TitleHeight(17), 23);  // Trunc(23.8)
  EXPECT_EQ(TitleHeight(10), 14);
}

TEST(ContactSheetLayout, ThumbnailSizes) {
  struct Case {
    int w, h, s;
    TSheetSize expected;
  } cases[] = {
      {300, 150, 96, {96, 48}}, {50, 100, 96, {48, 96}},
      {100, 100, 96, {96, 96}}, {10, 5, 96, {96, 48}},  // small pictures are enlarged
      {96, 288, 96, {32, 96}},                          // 1/3 of 96 stays 32 in extended precision
      {301, 100, 30, {30, 9}},  {200, 1, 30, {30, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbnailSize(c.w, c.h, c.s), c.expected) << c.w << "x" << c.h;
}

TEST(ContactSheetLayout, CellsCaptionsAndTiles) {
  TContactSheetOptions o;  // S 96, C 6, HS 20, VS 30
  EXPECT_EQ(CellOrigin(o, 0, 0), (TSheetPoint{20, 20}));
  EXPECT_EQ(CellOrigin(o, 5, 0), (TSheetPoint{600, 20}));
  EXPECT_EQ(CellOrigin(o, 7, 33), (TSheetPoint{136, 179}));  // row 1: 33 + 126 + 20
  EXPECT_EQ(ThumbnailPosition({20, 20}, 96, {96, 48}), (TSheetPoint{20, 68}));
  EXPECT_EQ(ThumbnailPosition({20, 20}, 96, {48, 96}), (TSheetPoint{44, 20}));

  // Narrower than HS + S: centred under the cell; otherwise from the clip's left edge.
  const TCaptionPlace narrow = CaptionPlace(o, 7, 0, 41);
  EXPECT_EQ(narrow.x, 48 + 136 - 20);
  EXPECT_EQ(narrow.y, 126 + 96 + 24);
  EXPECT_EQ(narrow.clip, (TSheetRect{126, 246, 242, 266}));
  EXPECT_EQ(CaptionPlace(o, 7, 0, 115).x, 184 - 57);
  EXPECT_EQ(CaptionPlace(o, 7, 0, 116).x, 126);

  const std::vector<TSheetPoint> tiles = TilePositions(716, 282, 100, 80);
  ASSERT_EQ(tiles.size(), 32u);
  EXPECT_EQ(tiles.front(), (TSheetPoint{0, 0}));
  EXPECT_EQ(tiles[7], (TSheetPoint{700, 0}));
  EXPECT_EQ(tiles.back(), (TSheetPoint{700, 240}));
  EXPECT_TRUE(TilePositions(10, 10, 0, 5).empty());

  EXPECT_EQ(TitleLeft(716, 100), 308);
  EXPECT_EQ(TitleLeft(716, 716), 0);
  EXPECT_EQ(TitleLeft(716, 717), -1);
}

// Each pixel is darkened once, by its distance step; the thumbnail's own area stays.
TEST(ContactSheetLayout, ShadowDarkensInSixSteps) {
  for (const int v : {255, 200}) {
    TPixelGraphic sheet;
    sheet.SetBackGroundColor(Gray(v));
    sheet.SetSize(40, 40, TBitCount::bc24);
    sheet.Clear();
    const int x = 5, y = 5, w = 10, h = 8;
    DropShadow(sheet, x, y, w, h);
    auto at = [&](int px, int py) { return static_cast<int>(GetGValue(sheet.Pixels(px, py))); };
    for (int e = 0; e < 6; ++e) {
      const int shade = v / 2 + (v / 12) * e;
      EXPECT_EQ(at(x + 6, y + h + e), shade) << e;      // the row from x + 6 ...
      EXPECT_EQ(at(x + w + e, y + h + e), shade) << e;  // ... to x + w + e
      EXPECT_EQ(at(x + w + e, y + 6), shade) << e;      // the column from y + 6
      EXPECT_EQ(at(x + w + e, y + h + e - 1), shade) << e;
      EXPECT_EQ(at(x + 5, y + h + e), v) << e;
      EXPECT_EQ(at(x + w + e, y + 5), v) << e;
    }
    EXPECT_EQ(at(x + 6, y + h), v / 2);  // darkest next to the thumbnail
    EXPECT_EQ(at(x + w + 6, y + h + 6), v);
    EXPECT_EQ(at(x + w - 1, y + h - 1), v);
    EXPECT_EQ(sheet.Pixels(x + 7, y + h), Gray(v / 2));  // all channels alike
  }
  EXPECT_EQ(ShadowChannel(255, 5), 232);
}

// --- Thumbnails ---

// Sharpening, border and bevel in that order, with the sharpen set-up the sheets use.
TEST(ContactSheetThumbnail, SharpenBorderAndBevel) {
  TPixelGraphic picture;
  test::FillPattern(picture, 60, 40, TBitCount::bc24, TPaletteIdent::pTrueColor);
  TContactSheetOptions o;
  o.size = 48;
  o.sharpeningFactor = 70;
  o.bevel = true;
  o.borderColor = kGreen;

  TPixelGraphic resized;
  resized.SetSize(48, 32, TBitCount::bc24);
  resized.CopyFrom(picture);
  TConvFilter sharpen;
  sharpen.SetSharpen(TDistributionShape::dsTent, false, 0.75L, 70);
  TPixelGraphic expected;
  ApplyFilter(expected, sharpen, resized);
  AddThumbnailBorder(expected, kGreen);
  Bevel3D(expected, 6);

  const std::unique_ptr<TPixelGraphic> thumbnail = SheetThumbnail(picture, o);
  ASSERT_EQ(thumbnail->Width(), 48);
  ASSERT_EQ(thumbnail->Height(), 32);
  EXPECT_EQ(thumbnail->BitCount(), TBitCount::bc24);
  EXPECT_EQ(test::StorageOf(*thumbnail), test::StorageOf(expected));

  // Without sharpening the resampled picture itself shows (the factor matters when on).
  o.autoSharpen = false;
  o.bevel = false;
  o.addBorder = false;
  EXPECT_EQ(test::StorageOf(*SheetThumbnail(picture, o)), test::StorageOf(resized));
  o.autoSharpen = true;
  const std::vector<uint8_t> at70 = test::StorageOf(*SheetThumbnail(picture, o));
  o.sharpeningFactor = 100;
  EXPECT_NE(test::StorageOf(*SheetThumbnail(picture, o)), at70);
}

// --- Whole sheets ---

// Pictures sit on the bottom edge of their cells, centred across them.
TEST_F(ContactSheetTest, ThumbnailsSitOnTheCellsBottomEdge) {
  WriteSolid(dir / "wide.bmp", 300, 150, kBlue);
  WriteSolid(dir / "tall.bmp", 50, 100, kGreen);
  const auto sheet = Generate({dir / "wide.bmp", dir / "tall.bmp"}, PlainOptions());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Width(), 716);
  EXPECT_EQ(sheet->Height(), 156);
  EXPECT_EQ(sheet->BitCount(), TBitCount::bc24);
  EXPECT_EQ(sheet->StretchMode(), TStretchMode::smPrecise);
  // Cell 0 at (20, 20): 96 x 48 at x offset 0, bottom at 116. Cell 1 at (136, 20): 48 x 96 at
  // x offset 24.
  EXPECT_EQ(BoxOf(*sheet, kBlue), (TSheetRect{20, 68, 116, 116}));
  EXPECT_EQ(BoxOf(*sheet, kGreen), (TSheetRect{160, 20, 208, 116}));
  EXPECT_EQ(sheet->Pixels(19, 100), kWhite);
  EXPECT_EQ(sheet->Pixels(50, 67), kWhite);
  EXPECT_EQ(sheet->Pixels(0, 0), kWhite);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(status[0], std::vector<std::string>{"ThumbOrv size : 716 X 156"});
  EXPECT_EQ(status[1], (std::vector<std::string>{"Processing 1 of 2", "Processing 2 of 2"}));
}

TEST_F(ContactSheetTest, BorderShadowAndBackgroundColour) {
  WriteSolid(dir / "wide.bmp", 300, 150, kBlue);
  TContactSheetOptions o = PlainOptions();
  o.addBorder = true;
  o.borderColor = kGreen;
  o.dropShadow = true;
  o.backgroundColor = Gray(200);
  const auto sheet = Generate({dir / "wide.bmp"}, o);
  // The ring round the thumbnail at (20, 68), 96 x 48, with blue inside it.
  EXPECT_EQ(BoxOf(*sheet, kGreen), (TSheetRect{20, 68, 116, 116}));
  for (int x = 20; x < 116; ++x) {
    ASSERT_EQ(sheet->Pixels(x, 68), kGreen) << x;
    ASSERT_EQ(sheet->Pixels(x, 115), kGreen) << x;
  }
  for (int y = 68; y < 116; ++y) {
    ASSERT_EQ(sheet->Pixels(20, y), kGreen) << y;
    ASSERT_EQ(sheet->Pixels(115, y), kGreen) << y;
  }
  EXPECT_EQ(BoxOf(*sheet, kBlue), (TSheetRect{21, 69, 115, 115}));
  // The shadow on the grey sheet: 100 next to the thumbnail, 180 five pixels out.
  EXPECT_EQ(sheet->Pixels(26, 116), Gray(100));
  EXPECT_EQ(sheet->Pixels(116, 74), Gray(100));
  EXPECT_EQ(sheet->Pixels(121, 121), Gray(180));
  EXPECT_EQ(sheet->Pixels(25, 116), Gray(200));
  EXPECT_EQ(sheet->Pixels(10, 10), Gray(200));
}

// A picture that fails is told and skipped; the others keep their own cells.
TEST_F(ContactSheetTest, AFailingEntryIsToldAndTheRestRenders) {
  WriteSolid(dir / "a.bmp", 40, 40, kBlue);
  WriteSolid(dir / "d.bmp", 40, 40, kGreen);
  std::ofstream(dir / "broken.bmp") << "BM not really";
  TContactSheetOptions o = PlainOptions();
  o.columns = 2;
  const std::vector<std::string> files = {dir / "a.bmp", dir / "missing.png", dir / "broken.bmp",
                                          dir / "d.bmp"};
  const auto sheet = Generate(files, o);
  EXPECT_EQ(messages, (std::vector<std::string>{"Error loading file " + files[1],
                                                "Error loading file " + files[2]}));
  // Entry 3: column 1, row 1.
  EXPECT_EQ(BoxOf(*sheet, kBlue), (TSheetRect{20, 20, 116, 116}));
  EXPECT_EQ(BoxOf(*sheet, kGreen), (TSheetRect{136, 146, 232, 242}));
  EXPECT_EQ(status[1].size(), 4u);
}

TEST_F(ContactSheetTest, EmptyListIsToldAndKeepsTheSheet) {
  std::unique_ptr<TPixelGraphic> sheet = std::make_unique<TPixelGraphic>();
  sheet->SetSize(3, 3, TBitCount::bc24);
  TPixelGraphic* before = sheet.get();
  GenerateContactSheet({}, TContactSheetOptions{}, text, events, sheet);
  EXPECT_EQ(messages,
            std::vector<std::string>{"You must drag some images into the listbox first!"});
  EXPECT_EQ(sheet.get(), before);
  EXPECT_TRUE(status[0].empty());
}

// Tiles from the top-left corner, unscaled; a tile's marked corner pixel shows where each went.
TEST_F(ContactSheetTest, BackgroundTilesFromTheCorner) {
  TPixelGraphic tile;
  tile.SetBackGroundColor(kGreen);
  tile.SetSize(100, 80, TBitCount::bc24);
  tile.Clear();
  tile.SetPixels(0, 0, kBlue);
  tile.SaveToFile(dir / "tile.bmp");
  TContactSheetOptions o = PlainOptions();
  o.useBackgroundImage = true;
  o.backgroundImage = dir / "tile.bmp";
  // Files that do not load leave the background in view.
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i)
    files.push_back(dir / ("none" + std::to_string(i) + ".bmp"));
  const auto sheet = Generate(files, o);
  ASSERT_EQ(sheet->Width(), 716);
  ASSERT_EQ(sheet->Height(), 282);
  std::vector<TSheetPoint> corners;
  for (int y = 0; y < sheet->Height(); ++y)
    for (int x = 0; x < sheet->Width(); ++x)
      if (sheet->Pixels(x, y) == kBlue) corners.push_back({x, y});
  std::vector<TSheetPoint> expected;
  for (int y : {0, 80, 160, 240})
    for (int x = 0; x <= 700; x += 100)
      expected.push_back({x, y});
  EXPECT_EQ(corners, expected);
  EXPECT_EQ(sheet->Pixels(715, 281), kGreen);
  EXPECT_EQ(messages.size(), 7u);
}

TEST_F(ContactSheetTest, BackgroundThatDoesNotLoadLeavesTheBackgroundColour) {
  WriteSolid(dir / "a.bmp", 40, 40, kBlue);
  TContactSheetOptions o = PlainOptions();
  o.useBackgroundImage = true;  // still "None selected..."
  const auto sheet = Generate({dir / "a.bmp"}, o);
  EXPECT_EQ(messages,
            std::vector<std::string>{"Could not load Background Image file None selected..."});
  EXPECT_EQ(sheet->Pixels(0, 0), o.backgroundColor);
  EXPECT_EQ(BoxOf(*sheet, kBlue), (TSheetRect{20, 20, 116, 116}));
}

// Captions: the name without its folder, centred when it fits, else from the clip rectangle's
// left edge and cut at its right.
TEST_F(ContactSheetTest, CaptionsAreClippedToTheirRectangle) {
  WriteSolid(dir / "a.bmp", 40, 40, kBlue);
  const std::string longName = std::string(30, 'x') + ".bmp";
  WriteSolid(dir / longName, 40, 40, kBlue);
  TContactSheetOptions o = PlainOptions();
  o.includeFileNames = true;
  o.textColor = kGreen;
  const auto sheet = Generate({dir / "a.bmp", dir / longName}, o);
  ASSERT_EQ(text.calls.size(), 2u);
  const TBoxText::TCall& shortCall = text.calls[0];
  EXPECT_EQ(shortCall.text, "a.bmp");
  EXPECT_EQ(shortCall.font.name, "Arial");
  EXPECT_EQ(shortCall.font.size, 8);
  EXPECT_EQ(shortCall.font.color, kGreen);
  EXPECT_EQ(shortCall.x, 48 + 20 - 35 / 2);
  EXPECT_EQ(shortCall.y, 96 + 24);
  EXPECT_EQ(shortCall.clip, (TSheetRect{10, 120, 126, 140}));
  const TBoxText::TCall& longCall = text.calls[1];
  EXPECT_EQ(longCall.x, 136 - 10);
  EXPECT_EQ(longCall.clip, (TSheetRect{126, 120, 242, 140}));
  // The long name's box is cut at the clip's right edge (the fake fills 16 px high lines).
  EXPECT_EQ(sheet->Pixels(241, 125), kGreen);
  EXPECT_EQ(sheet->Pixels(242, 125), kWhite);
  EXPECT_EQ(sheet->Pixels(126, 135), kGreen);
  EXPECT_EQ(sheet->Pixels(125, 125), kWhite);
}

// Title and footer: their heights come from "X" in their fonts; too wide a text is replaced.
TEST_F(ContactSheetTest, TitleAndFooter) {
  WriteSolid(dir / "a.bmp", 40, 40, kBlue);
  TContactSheetOptions o = PlainOptions();
  o.columns = 2;  // a sheet 96 x 2 + 20 + 40 = 252 wide
  o.includeTitle = true;
  o.title = "Holiday";  // 49 px
  o.includeFooter = true;
  o.footer = std::string(37, 'f');  // 259 px: too wide
  const auto sheet = Generate({dir / "a.bmp"}, o);
  const int th = TitleHeight(48), fh = TitleHeight(16);  // 24 pt and 8 pt lines
  ASSERT_EQ(sheet->Width(), 252);
  ASSERT_EQ(sheet->Height(), 96 + th + fh + 60);
  ASSERT_EQ(text.calls.size(), 2u);
  EXPECT_EQ(text.calls[0].text, "Holiday");
  EXPECT_EQ(text.calls[0].x, (252 - 49) / 2);
  EXPECT_EQ(text.calls[0].y, 20);
  EXPECT_EQ(text.calls[0].font.color, kSheetRed);
  EXPECT_FALSE(text.calls[0].clip.has_value());
  EXPECT_EQ(text.calls[1].text, "Text Too Long");
  EXPECT_EQ(text.calls[1].x, 0);
  EXPECT_EQ(text.calls[1].y, sheet->Height() - fh - 10);
  EXPECT_EQ(text.calls[1].font.color, kSheetMaroon);
  // The cells move down by the title's height.
  EXPECT_EQ(BoxOf(*sheet, kBlue), (TSheetRect{20, th + 20, 116, th + 116}));
}

// Something unexpected in the loop still leaves the sheet with its title, then is raised.
TEST_F(ContactSheetTest, AnEscapingErrorKeepsWhatWasMade) {
  WriteSolid(dir / "a.bmp", 40, 40, kBlue);
  TContactSheetOptions o = PlainOptions();
  o.includeTitle = true;
  events.status = [](int panel, const std::string& s) {
    if (panel == 1 && s == "Processing 2 of 2") throw std::runtime_error("interrupted");
  };
  std::unique_ptr<TPixelGraphic> sheet;
  EXPECT_THROW(GenerateContactSheet({dir / "a.bmp", dir / "a.bmp"}, o, text, events, sheet),
               std::runtime_error);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(BoxOf(*sheet, kBlue).left, 20);
  EXPECT_EQ(BoxOf(*sheet, kBlue).right, 116);  // the second cell was never filled
  ASSERT_EQ(text.calls.size(), 1u);
  EXPECT_EQ(text.calls[0].text, o.title);
}

}  // namespace
}  // namespace orv
