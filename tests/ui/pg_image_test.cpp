#include "common/test_exit.h"
#include "ui/pg_image.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <QApplication>
#include <QElapsedTimer>
#include <set>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

#include "engine/exceptions.h"
#include "platform/screen_depth.h"
#include "ui/create_paint_thread.h"

// GoogleTest finds this through the argument's namespace: sizes print as W x H.
static void PrintTo(const QSize& size, std::ostream* os) {
  *os << size.width() << " x " << size.height();
}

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

std::unique_ptr<TPixelGraphic> Solid(int w, int h, TColor color) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixels(x, y, color);
  return g;
}

// Waits for the view's worker to finish without running the event loop, so whatever it posted
// stays queued. False if it is still busy after a generous while.
bool WaitForWorkerOnly(const TPGImage& view) {
  QElapsedTimer timer;
  timer.start();
  while (view.WorkerBusy()) {
    if (timer.elapsed() > 30000) return false;
    QThread::msleep(1);
  }
  return true;
}

bool NearColor(TColor a, TColor b, int tolerance) {
  return std::abs(static_cast<int>(GetRValue(a)) - static_cast<int>(GetRValue(b))) <= tolerance &&
         std::abs(static_cast<int>(GetGValue(a)) - static_cast<int>(GetGValue(b))) <= tolerance &&
         std::abs(static_cast<int>(GetBValue(a)) - static_cast<int>(GetBValue(b))) <= tolerance;
}

// Notes the view's display copy each time a finished copy reaches the view, before the view
// handles it: what the previous one left on show.
class TReadySpy : public QObject {
 public:
  struct Shown {
    int width, height;
    TColor corner;
  };
  explicit TReadySpy(TPGImage& view) : view_(view) { view.installEventFilter(this); }
  std::vector<Shown> seen;
  int arrivals = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != TDisplayCopyReadyEvent::kType) return false;
    ++arrivals;
    if (const TPixelGraphic* copy = view_.DisplayCopy())
      seen.push_back({copy->Width(), copy->Height(), copy->Pixels(0, 0)});
    return false;
  }

 private:
  TPGImage& view_;
};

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

// A copy that picture A's worker finished but the view had not taken yet must never be shown
// once picture B replaced A, whether B's copy comes from a new worker or is made at once.
TEST_F(ViewTest, CopiesOfAReplacedPictureAreDropped) {
  struct Case {
    const char* name;
    int depth;
    TStretchMode mode;
    QSize a, b;
    bool bThreaded;
  };
  const Case cases[] = {
      {"8-bit screen, copies at image size", 8, TStretchMode::smFast, {40, 20}, {20, 40}, true},
      {"8-bit screen, same size", 8, TStretchMode::smFast, {30, 30}, {30, 30}, true},
      {"true colour, resampled", 24, TStretchMode::smPrecise, {200, 100}, {100, 200}, true},
      {"4-bit screen, resampled", 4, TStretchMode::smMedium, {60, 30}, {30, 60}, true},
      {"B made without a thread", 24, TStretchMode::smPrecise, {200, 100}, {100, 200}, false},
  };
  const TColor colorA = RGB(255, 0, 0), colorB = RGB(0, 0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceScreenColorDepth(c.depth);
    TPGImage view;
    view.resize(150, 150);
    view.SetStretch(TStretch::sAlwaysKAR);
    view.SetStretchMode(c.mode);
    view.TakePixelGraphic(Solid(c.a.width(), c.a.height(), colorA));
    view.grab();                           // starts A's worker
    ASSERT_TRUE(WaitForWorkerOnly(view));  // A's copy is now queued, not taken
    view.SetUseThread(c.bThreaded);
    view.TakePixelGraphic(Solid(c.b.width(), c.b.height(), colorB));
    const QSize boxB = view.PicBox()->size();
    const QSize expected = c.mode == TStretchMode::smFast ? c.b : boxB;
    TReadySpy spy(view);
    const QImage shot = PaintAndSettle(view);
    EXPECT_GE(spy.arrivals, 1);  // A's copy did arrive after B was taken
    for (const TReadySpy::Shown& shown : spy.seen) {
      EXPECT_EQ(QSize(shown.width, shown.height), expected);
      EXPECT_TRUE(NearColor(shown.corner, colorB, 4)) << std::hex << shown.corner;
    }
    const TPixelGraphic* copy = view.DisplayCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(QSize(copy->Width(), copy->Height()), expected);
    for (const QPoint& at : {QPoint(0, 0), QPoint(copy->Width() - 1, copy->Height() - 1)}) {
      const TColor pixel = copy->Pixels(at.x(), at.y());
      EXPECT_TRUE(NearColor(pixel, colorB, 4)) << std::hex << pixel;
    }
    const QPoint middle = view.PicBox()->mapTo(&view, QPoint(boxB.width() / 2, boxB.height() / 2));
    const QColor shown = shot.pixelColor(middle * shot.devicePixelRatio());
    EXPECT_TRUE(NearColor(RGB(shown.red(), shown.green(), shown.blue()), colorB, 4));
  }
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

// --- Screens with two device pixels per logical pixel ---
//
// These run in the ui_tests_hidpi entry, whose QT_SCALE_FACTOR=2 gives every screen of the
// offscreen platform that ratio; elsewhere they are skipped.

class HiDpiTest : public ViewTest {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
      GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (the ui_tests_hidpi entry)";
    QWidget probe;
    ASSERT_EQ(probe.devicePixelRatioF(), 2.0);
  }
};

