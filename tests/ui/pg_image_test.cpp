#include "ui/pg_image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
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
  view.SetPicBoxHint("the picture");
  EXPECT_EQ(view.PicBox()->toolTip(), "the picture");
  view.SetPicBoxCursor(Qt::CrossCursor);
  EXPECT_EQ(view.PicBox()->cursor().shape(), Qt::CrossCursor);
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

TEST_F(ViewTest, ScrollBarRoomComesFromTheStyle) {
  TPGImage view;
  const int f = view.frameWidth();
  view.resize(200 + 2 * f, 200 + 2 * f);
  const int bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
  view.TakePixelGraphic(Quadrants(400, 100));
  view.SetStretch(TStretch::sAlwaysLongerEdgeKAR);
  EXPECT_EQ(view.PicBox()->height(), 200 - bar);
  EXPECT_EQ(view.PicBox()->width(), (200 - bar) * 4);

  // Centred and wider than the area: scrolled to the middle, centred in the height that the
  // horizontal bar leaves.
  view.SetStretch(TStretch::sNeverKAR);
  view.TakePixelGraphic(Quadrants(300, 100));
  view.show();
  view.SetCenter(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.viewport()->width(), 200);
  EXPECT_EQ(view.horizontalScrollBar()->value(), (300 - 200) / 2);
  const QPoint top = view.PicBox()->mapTo(view.viewport(), QPoint(0, 0));
  EXPECT_NEAR(top.y(), (200 - bar - 100) / 2, 1);
}

TEST_F(ViewTest, AutoSizeGrowsByTheScrollBar) {
  TPGImage view;
  const int f = view.frameWidth();
  const int bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
  TAutoSizeLimits limits;
  limits.maxWidth = 150;
  view.SetAutoSizeLimits(limits);
  int announcedW = 0, announcedH = 0;
  view.OnNewAutoSize = [&](TPGImage&, int w, int h) { announcedW = w, announcedH = h; };
  view.SetAutoSize(true);
  view.TakePixelGraphic(Quadrants(300, 100));
  EXPECT_EQ(view.width(), 150);
  EXPECT_EQ(view.height(), 100 + 2 * f + bar);
  EXPECT_EQ(announcedW, 150);
  EXPECT_EQ(announcedH, view.height());
}

TEST_F(ViewTest, SynchronousModeShowsThePictureAtOnceWithoutClocks) {
  ForceScreenColorDepth(8);
  TPGImage view;
  view.SetUseThread(false);
  view.resize(120, 120);
  view.TakePixelGraphic(Quadrants(60, 60));
  const QImage shot = view.grab().toImage();
  ASSERT_NE(view.DisplayCopy(), nullptr);
  EXPECT_FALSE(view.WorkerBusy());
  const QPoint o = view.PicBox()->mapTo(&view, QPoint(0, 0));
  // The middle of the picture is picture (yellow, bottom right quadrant), not a clock.
  const QColor c = shot.pixelColor(o + QPoint(30, 30));
  EXPECT_GT(c.red(), 200);
  EXPECT_GT(c.green(), 200);
  EXPECT_LT(c.blue(), 40);
}

TEST_F(ViewTest, ReduceOnLoadReplacesTheImage) {
  ForceScreenColorDepth(8);
  TPGImage view;
  view.SetReduceOnLoad(true);
  view.resize(80, 80);
  view.TakePixelGraphic(Quadrants(32, 32));
  PaintAndSettle(view);
  QCoreApplication::processEvents();
  ASSERT_NE(view.CurrentPixelGraphic(), nullptr);
  EXPECT_EQ(view.CurrentPixelGraphic()->BitCount(), TBitCount::bc8);
  EXPECT_EQ(view.DisplayCopy(), nullptr);
  // Painting again needs no further copy: the image itself fits the screen now.
  view.grab();
  EXPECT_FALSE(view.WorkerBusy());
}

TEST_F(ViewTest, PaletteImagesMapTheirEntriesOnAnEightBitScreen) {
  ForceScreenColorDepth(8);
  TPGImage view;
  view.resize(80, 80);
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(16, 16, TBitCount::bc8);
  g->SetPaletteCount(4);
  const TColor colors[4] = {RGB(10, 20, 30), RGB(200, 10, 10), RGB(10, 200, 10),
                            RGB(250, 250, 250)};
  for (int i = 0; i < 4; ++i)
    g->SetPaletteColor(i, colors[i]);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      g->SetPixelIndex(x, y, static_cast<uint32_t>((x / 4 + y) % 4));
  view.TakePixelGraphic(std::move(g));
  PaintAndSettle(view);
  const TPixelGraphic* copy = view.DisplayCopy();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->BitCount(), TBitCount::bc8);
  // Few colours: the optimised palette holds them exactly, so every pixel keeps its colour.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(copy->Pixels(x, y), view.CurrentPixelGraphic()->Pixels(x, y)) << x << "," << y;
}

TEST_F(ViewTest, KeepOldCopyWhileANewOneIsMadeAndResampleThroughTrueColour) {
  ForceScreenColorDepth(8);
  TPGImage view;
  view.SetKeepOldPaintPixelGraphic(true);
  view.SetAllow24BitStretch(true);
  view.SetStretch(TStretch::sAlwaysKAR);
  view.SetStretchMode(TStretchMode::smPrecise);
  view.resize(100, 100);
  view.TakePixelGraphic(Quadrants(200, 200));
  PaintAndSettle(view);
  ASSERT_NE(view.DisplayCopy(), nullptr);
  EXPECT_EQ(view.DisplayCopy()->Width(), view.PicBox()->width());
  EXPECT_EQ(view.DisplayCopy()->BitCount(), TBitCount::bc8);
  view.resize(160, 160);
  view.grab();  // a new copy is on its way; the old one stays on screen meanwhile
  EXPECT_NE(view.DisplayCopy(), nullptr);
  PaintAndSettle(view);
  ASSERT_NE(view.DisplayCopy(), nullptr);
  EXPECT_EQ(view.DisplayCopy()->Width(), view.PicBox()->width());
}

TEST_F(ViewTest, PictureBoxForwardsMouseEvents) {
  TPGImage view;
  view.resize(100, 100);
  view.TakePixelGraphic(Quadrants(50, 50));
  std::vector<std::string> log;
  TPicBox* box = view.PicBox();
  box->PicBoxOnMouseDown = [&](TPicBox&, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
    log.push_back("down " + std::to_string(p.x()) + "," + std::to_string(p.y()));
  };
  box->PicBoxOnMouseUp = [&](TPicBox&, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    log.push_back("up");
  };
  box->PicBoxOnClick = [&](TPicBox&) { log.push_back("click"); };
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 12), QPointF(10, 12), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 12), QPointF(10, 12), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &press);
  QCoreApplication::sendEvent(box, &release);
  EXPECT_EQ(log, (std::vector<std::string>{"down 10,12", "up", "click"}));
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
