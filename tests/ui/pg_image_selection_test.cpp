// The image view's selection driven with the mouse, as a user drags it, at zoom 1 and 2.5.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <ostream>

#include "ui/pg_image.h"

namespace orv {

// googletest finds this by argument-dependent lookup, which does not search unnamed namespaces, so
// it stands outside the one below. A failure then prints, for example, (4, 7) 7 x 4.
static void PrintTo(const TSelRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ") " << r.width << " x " << r.height;
}

namespace {

// One even colour lets the painting test tell frame pixels from picture pixels by colour alone.
std::unique_ptr<TPixelGraphic> Grey(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g->SetPixels(x, y, RGB(96, 96, 96));
  return g;
}

// Gathers the four values so that one comparison covers the whole selection, in image pixels.
TSelRect RectOf(const TPGImage& v) {
  return {v.SelectionLeft(), v.SelectionTop(), v.SelectionWidth(), v.SelectionHeight()};
}

// Keeps the event loop running for the whole time, so timers for scrolling and animation can fire;
// a plain sleep would hold them back.
void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A shown view of a w x h picture at `zoom` (1 shows it unscaled).
class SelectionView {
 public:
  SelectionView(int w, int h, double zoom, int viewSize = 320) {
    view.resize(viewSize, viewSize);
    if (zoom != 1) {
      view.SetStretch(TStretch::sZoomKAR);
      view.SetZoomFactor(zoom);
    }
    view.SetUseThread(false);
    view.TakePixelGraphic(Grey(w, h));
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The counters are attached last, so nothing reported while the view is set up and shown is
    // counted. The callbacks hold this object's address, so it must stay where it was built.
    view.OnSelectionMade = [this](TPGImage&) { ++made; };
    view.OnSelectionChange = [this](TPGImage&) { ++changes; };
  }
  // The last picture-box pixel of image pixel (x, y): it maps back to that pixel at any zoom.
  QPoint At(int x, int y) const {
    return {view.ImageToPicBoxX(x + 1) - 1, view.ImageToPicBoxY(y + 1) - 1};
  }
  // Mouse events at points fixed on the screen, given as picture-box points before the drag;
  // the picture box moves when the drag scrolls the view.
  void Press(QPoint at) {
    // Stored before the press is sent, since Local measures later movement of the picture box from
    // this position.
    origin_ = view.PicBox()->pos();
    QTest::mousePress(view.PicBox(), Qt::LeftButton, {}, at);
  }
  void Move(QPoint at) { QTest::mouseMove(view.PicBox(), Local(at)); }
  void Release(QPoint at) { QTest::mouseRelease(view.PicBox(), Qt::LeftButton, {}, Local(at)); }
  void Drag(QPoint from, QPoint to) {
    Press(from);
    // The stop halfway gives the drag more than one move, so a result that wrongly adds up steps
    // would show.
    Move((from + to) / 2);
    Move(to);
    Release(to);
  }

  TPGImage view;
  int made = 0;
  int changes = 0;

