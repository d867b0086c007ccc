// The explorer's two long jobs. Both run from the window's thread and let events run between
// files, so the window stays usable and Esc ends a job after the file it is on.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStandardItemModel>
#include <algorithm>
#include <filesystem>

#include "engine/pixel_graphic.h"
#include "platform/pg_draw.h"
#include "platform/settings_store.h"
#include "tools/thumbnails.h"
#include "tools/ui/save_thumbnail_dialog.h"
#include "tools/ui/thumbnail_explorer.h"
#include "formats/photo_orientation.h"

namespace orv {

namespace {

// Both paths go through weakly_canonical, so links and ".." steps end in one spelling, and a
// folder that does not exist yet is no error. An empty path or a failed lookup counts as "not the
// same".
bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(a, ec1);
  const auto cb = std::filesystem::weakly_canonical(b, ec2);
  if (ec1 || ec2) return false;
  // Appending an empty element gives both sides a closing separator: "/a/b" and "/a/b/" both
  // become "/a/b/" and compare equal.
  return ca.lexically_normal() / "" == cb.lexically_normal() / "";
}

}  // namespace

// Takes one finished picture per round and lets events run in between. During those events this
// method can be entered again, the list refilled or the window destroyed; building_, the copied
// rows and `self` guard against these in turn.
void TfrmThumbnails::BuildThumbnails() {
  if (building_) {
    // A build is under way: it ends after its current file and this one follows.
    running_ = false;
    rebuildPending_ = true;
    return;
  }
  building_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QPointer<TfrmThumbnails> self(this);
  // rows_ may be replaced while events run, so the job works from its own copy. Index i means the
  // same list row in rows, paths and thumbnails_.
  const std::vector<TFileRow> rows = rows_;
  std::vector<std::string> paths;
  for (size_t i = 0; i < rows.size(); ++i) paths.push_back(ItemPath(static_cast<int>(i)));
  thumbnails_.assign(rows.size(), QImage());
  for (int i = 0; i < model_->rowCount(); ++i) model_->item(i)->setIcon(QIcon());
  builtFor_ = Folder();
  running_ = true;
  // Fast Load paints the list once at the end; Live Update shows each picture as it comes.
  const bool holdUpdates = fastLoad_->isChecked();
  if (holdUpdates) icons_->setUpdatesEnabled(false);
  panels_[1]->setText("Press ESC to cancel...");
  SetProgress(true, static_cast<int>(rows.size()));

  TThumbnailBuilder::TOptions options;
  options.size = thumbSize_;
  options.background = kListColor;
  options.cacheRoot = CacheRoot;
  options.upright = RotatePhotos();
  {
    TThumbnailBuilder builder(paths, options);
    bool stopped = false;
    for (size_t i = 0; i < rows.size() && !stopped; ++i) {
      progress_->setValue(static_cast<int>(i));
      QCoreApplication::processEvents();
      // QPointer turns null when the window is destroyed during the events above. This test has to
      // come before running_ or another member is read, since that memory would be gone.
      if (!self) return;
      if (!running_) break;
      panels_[3]->setText(
          QString("%1 of %2 (%3)").arg(i + 1).arg(rows.size()).arg(QString::fromStdString(rows[i].name)));
      TThumbnailItem item;
      // Waiting in slices of 20 keeps events running while a picture is still being made, so a
      // stop request is noticed before the picture arrives.
      while (!builder.WaitNext(item, 20)) {
        QCoreApplication::processEvents();
        if (!self) return;
        if (!running_ || builder.Finished()) {
          stopped = true;
          break;
        }
      }
      if (stopped || !item.square) break;
      // The list may have been refilled meanwhile; a picture goes only to its own item.
      if (rows_.size() != rows.size() || rows_[item.index].name != rows[item.index].name) break;
      // copy() makes an image with pixels of its own, so the stored thumbnail does not depend on
      // item.square, which ends with this round.
      thumbnails_[item.index] = ToQImage(*item.square).copy();
      model_->item(static_cast<int>(item.index))
          ->setIcon(QIcon(QPixmap::fromImage(thumbnails_[item.index])));
    }
  }
  // A stop clears running_, so a cancelled build does not claim that the thumbnails are loaded.
  if (running_) panels_[1]->setText("Thumbnails loaded");
  if (holdUpdates) icons_->setUpdatesEnabled(true);
  SetProgress(false);
  QApplication::restoreOverrideCursor();
  panels_[3]->clear();
  running_ = false;
  // Must be false before the call below: with building_ still set, that call would only mark
  // another rebuild and return.
  building_ = false;
  if (rebuildPending_) {
    rebuildPending_ = false;
    if (Style() == 2 && Folder() != builtFor_) BuildThumbnails();
  }
}

