// The file mover's commands: selecting, moving and copying, previewing, deleting, renaming,
// attributes, properties and the source folders.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "app/file_ops.h"
#include "app/ui/avi_player.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/file_list_view.h"
#include "app/ui/file_mover.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_pane.h"
#include "platform/help_pages.h"
#include "platform/settings_store.h"
#include "platform/trash.h"
#include "ui/pg_image.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

void TfSelectFiles::SelectAllFiles(bool selected) {
  // Changes the selection alone; the focused file stays the same.
  for (int i = 0; i < fileListBox1_->count(); ++i)
    fileListBox1_->item(i)->setSelected(selected);
}

void TfSelectFiles::TransferSelected(TMoverOperation operation) {
  // The names are taken as a copy, because Deselect changes the list's selection while the
  // transfer is still running.
  const std::vector<std::string> selected = SelectedNames();
  if (selected.empty()) return;
  // The main window's selection and folder are read once, before the work starts, so the whole
  // batch goes to one destination.
  const std::string targetName = MainSelectedName ? MainSelectedName() : std::string();
  const std::string destination = MainFolder ? MainFolder() : std::string();
  BeginWait();
  const std::string last =
      TransferFiles(operation, sourceFolder_, selected, destination, targetName,
                    {[this](const std::string& message) { Say(Text(message)); },
                     [this](const std::string& name) { Deselect(name); }});
  EndWait();
  // Both operations read the source folder again, which drops moved files from the list. The main
  // window is told after that, with the name that TransferFiles returned.
  RefreshFiles();
  if (FilesMoved) FilesMoved(last);
}

// --- Preview ---

void TfSelectFiles::PreviewCurrent() {
  const std::string file = CurrentFile();
  if (file.empty()) return;
  // Must come before PreviewPicture, which reads this panel back and has MoverSizeText work the
  // picture's dimensions into it.
  SetPanel(1, SizePanelText(FileSizeOf(file)));
  aLed1_->SetValue(true);
  struct TLedOff {  // the LED goes off however the preview ends
    TALed* led;
    ~TLedOff() { led->SetValue(false); }
  } ledOff{aLed1_};
  // Hidden before the new file is loaded, so after a failed load the previous picture is not left
  // standing under the new file's name.
  preview_->HideViewers();
  // PreviewPicture picks its viewer by this member, so it has to be set first.
  moverShownType_ = PreviewFileType(file);
  PreviewPicture(file);
}

// Chooses the viewer by file type. In each branch the file is loaded before its viewer is shown,
// because the final size depends on what Load returns. Films and GIFs leave the size panel with
// the file size alone; the other types add the dimensions.
void TfSelectFiles::PreviewPicture(const std::string& file) {
  const std::string& type = moverShownType_;
  if (type == "AVI") {
    const TViewerSize frame = preview_->Load(file, type);
    // The cast is unchecked: it relies on the pane's AVI viewer being a TAviPlayer.
    auto* player = static_cast<TAviPlayer*>(preview_->AVIPlay1());
    const TViewerSize box = FitToMoverBox(frame.width, frame.height);
    player->resize(box.width, box.height);
    player->show();
    player->Play();
    return;
  }
  if (type == "GIF") {
    QLabel* viewer = preview_->GIFImage1();
    viewer->resize(kMoverBox, kMoverBox);
    const TViewerSize size = preview_->Load(file, type);
    const TViewerSize shown = MoverViewerSize(size.width, size.height);
    viewer->resize(shown.width, shown.height);
    viewer->show();
    // A still GIF is simply shown. An animation is started here and paused on its last frame by
    // the handler set up in BuildLayout.
    if (preview_->Movie()->frameCount() > 1) preview_->Movie()->start();
    return;
  }
  if (type == "WMF" || type == "ICO") {
    QLabel* viewer = preview_->Image1();
    viewer->resize(kMoverBox, kMoverBox);
    TViewerSize size;
    try {
      size = preview_->Load(file, type);
    } catch (const EPreviewReadError&) {
      // Say may wait for the user, and the guard in PreviewCurrent acts only on return, so the LED
      // is put out before any message.
      aLed1_->SetValue(false);
      // An empty file is most likely still being written.
      if (FileSizeOf(file) < 1)
        SetPanel(1, "Loading " + fs::path(file).filename().string());
      else
        Say("Error reading image file");
      return;
    }
    SetPanel(1, MoverSizeText(PanelText(1).toStdString(), size.width, size.height));
    const TViewerSize shown = MoverViewerSize(size.width, size.height);
    viewer->resize(shown.width, shown.height);
    viewer->show();
    return;
  }
  // Our own formats: the engine's message tells what went wrong.
  const TViewerSize size = preview_->Load(file, type);
  // Not reached if Load throws: the exception goes on to Guarded, the panel keeps the plain file
  // size and the viewer stays hidden.
  SetPanel(1, MoverSizeText(PanelText(1).toStdString(), size.width, size.height));
  preview_->PGImage1()->show();
}

