#pragma once
// TfrmConvert, "OrvConverter": converts one picture file at a time into BMP, JPEG, TIFF, PNG, TGA
// or GIF, at its own size or at the size the window shows it at, with the source on the left and
// the result on the right. The main window makes it once and gives it the selected file; files
// can also be dragged onto it from a list. The pictures and the target's name come from
// tools/convert_target.h; the window asks, shows and reports.
#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QMimeData;
class QObject;
class QSlider;
class QToolBar;
class QToolButton;

namespace orv {

class TPGImage;
class TfrmFileProp;
class TfrmGIFTrans;

class TfrmConvert : public QMainWindow {
 public:
  explicit TfrmConvert(QWidget* parent = nullptr);
  ~TfrmConvert() override;

  TPGImage* Left() const { return left_; }
  TPGImage* Right() const { return right_; }
  // A command by its object name ("ToolButton7", "opMOS", "DeleteConvertedFile1", ...).
  QAction* Command(const char* name) const;
  // The status bar's panels: 0 the source, 1 the target.
  QString PanelText(int index) const;
  const std::string& SourcePath() const { return sourcePath_; }
  const std::string& TargetPath() const { return targetPath_; }

  // Makes `path` the source: shown on the left, named with its size in panel 0; the result of
  // an earlier conversion is forgotten. Raises the engine's exception when the file does not
  // load (the window then has no source).
  void SetSource(const std::string& path);
  // Shows the window, with `path` as the source unless it is empty; a file that does not load
  // is reported as "Can't convert " + path.
  void ShowFile(const std::string& path);
  // A drop of `mime` dragged from `source`: a list with exactly one selected file.
  void DropFile(const QObject* source, const QMimeData& mime);

  // --- Hooks (the defaults show real windows; tests replace them) ---
  std::function<void(const QString&)> ShowMessage;
  // Asks with Yes and No under the given icon; true for Yes.
  std::function<bool(const QString&, QMessageBox::Icon)> AskYesNo;
  // Shows the GIF transparency picker over the picture about to be written; the chosen colour,
  // none when the picker was closed without one (the conversion then stops).
  std::function<std::optional<TColor>(const TPixelGraphic&)> PickTransparentColor;
  // Runs the image properties dialog modally.
  std::function<bool(QDialog&)> RunDialog;
  // Called after a file was written or deleted (the main window lists its folder again).
  std::function<void()> FilesChanged;
  // The main window's deletion settings: ask first, and 1 to delete for good (else the trash).
  std::function<bool()> ConfirmDeletions;
  std::function<int()> DeletionMode;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildViews();
  void BuildToolBars();
  void BuildMenus();
  // Runs a command; anything it raises is shown as a message, since no exception may leave a
  // Qt slot.
  void Guarded(const std::function<void()>& command);
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption,
                      const std::function<void()>& run);
  void ClearTarget();
  void UpdateRightMenu();
  void UpdateFormatBars();

  // Commands.
  void Convert();
  void SetOriginalSizeMode(bool original);
  void SetSizeToFit(bool fit);
  void ShowDisplaySize();
  void ShowProperties(const TPGImage* view, const std::string& path);
  void DeleteConvertedFile();

  TPGImage* left_ = nullptr;
  TPGImage* right_ = nullptr;
  QLabel* panels_[2] = {};
  QComboBox* fileType_ = nullptr;
  QToolButton* options_ = nullptr;
  QToolBar* jpegBar_ = nullptr;
  QToolBar* gifBar_ = nullptr;
  QSlider* quality_ = nullptr;
  QLabel* position_ = nullptr;
  QCheckBox* interlaced_ = nullptr;
  QCheckBox* transparent_ = nullptr;
  QMenu* pmOptions_ = nullptr;
  QMenu* pmLeft_ = nullptr;
  QMenu* pmRight_ = nullptr;
  QAction* originalSize_ = nullptr;
  QAction* autoSharpen_ = nullptr;
  QAction* sizeToFit_ = nullptr;
  std::string sourcePath_;
  std::string targetPath_;
  std::unique_ptr<TfrmFileProp> fileProp_;
  std::unique_ptr<TfrmGIFTrans> gifTrans_;
};

}  // namespace orv
