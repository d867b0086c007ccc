/*
 * Runs the main window and the about box as a user would and checks their named child objects,
 * their public state and the saved settings. The fixture gives each window test its own settings
 * folder and a folder of four small files. A window then takes its start folder from an argument
 * or from the saved settings, and later input reaches it as macros or dropped files. After showing
 * a window, tests pump the event loop so that posted work is done before they look.
 */
#include "app/ui/main_window.h"

#include <QKeyEvent>

#include "app/ui/about_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>

#include "common/test_util.h"
#include "platform/settings_store.h"

namespace orv {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QSettings object takes its path when it is constructed, so the path is set before any
    // window is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((config_.Path()).string()));
    // The files hold only their own names as text, so the tests rely on names and extensions, not
    // on picture data. The creation order differs from the sorted order on purpose of the listing
    // checks.
    for (const char* name : {"b.jpg", "a.png", "c.txt", ".hidden.jpg"})
      std::ofstream(folder_ / name) << name;
  }
  // As fixture members, both folders outlive the window that is local to a test body.
  test::TTempDir config_{"mainwindow_config"};
  test::TTempDir folder_{"mainwindow_folder"};
};

TEST_F(MainWindowTest, FirstRunDefaultsListingAndSettingsAtClose) {
  {
    // The inner block destroys the window before the settings are read back below.
    TForm1 form({folder_ / "b.jpg"});
    EXPECT_EQ(form.geometry().size(), QSize(620, 460));
    for (const char* name : {"ToolBar1", "SB1", "ALed1", "LeftMain", "LeftTop", "STV1", "Splitter2",
                             "LeftBottom", "SLV1", "Splitter1", "RightMain", "PGImage1", "Seconds",
                             "UpDown1", "OrvellaBtn", "CopyClipButton"})
      EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.FileMask(),
              "*.jpg;*.gif;*.bmp;*.ico;*.wmf;*.avi;*.pcx;*.png;*.tga;*.tif;*.webp;*.heic;*.avif;");
    EXPECT_EQ(form.TreeFolder(), folder_.Path().string());
    EXPECT_EQ(form.CurrentFileName(), folder_ / "b.jpg");
    auto* list = form.findChild<QTreeWidget*>("SLV1");
    ASSERT_EQ(list->topLevelItemCount(), 2);  // b.jpg and a.png; no text, no hidden file
    EXPECT_EQ(list->topLevelItem(0)->text(0), "a.png");
    EXPECT_EQ(form.findChild<QLabel*>("SB1Panel2")->text(), "2 files");
    // The list is already sorted by column 0, so this click reverses it: a.png, b.jpg becomes
    // b.jpg, a.png.
    form.SLV1ColumnClick(0);
    EXPECT_FALSE(form.SortState().ascending);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "b.jpg");
    form.SetViewAllFiles(true);
    // Showing all files adds c.txt, while .hidden.jpg stays out: four files less one gives 3.
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "Name (All)");
    form.close();
  }
  EXPECT_EQ(ReadSetting("Directory", ""), folder_.Path().string());
  EXPECT_EQ(ReadSetting("Width", ""), "620");
  // The fallback comes back unchanged, which proves that closing stored no value under this key.
  EXPECT_EQ(ReadSetting("BG Color", "untouched"), "untouched");  // not chosen this run
}

