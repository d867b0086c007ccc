// The file search window driven as a user would: typing, clicks, Enter, Esc, double clicks.
// The walk runs on the window's worker, so every check waits for the search to end.
#include "app/ui/search_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/test_util.h"
#include "platform/settings_store.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Follows the number of finds in the status line, leading space included. The wording is the same
// for every count, so one match reads "1 files found - ...".
constexpr const char* kFound = " files found - Double click filename to view.";

// Each test gets a new window over its own small file tree. The window's callbacks are replaced by
// lambdas that read or fill the members below, so a test sets up volumes_, drives the controls,
// waits for the worker to end, then compares results, messages_ and shown_ without a main window.
class SearchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirected before the window is built, so user settings it reads or writes in the native
    // format stay in the temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    // Four of these match the default "*.jpg": b.jpg, A.JPG, sub/d.jpeg and other/f.jpg, so case
    // is ignored and .jpeg counts too. c.png, the hidden file and the file in the hidden folder
    // must stay out.
    for (const char* name : {"b.jpg", "A.JPG", "c.png", ".hidden.jpg", "sub/d.jpeg",
                             ".private/e.jpg", "other/f.jpg"}) {
      fs::create_directories((tree_.Path() / name).parent_path());
      std::ofstream(tree_.Path() / name) << "x";
    }
    win_ = std::make_unique<TfSearch>();
    // The callbacks are set before show(), because showing the window fills the drive box. This
    // one reads volumes_ through the fixture at each call, so a test can still change the list
    // later.
    win_->MountedVolumes = [this] { return volumes_; };
    win_->CurrentFolder = [this] { return tree_.Path().string(); };
    win_->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    win_->ShowFoundFile = [this](const std::string& path) { shown_.push_back(path); };
    win_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
  }

  template <typename T>
  T* Control(const char* name) {
    // findChild matches the object name and the type together, so a wrong T gives null just like a
    // wrong name.
    T* control = win_->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  void Type(const char* name, const std::string& text) {
    auto* edit = Control<QLineEdit>(name);
    // Cleared first, since typed keys are added to the text already there.
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
  }

  // Types into the box's own line edit, so the folder need not be one of the offered items.
  void TypeFolder(const std::string& folder) {
    auto* box = Control<QComboBox>("DriveComboBox1");
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), QString::fromStdString(folder));
  }

  bool WaitForEnd() {
    // qWaitFor keeps handling events while it waits, which lets the end of the walk reach the
    // window. A plain sleep on this thread would hold it back. Gives false after 20 seconds.
    return QTest::qWaitFor([this] { return !win_->Searching(); }, 20000);
  }

  // Needs an idle window, as btnFind is hidden while a search runs.
  void Find() {
    QTest::mouseClick(Control<QPushButton>("btnFind"), Qt::LeftButton);
    EXPECT_TRUE(WaitForEnd());
  }

  std::string At(const char* name) const { return (tree_.Path() / name).string(); }

  std::vector<std::string> ListedLines() {
    std::vector<std::string> lines;
    // Read through the view's model, so the tests check what the list displays apart from what
    // Results() returns.
    QAbstractItemModel* model = win_->ListBox1()->model();
    for (int row = 0; row < model->rowCount(); ++row)
      lines.push_back(model->index(row, 0).data().toString().toStdString());
    return lines;
  }

  test::TTempDir config_{"search_config"};
  test::TTempDir tree_{"search_tree"};
  std::vector<TMountedVolume> volumes_;
  std::vector<std::string> messages_;
  std::vector<std::string> shown_;
  // Declared last and so destroyed first: the folders and vectors its callbacks use outlive the
  // window.
  std::unique_ptr<TfSearch> win_;
};

