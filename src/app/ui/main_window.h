#pragma once
// TForm1: the browser window. A folder tree above the file list on the left, the preview pane
// on the right, tool bar, menus and a status bar with an LED.
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/folder_list.h"
#include "app/macros.h"

class QAction;
class QColor;
class QFileSystemModel;
class QLabel;
class QMenu;
class QSpinBox;
class QSplitter;
class QTreeView;
class QTimer;
class QPrinter;
class QTreeWidget;
class QTreeWidgetItem;
class QDialog;
class QUrl;
class QWidget;

namespace orv {

class TPGImage;
class TPreviewPane;
class TFullScreenView;
class TfBMEdit;
class TFileListView;
class TfPrefs;
class TfrmFileProp;
class TfrmAcquire;
class TfrmThumbnails;
class TfAlbum;
class TfSearch;
class TfSelectFiles;
class TfrmThumbEdit;
class TPreviewPrinter;
class TScreenSaverInhibitor;
class TfrmConvert;
enum class TWallpaperPlacement;

// The small round lamp on the first status-bar panel: red while the program is busy.
// Makes a check action show `on`. True when that changed it: its toggle then runs the command
// again, so the caller stops.
bool SetCheckedOnce(QAction* action, bool on);

class TALed : public QWidget {
 public:
  explicit TALed(QWidget* parent);
  bool Value() const { return on_; }
  void SetValue(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_ = false;
};

class TForm1 : public QMainWindow {
 public:
  // `arguments` are the command-line arguments after the program name; `bookmarkFile` is the
  // bookmark file's path (by default in the user's data folder).
  explicit TForm1(const std::vector<std::string>& arguments = {},
                  const std::string& bookmarkFile = DefaultBookmarkFile());
  ~TForm1() override;

  // The folder selected in the tree ("" when none).
  std::string TreeFolder() const;
  // Selects a folder in the tree and lists it.
  void SelectFolder(const std::string& folder);
  // Fills the list from the tree's folder and sorts it. Raises EFolderReadError, and leaves the
  // list as it was, when the folder cannot be read.
  void RefreshList();
  // Sorts the listed items again; selection and focus stay.
  void SortList();
  // "View All Files".
  bool ViewAllFiles() const;
  void SetViewAllFiles(bool on);
  // A click on a column header of the list.
  void SLV1ColumnClick(int column);
  const TSortState& SortState() const { return sort_; }
  // Reads "FileTypes" and builds the mask.
  void ApplyFileTypes();
  const std::string& FileMask() const { return fileMask_; }
  // Handles "Open" macros: the last one's file is shown.
  void OrvellaDdeServerExecuteMacro(const std::vector<std::string>& lines);
  // The file last asked to be shown.
  const std::string& CurrentFileName() const { return currentFileName_; }
  // Asks for `fileName` to be shown once the window next handles events.
  void ShowPreview(const std::string& fileName);
  // Shows the file `CurrentFileName` names now.
  void LoadCurrentFile();
  // Fits the shown picture to the preview pane.
  void FitToPane();
  // "Zoom Out": shows the selected file again at its natural size.
  void ZoomOut();
  // The preview's zoom keys: Ctrl+0 back to the pane's own sizes, Ctrl+1 100 %, Ctrl+plus and
  // Ctrl+minus a step. The zoom shows in the status bar's last panel.
  void ResetZoom();
  void ZoomToActualSize();
  void ZoomBySteps(int steps);
  // "Auto Zoom".
  bool AutoZoom() const;
  void SetAutoZoom(bool on);
  // Puts the picture on show on the clipboard.
  void CopyShownPicture();
  // Asks for the preview's background colour.
  void ChooseBackgroundColor();
  const std::string& ShownType() const;
  // The window's own caption, which the shown file's name follows.
  static QString Caption();
  TPreviewPane* Preview() const { return rightMain_; }

  // The slide show: one step, and start or stop.
  void NextImage();
  void PreviousImage();
  void SetSlideShow(bool on);
  bool SlideShowRunning() const;

