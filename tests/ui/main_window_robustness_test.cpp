// The main window under real use: folders that cannot be read, drops without a folder, the
// settings a start relies on, help and the commands that need no other window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "app/ui/file_list_view.h"
#include "app/ui/main_window.h"
#include "common/scoped_env.h"
#include "common/test_util.h"
#include "platform/app_printer.h"
#include "platform/settings_store.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using test::TScopedEnv;

// Runs a real TForm1 against throwaway folders and checks what it lists, stores, moves and
// reports. The fixture points the native user settings and HOME at temporary folders, and a test
// writes the settings it needs before MakeForm builds the window that reads them. Hooks on the
// window put messages and opened addresses into messages_ and opened_, so no dialog or browser
// gets in the way. Widgets and actions are found by object name, so renaming one in the window
// breaks these tests. The time format functions are checked on their own, without a window.
class RobustWindowTest : public ::testing::Test {
 protected:
  // Runs after the fixture's members are built, so the folders already exist. setPath has no
  // effect on QSettings objects that already exist, so it has to come before a test writes a
  // setting or builds a window.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    for (const char* name : {"a.bmp", "b.bmp"}) test::WritePicture(folder_ / name, 8, 6);
    fs::create_directories(home_.Path() / "pictures");
  }
  // The hooks are set after the constructor returns, so a message shown during construction would
  // not reach messages_. They capture the fixture, and several windows built in one test add to
  // the same two vectors.
  std::unique_ptr<TForm1> MakeForm(const std::vector<std::string>& arguments = {}) {
    auto form = std::make_unique<TForm1>(arguments, config_ / "bookmrks.dat");
    form->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    form->OpenUrl = [this](const QUrl& url) {
      opened_.push_back(url.toString().toStdString());
      return true;
    };
    return form;
  }
  QTreeWidget* List(TForm1& form) { return form.findChild<QTreeWidget*>("SLV1"); }
  // Reads column 0 from top to bottom, so the result shows the sort order as well as the contents.
  std::vector<std::string> Names(TForm1& form) {
    std::vector<std::string> names;
    for (int i = 0; i < List(form)->topLevelItemCount(); ++i)
      names.push_back(List(form)->topLevelItem(i)->text(0).toStdString());
    return names;
  }
  // Turns `folder` into a link to itself: every user, root too, fails to read it.
  static void MakeUnreadable(const fs::path& folder) {
    // The old folder has to go first, because a link cannot be created over an existing path. The
    // target is just the last name, resolved beside the link: /tmp/x/loop points to "loop", which
    // is /tmp/x/loop again, and the system gives up on the cycle. Permission bits would not stop
    // root.
    fs::remove_all(folder);
    fs::create_directory_symlink(folder.filename(), folder);
  }

  test::TTempDir config_{"robust_config"};
  test::TTempDir folder_{"robust_folder"};
  test::TTempDir home_{"robust_home"};
  // Must stay declared after home_, whose path it reads while being initialised. Members are
  // destroyed in reverse order, so this one goes before the folder does.
  TScopedEnv homeEnv_{"HOME", home_.Path().string()};
  std::vector<std::string> messages_;
  std::vector<std::string> opened_;
};