// Every tool button has an icon (the theme's or our drawing) and none hides in the bar's
// overflow at 1280 pixels, nor at the first run's 620.
TEST_F(MainWindowTest, ToolBarShowsEveryCommandAsAnIcon) {
  TForm1 form(std::vector<std::string>{});
  auto* bar = form.findChild<QToolBar*>("ToolBar1");
  // The same window shrinks from 1280 to 620, so the second pass also checks a bar that was laid
  // out wider before.
  for (int width : {1280, 620}) {
    form.resize(width, 700);
    form.show();
    QCoreApplication::processEvents();
    int buttons = 0;
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      QWidget* shown = bar->widgetForAction(a);
      ASSERT_NE(shown, nullptr) << a->objectName().toStdString();
      EXPECT_TRUE(shown->isVisible()) << width << " " << a->objectName().toStdString();
      // An action may be shown by a widget other than a button. Such a widget must be visible, but
      // it needs no icon and is not counted.
      if (qobject_cast<QToolButton*>(shown) != nullptr) {
        ++buttons;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(a->toolTip().isEmpty());
      }
    }
    EXPECT_EQ(buttons, 13);
    // Qt gives its overflow button this object name. If the bar has none, the loop has nothing to
    // check.
    for (auto* more : bar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
      EXPECT_FALSE(more->isVisible()) << width;
  }
  form.close();
}

// A window framed when it shows is placed then, once: a size the user gives it afterwards is not
// taken back by the later check meant for frames a window manager adds after showing.
TEST_F(MainWindowTest, AFramedWindowIsNotPlacedAgainLater) {
  TForm1 form(std::vector<std::string>{});
  form.show();
  QCoreApplication::processEvents();
  const QRect screen = form.screen()->availableGeometry();
  // Larger than the screen in both directions, so a second placement that fits the window to the
  // screen would change the size.
  form.resize(screen.width() + 100, screen.height() + 100);
  QTest::qWait(600);
  // Equal rectangles mean that no frame was added, and then the case under test does not arise.
  if (form.frameGeometry() == form.geometry()) GTEST_SKIP() << "no frame on this platform";
  EXPECT_EQ(form.size(), QSize(screen.width() + 100, screen.height() + 100));
  form.close();
}

TEST_F(MainWindowTest, MacrosShowTheLastOpenFileAndTwoArgumentsAreIgnored) {
  // Written before the window is built, because the constructor or the first showing restores the
  // folder from it.
  WriteSetting("Directory", folder_.Path().string());
  TForm1 form({"two", "arguments"});
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.TreeFolder(), folder_.Path().string());  // the last folder, restored
  EXPECT_EQ(form.CurrentFileName(), "");
  std::vector<QString> messages;
  form.ShowMessage = [&](const QString& m) { messages.push_back(m); };
  const std::string a = folder_ / "a.png", b = folder_ / "b.jpg";
  // Both macros run in order within one call, so the last file stays current. No message means
  // that neither was refused.
  form.OrvellaDdeServerExecuteMacro({"[Open(\"" + a + "\")]", "[Open(\"" + b + "\")]"});
  EXPECT_EQ(form.CurrentFileName(), b);
  EXPECT_TRUE(messages.empty());
  // A file handed over that is not there is reported, not silently left blank.
  form.OrvellaDdeServerExecuteMacro({"[Open(\"/x/gone.jpg\")]"});
  // A failed open leaves the earlier file current.
  EXPECT_EQ(form.CurrentFileName(), b);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot open file /x/gone.jpg");
  // A folder handed over is listed.
  test::TTempDir other("mainwindow_other");
  form.OrvellaDdeServerExecuteMacro({"[Open(\"" + other.Path().string() + "\")]"});
  EXPECT_EQ(form.TreeFolder(), other.Path().string());
  // Listing another folder changes the tree folder but not the current file.
  EXPECT_EQ(form.CurrentFileName(), b);
}

TEST_F(MainWindowTest, DroppedFilesMoveIntoTheTreeFolder) {
  test::TTempDir from("mainwindow_drop");
  test::WriteFileBytes(from / "dropped.jpg", {1, 2, 3});
  test::WriteFileBytes(from / "b.jpg", {9});
  TForm1 form({folder_ / "a.png"});
  std::vector<QString> messages;
  form.ShowMessage = [&](const QString& m) { messages.push_back(m); };
  form.show();
  QCoreApplication::processEvents();
  // The name that clashes comes first, so the test also shows that a refused file does not stop
  // the ones after it.
  form.HandleDroppedFiles({from / "b.jpg", from / "dropped.jpg"});
  ASSERT_EQ(messages.size(), 1u);  // b.jpg is there already
  EXPECT_TRUE(messages[0].contains("already exists"));
  auto* list = form.findChild<QTreeWidget*>("SLV1");
  // a.png, b.jpg and the newly moved dropped.jpg.
  EXPECT_EQ(list->topLevelItemCount(), 3);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems().first()->text(0), "dropped.jpg");
  EXPECT_EQ(form.CurrentFileName(), folder_ / "dropped.jpg");
}

