#pragma once
// TfrmAcquire: the image editor. One picture in an image view with rotation, flipping, cropping,
// borders, resizing, colour resolution, the filters through their dialogs, the effects, screen
// capture, scanning, printing and saving; every editing command keeps the picture it replaces so
// the last one can be undone. The pixel work is done by the functions orvella-cli runs
// (editing/editor_commands.h, editing/edit_steps.h); the window asks, shows and keeps the undo.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "editing/edit_steps.h"
#include "editing/filter_dialog_params.h"
#include "engine/pixel_graphic.h"

class QAction;
class QActionGroup;
class QDialog;
class QLabel;
class QMenu;
class QMimeData;
class QObject;
class QUrl;

namespace orv {

class TPGImage;
class TPGOpenDialog;
class TPGSaveDialog;
class TFilterDialog;
class TfrmFileSaveOptions;
class TfrmNewEFX;
enum class TEfxKind;

class TfrmAcquire : public QMainWindow {
 public:
  explicit TfrmAcquire(QWidget* parent = nullptr);
  ~TfrmAcquire() override;

  TPGImage* PGImage1() const { return view_; }
  QAction* Undo1() const { return undo1_; }
  // A command by its object name ("Rotate90CW1", "Crop1", "tbZoom", ...).
  QAction* Command(const char* name) const;
  QString StatusText() const;
  TFilterDialog& FilterDialog(TFilterDialogKind kind);
  TPGSaveDialog& SaveDialog() const { return *saveDialog_; }

  // "Edit with Orvella...": zoom 1, the file loaded, the save dialog's name set, Undo cleared,
  // the window shown. Raises the engine's exception when the file does not load.
  void EditFile(const std::string& path);
  // Scanning is offered only where a scanner answers.
  void SetScannerPresent(bool present);
  // A drop of `data` dragged from `source`: a list with exactly one selected file.
  void DropFile(const QObject* source, const QMimeData& mime);

  // --- Hooks (the defaults show real windows; tests replace them) ---
  // Runs one of the editor's own dialogs modally; true for OK.
  std::function<bool(QDialog&)> RunDialog;
  // Runs the open or save dialog; true when a file was chosen.
  std::function<bool(TPGOpenDialog&)> RunFileDialog;
  // Runs the effects dialog over the picture; true for OK (its Amount() then counts).
  std::function<bool(TfrmNewEFX&, const TPixelGraphic&, TEfxKind)> RunEffectsDialog;
  // Shows a message.
  std::function<void(const QString&)> ShowMessage;
  // The folder selected in the main window and in the thumbnail explorer.
  std::function<std::string()> MainFolder;
  std::function<std::string()> ThumbnailFolder;
  // Called after a file was written into a folder the main window may show.
  std::function<void()> FilesChanged;
  // Opens a help page.
  std::function<bool(const QUrl&)> OpenUrl;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  // Runs a command with the hourglass; an engine error shows its message.
  void Guarded(const std::function<void()>& command);
  void PictureChanged();
  void SaveGeometry();
  void OpenHelp(const char* anchor);

  // Undo: keeps the picture a command replaces.
  void KeepForUndo(std::unique_ptr<TPixelGraphic> before, const QString& name);
  void CopyForUndo(const QString& name);
  void Undo();
  void ClearUndo();
  // Shows a command's new picture; the one it replaces becomes the undo picture.
  void Replace(std::unique_ptr<TPixelGraphic> next, const QString& undoName);

  // Commands.
  void Open();
  void SaveAs();
  void SaveOptions();
  void ExportGIF();
  void SelectSource();
  void Acquire();
  void Print();
  void RotateBy(double angle);
  void RotateArbitrary();
  void Flip(bool horizontal);
  void Crop();
  void Border();
  void Bevel();
  void ColorResolution();
  void Resize();
  void PointFilter(TFilterDialogKind kind, const QString& undoName);
  void ConvolutionFilter(TFilterDialogKind kind, const QString& undoName);
  void Effect(TEditKind kind, const QString& undoName);
  void EffectWithDialog(TEditKind kind, const QString& undoName);
  void ScreenCapture();
  void ZoomClick(Qt::MouseButton button);

  // Tool buttons.
  void SetAutoSize(bool down);
  void SetZoomMode(bool down);
  void SetSelectMode(bool down);
  void SetPointer(bool down);

  TPGImage* view_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* undo1_ = nullptr;
  QMenu* imageMenu_ = nullptr;
  QMenu* filtersMenu_ = nullptr;
  QAction* autoSize_ = nullptr;
  QAction* tile_ = nullptr;
  QAction* pointer_ = nullptr;
  QAction* zoom_ = nullptr;
  QAction* select_ = nullptr;
  std::unique_ptr<TPixelGraphic> undoImage_;
  std::map<TFilterDialogKind, std::unique_ptr<TFilterDialog>> filterDialogs_;
  std::unique_ptr<TPGOpenDialog> openDialog_;
  std::unique_ptr<TPGSaveDialog> saveDialog_;
  std::unique_ptr<TfrmNewEFX> effectsDialog_;
  int64_t lastProgress_ = 0;
};

}  // namespace orv