// Fine detail everywhere: a red ramp across, a green ramp down and a sharp blue diagonal edge.
std::unique_ptr<TPixelGraphic> Detailed(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixels(
          x, y,
          RGB(static_cast<uint32_t>(x * 255 / (w - 1)), static_cast<uint32_t>(y * 255 / (h - 1)),
              int64_t{x} * h > int64_t{y} * w ? 255u : 0u));
  return g;
}

// The device pixels of the picture box in a grab of the view.
QImage DeviceBox(TPGImage& view, const QImage& shot) {
  const qreal ratio = shot.devicePixelRatio();
  const QPoint origin = view.PicBox()->mapTo(&view, QPoint(0, 0)) * ratio;
  return shot.copy(QRect(origin, view.PicBox()->size() * ratio));
}

// Every device pixel shows `picture` one to one.
int PixelsDifferingFrom(const QImage& shown, const TPixelGraphic& picture) {
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (RGB(c.red(), c.green(), c.blue()) != picture.Pixels(x, y)) ++differing;
    }
  return differing;
}

// The share of device pixel pairs (2k, 2k + 1) across and down that differ; a logical-size copy
// scaled up by Qt repeats every value twice and gives none.
double SplitPairShare(const QImage& shown) {
  int pairs = 0, split = 0;
  for (int y = 0; y + 1 < shown.height(); y += 2)
    for (int x = 0; x + 1 < shown.width(); x += 2) {
      pairs += 2;
      if (shown.pixel(x, y) != shown.pixel(x + 1, y)) ++split;
      if (shown.pixel(x, y) != shown.pixel(x, y + 1)) ++split;
    }
  return pairs == 0 ? 0 : static_cast<double>(split) / pairs;
}

