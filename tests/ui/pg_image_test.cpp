#include "ui/pg_image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <filesystem>

#include "engine/exceptions.h"
#include "platform/screen_depth.h"

namespace orv {
namespace {

// A picture of four coloured quadrants.
std::unique_ptr<TPixelGraphic> Quadrants(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixels(x, y,
                   x < w / 2 ? (y < h / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0))
                             : (y < h / 2 ? RGB(0, 0, 255) : RGB(255, 255, 0)));
  return g;
}

// Paints the view and waits until its worker handed a display copy over (or the time is up).
QImage PaintAndSettle(TPGImage& view, int milliseconds = 5000) {
  QImage shot = view.grab().toImage();
  QElapsedTimer timer;
  timer.start();
  while ((view.WorkerBusy() || !view.DisplayCopy()) && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view.WorkerBusy() && view.DisplayCopy()) break;
    if (!view.WorkerBusy() && !view.DisplayCopy()) break;
  }
  QCoreApplication::processEvents();
  return view.grab().toImage();
}

class ViewTest : public ::testing::Test {
 protected:
  void TearDown() override { ForceScreenColorDepth(0); }
};

TEST_F(ViewTest, DefaultsAndStretchArithmetic) {
  TPGImage view;
  EXPECT_EQ(view.Stretch(), TStretch::sNeverKAR);
  EXPECT_EQ(view.StretchMode(), TStretchMode::smFast);
  EXPECT_TRUE(view.UseThread());
  EXPECT_TRUE(view.IsEmpty());
  EXPECT_EQ(view.PicBox()->objectName(), "PicBox");
  view.resize(200 + 2 * view.frameWidth(), 200 + 2 * view.frameWidth());
  int zoomEvents = 0;
  view.OnZoomFactorChange = [&](TPGImage&) { ++zoomEvents; };
  view.TakePixelGraphic(Quadrants(300, 100));
  view.SetStretch(TStretch::sAlwaysKAR);
  EXPECT_EQ(view.PicBox()->width(), 200);
  EXPECT_EQ(view.PicBox()->height(), 66);
  view.SetStretch(TStretch::sAlways);
  EXPECT_EQ(view.EffectiveZoom(), -1);
  EXPECT_EQ(zoomEvents, 2);
  EXPECT_EQ(view.PicBoxToImageX(100), 150);
  EXPECT_EQ(view.ImageToPicBoxY(50), 100);
}

TEST_F(ViewTest, NoDisplayCopyOnADeepScreenWithDeviceStretch) {
  ForceScreenColorDepth(24);
  TPGImage view;
  view.resize(120, 120);
  view.TakePixelGraphic(Quadrants(40, 40));
  PaintAndSettle(view, 200);
  EXPECT_EQ(view.DisplayCopy(), nullptr);
}

TEST_F(ViewTest, DisplayCopiesFollowTheScreenDepth) {
  struct Case {
    int depth;
    TBitCount source;
    TBitCount copyBits;
    TPaletteIdent copyKind;
  };
  const Case cases[] = {
      {8, TBitCount::bc24, TBitCount::bc8, TPaletteIdent::pUnknown},  // optimised 236 + 16
      {8, TBitCount::bc8, TBitCount::bc8, TPaletteIdent::pUnknown},
      {4, TBitCount::bc24, TBitCount::bc4, TPaletteIdent::pSys16},
      {4, TBitCount::bc8, TBitCount::bc4, TPaletteIdent::pSys16},
  };
  for (bool threaded : {true, false}) {
    for (const Case& c : cases) {
      ForceScreenColorDepth(c.depth);
      TPGImage view;
      view.SetUseThread(threaded);
      view.resize(80, 80);
      auto g = Quadrants(32, 32);
      if (c.source == TBitCount::bc8) {
        auto p = std::make_unique<TPixelGraphic>();
        p->SetSize(32, 32, TBitCount::bc8);
        p->SetPaletteIdent(TPaletteIdent::pSpecial216);
        p->CopyFrom(*g);
        g = std::move(p);
      }
      view.TakePixelGraphic(std::move(g));
      const QImage shot = PaintAndSettle(view);
      ASSERT_NE(view.DisplayCopy(), nullptr) << c.depth << " threaded " << threaded;
      EXPECT_EQ(view.DisplayCopy()->BitCount(), c.copyBits);
      EXPECT_EQ(view.DisplayCopy()->PaletteIdent(), c.copyKind);
      if (c.copyKind == TPaletteIdent::pUnknown) {
        EXPECT_EQ(view.DisplayCopy()->PaletteCount(), 20);  // 4 colours + 16 system colours
      }
      // The quadrants keep their colours through the reduction (optimised palettes hold the
      // centres of their colour cells, a few levels off).
      const QPoint origin = view.PicBox()->mapTo(&view, QPoint(0, 0));
      auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
               std::abs(a.blue() - b.blue()) <= 4;
      };
      EXPECT_TRUE(near(shot.pixelColor(origin + QPoint(4, 4)), QColor(255, 0, 0)));
      EXPECT_TRUE(near(shot.pixelColor(origin + QPoint(28, 28)), QColor(255, 255, 0)));
    }
  }
}

