/*
 * Checks the bookmark menu of the main window against the text file behind it. Each test writes
 * that file or leaves it out, builds a window on it, acts through the menu or the editor, then
 * compares three things: the file's bytes, the window's list and the menu's items. These can
 * differ for a while, since adding a bookmark reads the file again but does not rebuild the whole
 * menu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include "app/ui/bookmark_editor.h"
#include "app/ui/main_window.h"
#include "common/test_util.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

class BookmarksWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    std::filesystem::create_directories(folder_.Path() / "sub");
  }
  std::unique_ptr<TForm1> MakeForm() {
    // The window reads the bookmark file while it is being built, so a test has to write the file
    // before calling this.
    auto form = std::make_unique<TForm1>(std::vector<std::string>{}, file_);
    form->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    return form;
  }
  // Flattens the menu to text, with "-" for a separator. The first three items are fixed; the
  // bookmarks start at index 3.
  static Lines MenuItems(TForm1& form) {
    Lines items;
    for (QAction* a : form.findChild<QMenu*>("Bookmarks1")->actions())
      items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return items;
  }
  void WriteFile(const std::string& text) {
    test::WriteFileBytes(file_, std::vector<uint8_t>(text.begin(), text.end()));
  }

  test::TTempDir config_{"bookmarks_config"};
  test::TTempDir folder_{"bookmarks_folder"};
  // Built from config_, so it must stay declared after it.
  std::string file_ = config_ / "bookmrks.dat";
  std::vector<std::string> messages_;
};

TEST_F(BookmarksWindowTest, FirstRunAddAndDuplicates) {
  auto form = MakeForm();
  // Without a file the menu has just its fixed items; the file comes into being with the first
  // bookmark, ended by CR LF.
  EXPECT_EQ(MenuItems(*form), (Lines{"Add Bookmark", "Edit Bookmarks...", "-"}));
  const std::string folder = folder_.Path().string();
  form->SelectFolder(folder);
  form->AddBookmark();
  EXPECT_EQ(test::ReadFileText(file_), folder + "\r\n");
  EXPECT_EQ(MenuItems(*form).back(), folder);

  // A folder already in the file (added by hand) is not added again.
  WriteFile("/other\n" + folder + "\n");
  form->AddBookmark();
  EXPECT_EQ(messages_, Lines{folder + " is already bookmarked!"});
  EXPECT_EQ(test::ReadFileText(file_), "/other\n" + folder + "\n");  // untouched
}

TEST_F(BookmarksWindowTest, HandAddedLinesAndChoosingABookmark) {
  const std::string sub = (folder_.Path() / "sub").string();
  // A lone CR and a lone LF each end a line when the file is read.
  WriteFile("/first\r" + sub + "\n");
  auto form = MakeForm();
  EXPECT_EQ(MenuItems(*form), (Lines{"Add Bookmark", "Edit Bookmarks...", "-", "/first", sub}));
  form->findChild<QMenu*>("Bookmarks1")->actions().back()->trigger();
  EXPECT_EQ(form->TreeFolder(), sub);

  // A line added by hand is picked up by the next "Add Bookmark".
  WriteFile("/first\r\n" + sub + "\r\n/by/hand\r\n");
  form->SelectFolder(folder_.Path().string());
  form->AddBookmark();
  EXPECT_EQ(form->BookmarkList(), (Lines{"/first", sub, "/by/hand", folder_.Path().string()}));
  // The list has four bookmarks but the menu shows three: /first, the sub folder and the one just
  // added.
  EXPECT_EQ(MenuItems(*form).size(), 3u + 3u);  // the hand-added line joins at the next rebuild
  form->LoadBookmarkMenu();
  EXPECT_EQ(MenuItems(*form).size(), 3u + 4u);
}

TEST_F(BookmarksWindowTest, EditorOkRewritesCancelKeeps) {
  WriteFile("/a\r\n/b\r\n/c\r\n");
  auto form = MakeForm();
  // Takes the place of the modal run: it clicks the editor's buttons directly and returns true
  // only for OK, which makes the caller write the file.
  form->RunBookmarkEditor = [](TfBMEdit& editor) {
    editor.show();
    EXPECT_EQ(editor.ListBox1()->currentRow(), 0);  // the first line is selected on showing
    editor.findChild<QPushButton*>("BitBtn3")->click();  // Up on the first line: nothing
    editor.findChild<QPushButton*>("BitBtn4")->click();  // Down: /a moves below /b
    EXPECT_EQ(editor.Lines(), (Lines{"/b", "/a", "/c"}));
    editor.ListBox1()->setCurrentRow(2);
    editor.findChild<QPushButton*>("BitBtn5")->click();  // Delete /c, select the first line
    EXPECT_EQ(editor.ListBox1()->currentRow(), 0);
    editor.findChild<QPushButton*>("BitBtn1")->click();  // OK
    return editor.result() == QDialog::Accepted;
  };
  form->EditBookmarks();
  EXPECT_EQ(test::ReadFileText(file_), "/b\r\n/a\r\n");
  EXPECT_EQ(form->BookmarkList(), (Lines{"/b", "/a"}));
  EXPECT_EQ(MenuItems(*form), (Lines{"Add Bookmark", "Edit Bookmarks...", "-", "/b", "/a"}));

  form->RunBookmarkEditor = [](TfBMEdit& editor) {
    editor.show();
    editor.findChild<QPushButton*>("BitBtn5")->click();
    editor.findChild<QPushButton*>("BitBtn2")->click();  // Cancel
    return editor.result() == QDialog::Accepted;
  };
  form->EditBookmarks();
  EXPECT_EQ(test::ReadFileText(file_), "/b\r\n/a\r\n");
  // Three fixed items and two bookmarks: the deletion made before Cancel reached neither file nor
  // menu.
  EXPECT_EQ(MenuItems(*form).size(), 5u);
}

}  // namespace
}  // namespace orv
