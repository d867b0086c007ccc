#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/preview_fit.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_pane.h"
#include "common/test_util.h"
#include "platform/settings_store.h"
#include "app/ui/full_screen_view.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

// A main window on a folder of three small pictures, with its messages and the image view's
// loads recorded.
class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) test::WritePicture(folder_ / name, 40, 30);
    form_ = std::make_unique<TForm1>(std::vector<std::string>{}, config_ / "bookmrks.dat");
    form_->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    form_->Preview()->PGImage1()->OnPixelGraphicChange = [this](TPGImage&) { ++loads_; };
    form_->show();
    form_->SelectFolder(folder_.Path().string());
    list_ = form_->findChild<QTreeWidget*>("SLV1");
    ASSERT_EQ(list_->topLevelItemCount(), 3);
  }
  void TearDown() override { form_->close(); }

  std::string Panel(int i) const {
    return form_->findChild<QLabel*>(QString("SB1Panel%1").arg(i))->text().toStdString();
  }
  // The list's selected names and the focused one.
  std::string Selection() const {
    std::string s;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
      if (list_->topLevelItem(i)->isSelected()) s += list_->topLevelItem(i)->text(0).toStdString()[0];
    const QTreeWidgetItem* focused = list_->currentItem();
    return s + "/" + (focused ? focused->text(0).toStdString().substr(0, 1) : "-");
  }
  void Focus(int index, bool select = true) {
    list_->setCurrentItem(list_->topLevelItem(index), 0, QItemSelectionModel::NoUpdate);
    if (select) list_->topLevelItem(index)->setSelected(true);
  }

  test::TTempDir config_{"preview_config"};
  test::TTempDir folder_{"preview_folder"};
  std::unique_ptr<TForm1> form_;
  QTreeWidget* list_ = nullptr;
  std::vector<std::string> messages_;
  int loads_ = 0;
};

TEST_F(PreviewWindowTest, LoadsRunLaterAndShowTheLastName) {
  const std::string a = folder_ / "a.bmp", c = folder_ / "c.bmp";
  form_->ShowPreview(a);
  form_->ShowPreview(folder_ / "b.bmp");
  form_->ShowPreview(c);
  EXPECT_EQ(loads_, 0);  // nothing before the window handles events
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 3);  // once per request, each time the last file
  EXPECT_EQ(form_->Preview()->PGImage1()->FileName(), c);
  EXPECT_EQ(Panel(1), "4K");  // 3654 bytes
  EXPECT_EQ(Panel(3), " c.bmp  (40 x 30)");
  EXPECT_EQ(form_->ShownType(), "BMP");
  EXPECT_EQ(form_->Preview()->PGImage1()->geometry(), QRect(4, 4, 40, 30));
  EXPECT_FALSE(form_->findChild<QWidget*>("ALed1")->isHidden());

  EXPECT_EQ(form_->windowTitle(), TForm1::Caption() + " - c.bmp");
  EXPECT_TRUE(TForm1::Caption().startsWith("Orvella"));

  form_->ShowPreview(folder_ / "gone.bmp");
  QCoreApplication::processEvents();
  EXPECT_EQ(Panel(1), "1K");
  EXPECT_EQ(Panel(3), " gone.bmp");  // the file tried, without the last good file's size
  EXPECT_EQ(form_->Preview()->VisibleViewer(), nullptr);
  EXPECT_TRUE(messages_.empty());
  // The pane says which file and why, where the picture would be.
  const QLabel* note = form_->Preview()->Note();
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().startsWith("gone.bmp\n\n")) << note->text().toStdString();
  EXPECT_GT(note->text().size(), QString("gone.bmp\n\n").size());
  EXPECT_EQ(form_->windowTitle(), TForm1::Caption() + " - gone.bmp");

  // The next good file takes the note away.
  form_->ShowPreview(a);
  QCoreApplication::processEvents();
  EXPECT_FALSE(note->isVisible());
  EXPECT_EQ(form_->Preview()->VisibleViewer(), form_->Preview()->PGImage1());
}