TEST_F(SearchWindowTest, StartsIdleWithTheControlsAndTexts) {
  EXPECT_EQ(win_->windowTitle(), "File Search");
  EXPECT_TRUE(win_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(win_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Control<QGroupBox>("RG1")->title(), "Search");
  EXPECT_EQ(Control<QRadioButton>("RG1Item0")->text(), "All Drives");
  EXPECT_EQ(Control<QRadioButton>("RG1Item1")->text(), "Selected Drive");
  // This default is why a plain Find() walks the current folder, the test's tree, and not the
  // mounted volumes.
  EXPECT_TRUE(Control<QRadioButton>("RG1Item1")->isChecked());
  EXPECT_EQ(Control<QLabel>("Label1")->text(), "Search for");
  EXPECT_EQ(Control<QLineEdit>("SearchFor")->text(), "*.jpg");
  EXPECT_EQ(Control<QPushButton>("btnFind")->text(), "Find");
  EXPECT_TRUE(Control<QPushButton>("btnFind")->isVisible());
  EXPECT_EQ(Control<QPushButton>("btnStop")->text(), "Stop");
  EXPECT_FALSE(Control<QPushButton>("btnStop")->isVisible());
  EXPECT_NE(Control<QListView>("ListBox1"), nullptr);
  EXPECT_EQ(Control<QLabel>("SB1Panel0")->text(),
            "Double click filename after a search to view the file");
  EXPECT_FALSE(win_->Searching());
}

TEST_F(SearchWindowTest, TheDriveBoxOffersTheCurrentFolderThenTheFileSystems) {
  // Four volumes give three items: proc is left out, the network mount is offered, and the tree's
  // own mount is not repeated because it already leads the box as the current folder.
  volumes_ = {{"/", "ext4", "/dev/sda2"},
              {"/proc", "proc", "proc"},
              {"/mnt/nas", "nfs4", "nas:/photos"},
              {tree_.Path().string(), "ext4", "/dev/sdb1"}};
  // The show in SetUp ran while volumes_ was still empty.
  win_->hide();
  win_->show();  // filled again each time the window shows
  auto* box = Control<QComboBox>("DriveComboBox1");
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i)
    items.push_back(box->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{tree_.Path().string(), "/", "/mnt/nas"}));
  EXPECT_EQ(box->currentText().toStdString(), tree_.Path().string());

  // The drive box counts only for "Selected Drive".
  QTest::mouseClick(Control<QRadioButton>("RG1Item0"), Qt::LeftButton);
  EXPECT_FALSE(box->isEnabled());
  QTest::mouseClick(Control<QRadioButton>("RG1Item1"), Qt::LeftButton);
  EXPECT_TRUE(box->isEnabled());
}

TEST_F(SearchWindowTest, FindListsTheMatchesSortedAndCountsThem) {
  Find();
  const std::vector<std::string> expected = {At("A.JPG"), At("b.jpg"), At("other/f.jpg"),
                                             At("sub/d.jpeg")};
  EXPECT_EQ(win_->Results(), expected);
  EXPECT_EQ(ListedLines(), expected);
  EXPECT_EQ(win_->StatusText().toStdString(), "4" + std::string(kFound));
  EXPECT_TRUE(Control<QPushButton>("btnFind")->isVisible());
  EXPECT_FALSE(Control<QPushButton>("btnStop")->isVisible());
  EXPECT_TRUE(messages_.empty());

  // Enter in the pattern searches again, in the folder typed into the drive box.
  TypeFolder(At("sub"));
  Type("SearchFor", "*.*");
  QTest::keyClick(Control<QLineEdit>("SearchFor"), Qt::Key_Return);
  ASSERT_TRUE(WaitForEnd());
  // One result, not five: the new search replaces the earlier four finds.
  EXPECT_EQ(win_->Results(), std::vector<std::string>{At("sub/d.jpeg")});
  EXPECT_EQ(win_->StatusText().toStdString(), "1" + std::string(kFound));

  // A folder that cannot be entered ends the search at once with nothing found.
  TypeFolder(At("missing"));
  Find();
  EXPECT_TRUE(win_->Results().empty());
  EXPECT_EQ(win_->StatusText().toStdString(), "0" + std::string(kFound));
}

TEST_F(SearchWindowTest, AllDrivesWalksOnlyTheLocalFileSystems) {
  // Only sub is walked. The nfs mount is skipped here although the drive box offers such mounts,
  // and walking the tmpfs entry, the whole tree, would have listed all four matches.
  volumes_ = {{At("sub"), "ext4", "/dev/sdb1"},
              {At("other"), "nfs", "nas:/other"},
              {At(""), "tmpfs", "tmpfs"}};
  QTest::mouseClick(Control<QRadioButton>("RG1Item0"), Qt::LeftButton);
  Type("SearchFor", "*.jpg");
  Find();
  EXPECT_EQ(win_->Results(), std::vector<std::string>{At("sub/d.jpeg")});
}

