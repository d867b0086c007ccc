// The main window's tool windows: made once when the window is, wired to the main list and
// tree, and shown by the Tools commands.

#include <QApplication>
#include <filesystem>

#include "albums/ui/album_window.h"
#include "app/mover_logic.h"
#include "app/ui/file_mover.h"
#include "app/ui/search_window.h"
#include "platform/settings_store.h"
#include "app/ui/report_printer.h"
#include "platform/app_printer.h"
#include "ui/preview_printer.h"
#include "ui/wait_cursor.h"
#include "app/ui/file_list_view.h"
#include "app/ui/main_window.h"
#include "editing/ui/image_editor.h"
#include "tools/ui/contact_sheet_window.h"
#include "tools/ui/converter_window.h"
#include "tools/ui/thumb_viewer.h"
#include "tools/ui/thumbnail_explorer.h"
#include "ui/file_properties.h"

namespace orv {

namespace {

// Shows a tool window in front, wherever it was.
void Present(QWidget* window) {
  // show() does nothing for a window that is already visible, so raising and activating are what
  // bring it out from behind others.
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

// Connects the windows through callbacks that capture this and read its members when called. A
// window therefore sees the folder, mask and deletion settings of that moment, and changed
// preferences need no new wiring. Since the callbacks use the main window, they must not be called
// after it is gone.
void TForm1::MakeToolWindows() {
  // Copied into several windows below, which all share the one fileProp_ dialog; the file name has
  // to be set before each run.
  const auto showProperties = [this](const std::string& path) {
    fileProp_->SetFileName(path);
    RunDialog(*fileProp_);
  };
  editor_ = new TfrmAcquire(this);
  // Keeps it a window of its own although it has a parent; otherwise it would be drawn inside the
  // main window.
  editor_->setWindowFlag(Qt::Window);
  editor_->MainFolder = [this] { return TreeFolder(); };
  editor_->FilesChanged = [this] { Guarded([this] { RefreshList(); }); };
  converter_ = new TfrmConvert(this);
  converter_->setWindowFlag(Qt::Window);
  converter_->FilesChanged = [this] { Guarded([this] { RefreshList(); }); };
  converter_->ConfirmDeletions = [this] { return confirmDeletions_; };
  converter_->DeletionMode = [this] { return deletionMode_; };
  thumbnails_ = new TfrmThumbnails(this);
  thumbnails_->setWindowFlag(Qt::Window);
  thumbnails_->FileMask = [this] { return fileMask_; };
  thumbnails_->MainFolder = [this] { return TreeFolder(); };
  thumbnails_->FilesChanged = [this](const std::string&) { Guarded([this] { RefreshList(); }); };
  thumbnails_->ShowFileProperties = showProperties;

  sheet_ = new TfrmThumbEdit(this);
  sheet_->setWindowFlag(Qt::Window);
  // Looks up thumbnails_ when called, while the thumbnail window in turn opens this sheet through
  // ShowContactSheet.
  sheet_->ThumbnailExplorer = [this] { return thumbnails_; };
  sheet_->FilesChanged = [this] { Guarded([this] { RefreshList(); }); };
  thumbnails_->ShowThumbOrvCreator = [this] { ShowContactSheet(); };

  mover_ = new TfSelectFiles(this);
  mover_->MainFolder = [this] { return TreeFolder(); };
  mover_->MainSelectedName = [this] {
    const QTreeWidgetItem* item = SingleSelectedItem();
    return item == nullptr ? std::string() : item->text(0).toStdString();
  };
  mover_->FileMask = [this] { return fileMask_; };
  mover_->ConfirmDeletions = [this] { return confirmDeletions_; };
  mover_->DeletionMode = [this] { return deletionMode_; };
  mover_->ShowFileProperties = showProperties;
  mover_->FilesChanged = [this](const std::string& folder) {
    // The mover can work in other folders; the main list is refilled only when the folder it shows
    // has changed.
    if (folder == TreeFolder()) Guarded([this] { RefreshList(); });
  };
  // After a move the main list shows the first moved file.
  mover_->FilesMoved = [this](const std::string& targetName) {
    Guarded([this, targetName] {
      // The refresh must come first: the moved files have no list items to select before it.
      RefreshList();
      if (const QTreeWidgetItem* item = SelectFirstListed(targetName))
        ShowPreview(AddBackslash(TreeFolder()) + item->text(0).toStdString());
    });
  };

  search_ = new TfSearch(this);
  search_->CurrentFolder = [this] { return TreeFolder(); };
  search_->ShowFoundFile = [this](const std::string& path) { ShowFoundFile(path); };

  pp1_ = std::make_unique<TPreviewPrinter>(ApplicationPrinter());
  album_ = new TfAlbum(this);
  album_->setWindowFlag(Qt::Window);
  album_->MainListFiles = [this] { return ListedFiles(); };
  album_->ShowFileProperties = showProperties;
  album_->ViewImage = [this](const std::string& path) {
    // Every call opens a further viewer, so several pictures can stand side by side.
    auto* viewer = new TfrmThumbOrv(album_, path, path);
    viewer->show();
  };
}

void TForm1::CloseToolWindows() {
  // The windows have different types, so the element type is spelled out; the compiler could not
  // deduce a common one.
  for (QWidget* window : std::initializer_list<QWidget*>{editor_, converter_, thumbnails_, album_, sheet_, mover_, search_})
    window->close();
}

// Full paths in the order the list shows them, whatever is selected. The album window and the
// full-screen view both work from this, so the sort order of the list carries over to them.
QStringList TForm1::ListedFiles() const {
  QStringList files;
  for (int i = 0; i < slv1_->topLevelItemCount(); ++i)
    files << QString::fromStdString(ItemPath(slv1_->topLevelItem(i)));
  return files;
}

void TForm1::PrintDirectoryListings() {
  TWaitCursor wait;
  BuildDirectoryReport(*pp1_, *slv1_, QString::fromStdString(TreeFolder()));
  // The wait cursor covers only the building of the report; it is released before the preview,
  // where the user needs the normal pointer.
  wait.Release();
  pp1_->Preview(this);
}

void TForm1::ShowEditor() {
  Present(editor_);
}

void TForm1::ShowThumbnails() {
  Present(thumbnails_);
}

void TForm1::ShowSearch() {
  Present(search_);
}

// Captions are gathered in list order, so the row found is also the item's index. Returns null and
// leaves the selection alone when no caption matches.
QTreeWidgetItem* TForm1::SelectFirstListed(const std::string& prefix) {
  std::vector<std::string> captions;
  for (int i = 0; i < slv1_->topLevelItemCount(); ++i)
    captions.push_back(slv1_->topLevelItem(i)->text(0).toStdString());
  const auto row = FirstCaptionWithPrefix(captions, prefix);
  if (!row) return nullptr;
  QTreeWidgetItem* item = slv1_->topLevelItem(static_cast<int>(*row));
  slv1_->setCurrentItem(item);
  item->setSelected(true);
  slv1_->scrollToItem(item);
  return item;
}

// The folder has to change first, because the search for the name runs over the items then listed.
// The old selection is cleared so that only the found file ends up selected. The preview uses the
// full path and is requested even if the name is not in the list.
void TForm1::ShowFoundFile(const std::string& path) {
  const std::filesystem::path found(path);
  SelectFolder(found.parent_path().string());
  slv1_->clearSelection();
  SelectFirstListed(found.filename().string());
  ShowPreview(path);
}

void TForm1::ShowMover() {
  mover_->ShowMover();
}

void TForm1::ShowContactSheet() {
  Present(sheet_);
}

void TForm1::ShowAlbums() {
  Present(album_);
}

}  // namespace orv
