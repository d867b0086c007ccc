// The GIF transparency window driven with the mouse: the colour under the pointer in the status
// bar, a drag off the picture, a click taking the colour, a one-pixel picture, a faulty palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "editing/ui/gif_trans.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

constexpr TColor kTopLeft = RGB(200, 10, 20);
constexpr TColor kTopRight = RGB(30, 220, 40);
constexpr TColor kBottomLeft = RGB(50, 60, 230);
constexpr TColor kBottomRight = RGB(255, 128, 0);

// Four quadrants of one colour each.
void Quadrants(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y,
                  y < h / 2 ? (x < w / 2 ? kTopLeft : kTopRight)
                            : (x < w / 2 ? kBottomLeft : kBottomRight));
}

// Runs `user` once the modal window shows; it is closed without a colour if `user` left it open.
void WhileOpen(TfrmGIFTrans& w, std::function<void()> user) {
  QTimer::singleShot(0, &w, [&w, user] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    user();
    if (w.isVisible()) w.reject();
  });
}

QStringList PanelTexts(const TfrmGIFTrans& w) {
  return {w.Panel(0)->text(), w.Panel(1)->text(), w.Panel(2)->text()};
}

QStringList TextsOf(TColor c) {
  return {QString("R=%1").arg(GetRValue(c)), QString("G=%1").arg(GetGValue(c)),
          QString("B=%1").arg(GetBValue(c))};
}

TEST(GifTransTest, WindowLayout) {
  TfrmGIFTrans w;
  EXPECT_EQ(w.windowTitle(), "GIF Transparency Selector");
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w.findChild<QLabel*>("HeaderLabel")->text(),
            "Click on the color you want to be transparent...");
  EXPECT_EQ(w.Image()->Stretch(), TStretch::sAlwaysKAR);
  EXPECT_TRUE(w.Image()->Center());
  EXPECT_FALSE(w.Image()->Dither());
  const QStatusBar* status = w.findChild<QStatusBar*>();
  ASSERT_NE(status, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(w.Panel(i)->parentWidget(), status);
}

TEST(GifTransTest, PointerShowsTheColourAndAClickTakesIt) {
  TPixelGraphic image;
  Quadrants(image, 8, 6);
  TfrmGIFTrans w;
  WhileOpen(w, [&] {
    TPicBox* box = w.Image()->PicBox();
    // The picture is shown enlarged, so picture-box points are not image pixels.
    ASSERT_GT(box->width(), 8 * 10);
    ASSERT_GT(box->height(), 6 * 10);
    EXPECT_EQ(PanelTexts(w), QStringList({"", "", ""}));
    const int bw = box->width(), bh = box->height();
    const struct {
      QPoint at;
      TColor color;
    } moves[] = {
        {{bw / 4, bh / 4}, kTopLeft},
        {{bw * 3 / 4, bh / 4}, kTopRight},
        {{bw / 4, bh * 3 / 4}, kBottomLeft},
        {{bw * 3 / 4, bh * 3 / 4}, kBottomRight},
        {{bw * 3 / 8, bh * 3 / 8}, kTopLeft},  // image pixel (3, 2): still the first quarter
        {{0, 0}, kTopLeft},
        {{bw - 1, bh - 1}, kBottomRight},
    };
    for (const auto& m : moves) {
      SCOPED_TRACE(testing::Message() << m.at.x() << ", " << m.at.y());
      QTest::mouseMove(box, m.at);
      EXPECT_EQ(PanelTexts(w), TextsOf(m.color));
      EXPECT_EQ(w.ChosenColor(), m.color);
    }
    // A drag leaves the picture: the nearest edge pixel is taken, and letting go off the picture
    // is no click.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(bw * 3 / 4, bh / 4));
    EXPECT_EQ(w.ChosenColor(), kTopRight);
    QTest::mouseMove(box, QPoint(-40, -30));
    EXPECT_EQ(w.ChosenColor(), kTopLeft);
    QTest::mouseMove(box, QPoint(bw + 50, bh / 2 + 1));
    EXPECT_EQ(w.ChosenColor(), kBottomRight);
    QTest::mouseMove(box, QPoint(-1000000, bh + 1000000));
    EXPECT_EQ(w.ChosenColor(), kBottomLeft);
    EXPECT_EQ(PanelTexts(w), TextsOf(kBottomLeft));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(-1000000, bh + 1000000));
    EXPECT_TRUE(w.isVisible());
    // A click takes the colour where it happens, even without a move there first.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(bw * 3 / 4, bh / 4));
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(w.Execute(image));
  EXPECT_EQ(w.ChosenColor(), kTopRight);
  EXPECT_TRUE(w.Image()->IsEmpty());  // the copy is freed with the window

  // Closed without a click: no colour, and the next opening starts afresh.
  WhileOpen(w, [&] {
    EXPECT_EQ(PanelTexts(w), QStringList({"", "", ""}));
    QTest::mouseMove(w.Image()->PicBox(), QPoint(5, 5));
    EXPECT_EQ(w.ChosenColor(), kTopLeft);
  });
  EXPECT_FALSE(w.Execute(image));
}

TEST(GifTransTest, OnePixelPicture) {
  TPixelGraphic image;
  image.SetSize(1, 1, TBitCount::bc24);
  image.SetPixels(0, 0, RGB(1, 2, 3));
  TfrmGIFTrans w;
  WhileOpen(w, [&] {
    TPicBox* box = w.Image()->PicBox();
    EXPECT_GT(box->width(), 10);
    for (QPoint at : {QPoint(0, 0), box->rect().center(), QPoint(box->width() - 1, 0)}) {
      QTest::mouseMove(box, at);
      EXPECT_EQ(PanelTexts(w), QStringList({"R=1", "G=2", "B=3"}));
    }
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().bottomRight());
  });
  EXPECT_TRUE(w.Execute(image));
  EXPECT_EQ(w.ChosenColor(), RGB(1, 2, 3));
}

TEST(GifTransTest, PixelWithoutColourIsReportedOnceAndNotTaken) {
  TPixelGraphic image;
  image.SetSize(2, 2, TBitCount::bc8);
  image.SetPaletteCount(2);
  image.SetPaletteColor(0, RGB(9, 8, 7));
  image.SetPixelIndex(1, 0, 9);  // past the palette
  TfrmGIFTrans w;
  QStringList messages;
  w.ShowMessage = [&](const QString& text) { messages << text; };
  WhileOpen(w, [&] {
    TPicBox* box = w.Image()->PicBox();
    const int bw = box->width(), bh = box->height();
    QTest::mouseMove(box, QPoint(bw / 4, bh * 3 / 4));
    EXPECT_EQ(w.ChosenColor(), RGB(9, 8, 7));
    QTest::mouseMove(box, QPoint(bw * 3 / 4, bh / 4));
    QTest::mouseMove(box, QPoint(bw * 3 / 4 + 1, bh / 4));
    EXPECT_EQ(messages, QStringList{"Invalid palette index"});
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(bw * 3 / 4, bh / 4));
    EXPECT_TRUE(w.isVisible());
    // Another pixel is taken as usual.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(bw / 4, bh / 4));
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(w.Execute(image));
  EXPECT_EQ(w.ChosenColor(), RGB(9, 8, 7));
  EXPECT_EQ(messages.size(), 1);
}

}  // namespace
}  // namespace orv
