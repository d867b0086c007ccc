// The main window's tool windows: made once when the window is, wired to the main list and
// tree, and shown by the Tools commands.

#include <QApplication>

#include "albums/ui/album_window.h"
#include "app/ui/report_printer.h"
#include "platform/app_printer.h"
#include "ui/preview_printer.h"
#include "app/ui/file_list_view.h"
#include "app/ui/main_window.h"
#include "editing/ui/image_editor.h"
#include "tools/ui/contact_sheet_window.h"
#include "tools/ui/converter_window.h"
#include "tools/ui/thumb_viewer.h"
#include "tools/ui/thumbnail_explorer.h"
#include "ui/file_properties.h"

namespace orv {

void TForm1::MakeToolWindows() {
  const auto showProperties = [this](const std::string& path) {
    fileProp_->SetFileName(path);
    RunDialog(*fileProp_);
  };
  editor_ = new TfrmAcquire(this);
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
  sheet_->ThumbnailExplorer = [this] { return thumbnails_; };
  sheet_->FilesChanged = [this] { Guarded([this] { RefreshList(); }); };
  thumbnails_->ShowThumbOrvCreator = [this] { ShowContactSheet(); };

  pp1_ = std::make_unique<TPreviewPrinter>(ApplicationPrinter());
  album_ = new TfAlbum(this);
  album_->setWindowFlag(Qt::Window);
  album_->MainListFiles = [this] { return ListedFiles(); };
  album_->ShowFileProperties = showProperties;
  album_->ViewImage = [this](const std::string& path) {
    auto* viewer = new TfrmThumbOrv(album_, path, path);
    viewer->show();
  };
}

void TForm1::CloseToolWindows() {
  for (QWidget* window : std::initializer_list<QWidget*>{editor_, converter_, thumbnails_, album_, sheet_})
    window->close();
}

QStringList TForm1::ListedFiles() const {
  QStringList files;
  for (int i = 0; i < slv1_->topLevelItemCount(); ++i)
    files << QString::fromStdString(ItemPath(slv1_->topLevelItem(i)));
  return files;
}

void TForm1::PrintDirectoryListings() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    BuildDirectoryReport(*pp1_, *slv1_, QString::fromStdString(TreeFolder()));
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  pp1_->Preview(this);
}

void TForm1::ShowContactSheet() {
  sheet_->show();
  sheet_->raise();
  sheet_->activateWindow();
}

void TForm1::ShowAlbums() {
  album_->show();
  album_->raise();
  album_->activateWindow();
}

}  // namespace orv