// --- The source list ---

void TfSelectFiles::SavePath() {
  // FormShow reads this setting on the next showing.
  WriteSetting("SourceDir", sourceFolder_);
  Say("Saved default as " + Text(sourceFolder_));
}

void TfSelectFiles::UpdateFileList() {
  // PreviewPicture puts "Loading" and the file name here for an empty file; a fresh list makes
  // that note out of date.
  if (PanelText(1).startsWith("Loading")) SetPanel(1, "");
  const QListWidgetItem* focused = fileListBox1_->currentItem();
  // The name is copied because RefreshFiles deletes the item. Only the focused file is found
  // again; the rest of the selection is not restored.
  const QString name = focused != nullptr ? focused->text() : QString();
  RefreshFiles();
  if (name.isEmpty()) return;
  const QList<QListWidgetItem*> found = fileListBox1_->findItems(name, Qt::MatchExactly);
  if (found.isEmpty()) return;
  fileListBox1_->setCurrentItem(found.front());
  found.front()->setSelected(true);
  fileListBox1_->scrollToItem(found.front(), QAbstractItemView::PositionAtTop);
}

void TfSelectFiles::DeleteSelected() {
  const QListWidgetItem* focused = fileListBox1_->currentItem();
  // The question names exactly what goes: the selection, or the focused file alone.
  const std::vector<std::string> paths = DeletionTargets(
      sourceFolder_, SelectedNames(), focused != nullptr ? focused->text().toStdString() : "");
  if (paths.empty()) {
    Say("You need to click on a file name first");
    return;
  }
  // The question is skipped only when the hook is there and returns false; an empty hook means
  // asking.
  if ((!ConfirmDeletions || ConfirmDeletions()) &&
      !AskYesNo(Text(DeleteQuestion(paths)), QMessageBox::Information))
    return;
  BeginWait();
  // Its destructor runs when the method is left, so the mover's own list is read after
  // FilesChanged has returned.
  struct TAfterwards {  // the list is read again however the run ends
    TfSelectFiles& window;
    ~TAfterwards() {
      // An exception leaving a destructor would end the program, so a failed read is caught and
      // shown here.
      window.Guarded([this] { window.RefreshFiles(); });
      window.fileListBox1_->setCurrentItem(nullptr);
      window.preview_->Image1()->clear();
      window.EndWait();
    }
  } afterwards{*this};
  // Without a hook the mode is 0, which sends the files to the trash; only 1 deletes for good.
  DeleteFiles(paths, DeletionMode ? DeletionMode() : 0,
              {RecycleFile, [this](const std::string& message) { Say(Text(message)); }});
  if (FilesChanged) FilesChanged(sourceFolder_);
}