// Broken files of every kind leave a note with the engine's message in the pane and no box, so
// nothing stops keyboard browsing or a slide show.
TEST_F(PreviewWindowTest, BrokenFilesLeaveANoteAndNoBox) {
  test::WriteFileBytes(folder_ / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'});
  test::WriteFileBytes(folder_ / "bad.ico", {0, 0, 1, 0, 1, 0, 9, 9});
  const QLabel* note = form_->Preview()->Note();
  form_->ShowPreview(folder_ / "bad.jpg");
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->Preview()->VisibleViewer(), nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().startsWith("bad.jpg\n\nJPG: ")) << note->text().toStdString();
  form_->ShowPreview(folder_ / "bad.ico");
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->Preview()->VisibleViewer(), nullptr);
  EXPECT_EQ(note->text(), "bad.ico\n\nError reading image file");
  EXPECT_TRUE(messages_.empty());
}

// F11 shows the listed files full screen from the one on show; the keys step through them (a
// broken one leaves a note and the next key goes on), Esc leaves and selects the last one.
TEST_F(PreviewWindowTest, FullScreenStepsThroughTheListAndEscLeaves) {
  test::WriteFileBytes(folder_ / "b.bmp", {'B', 'M', 1, 2});  // now broken
  test::WritePicture(folder_ / "c.bmp", 4000, 3000);        // larger than any screen here
  form_->ShowPreview(folder_ / "a.bmp");
  QCoreApplication::processEvents();
  QTest::keyClick(form_.get(), Qt::Key_F11);
  auto* view = form_->findChild<TFullScreenView*>("FullScreenView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->isFullScreen());
  EXPECT_EQ(view->FileName(), folder_ / "a.bmp");
  EXPECT_EQ(view->Shown().size(), QSize(40, 30));  // small pictures keep their size

  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(view->FileName(), folder_ / "b.bmp");
  EXPECT_TRUE(view->Shown().isNull());
  EXPECT_TRUE(view->Note().startsWith("b.bmp\n\n")) << view->Note().toStdString();
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(view->FileName(), folder_ / "c.bmp");
  // Fitted to the screen, aspect kept.
  const QSize screen = view->size();
  EXPECT_TRUE(view->Shown().width() == screen.width() || view->Shown().height() == screen.height());
  EXPECT_LE(view->Shown().width(), screen.width());
  EXPECT_LE(view->Shown().height(), screen.height());
  QTest::keyClick(view, Qt::Key_Right);  // wraps round as Next does
  EXPECT_EQ(view->FileName(), folder_ / "a.bmp");
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(view->FileName(), folder_ / "c.bmp");
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(view->FileName(), folder_ / "a.bmp");
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(view->FileName(), folder_ / "c.bmp");

  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(Selection(), "c/c");
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->CurrentFileName(), folder_ / "c.bmp");

  // A double-click on the picture goes full screen too.
  QTest::mouseDClick(form_->Preview()->PGImage1()->PicBox(), Qt::LeftButton);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->FileName(), folder_ / "c.bmp");
  QTest::mouseDClick(view, Qt::LeftButton);
  EXPECT_FALSE(view->isVisible());
}

// A wheel notch at a viewport point, with or without Ctrl, where the view gets it (X delivers
// it to the picture box under the pointer, from where it goes up to the viewport).
void Wheel(TPGImage* view, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
  QWidget* viewport = view->viewport();
  QWheelEvent e(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &e);
}