TEST_F(MainWindowTest, EveryCommandIsEnabled) {
  TForm1 form;
  // Menu items and tool buttons alike: every command of the table has its window now.
  int commands = 0;
  // Climbs the parents from an action to the form. A separate window on the way, such as a dialog
  // owned by the form, rules the action out; menus are windows to Qt as well, so they are let
  // through.
  const auto ofTheMainWindow = [&form](const QObject* o) {
    for (o = o->parent(); o != nullptr && o != &form; o = o->parent()) {
      const auto* w = qobject_cast<const QWidget*>(o);
      if (w != nullptr && w->isWindow() && qobject_cast<const QMenu*>(w) == nullptr) return false;
    }
    return o == &form;
  };
  for (QAction* a : form.findChildren<QAction*>()) {
    // Unnamed actions, separators and the titles of submenus are not commands.
    if (a->objectName().isEmpty() || a->isSeparator() || a->menu() != nullptr) continue;
    if (!ofTheMainWindow(a) || !a->isVisible()) continue;  // hidden ones cannot be enabled
    ++commands;
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  }
  EXPECT_GE(commands, 40);
  EXPECT_NE(form.findChild<QMenu*>("PopupMenu1"), nullptr);
  EXPECT_NE(form.findChild<QMenu*>("PopupMenu2"), nullptr);
  EXPECT_EQ(form.findChild<QAction*>("Update1")->shortcut(), QKeySequence(Qt::Key_F5));
  // The keypad modifier makes this the plus key of the number pad, not the one on the main
  // keyboard.
  EXPECT_EQ(form.findChild<QAction*>("ZoomIn1")->shortcut(),
            QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
}

TEST(AboutBoxTest, CreditsScrollAndCtrlQShowsTheVersion) {
  TfAbout about(nullptr, "7.5.0.123", "Copyright Marrowfield Software");
  EXPECT_EQ(about.windowTitle(), "Orvella 7.5");
  // value(4) yields an empty string if there are fewer than five lines, so a short text fails the
  // check without an invalid access.
  EXPECT_EQ(about.Credits()->text().split('\n').value(4), "<<< Orvella 7.5 >>>");
  EXPECT_EQ(about.VersionLine()->text(), "Version 7.5.0.123");
  EXPECT_NE(about.findChild<QLabel*>("LegalLine"), nullptr);
  const int top = about.Credits()->y();
  about.Tick();
  EXPECT_EQ(about.Credits()->y(), top - 2);
  // One more step of 2 would reach -583; instead the credits start again at 100.
  about.Credits()->move(0, -581);
  about.Tick();
  EXPECT_EQ(about.Credits()->y(), 100);
  about.show();
  EXPECT_TRUE(about.VersionLine()->isHidden());
  // sendEvent delivers directly to the dialog, so the result does not depend on keyboard focus.
  // The line shows only while the keys are held.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
  QCoreApplication::sendEvent(&about, &press);
  EXPECT_FALSE(about.VersionLine()->isHidden());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
  QCoreApplication::sendEvent(&about, &release);
  EXPECT_TRUE(about.VersionLine()->isHidden());

  // With these short strings the box shows the bare name and creates no legal line.
  TfAbout shortVersion(nullptr, "0.1", "short");
  EXPECT_EQ(shortVersion.VersionLine()->text(), "Orvella");
  EXPECT_EQ(shortVersion.findChild<QLabel*>("LegalLine"), nullptr);
}

}  // namespace
}  // namespace orv
