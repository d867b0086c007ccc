#pragma once
// TfrmThumbnails, the "Thumbnail Explorer": a folder tree beside the folder's pictures, shown as
// details, a plain list or thumbnails. Thumbnails are made on worker threads (TThumbnailBuilder)
// and taken in list order, so progress, "i of n" and Esc behave as a job on the window's thread
// would. The explorer also writes thumbnail files and opens pictures in viewer windows.
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "engine/color.h"

class QAction;
class QActionGroup;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace orv {

class TFolderTree;
class TfrmSaveThumbnail;

class TfrmThumbnails : public QMainWindow {
 public:
  // The list's colour, light yellow; thumbnails stand on it.
  static constexpr TColor kListColor = 15138814;
  // The tag drop targets see on the explorer's list.
  static constexpr int kTag = 2;

  explicit TfrmThumbnails(QWidget* parent = nullptr);
  ~TfrmThumbnails() override;

  // --- State, for the owner and tests ---
  std::string Folder() const;
  bool SelectFolder(const std::string& folder);
  // The listed names in list order, and the selected ones' full paths.
  std::vector<std::string> Names() const;
  std::vector<std::string> SelectedPaths() const;
  void SelectNames(const std::vector<std::string>& names);
  int ThumbnailSize() const { return thumbSize_; }
  void SetThumbnailSize(int size);
  // 0 details, 1 list, 2 thumbnails.
  int Style() const;
  void SetStyle(int style);
  bool Running() const { return running_; }
  QString StatusText(int panel) const;
  // The pictures of the thumbnail style, one per item in list order.
  QImage Thumbnail(int row) const;
  QTreeView* DetailsView() const { return details_; }
  QListView* IconView() const { return icons_; }
  QAction* Command(const char* name) const;
  TfrmSaveThumbnail& SaveDialog() const { return *saveDialog_; }

  // --- Commands ---
  void RefreshList();
  void BuildThumbnails();
  void SaveThumbnails();
  void ViewImage();
  void ShowProperties();
  void SortByColumn(int column);
  void StopJob();

  // --- Hooks (the program's own by default; tests replace them) ---
  // The main window's file mask and folder; called after files were written into a folder.
  std::function<std::string()> FileMask;
  std::function<std::string()> MainFolder;
  std::function<void(const std::string& folder)> FilesChanged;
  // The properties dialog for a file.
  std::function<void(const std::string& path)> ShowFileProperties;
  std::function<bool(QDialog&)> RunDialog;
  std::function<void(const QString&)> ShowMessage;
  // Asks about replacing an existing file: QMessageBox::Yes, YesToAll, No or Cancel.
  std::function<int(const QString&)> AskReplace;
  // Where the thumbnail cache lives ("" = the desktop's own).
  std::string CacheRoot;
  // Shows the contact-sheet creator (tbThumbOrv); set by the main window.
  std::function<void()> ShowThumbOrvCreator;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void FillList();
  void ShowRows();
  std::string ItemPath(int row) const;
  int SelectedCount() const;
  int CurrentRow() const;
  void SetProgress(bool visible, int maximum = 0);
  void ApplyThumbnailGrid();

  TFolderTree* stv2_ = nullptr;
  QStackedWidget* slv2_ = nullptr;
  QTreeView* details_ = nullptr;
  QListView* icons_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QLabel* panels_[4] = {};
  QProgressBar* progress_ = nullptr;
  QAction* progressAction_ = nullptr;
  QAction* styleActions_[3] = {};
  QAction* fastLoad_ = nullptr;
  QAction* liveUpdate_ = nullptr;
  QMenu* pmSize_ = nullptr;
  TfrmSaveThumbnail* saveDialog_ = nullptr;
  std::vector<TFileRow> rows_;
  TSortState sort_;
  int thumbSize_ = 64;
  bool running_ = false;
  bool building_ = false;
  bool rebuildPending_ = false;
  std::string builtFor_;
  std::vector<QImage> thumbnails_;
};

}  // namespace orv