 private:
  // Mouse events take picture-box coordinates, so the box's movement since the press is taken off.
  // If the box went from (0, 0) to (-50, -30), the fixed point (140, 400) becomes (190, 430).
  QPoint Local(QPoint at) const { return at + origin_ - view.PicBox()->pos(); }
  QPoint origin_;
};

// The parameter is the zoom factor. Expected rectangles are in image pixels and so are the same at
// each zoom.
class ViewSelectionZoom : public ::testing::TestWithParam<double> {};

TEST_P(ViewSelectionZoom, DraggingOutASelection) {
  SelectionView s(80, 60, GetParam());
  s.view.SetActionMode(TActionMode::amCreateSelection);
  EXPECT_FALSE(s.view.SelectionAnimating());
  s.Drag(s.At(10, 10), s.At(4, 7));
  // Dragging up and to the left still gives a positive size, and both end pixels belong to it: 10
  // - 4 + 1 = 7 wide and 10 - 7 + 1 = 4 high.
  EXPECT_EQ(RectOf(s.view), (TSelRect{4, 7, 7, 4}));
  EXPECT_TRUE(s.view.Selection());
  EXPECT_TRUE(s.view.SelectionAnimating());
  EXPECT_FALSE(s.view.AutoScrolling());
  EXPECT_EQ(s.view.DragState(), TSelDrag::dsNone);
  EXPECT_EQ(s.made, 1);
  // A press on a single pixel makes a 1 x 1 selection there.
  s.Drag(s.At(30, 20), s.At(30, 20));
  EXPECT_EQ(RectOf(s.view), (TSelRect{30, 20, 1, 1}));
  EXPECT_EQ(s.made, 2);
}

TEST_P(ViewSelectionZoom, MovingASelectionKeepsItsSize) {
  SelectionView s(80, 60, GetParam());
  s.view.SetActionMode(TActionMode::amMoveResizeCreateSelection);
  s.view.SetSelectionRect(20, 20, 10, 10);
  s.view.SetSelection(true);
  // The pointer moves by 10 x 5 image pixels, so the corner goes from (20, 20) to (30, 25).
  s.Drag(s.At(22, 25), s.At(32, 30));
  EXPECT_EQ(RectOf(s.view), (TSelRect{30, 25, 10, 10}));
  // Far to the left one column stays on the picture.
  s.Drag(s.At(31, 26), QPoint(-500, s.At(0, 26).y()));
  // Left stops at 1 - 10 = -9, so the selection covers columns -9 to 0 and only column 0 lies on
  // the picture. The pointer stays in row 26, so the top does not change.
  EXPECT_EQ(RectOf(s.view), (TSelRect{-9, 25, 10, 10}));
  // One report for each finished drag; setting the rectangle from code adds none.
  EXPECT_EQ(s.made, 2);
}

TEST_P(ViewSelectionZoom, ResizingByEachHandle) {
  const double zoom = GetParam();
  // The pointer moves by 4 x 2 image pixels, a whole number of picture-box pixels at both zooms.
  const QPoint delta(static_cast<int>(4 * zoom), static_cast<int>(2 * zoom));
  const TSelRect start{20, 20, 20, 10};
  // The rows follow the order of THandle. The edges opposite a handle stay put: the first row
  // moves left and top by 4 and 2 and shrinks the size from 20 x 10 to 16 x 8, leaving right and
  // bottom at 40 and 30.
  const TSelRect expected[kHandleCount] = {
      {24, 22, 16, 8}, {20, 22, 20, 8},  {20, 22, 24, 8},  {24, 20, 16, 10},
      {20, 20, 24, 10}, {24, 20, 16, 12}, {20, 20, 20, 12}, {20, 20, 24, 12},
  };
  for (int i = 0; i < kHandleCount; ++i) {
    SCOPED_TRACE("handle " + std::to_string(i));
    // A new view for each handle, so each resize starts from the same rectangle and a zero count.
    SelectionView s(80, 60, zoom);
    s.view.SetActionMode(TActionMode::amMoveResizeCreateSelection);
    s.view.SetSelectionRect(start.left, start.top, start.width, start.height);
    s.view.SetSelection(true);
    const TSelBox box = HandleBox(s.view.SelectionPicBoxRect(), static_cast<THandle>(i));
    // Two pixels in from the corner, to land inside the handle's box.
    const QPoint grip(box.left + 2, box.top + 2);
    QTest::mousePress(s.view.PicBox(), Qt::LeftButton, {}, grip);
    EXPECT_EQ(s.view.DragState(), ResizeStateOf(static_cast<THandle>(i)));
    EXPECT_TRUE(s.view.AutoScrolling());
    // No correction for scrolling is needed: even at zoom 2.5 the picture is 200 x 150 and fits
    // the 320-pixel view.
    QTest::mouseMove(s.view.PicBox(), grip + delta);
    QTest::mouseRelease(s.view.PicBox(), Qt::LeftButton, {}, grip + delta);
    EXPECT_EQ(RectOf(s.view), expected[i]);
    EXPECT_EQ(s.made, 1);
  }
}

TEST_P(ViewSelectionZoom, TopLeftHandlePastTheRightEdgeStopsAtOnePixel) {
  SelectionView s(80, 60, GetParam());
  s.view.SetActionMode(TActionMode::amMoveResizeCreateSelection);
  s.view.SetSelectionRect(10, 10, 20, 10);
  s.view.SetSelection(true);
  const TSelBox box = HandleBox(s.view.SelectionPicBoxRect(), THandle::hTopLeft);
  s.Drag(QPoint(box.left + 2, box.top + 2), s.At(70, 50));
  // The bottom right pixel is the fixed one, at (10 + 20 - 1, 10 + 10 - 1) = (29, 19). The dragged
  // corner stops there and does not turn the rectangle over.
  EXPECT_EQ(RectOf(s.view), (TSelRect{29, 19, 1, 1}));
}

// At 2.5 an image pixel is not a whole number of picture-box pixels, so rounding in the
// conversions is tested too.
INSTANTIATE_TEST_SUITE_P(Zoom, ViewSelectionZoom, ::testing::Values(1.0, 2.5));

TEST(ViewSelection, MoveImagePansOnlyAPictureThatNeedsIt) {
  {
    // This picture is smaller than the view, so the mode offers no hand and a press starts no
    // drag.
    SelectionView s(80, 60, 1);
    s.view.SetActionMode(TActionMode::amMoveImage);
    EXPECT_FALSE(s.view.NeedsScrolling());
    QTest::mouseMove(s.view.PicBox(), QPoint(40, 30));
    EXPECT_EQ(s.view.PicBox()->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(s.view.PicBox(), Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(s.view.DragState(), TSelDrag::dsNone);
    QTest::mouseRelease(s.view.PicBox(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(s.view.horizontalScrollBar()->value(), 0);
  }
  SelectionView s(600, 500, 1);
  s.view.SetActionMode(TActionMode::amMoveImage);
  ASSERT_TRUE(s.view.NeedsScrolling());
  QTest::mouseMove(s.view.PicBox(), QPoint(200, 200));
  EXPECT_EQ(s.view.PicBox()->cursor().shape(), Qt::BitmapCursor);  // the open hand
  // Kept from before the press for the comparison below; both hands have the same cursor shape, so
  // only their pixels tell them apart.
  const QPixmap open = s.view.PicBox()->cursor().pixmap();
  s.Press(QPoint(200, 200));
  EXPECT_EQ(s.view.DragState(), TSelDrag::dsPan);
  EXPECT_NE(s.view.PicBox()->cursor().pixmap().toImage(), open.toImage());  // the closed hand
  s.Move(QPoint(150, 170));
  // The picture follows the pointer, so the scroll values grow by 200 - 150 = 50 and 200 - 170 =
  // 30.
  EXPECT_EQ(s.view.horizontalScrollBar()->value(), 50);
  EXPECT_EQ(s.view.verticalScrollBar()->value(), 30);
  // The picture follows the pointer; at the scroll bar's end it stops, and moving back from
  // there moves it at once.
  s.Move(QPoint(140, 400));
  EXPECT_EQ(s.view.horizontalScrollBar()->value(), 60);
  // The vertical value would be 200 - 400 = -200 and is held at 0.
  EXPECT_EQ(s.view.verticalScrollBar()->value(), 0);
  s.Move(QPoint(140, 390));
  // Ten pixels back give 10 at once. Measured from the original press point, the value would still
  // be 200 - 390 = -190 and stay at 0.
  EXPECT_EQ(s.view.verticalScrollBar()->value(), 10);
  s.Release(QPoint(140, 390));
  EXPECT_EQ(s.view.DragState(), TSelDrag::dsNone);
  EXPECT_FALSE(s.view.Selection());
  EXPECT_EQ(s.made, 0);
}

TEST(ViewSelection, MoveSelectionMoveImageMovesInsideAndPansOutside) {
  SelectionView s(600, 500, 1);
  s.view.SetActionMode(TActionMode::amMoveSelectionMoveImage);
  s.view.SetSelectionRect(10, 10, 50, 50);
  s.view.SetSelection(true);
  // (20, 20) lies inside the selection, so the drag moves it by 20 x 10 and does not scroll.
  s.Drag(QPoint(20, 20), QPoint(40, 30));
  EXPECT_EQ(RectOf(s.view), (TSelRect{30, 20, 50, 50}));
  EXPECT_EQ(s.view.horizontalScrollBar()->value(), 0);
  // Outside the selection the same mode pans. The selection is kept in image pixels, so scrolling
  // does not alter it.
  s.Drag(QPoint(200, 200), QPoint(190, 180));
  EXPECT_EQ(RectOf(s.view), (TSelRect{30, 20, 50, 50}));
  EXPECT_EQ(s.view.horizontalScrollBar()->value(), 10);
  EXPECT_EQ(s.view.verticalScrollBar()->value(), 20);
  // Only the move counts as a selection made; the pan reports none.
  EXPECT_EQ(s.made, 1);
}

TEST(ViewSelection, OnlyTheLeftButtonDrags) {
  SelectionView s(80, 60, 1);
  s.view.SetActionMode(TActionMode::amCreateSelection);
  QTest::mousePress(s.view.PicBox(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(s.view.DragState(), TSelDrag::dsNone);
  QTest::mouseRelease(s.view.PicBox(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_FALSE(s.view.Selection());
  // With no action mode even the left button selects nothing.
  s.view.SetActionMode(TActionMode::amNone);
  s.Drag(QPoint(10, 10), QPoint(20, 20));
  EXPECT_FALSE(s.view.Selection());
  EXPECT_EQ(s.made, 0);
}

TEST(ViewSelection, DraggingBeyondTheViewScrollsIt) {
  SelectionView s(900, 900, 1, 200);
  s.view.SetActionMode(TActionMode::amCreateSelection);
  s.Press(QPoint(100, 100));
  s.Move(QPoint(400, 120));  // right of the client area
  // No mouse events are sent here, so any scrolling comes from the view's own timer.
  Wait(300);
  const int scrolled = s.view.horizontalScrollBar()->value();
  EXPECT_GE(scrolled, 10);
  // Scrolling goes in steps of 5. The number of steps depends on timing, so only a lower limit and
  // the multiple are checked.
  EXPECT_EQ(scrolled % 5, 0);
  EXPECT_EQ(s.view.verticalScrollBar()->value(), 0);
  // The drag follows with the next move: the selection reaches the pixel under the pointer.
  s.Move(QPoint(400, 120));
  // At zoom 1 the pointer is over image column 400 + scrolled, and both ends count: after
  // scrolling by 50 the width would be 351.
  EXPECT_EQ(s.view.SelectionWidth(), 400 + scrolled - 100 + 1);
  s.Release(QPoint(400, 120));
  EXPECT_FALSE(s.view.AutoScrolling());
  // Time enough for further steps to show if the release had left the scrolling on.
  Wait(120);
  EXPECT_EQ(s.view.horizontalScrollBar()->value(), scrolled);
}

TEST(ViewSelection, AnimationTimerLivesWhileTheSelectionShows) {
  SelectionView s(80, 60, 1);
  s.view.SetSelection(true);
  EXPECT_TRUE(s.view.SelectionAnimating());
  EXPECT_EQ(s.changes, 1);
  const int before = s.view.AnimationCounter();
  Wait(180);
  // Only a difference is checked, since the number of ticks in 180 ms varies.
  EXPECT_NE(s.view.AnimationCounter(), before);
  s.view.SetSelection(false);
  EXPECT_FALSE(s.view.SelectionAnimating());
  EXPECT_EQ(s.changes, 2);
  // Setting the rectangle it already has reports nothing.
  s.view.SetSelectionRect(0, 0, 1, 1);
  EXPECT_EQ(s.changes, 2);
  // Changing the rectangle is reported even while the selection is hidden.
  s.view.SetSelectionLeft(5);
  EXPECT_EQ(s.changes, 3);
}

// The frame shows in the two colours just outside the selection; the picture inside is
// untouched; handles only in the mode that resizes.
TEST(ViewSelection, FrameAndHandlesArePainted) {
  SelectionView s(80, 60, 1);
  s.view.SetSelectionColor1(QColor(0, 0, 255));
  s.view.SetSelectionColor2(QColor(255, 255, 0));
  s.view.SetSelectionRect(20, 20, 30, 20);
  s.view.SetSelection(true);
  // The grab covers the viewport, so picture-box points are shifted by the box's position o before
  // a pixel is read.
  auto shot = [&] { return s.view.viewport()->grab().toImage(); };
  auto isStripe = [](QColor c) { return c == QColor(0, 0, 255) || c == QColor(255, 255, 0); };
  const QPoint o = s.view.PicBox()->pos();
  const TSelBox handle = HandleBox(s.view.SelectionPicBoxRect(), THandle::hBottomRight);
  for (TActionMode mode : {TActionMode::amMoveSelection, TActionMode::amMoveResizeCreateSelection}) {
    s.view.SetActionMode(mode);
    const QImage img = shot();
    int blue = 0, yellow = 0;
    // The selection covers columns 20 to 49 and rows 20 to 39, so its frame lies on columns 19 and
    // 50 and rows 19 and 40. This walks the top row, corners included.
    for (int x = 19; x <= 50; ++x) {
      const QColor c = img.pixelColor(o + QPoint(x, 19));
      EXPECT_TRUE(isStripe(c)) << x;
      blue += c == QColor(0, 0, 255);
      yellow += c == QColor(255, 255, 0);
    }
    // The stripes move with the animation, so the test asks for a fair share of each colour among
    // the 32 pixels, not for fixed places.
    EXPECT_GT(blue, 8);
    EXPECT_GT(yellow, 8);
    EXPECT_TRUE(isStripe(img.pixelColor(o + QPoint(50, 40))));
    EXPECT_EQ(img.pixelColor(o + QPoint(20, 20)), QColor(96, 96, 96));
    // One pixel outside the frame the picture shows again, so the frame is a single pixel wide.
    EXPECT_EQ(img.pixelColor(o + QPoint(18, 30)), QColor(96, 96, 96));
    EXPECT_EQ(isStripe(img.pixelColor(o + QPoint(handle.left, handle.top))),
              mode == TActionMode::amMoveResizeCreateSelection);
  }
  // A new colour shows at the next drawing.
  s.view.SetSelectionColor1(QColor(0, 255, 0));
  const QImage img = shot();
  bool green = false;
  // Where the stripes stand is not known, so one green pixel anywhere in the row is enough.
  for (int x = 19; x <= 50; ++x) green |= img.pixelColor(o + QPoint(x, 19)) == QColor(0, 255, 0);
  EXPECT_TRUE(green);
  s.view.SetSelection(false);
  EXPECT_EQ(shot().pixelColor(o + QPoint(25, 19)), QColor(96, 96, 96));
}

TEST(ViewSelection, CursorsAnnounceTheDrag) {
  SelectionView s(80, 60, 1);
  s.view.SetActionMode(TActionMode::amMoveResizeCreateSelection);
  s.view.SetSelectionRect(20, 20, 20, 10);
  s.view.SetSelection(true);
  const TSelBox r = s.view.SelectionPicBoxRect();
  const TSelBox tm = HandleBox(r, THandle::hTopMiddle);
  const TSelBox tr = HandleBox(r, THandle::hTopRight);
  // The points are on two handles, inside the selection and outside it. Qt reports BitmapCursor
  // for any cursor made from a pixmap, so the last two cases share that shape.
  struct Case {
    QPoint at;
    Qt::CursorShape shape;
  } cases[] = {
      {QPoint(tm.left + 1, tm.top + 1), Qt::SizeVerCursor},
      {QPoint(tr.left + 1, tr.top + 1), Qt::SizeBDiagCursor},
      {QPoint(25, 25), Qt::BitmapCursor},  // the four arrows
      {QPoint(70, 50), Qt::BitmapCursor},  // the cross-hair
  };
  for (const Case& c : cases) {
    QTest::mouseMove(s.view.PicBox(), c.at);
    EXPECT_EQ(s.view.PicBox()->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
  // The picture box's event may replace the cursor.
  s.view.PicBox()->PicBoxOnSetCursor = [](TPicBox&, QCursor& c) { c = QCursor(Qt::WaitCursor); };
  QTest::mouseMove(s.view.PicBox(), QPoint(26, 26));
  EXPECT_EQ(s.view.PicBox()->cursor().shape(), Qt::WaitCursor);
}

}  // namespace
}  // namespace orv
