#pragma once
// TfSelectFiles, "OrvMover": a small window, kept above the others, that moves or copies
// pictures from a source folder of its own into the folder selected in the main window's tree.
// It lists the source folder's files (hidden ones too), previews the file clicked in a 145-pixel
// box, and deletes, renames and inspects source files and adds or removes source folders. The
// main window makes it once and shows it; the window reads the main window's folder, selection
// and settings through hooks and tells it about changed files through others.
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mover_logic.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QTreeWidget;
class QUrl;

namespace orv {

class TALed;
class TPreviewPane;
class TfrmFileProp;

class TfSelectFiles : public QWidget {
 public:
  explicit TfSelectFiles(QWidget* parent = nullptr);
  ~TfSelectFiles() override;

  // Shows the window, not modal, in front of the others. Showing opens the folder the setting
  // "SourceDir" names (the home folder by default) and takes the main tree's folder as the
  // destination.
  void ShowMover();
  // The main tree's folder changed: the destination panel follows while the window is visible.
  void MainFolderChanged(const std::string& folder);

  // --- State, for the owner and tests ---
  const std::string& SourceFolder() const { return sourceFolder_; }
  // Lists `folder` in the folder and file lists. Raises EFolderReadError, and changes nothing,
  // when it cannot be read.
  void SetSourceFolder(const std::string& folder);
  // The file list's names in order, the selected ones, and the current (focused) file's full
  // path ("" when none).
  std::vector<std::string> FileNames() const;
  std::vector<std::string> SelectedNames() const;
  std::string CurrentFile() const;
  // The mount points the drive box offers.
  const std::vector<std::string>& Drives() const { return drives_; }
  // The status bar's panels: 0 the destination folder, 1 the previewed file's size.
  QString PanelText(int index) const;
  TPreviewPane* Preview() const { return preview_; }
  // The type of the file last previewed: the upper-cased extension, at most three letters.
  const std::string& MoverShownType() const { return moverShownType_; }
  QToolButton* Button(const char* name) const;
  QAction* Command(const char* name) const;

  // --- Commands (the buttons and menus run them guarded) ---
  void SelectAllFiles(bool selected);
  void TransferSelected(TMoverOperation operation);
  void PreviewCurrent();
  void SavePath();
  void UpdateFileList();
  void DeleteSelected();
  void RenameCurrent();
  void ShowImageProperties();
  void EditFileAttributes();
  void AddFolder();
  void DeleteFolder();
  void ShowHelp();

  // --- Hooks (the program's own by default; the main window and tests set them) ---
  // The main tree's folder (the destination) and the caption of the main list's item when
  // exactly one is selected ("" otherwise).
  std::function<std::string()> MainFolder;
  std::function<std::string()> MainSelectedName;
  // The main window's file mask (each pattern ending in ";").
  std::function<std::string()> FileMask;
  // After a move or copy: the main window lists its folder again and selects and shows the
  // first file whose name begins with `targetName` (FirstCaptionWithPrefix).
  std::function<void(const std::string& targetName)> FilesMoved;
  // After files of `folder` were deleted, renamed or changed.
  std::function<void(const std::string& folder)> FilesChanged;
  // The main window's deletion settings: ask first, and 1 to delete for good (else the trash).
  std::function<bool()> ConfirmDeletions;
  std::function<int()> DeletionMode;
  // The image properties dialog for a file.
  std::function<void(const std::string& path)> ShowFileProperties;
  std::function<void(const QString&)> ShowMessage;
  std::function<void(const QString&)> ShowWarning;
  // Asks with Yes and No under the given icon; true for Yes.
  std::function<bool(const QString&, QMessageBox::Icon)> AskYesNo;
  // Shows a dialog modally; true when it closed with OK.
  std::function<bool(QDialog&)> RunDialog;
  std::function<bool(const QUrl&)> OpenUrl;
  // The mounted file systems, before they are sifted for the drive box.
  std::function<std::vector<TMountPoint>()> MountedVolumes;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildButtons(QWidget* column);
  void BuildMenus();
  void FormShow();
  // Runs a command; anything it raises is shown, since no exception may leave a Qt slot.
  void Guarded(const std::function<void()>& command);
  // Messages during a command: the hourglass goes first.
  void Say(const QString& text);
  void Warn(const QString& text);
  void BeginWait();
  void EndWait();
  std::string Mask() const;
  void RefreshFiles();
  void ShowFiles(const std::vector<std::string>& names);
  void ShowFolders(const std::vector<std::string>& subFolders);
  void FillDrives();
  void ShowDrive();
  void Deselect(const std::string& name);
  void SetPanel(int index, const std::string& text);
  void PreviewPicture(const std::string& file);

  std::string sourceFolder_;
  std::string moverShownType_;
  std::vector<std::string> drives_;
  bool waiting_ = false;
  bool placed_ = false;

  QComboBox* driveComboBox1_ = nullptr;
  QTreeWidget* directoryListBox1_ = nullptr;
  QListWidget* fileListBox1_ = nullptr;
  QCheckBox* autoPreview_ = nullptr;
  QCheckBox* autoUpdate_ = nullptr;
  TALed* aLed1_ = nullptr;
  TPreviewPane* preview_ = nullptr;
  QLabel* panels_[2] = {};
  QMenu* popupMenu1_ = nullptr;
  QMenu* popupMenu2_ = nullptr;
  std::unique_ptr<TfrmFileProp> fileProp_;
};

}  // namespace orv