TEST_F(RobustWindowTest, AStoredFolderThatCannotBeReadStartsAtHome) {
  const fs::path loop = folder_.Path() / "loop";
  MakeUnreadable(loop);
  // Two different failures: the first path exists as a link but cannot be resolved, the second was
  // never created.
  for (const std::string& stored : {loop.string(), (folder_.Path() / "gone").string()}) {
    SCOPED_TRACE(stored);
    WriteSetting("Directory", stored);
    auto form = MakeForm();
    form->show();
    // The folder is not yet selected on a window that has only been built, so showing it and
    // handling pending events must come before TreeFolder is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->TreeFolder(), home_.Path().string());
    form->close();
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RobustWindowTest, AFolderThatTurnsUnreadableKeepsTheListAndSaysWhy) {
  auto form = MakeForm();
  form->show();
  form->SelectFolder(folder_.Path().string());
  ASSERT_EQ(Names(*form), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  // Shortcuts that belong to a window fire only while it is active, so the key press has to wait
  // for activation.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // From here no event loop runs until the checks are done: the tree's folder watcher would
  // otherwise notice the change and move the selection elsewhere.
  MakeUnreadable(folder_.Path());

  // F5, as the user presses it.
  QTest::keyClick(List(*form), Qt::Key_F5);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Cannot read folder " + folder_.Path().string()), std::string::npos)
      << messages_[0];
  EXPECT_EQ(Names(*form), (std::vector<std::string>{"a.bmp", "b.bmp"}));

  // "View All Files" fails as a whole: list, tick and caption stay as they were.
  auto* viewAll = form->findChild<QAction*>("ViewAllFiles1");
  // Triggering a checkable action flips its tick before the handler runs, so an unticked action
  // afterwards means the failed command set it back.
  viewAll->trigger();
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_FALSE(viewAll->isChecked());
  EXPECT_EQ(List(*form)->headerItem()->text(0), "Name (Images)");
  EXPECT_EQ(Names(*form), (std::vector<std::string>{"a.bmp", "b.bmp"}));

  // A header click sorts what is listed.
  QHeaderView* header = List(*form)->header();
  // The click goes to the viewport, which is the part of a header that receives the mouse, five
  // pixels into the first column. One click turns a, b into b, a, although reading the folder
  // again would fail at this point.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionPosition(0) + 5, header->height() / 2));
  EXPECT_EQ(Names(*form), (std::vector<std::string>{"b.bmp", "a.bmp"}));
  // The path is now a link to itself; remove deletes the link without following it.
  fs::remove(folder_.Path());
}

TEST_F(RobustWindowTest, DropsNeedAFolderAndAreMoves) {
  test::TTempDir from("robust_drop");
  // Three bytes are no valid picture: the move does not depend on the content.
  test::WriteFileBytes(from / "new.bmp", {1, 2, 3});
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(from / "new.bmp"))});

  // No folder selected (the stored one is gone): the file stays where it is.
  auto unplaced = MakeForm();
  ASSERT_EQ(unplaced->TreeFolder(), "");
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(unplaced.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  // Called directly, because a drag that was refused on entry would not lead to a drop.
  EXPECT_FALSE(unplaced->HandleDroppedFiles({from / "new.bmp"}));
  EXPECT_TRUE(fs::exists(from / "new.bmp"));

  // A picture given as argument selects the folder it lies in, which becomes the target of the
  // drop.
  auto form = MakeForm({folder_ / "a.bmp"});
  form->show();
  QCoreApplication::processEvents();
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                  Qt::NoModifier);
  ASSERT_EQ(form->TreeFolder(), folder_.Path().string());
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  // Sent after the accepted enter event, in the order of a real drag. sendEvent returns only when
  // the handler is done, so the file checks can follow at once.
  QApplication::sendEvent(form.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);  // the source must not keep a "copy"
  EXPECT_FALSE(fs::exists(from / "new.bmp"));
  EXPECT_TRUE(fs::exists(folder_ / "new.bmp"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RobustWindowTest, TheListIsADragSourceOfItsFolderWithTagOne) {
  auto form = MakeForm({folder_.Path().string()});  // a folder argument lists that folder
  form->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->TreeFolder(), folder_.Path().string());
  EXPECT_EQ(form->CurrentFileName(), "");
  auto* list = form->findChild<TFileListView*>("SLV1");
  EXPECT_EQ(list->Tag(), 1);
  // The tag must read the same through the method and through the Qt property.
  EXPECT_EQ(list->property("tag").toInt(), 1);
  EXPECT_TRUE(list->dragEnabled());
  // Row 1 is b.bmp, as the list starts sorted by name.
  list->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(list->SelectedPaths(), QStringList{QString::fromStdString(folder_ / "b.bmp")});
}

