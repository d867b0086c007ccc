#pragma once
// TForm1: the browser window. A folder tree above the file list on the left, the preview pane
// on the right, tool bar, menus and a status bar with an LED.
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "app/macros.h"

class QAction;
class QFileSystemModel;
class QLabel;
class QMenu;
class QSpinBox;
class QSplitter;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace orv {

class TPGImage;

// The small round lamp on the first status-bar panel: red while the program is busy.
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
  // `arguments` are the command-line arguments after the program name.
  explicit TForm1(const std::vector<std::string>& arguments = {});
  ~TForm1() override;

  // The folder selected in the tree ("" when none).
  std::string TreeFolder() const;
  // Selects a folder in the tree and lists it.
  void SelectFolder(const std::string& folder);
  // Fills the list from the tree's folder and sorts it.
  void RefreshList();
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
  // Moves dropped files into the tree's folder, reports what could not be moved, lists the
  // folder again and selects the last file moved.
  void HandleDroppedFiles(const std::vector<std::string>& paths);
  // Shows an information message; tests replace it.
  std::function<void(const QString&)> ShowMessage;
  bool ColorChanged() const { return colorChanged_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void ShowPreview(const std::string& fileName);
  void FillFileList();

  std::vector<std::string> arguments_;
  bool shownOnce_ = false;
  std::string fileMask_;
  TSortState sort_;
  std::string currentFileName_;
  bool colorChanged_ = false;
  std::vector<TFileRow> rows_;

  QWidget* leftMain_ = nullptr;
  QWidget* leftTop_ = nullptr;
  QWidget* leftBottom_ = nullptr;
  QSplitter* splitter1_ = nullptr;
  QSplitter* splitter2_ = nullptr;
  QTreeView* stv1_ = nullptr;
  QFileSystemModel* treeModel_ = nullptr;
  QTreeWidget* slv1_ = nullptr;
  QWidget* rightMain_ = nullptr;
  TPGImage* pgImage1_ = nullptr;
  QSpinBox* seconds_ = nullptr;
  QLabel* panels_[5] = {};
  TALed* led_ = nullptr;
  QAction* viewAllFiles_ = nullptr;
};

}  // namespace orv
