// TForm1's file and folder commands: delete, rename, attributes, folders, wallpaper, external
// editor and the preferences.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>
#include <filesystem>

#include "ui/wait_cursor.h"
#include "app/file_ops.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/file_list_view.h"
#include "app/ui/main_window.h"

#include <QPointer>
#include <thread>

#include "editing/ui/image_editor.h"
#include "tools/ui/converter_window.h"
#include "tools/ui/thumbnail_explorer.h"
#include "platform/scanner.h"
#include "app/ui/prefs_dialog.h"
#include "engine/pixel_graphic.h"
#include "engine/text.h"
#include "platform/external_editor.h"
#include "platform/scanner.h"
#include "platform/settings_store.h"
#include "platform/trash.h"
#include "platform/wallpaper.h"
#include "ui/file_properties.h"
#include "formats/photo_orientation.h"

namespace orv {

namespace fs = std::filesystem;

// Gives null both for no selection and for several files. Most commands below treat null as a
// quiet return, so they act on exactly one file or not at all.
QTreeWidgetItem* TForm1::SingleSelectedItem() const {
  const QList<QTreeWidgetItem*> selected = slv1_->selectedItems();
  return selected.size() == 1 ? selected.front() : nullptr;
}

// The item holds only a name; the folder comes from the tree. The result is right only while the
// list shows the tree's current folder, so take the path before anything moves the tree.
std::string TForm1::ItemPath(const QTreeWidgetItem* item) const {
  return AddBackslash(TreeFolder()) + item->text(0).toStdString();
}

// The paths are copied out before the first file goes, so the loop does not depend on list items.
// A file that fails gets a message and the loop carries on with the next one.
void TForm1::DeleteSelectedFiles() {
  const QStringList paths = slv1_->SelectedPaths();
  if (paths.isEmpty()) {
    ShowMessage("You need to click on a file name first");
    return;
  }
  if (confirmDeletions_) {
    const QString question = paths.size() == 1
                                 ? "Delete file " + QFileInfo(paths.front()).fileName() + "?"
                                 : QString("Delete selected files?");
    if (!AskYesNo(question)) return;
  }
  struct TRefill {  // the list is refilled however the run ends
    TForm1& form;
    ~TRefill() {
      form.currentFileName_.clear();
      form.panels_[3]->setText("Updating...");
      form.Guarded([this] { form.RefreshList(); });
      form.panels_[3]->clear();
    }
  };
  TWaitCursor wait;
  // Declared after the wait cursor and so destroyed before it: the refill still runs under the
  // wait cursor, also when an exception leaves the loop.
  TRefill refill{*this};
  for (const QString& path : paths) {
    panels_[3]->setText("Deleting " + path);
    // Painted at once, since the loop does not return to the event loop between files.
    panels_[3]->repaint();
    const std::string file = path.toStdString();
    // Only mode 1 deletes for good; any other value goes to the recycle bin, the milder outcome.
    if (deletionMode_ == 1) {
      std::error_code ec;
      // fs::remove returns false without setting an error when the file is already gone, so both
      // results are tested.
      if (!fs::remove(file, ec) || ec) ShowMessage("Error deleting " + path);
    } else if (!RecycleFile(file)) {
      ShowMessage("Error moving " + path + " to recycle bin");
    }
  }
}

void TForm1::RenameSelectedFile() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  TfRename dialog(this, item->text(0));
  if (!RunDialog(dialog)) return;
  try {
    if (dialog.NewName() == item->text(0)) return;  // nothing to rename
    const std::string oldPath = ItemPath(item);
    const std::string newPath = AddBackslash(TreeFolder()) + dialog.NewName().toStdString();
    // An empty name is caught first, because newPath would then be the folder itself.
    if (dialog.NewName().isEmpty() || !RenameNoReplace(oldPath, newPath)) {
      ShowMessage("Error changing name");
      return;
    }
    // The other columns keep their text until the list is refreshed.
    const std::string oldName = item->text(0).toStdString();
    const std::string newName = fs::path(newPath).filename().string();
    item->setText(0, QString::fromStdString(newName));
    // No refresh follows a rename, so the row data must be changed along with the visible item or
    // the two would disagree.
    for (TFileRow& row : rows_)
      if (row.name == oldName) row.name = newName;
  } catch (const std::exception&) {
    ShowMessage("Error renaming file");
  }
}