TEST_F(RobustWindowTest, TheLastGoodFolderIsKeptAndDeletionSettingsAreRead) {
  WriteSetting("Deletions", "1");
  WriteSetting("Confirm Deletions", "0");
  {
    auto form = MakeForm();
    // Checked before show: the deletion settings are already in effect once the window is built.
    EXPECT_EQ(form->DeletionMode(), 1);
    EXPECT_FALSE(form->ConfirmDeletions());
    form->show();
    form->SelectFolder(folder_.Path().string());
    // The tree loses its selection (its folder went away, say).
    form->findChild<QTreeView*>("STV1")->setCurrentIndex(QModelIndex());
    // Precondition for the check after the block: only with an empty tree does it prove that
    // closing stores the last folder listed, not the current selection.
    ASSERT_EQ(form->TreeFolder(), "");
    form->close();
  }
  EXPECT_EQ(ReadSetting("Directory", ""), folder_.Path().string());
  WriteSetting("Deletions", "0");
  EXPECT_EQ(MakeForm()->DeletionMode(), 0);
}

TEST_F(RobustWindowTest, SplitSizesHoldToThePixelFromStartToStart) {
  WriteSetting("LeftWidth", "213");
  WriteSetting("LeftHeight", "147");
  // Each start reads the sizes the previous close wrote, so an error of one pixel, 213 saved as
  // 212, would show at once and grow with each round.
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    auto form = MakeForm();
    form->show();
    QCoreApplication::processEvents();
    auto* left = form->findChild<QSplitter*>("Splitter1");
    auto* tree = form->findChild<QSplitter*>("Splitter2");
    EXPECT_EQ(left->sizes().value(0), 213);
    EXPECT_EQ(tree->sizes().value(0), 147);
    // A wider and taller window gives the room to the preview and the list.
    form->resize(form->width() + 100, form->height() + 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(left->sizes().value(0), 213);
    EXPECT_EQ(tree->sizes().value(0), 147);
    // Back to the earlier size, so that a larger window is not carried into the next start.
    form->resize(form->width() - 100, form->height() - 80);
    QCoreApplication::processEvents();
    form->close();
    EXPECT_EQ(ReadSetting("LeftWidth", ""), "213");
    EXPECT_EQ(ReadSetting("LeftHeight", ""), "147");
  }
}

TEST_F(RobustWindowTest, HelpFromTheDataFoldersAndTheContactCommands) {
  const std::string data = home_ / "data";
  // Both variables are set before the window is built, and neither path exists yet, so help
  // installed on the machine cannot be found by accident.
  TScopedEnv dataEnv("XDG_DATA_HOME", data);
  TScopedEnv dataDirs("XDG_DATA_DIRS", home_ / "none");
  auto form = MakeForm();
  auto trigger = [&](const char* name) { form->findChild<QAction*>(name)->trigger(); };

  // No pages anywhere: F1 says so instead of doing nothing.
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_F1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("help pages"), std::string::npos);
  EXPECT_TRUE(opened_.empty());
  messages_.clear();

  // The pages appear after the window was built and after F1 failed, so the commands below work
  // only if the folders are searched again on each use.
  const fs::path help = fs::path(data) / "Marrowfield/OrvellaTrial/help";
  fs::create_directories(help);
  // Two headings with ids: the title is what the user picks from, with &amp; read as "&", and the
  // id becomes the part of the address after "#".
  const std::string index =
      "<html><h2 id=\"browse\">Browsing</h2><p>x</p><h2 id=\"slides\">Slide &amp; show</h2></html>";
  test::WriteFileBytes(help / "index.html", std::vector<uint8_t>(index.begin(), index.end()));
  test::WriteFileBytes(help / "using-help.html", {'x'});
  const std::string base = QUrl::fromLocalFile(QString::fromStdString(help.string())).toString()
                               .toStdString();
  trigger("Contents1");
  trigger("HowToUseHelp1");
  QStringList offered;
  // "slide" has to find "Slide & show", so a match ignores case and may be just a part of the
  // title.
  form->ChooseHelpTopic = [&](const QStringList& titles) {
    offered = titles;
    return QString("slide");
  };
  trigger("SearchforHelpOn1");
  EXPECT_EQ(offered, (QStringList{"Browsing", "Slide & show"}));
  EXPECT_FALSE(form->findChild<QAction*>("SearchforHelpOn1")->isVisible());
  form->ChooseHelpTopic = [](const QStringList&) { return QString("nothing like it"); };
  trigger("SearchforHelpOn1");
  // messages_ was emptied after F1, so this also shows that the commands before it reported
  // nothing.
  EXPECT_EQ(messages_, std::vector<std::string>{"No help topic matches \"nothing like it\""});

  WriteSetting("Email", "help@example.org");
  trigger("Gotoourwebsite1");
  trigger("emailus1");
  // Addresses appear in the order of the triggers, and the search without a match adds none. The
  // web site has no stored value and falls back to its default; the mail address was stored after
  // the window was built, so it is read when the command runs.
  EXPECT_EQ(opened_, (std::vector<std::string>{base + "/index.html", base + "/using-help.html",
                                               base + "/index.html#slides",
                                               SettingDefault("Web Site"),
                                               "mailto:help@example.org"}));
}