// Ctrl+wheel zooms about the pointer, Ctrl+1 shows 100 %, a drag pans by its distance, the
// wheel alone scrolls, Ctrl+0 and a new file return to the pane's own sizes; the zoom shows in
// the status bar throughout.
TEST_F(PreviewWindowTest, ZoomAboutThePointerPanAndReset) {
  test::WritePicture(folder_ / "big.bmp", 1600, 1200);
  form_->resize(900, 700);
  form_->ShowPreview(folder_ / "big.bmp");
  QCoreApplication::processEvents();
  TPreviewPane* pane = form_->Preview();
  TPGImage* view = pane->PGImage1();
  const QRect fitted = view->geometry();
  const double fit = pane->ShownZoom();
  ASSERT_LT(fit, 0.6);
  EXPECT_EQ(Panel(4), ZoomText(fit));
  EXPECT_FALSE(pane->Zoomed());

  // The picture point (in picture pixels) under a viewport point.
  auto spot = [&](QPoint inViewport) {
    return QPointF(view->PicBox()->mapFrom(view->viewport(), inViewport)) / pane->ShownZoom();
  };
  auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1; };

  Wheel(view, QPoint(30, 20), 120, Qt::ControlModifier);
  EXPECT_TRUE(pane->Zoomed());
  EXPECT_DOUBLE_EQ(pane->ShownZoom(), fit * 1.25);
  EXPECT_EQ(view->geometry(), pane->rect().adjusted(4, 4, -4, -4));  // the view fills the pane
  EXPECT_EQ(Panel(4), ZoomText(fit * 1.25));

  QTest::keyClick(form_.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(pane->ShownZoom(), 1);
  EXPECT_EQ(view->PicBox()->size(), QSize(1600, 1200));
  EXPECT_EQ(Panel(4), "100%");

  // In and out about points where the scroll range allows the point to stay.
  const struct {
    QPoint at;
    int delta;
    double zoom;
  } notches[] = {{{200, 150}, 120, 1.25}, {{120, 300}, 240, 1.953125}, {{300, 100}, -120, 1.5625}};
  for (const auto& n : notches) {
    const QPointF before = spot(n.at);
    Wheel(view, n.at, n.delta, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pane->ShownZoom(), n.zoom);
    EXPECT_TRUE(near(spot(n.at), before)) << n.delta << ": " << spot(n.at).x() << "," << spot(n.at).y();
  }
  // Zooming out passes 100 % only after stopping there.
  Wheel(view, QPoint(100, 100), -480, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(pane->ShownZoom(), 1);

  // Dragging moves the picture with the pointer: the scroll position by the drag distance.
  QScrollBar* h = view->horizontalScrollBar();
  QScrollBar* v = view->verticalScrollBar();
  h->setValue(100);
  v->setValue(100);
  QTest::mousePress(view->PicBox(), Qt::LeftButton, {}, QPoint(400, 400));
  QTest::mouseMove(view->PicBox(), QPoint(360, 370));
  QTest::mouseRelease(view->PicBox(), Qt::LeftButton, {}, QPoint(360, 370));
  EXPECT_EQ(h->value(), 140);
  EXPECT_EQ(v->value(), 130);
  // The wheel alone scrolls.
  Wheel(view, QPoint(50, 50), -120, Qt::NoModifier);
  EXPECT_GT(v->value(), 130);
  EXPECT_DOUBLE_EQ(pane->ShownZoom(), 1);

  // A larger window keeps the zoom and gives the view the room.
  form_->resize(1000, 760);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(pane->ShownZoom(), 1);
  EXPECT_EQ(view->geometry(), pane->rect().adjusted(4, 4, -4, -4));
  form_->resize(900, 700);
  QCoreApplication::processEvents();

  QTest::keyClick(form_.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_FALSE(pane->Zoomed());
  EXPECT_EQ(view->geometry(), fitted);
  EXPECT_EQ(Panel(4), ZoomText(fit));

  // A new file starts in the pane's sizes.
  QTest::keyClick(form_.get(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_TRUE(pane->Zoomed());
  form_->ShowPreview(folder_ / "a.bmp");
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->Zoomed());
  EXPECT_EQ(view->geometry(), QRect(4, 4, 40, 30));
  EXPECT_EQ(Panel(4), "100%");
  // A file that cannot be shown has no zoom.
  test::WriteFileBytes(folder_ / "bad.bmp", {'B', 'M', 1});
  form_->ShowPreview(folder_ / "bad.bmp");
  QCoreApplication::processEvents();
  EXPECT_EQ(Panel(4), "");
}

// A scaled-down picture is drawn from an area-averaged copy, made on a worker: one-pixel black
// and white stripes come out grey, where sampling would show black or white.
TEST_F(PreviewWindowTest, FittedPicturesAreAveragedNotSampled) {
  TPixelGraphic stripes;
  stripes.SetSize(1500, 1000, TBitCount::bc24);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1500; ++x) stripes.SetPixels(x, y, x % 2 ? 0xFFFFFF : 0);
  stripes.SaveToFile(folder_ / "stripes.bmp");
  form_->resize(800, 600);
  form_->ShowPreview(folder_ / "stripes.bmp");
  QCoreApplication::processEvents();
  TPGImage* view = form_->Preview()->PGImage1();
  ASSERT_LT(form_->Preview()->ShownZoom(), 0.7);
  for (int i = 0; i < 500 && view->DisplayCopy() == nullptr; ++i) {
    view->viewport()->repaint();  // paints start the copy
    QTest::qWait(10);
  }
  const TPixelGraphic* copy = view->DisplayCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(QSize(copy->Width(), copy->Height()), view->PicBox()->size());
  for (int x : {0, 1, copy->Width() / 2, copy->Width() - 2}) {
    const TColor c = copy->Pixels(x, copy->Height() / 2);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 40) << x;
  }
}

// The slide show steps the full-screen view while it is open; S there starts and stops it.
// The view reads the next file ahead in the direction of travel.
TEST_F(PreviewWindowTest, SlideShowRunsInFullScreenAndTheNextFileIsReadAhead) {
  auto* timer = form_->findChild<QTimer*>("Timer1");
  form_->ShowPreview(folder_ / "a.bmp");
  QCoreApplication::processEvents();
  QTest::keyClick(form_.get(), Qt::Key_F11);
  auto* view = form_->findChild<TFullScreenView*>("FullScreenView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->PrefetchIndex(), 1);
  QTest::keyClick(view, Qt::Key_S);
  EXPECT_TRUE(form_->SlideShowRunning());
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
  EXPECT_EQ(view->FileName(), folder_ / "b.bmp");
  EXPECT_EQ(view->Shown().size(), QSize(40, 30));
  EXPECT_EQ(view->PrefetchIndex(), 2);
  QTest::keyClick(view, Qt::Key_Left);  // going back reads the one before
  EXPECT_EQ(view->FileName(), folder_ / "a.bmp");
  EXPECT_EQ(view->PrefetchIndex(), 2);  // a's previous wraps round to c
  QTest::keyClick(view, Qt::Key_Left);
  EXPECT_EQ(view->FileName(), folder_ / "c.bmp");
  EXPECT_EQ(view->PrefetchIndex(), 1);
  QTest::keyClick(view, Qt::Key_S);
  EXPECT_FALSE(form_->SlideShowRunning());
  // The list is not touched while the view shows; leaving selects the last file.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(Selection(), "c/c");
}

// A JPEG at least twice the room's size decodes at 1/2, 1/4 or 1/8, never below the room; other
// files and smaller JPEGs decode whole. The fitted picture keeps the room's aspect either way.
TEST(FullScreenPrepare, LargeJpegsDecodeSmallerButNeverBelowTheRoom) {
  test::TTempDir folder("full_screen_prepare");
  test::WritePicture(folder / "photo.jpg", 1200, 800);
  test::WritePicture(folder / "photo.bmp", 1200, 800);
  const struct {
    const char* file;
    QSize room;
    int decodedWidth;
  } cases[] = {{"photo.jpg", {300, 200}, 300},  {"photo.jpg", {500, 400}, 600},
               {"photo.jpg", {700, 500}, 1200}, {"photo.jpg", {1600, 1200}, 1200},
               {"photo.bmp", {300, 200}, 1200}};
  for (const auto& c : cases) {
    const auto prepared = TFullScreenView::Prepare(folder / c.file, 3, c.room, false);
    ASSERT_NE(prepared.picture, nullptr) << prepared.note.toStdString();
    EXPECT_EQ(prepared.index, 3);
    EXPECT_EQ(prepared.picture->Width(), c.decodedWidth) << c.file << " " << c.room.width();
    const QSize fitted = QSize(1200, 800).scaled(c.room, Qt::KeepAspectRatio).boundedTo({1200, 800});
    EXPECT_NEAR(prepared.shown.width(), fitted.width(), 1);
    EXPECT_NEAR(prepared.shown.height(), fitted.height(), 1);
  }
  // A cancelled read (its result is dropped) and a missing file never throw.
  const std::atomic<bool> cancelled{true};
  TFullScreenView::Prepare(folder / "photo.jpg", 0, {300, 200}, false, &cancelled);
  const auto missing = TFullScreenView::Prepare(folder / "none.jpg", 0, {300, 200}, false);
  EXPECT_EQ(missing.picture, nullptr);
  EXPECT_TRUE(missing.note.startsWith("none.jpg\n\n")) << missing.note.toStdString();
}

TEST_F(PreviewWindowTest, SelectingShowsOnceAndAutoZoomReloads) {
  list_->topLevelItem(1)->setSelected(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(form_->CurrentFileName(), folder_ / "b.bmp");
  // Clicking the selected file again does not load it again.
  list_->clearSelection();
  list_->topLevelItem(1)->setSelected(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 1);

  form_->SetAutoZoom(true);
  const QRect pane = form_->Preview()->rect();
  EXPECT_GT(form_->Preview()->PGImage1()->width(), 40);
  EXPECT_LE(form_->Preview()->PGImage1()->geometry().right(), pane.right() - 4);
  form_->SetAutoZoom(false);  // shows the selected file again at its natural size
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 2);
  EXPECT_EQ(form_->Preview()->PGImage1()->size(), QSize(40, 30));
}

TEST_F(PreviewWindowTest, CopyAndBackgroundColour) {
  form_->ShowPreview(folder_ / "a.bmp");
  QCoreApplication::processEvents();
  QApplication::clipboard()->clear();
  form_->findChild<QAction*>("Copytoclipboard1")->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 30));

  EXPECT_FALSE(form_->ColorChanged());
  form_->ChooseColor = [](const QColor&) { return QColor(); };  // cancelled
  form_->ChooseBackgroundColor();
  EXPECT_FALSE(form_->ColorChanged());
  form_->ChooseColor = [](const QColor&) { return QColor(1, 2, 3); };
  form_->findChild<QAction*>("SetColor")->trigger();
  EXPECT_TRUE(form_->ColorChanged());
  form_->close();
  EXPECT_EQ(ReadSetting("BG Color", ""), std::to_string(1 | 2 << 8 | 3 << 16));
}