  // Bookmarks: the menu rebuilt from the file, adding the tree's folder, the editor.
  void LoadBookmarkMenu();
  void AddBookmark();
  void EditBookmarks();
  const std::vector<std::string>& BookmarkList() const { return bookmarkList_; }
  const std::string& BookmarkFile() const { return bookmarkFile_; }
  static std::string DefaultBookmarkFile();
  // Moves dropped files into the tree's folder, reports what could not be moved, lists the
  // folder again and selects the last file moved. False (nothing moved) when no folder is
  // selected.
  bool HandleDroppedFiles(const std::vector<std::string>& paths);
  // Runs a command, showing the message of anything it raises: no exception may leave an
  // event handler.
  void Guarded(const std::function<void()>& command);
  // Whether deletions go to the trash ("Deletions", 0) and ask first ("Confirm Deletions").
  int DeletionMode() const { return deletionMode_; }
  bool ConfirmDeletions() const { return confirmDeletions_; }
  // The help commands: the contents, help on help, and a search over the chapter titles.
  void ShowHelp(const std::string& page = "index.html", const std::string& anchor = "");
  void SearchHelp();
  // The file and folder commands of the list and the tree.
  void DeleteSelectedFiles();
  void RenameSelectedFile();
  void EditFileAttributes();
  void AddFolder();
  void DeleteFolder();
  void SetWallpaper(TWallpaperPlacement placement);
  void EditInExternalEditor();
  // "Edit with Orvella...": the one selected file in the image editor.
  void EditInOrvella();
  // "OrvEditor": the image editor with whatever it holds.
  void ShowEditor();
  TfrmAcquire* Editor() const { return editor_; }
  // "Convert with OrvConverter...": the one selected file in the converter. "OrvConverter": the
  // converter, with the selected file as its source when exactly one is selected.
  void ConvertInOrvConverter();
  void ShowConverter();
  TfrmConvert* Converter() const { return converter_; }
  // "Thumbnail Explorer": the explorer window, on the tree's folder the first time.
  void ShowThumbnails();
  TfrmThumbnails* Thumbnails() const { return thumbnails_; }
  // "Print Directory Listings": the list as a report in the print preview.
  void PrintDirectoryListings();
  TPreviewPrinter& PP1() const { return *pp1_; }
  // "Search Files...", "OrvSearch", "Search Engine": the file search.
  void ShowSearch();
  TfSearch* Search() const { return search_; }
  // Selects a found file's folder in the tree and the file in the list, and shows it.
  void ShowFoundFile(const std::string& path);
  // "Move files...", "OrvMover": the file mover.
  void ShowMover();
  TfSelectFiles* Mover() const { return mover_; }
  // "ThumbOrv Creator": the contact-sheet creator.
  void ShowContactSheet();
  TfrmThumbEdit* ContactSheet() const { return sheet_; }
  // "OrvAlbums": the album maker.
  void ShowAlbums();
  TfAlbum* Albums() const { return album_; }
  // Asks the scanner layer, off the GUI thread, whether a scanner is there; when one is, the
  // program introduces itself and the editor offers scanning.
  void ProbeScanners();
  void SetPreferences();
  // "Image Properties...": the dialog for the one selected file.
  void ShowImageProperties();
  TfrmFileProp* FileProperties() const { return fileProp_; }
  TfPrefs* Preferences() const { return prefs_; }
  // Shows a dialog modally; true when it closed with OK. Tests replace it.
  std::function<bool(QDialog&)> RunDialog;
  // Asks a question with Yes and No; true for Yes. Tests replace it.
  std::function<bool(const QString&)> AskYesNo;
  // Shows a warning message; tests replace it.
  std::function<void(const QString&)> ShowWarning;
  // Shows an information message; tests replace it.
  std::function<void(const QString&)> ShowMessage;
  // Asks for a colour starting from the given one; an invalid colour means cancelled. Tests
  // replace it.
  std::function<QColor(const QColor&)> ChooseColor;
  // Shows the bookmark editor modally; true when it closed with OK. Tests replace it.
  std::function<bool(TfBMEdit&)> RunBookmarkEditor;
  // Opens a page or a mail link with the desktop's handler. Tests replace it.
  std::function<bool(const QUrl&)> OpenUrl;
  // The printer set-up dialog on the program's printer. Tests replace it.
  std::function<void(QPrinter&)> RunPrinterSetup;
  // Picks one of `titles` after a search text; "" when cancelled. Tests replace it.
  std::function<QString(const QStringList& titles)> ChooseHelpTopic;
  bool ColorChanged() const { return colorChanged_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void FillFileList();
  void ShowRows(bool keepSelection);
  void ShownNothing(const std::string& label);
  void ShowZoomInStatus();
  // The window's caption, then " - " and the name of the file on show (or last tried).
  void ShowFileInTitle(const std::string& fileName);
  // True when a folder is selected that dropped files could move into.
  bool CanTakeDrops() const;
  // The stored window geometry, brought onto the screen.
  void PlaceStoredGeometry();
  // Lists the folder the argument names, or the folder of the file it names and previews that
  // file. False when it cannot be examined (empty, too long, below a folder that cannot be
  // read): it is then treated as missing.
  bool ShowArgument(const std::string& argument);
  void ShowStartFolder();
  void SLV1Change();
  void RightMainResize();
  void AddBookmarkItem(const std::string& folder);
  // The one selected list item, or none when no item or several are selected.
  QTreeWidgetItem* SingleSelectedItem() const;
  std::string ItemPath(const QTreeWidgetItem* item) const;
  // Converts `file` to a BMP beside it for a desktop that cannot read its type; returns the
  // BMP's path. An existing file of that name is replaced only when it is the wallpaper we
  // wrote.
  std::string WallpaperBitmapFor(const std::string& file);
  // The tool windows (editor, converter, thumbnail explorer, albums, contact sheets): made once,
  // shown and hidden as needed.
  void MakeToolWindows();
  void CloseToolWindows();
  // Selects and shows the first list item whose caption starts with `prefix` (letters compared
  // without case); none when no caption does.
  QTreeWidgetItem* SelectFirstListed(const std::string& prefix);
  // The files the list shows, with their folder.
  QStringList ListedFiles() const;
  // The listed files full screen from the one on show (or the first); leaving selects the file
  // shown last.
  void ShowFullScreen();

  std::vector<std::string> arguments_;
  TfrmAcquire* editor_ = nullptr;  // a window of its own, owned as a child
  TFullScreenView* fullScreen_ = nullptr;
  TfrmConvert* converter_ = nullptr;  // likewise
  TfrmThumbnails* thumbnails_ = nullptr;  // likewise
  TfAlbum* album_ = nullptr;  // likewise
  TfrmThumbEdit* sheet_ = nullptr;  // likewise
  TfSelectFiles* mover_ = nullptr;  // likewise
  TfSearch* search_ = nullptr;  // likewise
  std::unique_ptr<TPreviewPrinter> pp1_;
  // Held while the slide show runs.
  std::unique_ptr<TScreenSaverInhibitor> screenSaver_;
  std::thread scannerProbe_;
  bool shownOnce_ = false;
  bool restoredSplit_ = false;
  std::string lastGoodFolder_;  // the last folder listed, kept when the tree loses its selection
  int deletionMode_ = 0;
  bool confirmDeletions_ = true;
  std::string fileMask_;
  TSortState sort_;
  std::string currentFileName_;
  bool colorChanged_ = false;
  std::string lastShownName_;
  QDeadlineTimer followSelection_;
  std::string bookmarkFile_;
  std::vector<std::string> bookmarkList_;
  std::vector<TFileRow> rows_;

  QWidget* leftMain_ = nullptr;
  QWidget* leftTop_ = nullptr;
  QWidget* leftBottom_ = nullptr;
  QSplitter* splitter1_ = nullptr;
  QSplitter* splitter2_ = nullptr;
  QTreeView* stv1_ = nullptr;
  QFileSystemModel* treeModel_ = nullptr;
  TFileListView* slv1_ = nullptr;
  TPreviewPane* rightMain_ = nullptr;
  QSpinBox* seconds_ = nullptr;
  QTimer* timer1_ = nullptr;
  QAction* orvellaBtn_ = nullptr;
  QAction* autoZoom_ = nullptr;
  QMenu* bookmarksMenu_ = nullptr;
  TfBMEdit* bmEdit_ = nullptr;
  TfPrefs* prefs_ = nullptr;
  TfrmFileProp* fileProp_ = nullptr;
  QLabel* panels_[5] = {};
  TALed* led_ = nullptr;
  QAction* viewAllFiles_ = nullptr;
};

}  // namespace orv