TEST_F(RobustWindowTest, PrinterSetupSearchKeyAndDeadBookmarks) {
  auto form = MakeForm();
  QPrinter* seen = nullptr;
  form->RunPrinterSetup = [&](QPrinter& printer) { seen = &printer; };
  form->findChild<QAction*>("PrinterSetup1")->trigger();
  // Compares addresses: a copy with equal settings would not do.
  EXPECT_EQ(seen, &ApplicationPrinter());  // the printer every window prints on
  EXPECT_EQ(form->findChild<QAction*>("SearchFiles1")->shortcut(), QKeySequence(Qt::Key_F3));

  const std::string gone = folder_ / "gone";
  const std::string text = gone + "\n";
  test::WriteFileBytes(config_ / "bookmrks.dat", std::vector<uint8_t>(text.begin(), text.end()));
  // The file was written after the window was built, so the menu has to be loaded again. With a
  // single bookmark, its entry is the last action.
  form->LoadBookmarkMenu();
  form->findChild<QMenu*>("Bookmarks1")->actions().back()->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{gone + " no longer exists"});
}

// The zone goes together with the space that sets it apart, at either end: "t HH:mm:ss" gives
// "HH:mm:ss". A run such as "tttt" counts as one zone, and quoted text, doubled quotes included,
// passes unchanged.
TEST(ModifiedTextTest, TimesCarryNoTimeZone) {
  struct Case {
    const char* format;
    const char* without;
  };
  const Case cases[] = {
      {"h:mm:ss AP t", "h:mm:ss AP"},
      {"HH:mm:ss t", "HH:mm:ss"},
      {"t HH:mm:ss", "HH:mm:ss"},
      {"HH:mm:ss tttt", "HH:mm:ss"},
      {"HH 'o''clock' t", "HH 'o''clock'"},
      {"HH:mm 'at' ss", "HH:mm 'at' ss"},  // a quoted t is text
      {"HH:mm:ss", "HH:mm:ss"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeFormatWithoutZone(c.format), c.without) << c.format;
  for (const char* name : {"en_US", "de_DE", "fr_FR", "ja_JP"}) {
    const QLocale locale(name);
    // Holds the present moment, so the zone abbreviation taken below belongs to the same season; a
    // fixed date could fall on the other side of a daylight saving change.
    const auto noon = std::chrono::file_clock::now();
    const QString text = ModifiedText(noon, locale);
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    EXPECT_FALSE(text.endsWith(zone)) << name << ": " << text.toStdString();
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Garbage in the settings or the arguments: the window still starts, whole on the screen, at a
// folder it can list.
TEST_F(RobustWindowTest, GarbageSettingsAndArgumentsStillShowTheWindow) {
  // The loop lies inside the stored folder, so that folder must still be listed although one of
  // its entries cannot be read.
  const fs::path loop = folder_.Path() / "loop";
  MakeUnreadable(loop);
  // 5001 characters in one name, beyond what common file systems accept, so even asking whether
  // the path exists fails with an error.
  const std::string tooLong = "/" + std::string(5000, 'x');
  const std::string home = home_.Path().string(), stored = folder_.Path().string();
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // The folder is chosen in steps: a usable argument, then the stored folder, then home. With the
  // loop as argument and a readable "Directory" the stored folder is expected; without a stored
  // one, home is.
  const struct {
    const char* name;
    Settings settings;
    std::vector<std::string> arguments;
    std::string folder;  // listed after the start
  } cases[] = {
      {"empty argument", {{"Directory", stored}}, {""}, stored},
      {"argument too long", {}, {tooLong}, home},
      {"argument below a folder that cannot be read", {}, {(loop / "a.bmp").string()}, home},
      {"argument that cannot be read", {{"Directory", stored}}, {loop.string()}, stored},
      {"folder too long", {{"Directory", tooLong}}, {}, home},
      {"folder below a folder that cannot be read", {{"Directory", (loop / "sub").string()}}, {},
       home},
      {"empty folder", {{"Directory", ""}}, {}, home},
      {"30000 x 30000", {{"Width", "30000"}, {"Height", "30000"}}, {}, home},
      {"int max everywhere",
       {{"Left", "2147483647"}, {"Top", "2147483647"}, {"Width", "2147483647"},
        {"Height", "2147483647"}},
       {},
       home},
      {"far off the screen", {{"Left", "-100000"}, {"Top", "100000"}}, {}, home},
      {"no numbers", {{"Width", "wide"}, {"Height", ""}, {"Left", "9999999999999"}}, {}, home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case wrote and what its window may have saved on closing, so a case
    // sees only its own settings.
    QSettings("Marrowfield", "OrvellaTrial").clear();
    for (const auto& [name, value] : c.settings) WriteSetting(name, value);
    auto form = MakeForm(c.arguments);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    const QRect screen = form->screen()->availableGeometry();
    const QRect g = form->geometry();
    // The whole window rectangle must lie in the part of the screen free of panels. With int max
    // as both left and width, their sum no longer fits an int, so the values need limiting before
    // they are added.
    EXPECT_TRUE(screen.contains(g)) << g.x() << ", " << g.y() << ", " << g.width() << " x "
                                    << g.height() << " on " << screen.width() << " x "
                                    << screen.height();
    EXPECT_EQ(form->TreeFolder(), c.folder);
    form->close();
  }
  EXPECT_TRUE(messages_.empty());
}

// A bookmarks file of 100,000 lines, one of them 50 MB long: the menu shows the first hundred,
// each caption short, and says where the rest are; the file stays as it was.
TEST_F(RobustWindowTest, AHugeBookmarksFileKeepsTheMenuUsable) {
  const fs::path file = config_ / "bookmrks.dat";
  {
    // The block closes the stream, so the file is complete before its size is taken and the window
    // reads it.
    std::ofstream out(file, std::ios::binary);
    // 50u << 20 is 52,428,800 characters. The line comes first, so it is among the hundred shown
    // and its caption has to be cut.
    out << "/" << std::string(50u << 20, 'b') << "\r\n";
    for (int i = 0; i < 100000; ++i) out << "/pictures/folder " << i << "\r\n";
  }
  const auto sizeBefore = fs::file_size(file);
  auto form = MakeForm();
  const QList<QAction*> items = form->findChild<QMenu*>("Bookmarks1")->actions();
  // Three fixed entries, a hundred bookmarks and the closing notice make 104.
  ASSERT_EQ(items.size(), 3 + 100 + 1);
  for (qsizetype i = 3; i < items.size(); ++i) EXPECT_LE(items[i]->text().size(), 160);
  // Index 3 is the long line, so index 4 is the first ordinary folder; its text shows that the
  // carriage return was removed too.
  EXPECT_EQ(items[4]->text(), "/pictures/folder 0");
  EXPECT_FALSE(items.back()->isEnabled());
  EXPECT_EQ(items.back()->text(), "More bookmarks: Edit Bookmarks...");
  EXPECT_EQ(fs::file_size(file), sizeBefore);
}

}  // namespace
}  // namespace orv