// Writes one thumbnail file per selected picture, in list order. It refuses to start while either
// job runs, because both share running_, the progress bar and the status panels.
void TfrmThumbnails::SaveThumbnails() {
  if (building_ || running_) return;
  const std::vector<std::string> sources = SelectedPaths();
  if (sources.empty()) {
    ShowMessage("Select files to convert by clicking on them");
    return;
  }
  TfrmSaveThumbnail& dialog = *saveDialog_;
  dialog.FolderEdit()->setText(QString::fromStdString(AddBackslash(Folder())));
  dialog.SetSelectedCount(static_cast<int>(sources.size()));
  if (!RunDialog(dialog)) return;
  const int n = dialog.ThumbnailSize();
  const std::string type = dialog.TypeLetters();
  const std::string prefix = dialog.PrefixEdit()->text().toStdString();
  const std::string target = AddBackslash(dialog.FolderEdit()->text().toStdString());
  // The closing separator matters: folder + name is compared as text with the entries of
  // SelectedPaths() to tell whether a row is selected.
  const std::string folder = AddBackslash(Folder());

  const QPointer<TfrmThumbnails> self(this);
  panels_[1]->setText(QString("%1 selected...").arg(sources.size()));
  running_ = true;
  SetProgress(true, static_cast<int>(sources.size()));
  bool replaceAll = false;
  const TThumbTargetRule targets(sources);  // the sources resolved once for the whole job
  int handled = 0;
  const std::vector<TFileRow> rows = rows_;
  for (size_t row = 0; row < rows.size() && running_; ++row) {
    QCoreApplication::processEvents();
    if (!self) return;
    const std::string path = folder + rows[row].name;
    if (std::find(sources.begin(), sources.end(), path) == sources.end()) continue;
    // Counts selected rows only, so with rows 2, 5 and 9 selected the panel says "2 of 3" at row
    // 5.
    ++handled;
    panels_[3]->setText(QString("%1 of %2 : %3")
                            .arg(handled)
                            .arg(sources.size())
                            .arg(QString::fromStdString(rows[row].name)));
    const std::string file = target + ThumbnailFileName(prefix, rows[row].name, type);
    // In the cases below `break` leaves only the switch and goes on to write the file, while
    // `continue` moves to the next row without writing.
    switch (targets.Classify(file)) {
      case TThumbTarget::SourceOfJob:
        // The thumbnail would take the place of a picture the job is reading.
        ShowMessage(QString::fromStdString(file) +
                    " is one of the pictures being saved as thumbnails; it is left as it is.");
        continue;
      case TThumbTarget::Exists:
        if (!replaceAll) {
          const int answer = AskReplace(QString::fromStdString(file) + " exists. Replace it?");
          if (answer == QMessageBox::Cancel) {
            // The loop condition tests running_, so the `continue` after this ends the whole job;
            // thumbnails already written stay.
            running_ = false;
            continue;
          }
          if (answer == QMessageBox::No) continue;
          // Silences the question for later files that exist. A target that is itself a source is
          // still refused, as that case never looks at replaceAll.
          if (answer == QMessageBox::YesToAll) replaceAll = true;
        }
        break;
      case TThumbTarget::Free:
        break;
    }
    // A failure in loading, scaling or saving costs only this picture; the message names the
    // source and the loop goes on.
    try {
      TPixelGraphic loader;
      loader.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
      LoadPicture(loader, path, 0, RotatePhotos());
      TPixelGraphic square;
      MakeThumbnail(loader, n, kListColor, square);
      SaveThumbnail(square, file);
    } catch (...) {
      ShowMessage(QString::fromStdString("Error reading " + path));
    }
    progress_->setValue(static_cast<int>(row));
  }
  SetProgress(false);
  running_ = false;
  panels_[1]->setText("Done processing");
  panels_[3]->clear();
  // New files in the folder on show appear only after the list is read again.
  if (SameFolder(target, folder)) RefreshList();
  // Both hooks may be unset, and calling an empty std::function throws, so each is tested before
  // its call.
  if (MainFolder && SameFolder(target, AddBackslash(MainFolder())) && FilesChanged)
    FilesChanged(MainFolder());
}

}  // namespace orv
