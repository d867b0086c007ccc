// TForm1's "Bookmarks" menu.
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <filesystem>

#include "app/bookmarks.h"
#include "app/file_ops.h"
#include "app/ui/bookmark_editor.h"
#include "app/ui/main_window.h"
#include "platform/settings_store.h"

namespace orv {

namespace {
// The menu's fixed items: "Add Bookmark", "Edit Bookmarks..." and a separator.
constexpr int kFixedBookmarkItems = 3;
}  // namespace

// Puts together the path in the application data folder, offers the file beside the program to
// ImportOldBookmarks, and makes sure the data folder exists before handing the path back.
std::string TForm1::DefaultBookmarkFile() {
  const std::string file = BookmarkFilePath(AppDataFolder());
  // Earlier runs kept the file beside the program; take it over once.
  ImportOldBookmarks(
      (QCoreApplication::applicationDirPath() + "/" + kBookmarkFileName).toStdString(), file);
  QDir().mkpath(QString::fromStdString(AppDataFolder()));
  return file;
}

// Finds how full the menu is by counting its actions, so no separate counter has to be kept in
// step. With a cap of 20, calls 1 to 20 add folders, call 21 adds the disabled note, and call 22
// sees 21 items and returns.
void TForm1::AddBookmarkItem(const std::string& folder) {
  // Past the cap a last, disabled item says where the others are.
  const int shown = static_cast<int>(bookmarksMenu_->actions().size()) - kFixedBookmarkItems;
  if (shown > kMaxBookmarkMenuItems) return;
  if (shown == kMaxBookmarkMenuItems) {
    bookmarksMenu_->addAction("More bookmarks: Edit Bookmarks...")->setEnabled(false);
    return;
  }
  QString caption = QString::fromStdString(folder);
  if (caption.size() > kMaxBookmarkCaption) {
    // The three dots are taken off first, so the result never exceeds the limit: a limit of 50
    // gives halves of 23 and a caption of 49.
    const qsizetype half = (kMaxBookmarkCaption - 3) / 2;
    caption = caption.left(half) + "..." + caption.right(half);
  }
  // Done after the shortening, so that a doubled ampersand is neither counted nor cut in two.
  caption.replace("&", "&&");  // a path, not a mnemonic
  QAction* item = bookmarksMenu_->addAction(caption);
  // The folder is captured by value, because the caller's string may be gone from bookmarkList_ by
  // the time the item is clicked.
  QObject::connect(item, &QAction::triggered, this, [this, folder] {
    Guarded([this, &folder] {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) {
        ShowMessage(QString::fromStdString(folder + " no longer exists"));
        return;
      }
      SelectFolder(folder);
    });
  });
}

void TForm1::LoadBookmarkMenu() {
  const QList<QAction*> items = bookmarksMenu_->actions();
  // items is a copy of the action list, so removing actions does not shift the indexes still to
  // come.
  for (qsizetype i = kFixedBookmarkItems; i < items.size(); ++i) {
    bookmarksMenu_->removeAction(items[i]);
    delete items[i];
  }
  bookmarkList_.clear();
  LoadBookmarks(bookmarkFile_, bookmarkList_);  // a missing file means no bookmarks
  for (const std::string& folder : bookmarkList_) AddBookmarkItem(folder);
}

void TForm1::AddBookmark() {
  // Read afresh, so that the duplicate check and the save start from what the file holds now.
  bookmarkList_.clear();
  LoadBookmarks(bookmarkFile_, bookmarkList_);
  const std::string folder = TreeFolder();
  if (folder.empty()) return;
  if (IsBookmarked(bookmarkList_, folder)) {
    ShowMessage(QString::fromStdString(folder + " is already bookmarked!"));
    return;
  }
  bookmarkList_.push_back(folder);
  try {
    SaveBookmarks(bookmarkFile_, bookmarkList_);
  } catch (const EFCreateError& e) {
    // Takes the folder out again after a failed save, so the list matches the file, and the return
    // keeps it out of the menu.
    bookmarkList_.pop_back();
    ShowMessage(QString::fromStdString(e.what()));
    return;
  }
  AddBookmarkItem(folder);
}

void TForm1::EditBookmarks() {
  if (!RunBookmarkEditor(*bmEdit_)) return;
  bookmarkList_ = bmEdit_->Lines();
  LoadBookmarkMenu();
}

}  // namespace orv
