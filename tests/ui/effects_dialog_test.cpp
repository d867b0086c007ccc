// The effects window driven as a user would: the preview made to fit and placed, the slider moved
// with keys and by dragging it to a value, OK and Cancel clicked, a picture without colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "common/test_util.h"
#include "editing/effects.h"
#include "editing/random_source.h"
#include "editing/ui/effects_dialog.h"

namespace orv {
namespace {

// Quadrants of four colours over a fine noise, so both where the picture lands and what an
// effect does to it show in the preview.
void Picture(TPixelGraphic& g, int w, int h) {
  test::FillPattern(g, w, h, TBitCount::bc24, TPaletteIdent::pTrueColor);
  const TColor quarters[4] = {RGB(220, 30, 30), RGB(30, 220, 30), RGB(30, 30, 220),
                              RGB(220, 220, 30)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor q = quarters[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      const TColor n = g.Pixels(x, y);
      g.SetPixels(x, y,
                  RGB(GetRValue(q) + GetRValue(n) % 24, GetGValue(q) + GetGValue(n) % 24,
                      GetBValue(q) + GetBValue(n) % 24));
    }
}

std::vector<uint8_t> BytesOf(const TFastBMP& b) {
  if (b.Bits() == nullptr) return {};
  return {b.Bits(), b.Bits() + b.Size()};
}

QSlider* SliderOf(const TfrmNewEFX& d) {
  return d.findChild<QSlider*>("AmountSlider");
}

// Runs `user` once the modal window shows; Cancel closes it when `user` left it open.
void WhileOpen(TfrmNewEFX& d, std::function<void()> user) {
  QTimer::singleShot(0, &d, [&d, user] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    user();
    if (d.isVisible()) QTest::mouseClick(d.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  });
}

// The preview area as drawn, one image pixel per area pixel.
QImage Drawn(const TfrmNewEFX& d) {
  QImage shot(d.PreviewArea()->size(), QImage::Format_RGB32);
  shot.fill(Qt::magenta);
  d.PreviewArea()->render(&shot);
  return shot;
}

TColor ColorAt(const QImage& shot, QPoint p) {
  const QRgb c = shot.pixel(p);
  return RGB(static_cast<uint32_t>(qRed(c)), static_cast<uint32_t>(qGreen(c)),
             static_cast<uint32_t>(qBlue(c)));
}

TEST(EffectsDialogTest, PreviewFitsTheBoxAndIsCentred) {
  // Small pictures are enlarged (10 x 10); 96 x 1 gives a height of 2.5, and halves go to the
  // even neighbour as the engine's Round does.
  const struct {
    int w, h;
    int previewW, previewH;
  } cases[] = {
      {1000, 500, 240, 120}, {500, 1000, 120, 240}, {10, 10, 240, 240},   {10000, 1, 240, 1},
      {1, 10000, 1, 240},    {3, 2, 240, 160},      {241, 240, 240, 239}, {7, 3, 240, 103},
      {96, 1, 240, 2},       {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(EfxPreviewSize(c.w, c.h), QSize(c.previewW, c.previewH));
    if (c.w == 0) continue;
    TPixelGraphic image;
    Picture(image, c.w, c.h);
    TfrmNewEFX d;
    WhileOpen(d, [&] {
      const TFastBMP& work = d.PreviewWork();
      ASSERT_EQ(work.Width(), c.previewW);
      ASSERT_EQ(work.Height(), c.previewH);
      EXPECT_EQ(BytesOf(work), BytesOf(d.PreviewSource()));
      const QPoint at((240 - c.previewW) / 2 + 5, (240 - c.previewH) / 2 + 5);
      EXPECT_EQ(d.PreviewPos(), at);
      // The work buffer is drawn at that place, corner to corner, the area around it untouched.
      const QImage shot = Drawn(d);
      EXPECT_EQ(shot.size(), QSize(250, 250));
      const QPoint last(c.previewW - 1, c.previewH - 1);
      EXPECT_EQ(ColorAt(shot, at), work.Pixels(0, 0));
      EXPECT_EQ(ColorAt(shot, at + last), work.Pixels(last.x(), last.y()));
      EXPECT_EQ(ColorAt(shot, at - QPoint(1, 1)), ColorAt(shot, QPoint(0, 0)));
      EXPECT_NE(ColorAt(shot, at - QPoint(1, 1)), work.Pixels(0, 0));
      // The picture is upright: its top left quarter is red, its bottom right yellow.
      if (c.w > 1 && c.h > 1) {
        EXPECT_GT(GetRValue(work.Pixels(0, 0)), 150);
        EXPECT_LT(GetGValue(work.Pixels(0, 0)), 100);
        EXPECT_GT(GetGValue(work.Pixels(last.x(), last.y())), 150);
        EXPECT_GT(GetRValue(work.Pixels(last.x(), last.y())), 150);
      }
    });
    EXPECT_FALSE(d.Execute(image, TEfxKind::MonoNoise));
    // The buffers are freed with the window.
    EXPECT_EQ(d.PreviewWork().Bits(), nullptr);
    EXPECT_EQ(d.PreviewSource().Bits(), nullptr);
  }
}

TEST(EffectsDialogTest, CaptionSliderAndButtons) {
  TPixelGraphic image;
  Picture(image, 60, 40);
  // The owner sits in a corner; the window still opens in the middle of the screen.
  QWidget owner;
  owner.setGeometry(0, 0, 120, 90);
  owner.show();
  TfrmNewEFX d(&owner);
  const struct {
    TEfxKind kind;
    const char* caption;
  } kinds[] = {{TEfxKind::SprayPaint, "Spray Paint"},
               {TEfxKind::MonoNoise, "Monochrome Noise"},
               {TEfxKind::ColorNoise, "Color Noise"},
               {TEfxKind::Mosaic, "Mosaic"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.caption);
    // Keys move the slider by one, Page Up by ten; OK gives the amount.
    WhileOpen(d, [&] {
      EXPECT_EQ(d.windowTitle(), k.caption);
      EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
      EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
      const QPoint offCentre =
          d.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
      EXPECT_LE(offCentre.manhattanLength(), 8);  // a window frame may shift it a little
      QSlider* slider = SliderOf(d);
      EXPECT_EQ(slider->value(), 0);  // every opening starts at 0
      EXPECT_EQ(slider->minimum(), 0);
      EXPECT_EQ(slider->maximum(), 100);
      for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
      QTest::keyClick(slider, Qt::Key_PageUp);
      slider->setValue(slider->value() + 20);
      EXPECT_EQ(d.Amount(), 33);
      QTest::mouseClick(d.findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(d.Execute(image, k.kind));
    EXPECT_EQ(d.Amount(), 33);
    EXPECT_EQ(d.Kind(), k.kind);

    // Return takes the default button.
    WhileOpen(d, [&] {
      EXPECT_EQ(SliderOf(d)->value(), 0);
      QTest::keyClick(SliderOf(d), Qt::Key_End);
      QTest::keyClick(SliderOf(d), Qt::Key_Return);
    });
    EXPECT_TRUE(d.Execute(image, k.kind));
    EXPECT_EQ(d.Amount(), 100);

    // Cancel gives false whatever the slider shows.
    WhileOpen(d, [&] {
      EXPECT_EQ(SliderOf(d)->value(), 0);
      QTest::keyClick(SliderOf(d), Qt::Key_Right);
      QTest::mouseClick(d.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(d.Execute(image, k.kind));
  }
}

TEST(EffectsDialogTest, SliderMovesRedrawTheEffectFromTheSource) {
  TPixelGraphic image;
  Picture(image, 300, 200);
  using Effect = std::function<void(const TFastBMP& source, TFastBMP& work, int a)>;
  const struct {
    TEfxKind kind;
    Effect effect;
    bool random;
  } kinds[] = {
      {TEfxKind::SprayPaint, [](const TFastBMP& s, TFastBMP& w, int a) { SprayPaint(s, w, a); },
       true},
      {TEfxKind::MonoNoise, [](const TFastBMP&, TFastBMP& w, int a) { MonoNoise(w, a); }, true},
      {TEfxKind::ColorNoise, [](const TFastBMP&, TFastBMP& w, int a) { ColorNoise(w, a); }, true},
      {TEfxKind::Mosaic, [](const TFastBMP&, TFastBMP& w, int a) { Mosaic(w, a, a); }, false},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(EfxCaption(k.kind).toStdString());
    TfrmNewEFX d;
    WhileOpen(d, [&] {
      QSlider* slider = SliderOf(d);
      const std::vector<uint8_t> source = BytesOf(d.PreviewSource());
      // Each move shows the effect at the new amount on the untouched source, drawing from the
      // shared random source exactly as one run of the effect does.
      for (int amount : {30, 7, 60}) {
        SetRandSeed(0x1234u + static_cast<uint32_t>(amount));
        TFastBMP expected(d.PreviewSource());
        k.effect(d.PreviewSource(), expected, amount);
        const uint32_t seedAfter = RandSeed();
        SetRandSeed(0x1234u + static_cast<uint32_t>(amount));
        slider->setValue(amount);
        EXPECT_EQ(BytesOf(d.PreviewWork()), BytesOf(expected));
        EXPECT_NE(BytesOf(d.PreviewWork()), source);
        EXPECT_EQ(RandSeed(), seedAfter);
        if (k.random) {
          EXPECT_NE(RandSeed(), 0x1234u + static_cast<uint32_t>(amount));
        }
        EXPECT_EQ(BytesOf(d.PreviewSource()), source);
        const QImage shot = Drawn(d);
        const QPoint at = d.PreviewPos();
        for (QPoint p : {QPoint(0, 0), QPoint(17, 9), QPoint(239, 159)})
          EXPECT_EQ(ColorAt(shot, at + p), d.PreviewWork().Pixels(p.x(), p.y()));
      }
      // Back at 0 the picture shows unchanged: nothing of the earlier moves is left.
      slider->setValue(0);
      EXPECT_EQ(BytesOf(d.PreviewWork()), source);
    });
    EXPECT_FALSE(d.Execute(image, k.kind));
  }
}

TEST(EffectsDialogTest, EveryPreviewAdvancesTheRandomSource) {
  TPixelGraphic image;
  Picture(image, 50, 50);
  TfrmNewEFX d;
  for (TEfxKind kind : {TEfxKind::SprayPaint, TEfxKind::MonoNoise, TEfxKind::ColorNoise}) {
    SCOPED_TRACE(EfxCaption(kind).toStdString());
    SetRandSeed(77);
    WhileOpen(d, [&] {
      EXPECT_EQ(RandSeed(), 77u);  // opening draws nothing
      std::vector<uint32_t> seeds{RandSeed()};
      for (int i = 0; i < 3; ++i) {
        QTest::keyClick(SliderOf(d), Qt::Key_Right);
        EXPECT_NE(RandSeed(), seeds.back());
        seeds.push_back(RandSeed());
      }
      QTest::keyClick(SliderOf(d), Qt::Key_Left);  // back to an earlier amount: drawn anew
      EXPECT_NE(RandSeed(), seeds.back());
    });
    EXPECT_FALSE(d.Execute(image, kind));
  }
}

TEST(EffectsDialogTest, MosaicShowsFlatBlocks) {
  TPixelGraphic image;
  Picture(image, 1000, 500);
  TfrmNewEFX d;
  WhileOpen(d, [&] {
    SliderOf(d)->setValue(10);
    const TFastBMP& work = d.PreviewWork();
    ASSERT_EQ(work.Width(), 240);
    ASSERT_EQ(work.Height(), 120);
    int differingNeighbours = 0;
    for (int top = 0; top < 120; top += 10)
      for (int left = 0; left < 240; left += 10) {
        const TColor block = work.Pixels(left, top);
        for (int y = top; y < top + 10; ++y)
          for (int x = left; x < left + 10; ++x)
            ASSERT_EQ(work.Pixels(x, y), block) << x << ", " << y;
        // Each block takes the source pixel half a block in.
        EXPECT_EQ(block, d.PreviewSource().Pixels(left + 5, top + 5));
        if (left > 0 && work.Pixels(left - 1, top) != block) ++differingNeighbours;
      }
    EXPECT_GT(differingNeighbours, 100);
  });
  EXPECT_FALSE(d.Execute(image, TEfxKind::Mosaic));
}

TEST(EffectsDialogTest, FullSizeRunIsTheEditorsStep) {
  TPixelGraphic image;
  Picture(image, 37, 23);
  const struct {
    TEfxKind kind;
    TEditKind step;
  } kinds[] = {{TEfxKind::SprayPaint, TEditKind::Spray},
               {TEfxKind::MonoNoise, TEditKind::MonoNoise},
               {TEfxKind::ColorNoise, TEditKind::ColorNoise},
               {TEfxKind::Mosaic, TEditKind::Mosaic}};
  for (const auto& k : kinds) {
    const TEditStep step = EfxEditStep(k.kind, 12);
    EXPECT_EQ(step.kind, k.step);
    EXPECT_EQ(step.values[0], 12);
  }
  // The mosaic step gives blocks of the amount over the whole picture.
  auto full = std::make_unique<TPixelGraphic>();
  Picture(*full, 37, 23);
  ApplyEditStep(full, EfxEditStep(TEfxKind::Mosaic, 12));
  ASSERT_EQ(full->Width(), 37);
  EXPECT_EQ(full->Pixels(11, 11), full->Pixels(0, 0));
  EXPECT_NE(full->Pixels(12, 0), full->Pixels(0, 0));
}

TEST(EffectsDialogTest, PictureWithoutColoursIsReportedNotShown) {
  TPixelGraphic image;
  image.SetSize(8, 8, TBitCount::bc8);
  image.SetPaletteCount(2);
  image.SetPixelIndex(3, 3, 9);  // past the palette
  TfrmNewEFX d;
  QStringList messages;
  d.ShowMessage = [&](const QString& text) { messages << text; };
  bool shown = false;
  QTimer::singleShot(0, &d, [&] {
    shown = d.isVisible();
    if (shown) d.reject();
  });
  EXPECT_FALSE(d.Execute(image, TEfxKind::ColorNoise));
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(messages, QStringList{"Invalid palette index"});
  EXPECT_EQ(d.PreviewWork().Bits(), nullptr);
}

}  // namespace
}  // namespace orv