// Shows the attributes but writes back only the read-only flag. A negative value from
// FileAttributes means they could not be read, and it must not reach the bit tests below.
void TForm1::EditFileAttributes() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  const std::string path = ItemPath(item);
  const int current = FileAttributes(path);
  if (current < 0) {
    ShowMessage(QString::fromStdString("Cannot open file " + path));
    return;
  }
  TFileAttrForm dialog(this, item->text(0), QString::fromStdString(TreeFolder()),
                       ModifiedText(FileModified(path)), current);
  if (!RunDialog(dialog)) return;
  const bool readOnly = (dialog.Attributes() & faReadOnly) != 0;
  // Touches the file only when the flag really changed: a file that was read-only and stays ticked
  // compares true with true, and SetReadOnly is not called.
  if (readOnly != ((current & faReadOnly) != 0) && !SetReadOnly(path, readOnly))
    ShowMessage(QString::fromStdString("Cannot change the attributes of " + path));
}

void TForm1::AddFolder() {
  const std::string current = TreeFolder();
  if (current.empty()) return;
  TfDirAdd dialog(this, QString::fromStdString(AddBackslash(current)));
  if (!RunDialog(dialog)) return;
  const std::string path = AddBackslash(current) + dialog.NewFolder().toStdString();
  std::error_code ec;
  {
    TWaitCursor wait;
    // create_directory makes one level only and returns false without an error if the folder
    // already exists, so an existing name ends in the warning too.
    if (!dialog.NewFolder().isEmpty() && fs::create_directory(path, ec) && !ec) {
      SelectFolder(fs::path(path).lexically_normal().string());
      return;
    }
  }
  ShowWarning(QString::fromStdString("Cannot create directory " + path));
}

void TForm1::DeleteFolder() {
  const std::string folder = TreeFolder();
  if (folder.empty()) return;
  if (!AskYesNo(QString::fromStdString("Delete folder " + folder + "?"))) return;
  // The parent, so that the folder is no longer in use; there is no drive root to go to.
  const fs::path parent = fs::path(folder).parent_path();
  // The folder is left before it is removed, and the tree stays at the parent even if the removal
  // then fails.
  SelectFolder(parent.string());
  std::error_code ec;
  bool removed = false;
  {
    TWaitCursor wait;
    // fs::remove takes a directory only when it is empty, so files inside are never lost here. The
    // is_directory test makes a folder that has vanished count as a failure.
    removed = fs::is_directory(folder, ec) && fs::remove(folder, ec) && !ec;
  }
  if (!removed) ShowMessage("Directory can't be deleted - there might be files in it!");
}

std::string TForm1::WallpaperBitmapFor(const std::string& file) {
  const fs::path source(file);
  // Cuts at the first dot, so "beach.old.png" gives "beach"; without a dot find returns npos and
  // substr keeps the whole name.
  const std::string stem =
      source.filename().string().substr(0, source.filename().string().find('.'));
  const fs::path folder = source.parent_path();
  // A file of that name that is not the wallpaper we wrote stays: the next free name is taken.
  const std::string ours = ReadSetting("Wallpaper", "");
  fs::path target = folder / (stem + ".bmp");
  std::error_code ec;
  // If beach.bmp exists and is not the stored wallpaper, "beach (2).bmp" is tried next, then
  // "beach (3).bmp". If it is the stored wallpaper, the loop stops at once and the file is written
  // over.
  for (int n = 2; fs::exists(target, ec) && target.string() != ours; ++n)
    target = folder / (stem + " (" + std::to_string(n) + ").bmp");
  TPixelGraphic picture;
  LoadPicture(picture, file, 0, RotatePhotos());
  picture.SaveToFile(target.string());
  return target.string();
}

// Works in stages that can each stop the command: pick the file, check the desktop, convert if
// needed, apply. The desktop is checked before the conversion, so no bitmap is written where it
// could not be used. The settings are written last, so they describe only a wallpaper the desktop
// accepted.
void TForm1::SetWallpaper(TWallpaperPlacement placement) {
  std::string file = "(None)";
  if (placement != TWallpaperPlacement::Removed) {
    QTreeWidgetItem* item = SingleSelectedItem();
    if (item == nullptr) return;
    file = ItemPath(item);
  }
  const TDesktopKind desktop = CurrentDesktop();
  if (desktop == TDesktopKind::Unknown) {
    ShowMessage("Setting the wallpaper is not supported on this desktop");
    return;
  }
  if (placement != TWallpaperPlacement::Removed && !DesktopReadsPicture(file)) {
    if (!AskYesNo("I need a BMP (bitmap) file to set the wallpaper. Can I create a new bitmap "
                  "file and store it in the current directory to proceed?"))
      return;
    {
      TWaitCursor wait;
      file = WallpaperBitmapFor(file);
    }
    RefreshList();
  }
  if (!ApplyWallpaper(desktop, file, placement)) {
    ShowMessage("The desktop did not accept the wallpaper");
    return;
  }
  // Tiled stores "1" and "0", Stretched "0" and "2", and other placements "0" and "0".
  const char* tile = placement == TWallpaperPlacement::Tiled ? "1" : "0";
  const char* style = placement == TWallpaperPlacement::Stretched ? "2" : "0";
  // WallpaperBitmapFor compares against this path to recognise a bitmap it may overwrite.
  WriteSetting("Wallpaper", file);
  WriteSetting("TileWallpaper", tile);
  WriteSetting("WallpaperStyle", style);
}