TEST_F(PreviewWindowTest, NextAndPreviousSteps) {
  struct Case {
    const char* step;
    const char* before;  // selected names / focused name ("-": none)
    const char* after;
  };
  const Case cases[] = {
      {"next", "c/c", "a/a"},      // from the last to the first
      {"previous", "a/a", "c/c"},  // from the first to the last
      {"next", "/-", "a/a"},       // no focus: the first
      {"previous", "/-", "c/c"},   // no focus: the last
      {"next", "ac/a", "bc/b"},    // only the focused item is deselected
      {"previous", "b/-", "bc/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " from " + c.before);
    form_->RefreshList();
    const std::string before = c.before;
    for (size_t i = 0; before[i] != '/'; ++i) list_->topLevelItem(before[i] - 'a')->setSelected(true);
    if (before.back() != '-') Focus(before.back() - 'a', false);
    ASSERT_EQ(Selection(), c.before);
    if (std::string(c.step) == "next")
      form_->NextImage();
    else
      form_->PreviousImage();
    EXPECT_EQ(Selection(), c.after);
  }
}

TEST_F(PreviewWindowTest, SingleItemIsNotLoadedAgain) {
  std::filesystem::remove(folder_ / "b.bmp");
  std::filesystem::remove(folder_ / "c.bmp");
  form_->RefreshList();
  form_->NextImage();
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 1);
  form_->NextImage();
  form_->PreviousImage();
  QCoreApplication::processEvents();
  EXPECT_EQ(Selection(), "a/a");
  EXPECT_EQ(loads_, 1);
}