TEST_F(SearchWindowTest, StopAndEscEndTheSearchKeepingAndCountingItsFinds) {
  const std::vector<std::string> all = {At("A.JPG"), At("b.jpg"), At("other/f.jpg"),
                                        At("sub/d.jpeg")};
  for (int way = 0; way < 3; ++way) {
    QTest::mouseClick(Control<QPushButton>("btnFind"), Qt::LeftButton);
    ASSERT_TRUE(win_->Searching());
    // From the second round on this also shows that a new search clears the stop request of the
    // one before.
    EXPECT_FALSE(win_->StopRequested());
    EXPECT_FALSE(Control<QPushButton>("btnFind")->isVisible());
    EXPECT_TRUE(Control<QPushButton>("btnStop")->isVisible());
    if (way == 0) QTest::mouseClick(Control<QPushButton>("btnStop"), Qt::LeftButton);
    if (way == 1) QTest::keyClick(Control<QLineEdit>("SearchFor"), Qt::Key_Escape);
    if (way == 2) QTest::keyClick(win_->ListBox1(), Qt::Key_Escape);  // Esc anywhere
    // The walk is asked to end; the window turns idle when the walk's end arrives.
    EXPECT_TRUE(win_->StopRequested()) << way;
    EXPECT_TRUE(win_->Searching()) << way;
    ASSERT_TRUE(WaitForEnd());
    // Whatever was found before the walk saw the stop is kept, in order, and counted.
    const std::vector<std::string>& kept = win_->Results();
    // Both ranges must be sorted for std::includes. Any subset passes, from nothing to all four,
    // so the check does not depend on how far the walk got.
    EXPECT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end())) << way;
    EXPECT_EQ(win_->StatusText().toStdString(), std::to_string(kept.size()) + kFound) << way;
    EXPECT_TRUE(Control<QPushButton>("btnFind")->isVisible());
    EXPECT_FALSE(Control<QPushButton>("btnStop")->isVisible());
  }
}

TEST_F(SearchWindowTest, AFullListEndsTheSearchWithAMessage) {
  // Below the four matches in the tree, so the cap is reached. Only the number kept is checked,
  // not which two files.
  win_->SetResultCap(2);
  Find();
  EXPECT_EQ(win_->Results().size(), 2u);
  EXPECT_EQ(win_->StatusText().toStdString(), "2" + std::string(kFound));
  EXPECT_EQ(messages_, std::vector<std::string>{"Number of files exceeds list box capacity."});
}

TEST_F(SearchWindowTest, ADoubleClickShowsTheFileInTheMainWindow) {
  Find();
  QListView* list = win_->ListBox1();
  // Row 2 is the third path in sorted order, other/f.jpg. visualRect gives viewport coordinates,
  // so the clicks go to the viewport.
  const QRect row = list->visualRect(list->model()->index(2, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(shown_, std::vector<std::string>{At("other/f.jpg")});

  // What the main window raises is shown, not thrown out of the handler.
  win_->ShowFoundFile = [](const std::string&) { throw std::runtime_error("Cannot show it"); };
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(messages_, std::vector<std::string>{"Cannot show it"});
  // An override cursor left behind by the throwing callback would cover the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Nothing selected: nothing shown.
  list->clearSelection();
  shown_.clear();
  // The recording callback is put back, as with the throwing one shown_ would stay empty in any
  // case.
  win_->ShowFoundFile = [this](const std::string& path) { shown_.push_back(path); };
  // Called directly, because a mouse double click would select the row again.
  win_->ListBox1DblClick();
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SearchWindowTest, ClosingEndsTheSearchAndKeepsTheResults) {
  Find();
  // A copy, since the second search changes the results.
  const std::vector<std::string> before = win_->Results();
  QTest::mouseClick(Control<QPushButton>("btnFind"), Qt::LeftButton);
  // Closing only hides the window; win_ still owns it, so its end and results can be awaited and
  // read afterwards.
  win_->close();
  EXPECT_FALSE(win_->isVisible());
  EXPECT_TRUE(win_->StopRequested());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(
      std::includes(before.begin(), before.end(), win_->Results().begin(), win_->Results().end()));
  EXPECT_EQ(win_->StatusText().toStdString(), std::to_string(win_->Results().size()) + kFound);
}

TEST_F(SearchWindowTest, F1OpensTheSearchHelpPage) {
  test::TTempDir data("search_data");
  // Both variables point into the temporary folder, the second to a subfolder that is not created,
  // so a help page installed on the machine cannot be picked up.
  test::TScopedEnv dataHome("XDG_DATA_HOME", data.Path().string());
  test::TScopedEnv dataDirs("XDG_DATA_DIRS", (data.Path() / "none").string());
  std::vector<std::string> opened;
  // Records the local path instead of opening a browser.
  win_->OpenUrl = [&](const QUrl& url) {
    opened.push_back(url.toLocalFile().toStdString());
    return true;
  };
  const fs::path help = data.Path() / "Marrowfield/OrvellaTrial/help";
  fs::create_directories(help);
  std::ofstream(help / "search.html") << "<html></html>";
  QTest::keyClick(Control<QLineEdit>("SearchFor"), Qt::Key_F1);
  EXPECT_EQ(opened, std::vector<std::string>{(help / "search.html").string()});
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace orv
