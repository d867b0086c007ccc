// The canvas over part of an image, and the contact sheets' text drawn through it: fonts sized
// as on a 96-dpi screen, text only inside its clip rectangle, pixels elsewhere untouched.
#include "platform/sheet_text.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "platform/pg_draw.h"

namespace orv {
namespace {

struct TKind {
  TBitCount bits;
  TPaletteIdent palette;
};
const TKind kKinds[] = {{TBitCount::bc1, TPaletteIdent::pBlackWhite},
                        {TBitCount::bc4, TPaletteIdent::pSys16},
                        {TBitCount::bc8, TPaletteIdent::pGray256},
                        {TBitCount::bc24, TPaletteIdent::pTrueColor}};

bool Inside(const QRect& r, int x, int y) {
  return r.contains(x, y);
}

// Only the region's pixels are painted, in the whole image's coordinates; the rest keeps its
// exact values in every format.
TEST(RegionCanvasTest, PaintsOnlyItsRegion) {
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(BitsOf(kind.bits));
    TPixelGraphic g;
    test::FillPattern(g, 13, 9, kind.bits, kind.palette);
    TPixelGraphic before;
    before.Assign(&g);
    int changes = 0;
    g.OnChange = [&](TPixelGraphic&) { ++changes; };
    const QRect region(3, 2, 5, 4);
    {
      TPGCanvas canvas(g, region);
      ASSERT_TRUE(canvas.Painter().isActive());
      canvas.Painter().fillRect(QRect(0, 0, 13, 9), Qt::white);  // cut to the region
      canvas.Painter().fillRect(QRect(4, 3, 1, 1), Qt::black);   // image coordinates
    }
    EXPECT_EQ(changes, 1);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) {
        const TColor expected = x == 4 && y == 3       ? RGB(0, 0, 0)
                                : Inside(region, x, y) ? RGB(255, 255, 255)
                                                       : before.Pixels(x, y);
        ASSERT_EQ(g.Pixels(x, y), expected) << x << "," << y;
        if (!Inside(region, x, y)) {
          ASSERT_EQ(g.PixelIndex(x, y), before.PixelIndex(x, y));
        }
      }
    }
  }
}

// The region is cut to the image; one wholly outside gives an inactive painter and no change.
TEST(RegionCanvasTest, RegionIsCutToTheImage) {
  TPixelGraphic g;
  test::FillPattern(g, 6, 4, TBitCount::bc24, TPaletteIdent::pTrueColor);
  TPixelGraphic before;
  before.Assign(&g);
  {
    TPGCanvas canvas(g, QRect(-3, 2, 5, 10));
    canvas.Painter().fillRect(QRect(-10, -10, 30, 30), Qt::red);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(g.Pixels(x, y), x < 2 && y >= 2 ? RGB(255, 0, 0) : before.Pixels(x, y));
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  TPGCanvas outside(g, QRect(6, 0, 3, 3));
  EXPECT_FALSE(outside.Painter().isActive());
  outside.Release();
  EXPECT_EQ(changes, 0);
}

TEST(SheetFontTest, PointsBecomePixelsAsOnA96DpiScreen) {
  const std::pair<int, int> cases[] = {{6, 8}, {8, 11}, {9, 12}, {10, 13}, {24, 32}, {72, 96}};
  for (const auto& [points, pixels] : cases)
    EXPECT_EQ(SheetFontPixels(points), pixels) << points;
  const QFont f = SheetQFont({"Arial", 8, 0, true, true});
  EXPECT_EQ(f.pixelSize(), 11);
  EXPECT_TRUE(f.bold());
  EXPECT_TRUE(f.italic());
  // fontconfig's metric aliases (fonts-liberation) stand in for the Windows fonts.
  EXPECT_EQ(QFontInfo(SheetQFont({"Arial", 8})).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(SheetQFont({"Times New Roman", 8})).family(), "Liberation Serif");
}

TEST(SheetTextTest, Measures) {
  TSheetTextPainter text;
  const TSheetFont font{"Arial", 8};
  const int one = text.TextWidth(font, "x");
  EXPECT_GT(one, 0);
  EXPECT_EQ(text.TextWidth(font, "xxxx"), 4 * one);
  EXPECT_EQ(text.TextWidth(font, ""), 0);
  EXPECT_EQ(text.TextHeight(font, "X"), QFontMetrics(SheetQFont(font)).height());
  EXPECT_GT(text.TextHeight(TSheetFont{"Arial", 24}, "X"), text.TextHeight(font, "X"));
}

// The box of the pixels that differ from `background`; empty when none do.
QRect Changed(const TPixelGraphic& g, TColor background) {
  QRect box;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (g.Pixels(x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

// Text shows inside its clip rectangle only, in its colour on a transparent background.
TEST(SheetTextTest, DrawsClippedTextOnATransparentBackground) {
  TSheetTextPainter text;
  const TSheetFont font{"Arial", 8, RGB(200, 0, 0)};
  TPixelGraphic sheet;
  sheet.SetBackGroundColor(RGB(255, 255, 255));
  sheet.SetSize(200, 60, TBitCount::bc24);
  sheet.Clear();
  const std::string line = "a long caption that runs past its rectangle";
  ASSERT_GT(text.TextWidth(font, line), 100);
  const TSheetRect clip{20, 10, 80, 30};
  text.DrawText(sheet, font, 20, 10, line, &clip);
  const QRect changed = Changed(sheet, RGB(255, 255, 255));
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_TRUE(QRect(20, 10, 60, 20).contains(changed))
      << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
  EXPECT_GE(changed.right(), 75);  // the text reaches the clip's right edge
  int ink = 0, inked = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 20; x < 80; ++x) {
      inked += sheet.Pixels(x, y) != RGB(255, 255, 255);
      const TColor c = sheet.Pixels(x, y);
      ink += GetGValue(c) < 128 && GetRValue(c) > GetGValue(c) && GetGValue(c) == GetBValue(c);
    }
  }
  EXPECT_GT(ink, 20);             // the glyphs' cores are mostly the text colour
  EXPECT_LT(inked, 60 * 20 / 2);  // no background box behind them
}

// Without a clip the text draws from (x, y) down and right; palette sheets work too.
TEST(SheetTextTest, DrawsUnclippedTextInEveryFormat) {
  TSheetTextPainter text;
  const TSheetFont font{"Arial", 24, RGB(0, 0, 0)};
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(BitsOf(kind.bits));
    TPixelGraphic sheet;
    sheet.SetSize(300, 80, kind.bits);
    if (kind.bits != TBitCount::bc24) sheet.SetPaletteIdent(kind.palette);
    sheet.SetBackGroundColor(RGB(255, 255, 255));
    sheet.Clear();
    text.DrawText(sheet, font, 40, 20, "Title", nullptr);
    const QRect changed = Changed(sheet, RGB(255, 255, 255));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_GE(changed.left(), 40);
    EXPECT_GE(changed.top(), 20);
    EXPECT_LE(changed.right(), 40 + text.TextWidth(font, "Title") + 3);
    EXPECT_LE(changed.bottom(), 20 + text.TextHeight(font, "X"));
  }
}

}  // namespace
}  // namespace orv