void TfSelectFiles::RenameCurrent() {
  // Several selected files are refused, but none selected is fine: the file renamed is the focused
  // one.
  if (SelectedNames().size() > 1) {
    Say("You must select a single file for this function");
    return;
  }
  const QListWidgetItem* focused = fileListBox1_->currentItem();
  if (focused == nullptr) {
    Say("You must click on a file");
    return;
  }
  const QString oldName = focused->text();
  TfRename dialog(this, oldName);
  if (!RunDialog(dialog)) return;
  try {
    const QString newName = dialog.NewName();
    // Checked before the rename, which would find the unchanged name already taken by the file
    // itself.
    if (newName == oldName) return;  // nothing to rename
    // Never onto another file: a taken name is refused like any failed rename.
    if (newName.isEmpty() || !RenameNoReplace(JoinFolder(sourceFolder_, oldName.toStdString()),
                                              JoinFolder(sourceFolder_, newName.toStdString())))
      Say("Error changing name");
    RefreshFiles();
    if (FilesChanged) FilesChanged(sourceFolder_);
  } catch (const std::exception&) {
    // Anything else (the list not read again) leaves the file as the rename made it.
  }
}

void TfSelectFiles::ShowImageProperties() {
  const std::string file = CurrentFile();
  if (!file.empty() && ShowFileProperties) ShowFileProperties(file);
}

void TfSelectFiles::EditFileAttributes() {
  const QListWidgetItem* focused = fileListBox1_->currentItem();
  if (focused == nullptr) return;
  const std::string path = CurrentFile();
  // A negative value means that the attributes could not be read.
  const int current = FileAttributes(path);
  if (current < 0) {
    Say(Text("Cannot open file " + path));
    return;
  }
  TFileAttrForm dialog(this, focused->text(), Text(sourceFolder_), ModifiedText(FileModified(path)),
                       current);
  if (!RunDialog(dialog)) return;
  // Only the read-only bit is compared and written. If it was set and is still ticked, both sides
  // are true and the file is left untouched, whatever else the dialog returned.
  const bool readOnly = (dialog.Attributes() & faReadOnly) != 0;
  if (readOnly == ((current & faReadOnly) != 0)) return;
  if (!SetReadOnly(path, readOnly))
    Say(Text("Cannot change the attributes of " + path));
  else if (FilesChanged)
    FilesChanged(sourceFolder_);
}

// --- Source folders ---

void TfSelectFiles::AddFolder() {
  TfDirAdd dialog(this, Text(sourceFolder_));
  if (!RunDialog(dialog)) return;
  const std::string name = dialog.NewFolder().toStdString();
  const std::string path = JoinFolder(sourceFolder_, name);
  std::error_code ec;
  // create_directory returns false without an error when the folder already exists, so an existing
  // name is refused too. A missing parent or a lack of rights shows up in `ec`.
  if (name.empty() || !fs::create_directory(path, ec) || ec) {
    Warn("Cannot create directory");
    return;
  }
  // The window moves into the new folder, which is listed as the source from now on.
  SetSourceFolder(path);
}

void TfSelectFiles::DeleteFolder() {
  // A copy, because SetSourceFolder below changes the member while the old path is still needed.
  const std::string folder = sourceFolder_;
  if (!AskYesNo("Delete folder " + Text(folder) + "?", QMessageBox::Question)) return;
  // Off the folder first, so that it is not in use.
  SetSourceFolder(MountRootOf(folder, drives_));
  std::error_code ec;
  // Removes an empty folder only; one with contents gives an error and stays whole. A folder that
  // is already gone returns false and is reported as well.
  const bool removed = fs::remove(folder, ec) && !ec;
  // The source is the mount root by now, and it stays so whether or not the removal worked. The
  // warning waits until the lists are up to date.
  SetSourceFolder(sourceFolder_);  // the folder list without it
  if (!removed) Warn("Cannot remove directory");
}

void TfSelectFiles::ShowHelp() {
  const std::string page = FindHelpPage("index.html");
  if (page.empty()) {
    Say("The help pages (index.html) are not installed.");
    return;
  }
  QUrl url = QUrl::fromLocalFile(Text(page));
  // Set on the URL and not added to the path, where "#" would be taken as part of the file name.
  url.setFragment("move");  // the mover's topic
  if (!OpenUrl(url)) Say("Cannot open " + url.toString());
}

}  // namespace orv