TEST_F(PreviewWindowTest, SlideShowStartsStopsAndTakesTheNewInterval) {
  auto* button = form_->findChild<QAction*>("OrvellaBtn");
  auto* bookmarks = form_->findChild<QMenu*>("Bookmarks1");
  auto* timer = form_->findChild<QTimer*>("Timer1");
  auto* seconds = form_->findChild<QSpinBox*>("UpDown1");
  button->setChecked(true);
  EXPECT_TRUE(form_->SlideShowRunning());
  EXPECT_FALSE(bookmarks->isEnabled());
  EXPECT_EQ(Selection(), "a/a");  // the first file shows at once
  EXPECT_EQ(timer->interval(), 4000);
  seconds->setValue(7);
  EXPECT_EQ(timer->interval(), 7000);
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));  // one tick
  EXPECT_EQ(Selection(), "b/b");
  button->setChecked(false);
  EXPECT_FALSE(form_->SlideShowRunning());
  EXPECT_TRUE(bookmarks->isEnabled());

  // An empty folder: the button comes back up with the message.
  test::TTempDir empty("preview_empty");
  form_->SelectFolder(empty.Path().string());
  button->setChecked(true);
  EXPECT_FALSE(button->isChecked());
  EXPECT_FALSE(form_->SlideShowRunning());
  EXPECT_TRUE(bookmarks->isEnabled());
  EXPECT_EQ(messages_,
            std::vector<std::string>{"You must select a directory with files to run a Orvella"});
}