TEST_F(HiDpiTest, ScaledPicturesAreResampledToTheirDevicePixels) {
  struct Case {
    const char* name;
    int depth;
    TStretchMode viewMode;
    TStretchMode engineMode;  // what the copy must be resampled with
    TStretch stretch;
    long double zoom;
    QSize image;
    bool allow24BitStretch;
  };
  const auto fast = TStretchMode::smFast, medium = TStretchMode::smMedium,
             precise = TStretchMode::smPrecise;
  const auto fit = TStretch::sAlwaysKAR, zoom = TStretch::sZoomKAR;
  const Case cases[] = {
      {"fitted, the fast mode smooths", 24, fast, medium, fit, 1, {600, 400}, false},
      {"fitted, precise", 24, precise, precise, fit, 1, {600, 400}, false},
      {"zoomed in", 24, fast, medium, zoom, 2.5L, {40, 30}, false},
      {"zoomed in, precise", 24, precise, precise, zoom, 2.5L, {40, 30}, false},
      {"8-bit screen", 8, fast, medium, fit, 1, {600, 400}, false},
      {"8-bit screen through true colour", 8, precise, precise, fit, 1, {600, 400}, true},
      {"4-bit screen", 4, fast, medium, fit, 1, {600, 400}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceScreenColorDepth(c.depth);
    TPGImage view;
    const int f = view.frameWidth();
    view.resize(160 + 2 * f, 160 + 2 * f);
    view.SetStretch(c.stretch);
    view.SetZoomFactor(c.zoom);
    view.SetStretchMode(c.viewMode);
    view.SetAllow24BitStretch(c.allow24BitStretch);
    view.TakePixelGraphic(Detailed(c.image.width(), c.image.height()));
    const TPixelGraphic& source = *view.CurrentPixelGraphic();
    const QSize box = view.PicBox()->size();
    ASSERT_NE(box, c.image);
    // The view itself still counts in logical pixels.
    EXPECT_EQ(view.ImageToPicBoxX(c.image.width()), box.width());
    EXPECT_EQ(view.PicBoxToImageY(box.height()), c.image.height());

    const QImage shot = PaintAndSettle(view);
    ASSERT_EQ(shot.devicePixelRatio(), 2.0);
    const TPixelGraphic* copy = view.DisplayCopy();
    const QSize copySize = copy ? QSize(copy->Width(), copy->Height()) : QSize();
    EXPECT_EQ(copySize, box * 2);
    if (copySize != box * 2) continue;  // the pixel checks below need the device size
    EXPECT_EQ(copy->BitCountNum(), c.depth);
    EXPECT_EQ(view.StretchMode(), c.viewMode);  // the smoothing is the view's own affair
    if (c.depth == 24) {
      TPixelGraphic expected;
      expected.SetStretchMode(c.engineMode);
      expected.SetSize(box.width() * 2, box.height() * 2, TBitCount::bc24);
      expected.CopyFrom(source);
      EXPECT_EQ(std::memcmp(copy->Bits(), expected.Bits(),
                            static_cast<size_t>(copy->RowBytes()) * copy->Height()),
                0);
    }
    const QImage shown = DeviceBox(view, shot);
    EXPECT_EQ(PixelsDifferingFrom(shown, *copy), 0);
    EXPECT_GT(SplitPairShare(shown), 0.1);
  }
}

// No resampling where none is needed: a picture at its own size shows each pixel as 2 x 2 device
// pixels, and one whose device size the box already has is drawn one to one without a copy.
TEST_F(HiDpiTest, PicturesThatNeedNoResamplingAreDrawnAsTheyAre) {
  struct Case {
    const char* name;
    TStretchMode mode;
    TStretch stretch;
    QSize image;
    int devicePixelsPerImagePixel;
  };
  const auto fast = TStretchMode::smFast, precise = TStretchMode::smPrecise;
  const Case cases[] = {
      {"own size", fast, TStretch::sNeverKAR, {50, 40}, 2},
      {"own size, precise", precise, TStretch::sNeverKAR, {50, 40}, 2},
      {"box of half the size", fast, TStretch::sAlwaysKAR, {320, 160}, 1},
      {"box of half the size, precise", precise, TStretch::sAlwaysKAR, {320, 160}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceScreenColorDepth(24);
    TPGImage view;
    const int f = view.frameWidth();
    view.resize(160 + 2 * f, 160 + 2 * f);
    view.SetStretch(c.stretch);
    view.SetStretchMode(c.mode);
    view.TakePixelGraphic(Detailed(c.image.width(), c.image.height()));
    const TPixelGraphic& source = *view.CurrentPixelGraphic();
    ASSERT_EQ(view.PicBox()->size() * 2, c.image * c.devicePixelsPerImagePixel);
    const QImage shot = PaintAndSettle(view, 200);
    EXPECT_EQ(view.DisplayCopy(), nullptr);
    const QImage shown = DeviceBox(view, shot);
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor s = shown.pixelColor(x, y);
        const int n = c.devicePixelsPerImagePixel;
        if (RGB(s.red(), s.green(), s.blue()) != source.Pixels(x / n, y / n)) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

// Mirrored drawing reflects the device-size copy about device pixel edges, not logical ones.
TEST_F(HiDpiTest, MirroredTilesShowTheCopyDevicePixelForDevicePixel) {
  ForceScreenColorDepth(24);
  TPGImage view;
  const int f = view.frameWidth();
  view.resize(160 + 2 * f, 160 + 2 * f);
  view.SetStretch(TStretch::sAlwaysKAR);
  view.SetTiling(TTiling::tMirror);
  view.TakePixelGraphic(Detailed(600, 200));
  const QImage shot = PaintAndSettle(view);
  const TPixelGraphic* copy = view.DisplayCopy();
  ASSERT_NE(copy, nullptr);
  const QSize box = view.PicBox()->size();
  ASSERT_EQ(QSize(copy->Width(), copy->Height()), box * 2);
  ASSERT_LE(box.height() * 2, 160);  // the tile below is in view
  const QPoint origin = view.PicBox()->mapTo(&view, QPoint(0, 0)) * 2;
  const int w = copy->Width(), h = copy->Height();
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QColor upright = shot.pixelColor(origin + QPoint(x, y));
      const QColor below = shot.pixelColor(origin + QPoint(x, 2 * h - 1 - y));
      const TColor c = copy->Pixels(x, y);
      if (RGB(upright.red(), upright.green(), upright.blue()) != c) ++differing;
      if (RGB(below.red(), below.green(), below.blue()) != c) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
    // Worker threads still ending while the leak check stops the process can make it fail.
    QThreadPool::globalInstance()->waitForDone();
  }
  return orv::test::EndTestProgram(result);
}

namespace orv {
namespace {

// How many distinct grey levels a shot of the picture box holds.
int GreyLevels(TPGImage& view) {
  const QImage shot = view.grab().toImage();
  const QRect box(view.PicBox()->mapTo(&view, QPoint(0, 0)), view.PicBox()->size());
  std::set<int> levels;
  for (int x = box.left(); x < std::min(box.right(), 60); ++x) levels.insert(shot.pixelColor(x, box.top() + 2).red());
  return static_cast<int>(levels.size());
}

// One-pixel black and white columns: enlarged less than twice, they are interpolated (greys
// between them); from twice on, or without the setting, they stay black and white blocks.
TEST(ViewEnlargement, ModestEnlargementsAreInterpolated) {
  const struct {
    bool smooth;
    long double zoom;
    bool greys;
  } cases[] = {{true, 1.5, true}, {true, 1.25, true}, {true, 2, false}, {true, 3, false},
               {false, 1.5, false}};
  for (const auto& c : cases) {
    TPGImage view;
    view.SetUseThread(false);
    view.SetStretch(TStretch::sZoomKAR);
    view.SetZoomFactor(c.zoom);
    view.SetSmoothModestEnlargement(c.smooth);
    view.resize(200, 100);
    auto stripes = std::make_unique<TPixelGraphic>();
    stripes->SetSize(60, 20, TBitCount::bc24);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) stripes->SetPixels(x, y, x % 2 ? 0xFFFFFF : 0);
    view.TakePixelGraphic(std::move(stripes));
    EXPECT_EQ(GreyLevels(view) > 2, c.greys) << c.smooth << " " << static_cast<double>(c.zoom);
  }
}

}  // namespace
}  // namespace orv