TEST_F(ViewTest, ResampledDisplayCopyAndScreenshot) {
  ForceScreenColorDepth(24);
  TPGImage view;
  view.resize(200, 200);
  view.SetStretch(TStretch::sAlwaysKAR);
  view.SetCenter(true);
  view.SetStretchMode(TStretchMode::smPrecise);
  view.TakePixelGraphic(Quadrants(40, 20));
  const QImage shot = PaintAndSettle(view);
  ASSERT_NE(view.DisplayCopy(), nullptr);
  EXPECT_EQ(view.DisplayCopy()->Width(), view.PicBox()->width());
  const std::filesystem::path png =
      std::filesystem::temp_directory_path() / "orv_view_screenshot.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(png.string())));
  const QRect box(view.PicBox()->mapTo(&view, QPoint(0, 0)), view.PicBox()->size());
  EXPECT_EQ(shot.pixelColor(box.left() + 5, box.top() + 5), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(box.right() - 5, box.top() + 5), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(box.left() + 5, box.bottom() - 5), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(box.right() - 5, box.bottom() - 5), QColor(255, 255, 0));
  // Centred: equal room above and below.
  EXPECT_NEAR(box.top() - view.frameWidth(), view.height() - view.frameWidth() - 1 - box.bottom(),
              1);
  std::filesystem::remove(png);
}

TEST_F(ViewTest, MirroredTiles) {
  ForceScreenColorDepth(24);
  TPGImage view;
  view.resize(100, 100);
  view.SetTiling(TTiling::tMirror);
  view.TakePixelGraphic(Quadrants(20, 20));
  const QImage shot = view.grab().toImage();
  const QPoint o = view.PicBox()->mapTo(&view, QPoint(0, 0));
  EXPECT_EQ(shot.pixelColor(o + QPoint(2, 2)), QColor(255, 0, 0));
  // Tile (1, 0) is mirrored left to right: its left edge shows the picture's right (blue).
  EXPECT_EQ(shot.pixelColor(o + QPoint(22, 2)), QColor(0, 0, 255));
  // Tile (0, 1) upside down: its top shows the picture's bottom (green).
  EXPECT_EQ(shot.pixelColor(o + QPoint(2, 22)), QColor(0, 255, 0));
  // Tile (1, 1) both ways: yellow at its top left.
  EXPECT_EQ(shot.pixelColor(o + QPoint(22, 22)), QColor(255, 255, 0));
}

TEST_F(ViewTest, LoadingAnotherFileStopsABusyWorker) {
  ForceScreenColorDepth(8);
  TPGImage view;
  view.resize(300, 300);
  view.SetStretch(TStretch::sAlwaysKAR);
  view.SetStretchMode(TStretchMode::smPrecise);
  for (int round = 0; round < 3; ++round) {
    view.TakePixelGraphic(Quadrants(1500, 1000));
    view.grab();  // starts the worker
    view.TakePixelGraphic(Quadrants(30, 20));
  }
  PaintAndSettle(view);
  ASSERT_NE(view.DisplayCopy(), nullptr);
  EXPECT_EQ(view.DisplayCopy()->BitCount(), TBitCount::bc8);
}

TEST_F(ViewTest, LoadAndSaveThroughTheView) {
  TPGImage view;
  EXPECT_THROW(view.SaveToFile("/tmp/never.bmp"), EPGEmpty);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orv_view_load.bmp";
  Quadrants(6, 4)->SaveToFile(file.string());
  int changes = 0;
  view.OnPixelGraphicChange = [&](TPGImage&) { ++changes; };
  view.SetFileName(file.string());
  EXPECT_EQ(view.FileName(), file.string());
  EXPECT_EQ(view.ImageWidth(), 6);
  EXPECT_EQ(changes, 1);
  EXPECT_THROW(view.LoadFromFile("/nonexistent/picture.bmp"), EPixelGraphic);
  EXPECT_TRUE(view.IsEmpty());
  EXPECT_EQ(view.FileName(), "");
  EXPECT_EQ(changes, 2);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