TEST_F(PreviewWindowTest, AFileShownAgainAfterFailedLoadsComesBack) {
  test::WriteFileBytes(folder_ / "d.bmp", {'B', 'M', 1, 2});
  test::WriteFileBytes(folder_ / "e.bmp", {'B', 'M', 3});
  form_->RefreshList();
  auto select = [&](int index) {
    list_->clearSelection();
    list_->topLevelItem(index)->setSelected(true);
    QCoreApplication::processEvents();
  };
  select(0);  // a.bmp
  ASSERT_EQ(form_->Preview()->VisibleViewer(), form_->Preview()->PGImage1());
  select(3);  // d.bmp fails
  EXPECT_EQ(Panel(3), " d.bmp");
  select(4);  // e.bmp fails
  EXPECT_EQ(Panel(3), " e.bmp");
  EXPECT_EQ(form_->Preview()->VisibleViewer(), nullptr);
  select(0);
  EXPECT_EQ(form_->Preview()->VisibleViewer(), form_->Preview()->PGImage1());
  EXPECT_EQ(Panel(3), " a.bmp  (40 x 30)");
  // The failed file is tried again when it is chosen again, not taken for shown.
  select(3);
  select(3);
  EXPECT_EQ(Panel(3), " d.bmp");
}

TEST_F(PreviewWindowTest, NumberPadPlusFitsAndMinusShowsTheNaturalSize) {
  list_->topLevelItem(0)->setSelected(true);
  QCoreApplication::processEvents();
  TPGImage* view = form_->Preview()->PGImage1();
  ASSERT_EQ(view->size(), QSize(40, 30));
  // As X delivers them: the plus and minus keys with the keypad modifier, to the list.
  QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+");
  QApplication::sendEvent(list_, &plus);
  EXPECT_GT(view->width(), 40);
  QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, "-");
  QApplication::sendEvent(list_, &minus);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->size(), QSize(40, 30));
  // The main keyboard's plus stays the list's own.
  QKeyEvent mainPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
  QApplication::sendEvent(list_, &mainPlus);
  EXPECT_EQ(view->size(), QSize(40, 30));
}

TEST_F(PreviewWindowTest, HeaderClicksSortWithoutReadingTheFolderAgain) {
  list_->topLevelItem(1)->setSelected(true);  // b.bmp, shown and focused
  Focus(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(loads_, 1);
  // A file that appears meanwhile is not listed by a sort: only a refresh reads the folder.
  test::WritePicture(folder_ / "d.bmp", 4, 4);
  QHeaderView* header = list_->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(0) + 5, header->height() / 2));  // descending
  ASSERT_EQ(list_->topLevelItemCount(), 3);
  EXPECT_EQ(list_->topLevelItem(0)->text(0), "c.bmp");
  EXPECT_EQ(Selection(), "b/b");
  QCoreApplication::processEvents();
  EXPECT_EQ(loads_, 1);  // still shown, not loaded again
  // Next continues from the shown file in the new order.
  form_->NextImage();
  QCoreApplication::processEvents();
  EXPECT_EQ(Selection(), "a/a");
  EXPECT_EQ(form_->CurrentFileName(), folder_ / "a.bmp");
}

}  // namespace
}  // namespace orv