void TForm1::EditInExternalEditor() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  const std::string name = item->text(0).toStdString();
  const size_t dot = name.rfind('.');
  // Takes the dot and up to three characters: "beach.jpg" gives ".JPG". A name without a dot gives
  // an empty text, which matches none of the types below.
  const std::string ext = dot == std::string::npos ? "" : UpperAscii(name.substr(dot, 4));
  std::string type;
  for (const char* t : {"JPG", "GIF", "BMP", "ICO"})
    if (ext == std::string(".") + t) type = t;
  if (type.empty()) {
    ShowMessage(QString::fromStdString("File type of " + ext + " not supported"));
    return;
  }
  const std::string command = ReadSetting(type + " Editor", "");
  // A command made only of blanks counts as not set. After the preferences close the method
  // returns, so the user has to give the edit command again.
  if (command.find_first_not_of(' ') == std::string::npos) {
    ShowMessage(QString::fromStdString("You need to select a " + type +
                                       " editor under File/Set Preferences..."));
    SetPreferences();
    return;
  }
  const TEditorCall call = EditorCall(command, ItemPath(item));
  if (call.program.empty() || !StartEditor(call))
    ShowMessage(QString::fromStdString("Cannot start the editor " + command));
}

void TForm1::EditInOrvella() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  const std::string path = ItemPath(item);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    editor_->EditFile(path);
  } catch (const std::exception&) {
    // Override cursors stack, so the one set above must be taken off exactly once on either way
    // out, and here before the warning opens.
    QApplication::restoreOverrideCursor();
    ShowWarning(QString::fromStdString("Can not edit " + path));
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TForm1::ConvertInOrvConverter() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  converter_->ShowFile(ItemPath(item));
}

// Unlike ConvertInOrvConverter, this opens the converter without a single selected file too,
// passing an empty path.
void TForm1::ShowConverter() {
  QTreeWidgetItem* item = SingleSelectedItem();
  converter_->ShowFile(item == nullptr ? std::string() : ItemPath(item));
}

// A finished thread stays joinable until it is joined, so the test below also stops a second probe
// after the first has ended. The thread must be joined before scannerProbe_ is destroyed, or the
// program terminates.
void TForm1::ProbeScanners() {
  // Listing scanners can take seconds (network backends); the window stays usable meanwhile.
  if (scannerProbe_.joinable()) return;
  scannerProbe_ = std::thread([this] {
    const bool present = TWAIN_IsPresent();
    // Widgets may be touched only from the window's own thread, so the result is queued to it
    // rather than used here.
    QMetaObject::invokeMethod(
        this,
        [this, present] {
          if (!present) return;
          TWAIN_SetIdentity(1, 0, 2, 1, "1.0", "Orvella by Marrowfield Software", "Orvella",
                            "Orvella");
          editor_->SetScannerPresent(true);
        },
        Qt::QueuedConnection);
  });
}

void TForm1::ShowImageProperties() {
  QTreeWidgetItem* item = SingleSelectedItem();
  if (item == nullptr) return;
  fileProp_->SetFileName(ItemPath(item));
  RunDialog(*fileProp_);
}

// The dialog stores its values before it accepts, so they can be read back from the settings here.
// A cancelled dialog changes nothing, and without a current folder there is no list to refresh.
void TForm1::SetPreferences() {
  if (!RunDialog(*prefs_)) return;
  deletionMode_ = IntSetting("Deletions");
  confirmDeletions_ = Setting("Confirm Deletions") == "1";
  ApplyFileTypes();
  if (!TreeFolder().empty()) RefreshList();
}

}  // namespace orv
