#pragma once
// TfrmThumbEdit, "ThumbOrv Creator": files dragged from the program's lists are collected in a
// list, made into one contact sheet (tools/contact_sheet.h) with the settings of the options
// window, shown in the view and saved as an image file. Made once by the main window and shown
// from the thumbnail explorer and the main window.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMimeData;
class QObject;
class QToolButton;

namespace orv {

class TPGImage;
class TPGOpenDialog;
class TPGSaveDialog;
class TfrmFileProp;
class TfrmThumbOrvOptions;

class TfrmThumbEdit : public QMainWindow {
 public:
  // The list's colour, light yellow (red in the low byte).
  static constexpr uint32_t kListColor = 15138814;
  // The file types a drop adds, by upper-case extension.
  static constexpr const char* kDropTypes =
      ".JPG.GIF.BMP.ICO.TIF.PNG.PCX.TGA.WMF.WEBP.HEIC.HEIF.AVIF";

  explicit TfrmThumbEdit(QWidget* parent = nullptr);
  ~TfrmThumbEdit() override;

  TPGImage* PGImage1() const { return view_; }
  QListWidget* ListBox1() const { return list_; }
  TfrmThumbOrvOptions& OptionsWindow() const { return *options_; }
  TPGSaveDialog& SaveDialog() const { return *saveDialog_; }
  QMenu* PopupMenu1() const { return popup_; }
  // A menu command or tool button by its object name.
  QAction* Command(const char* name) const;
  QToolButton* Button(const char* name) const;
  QString PanelText(int index) const;
  // The collected files, in list order.
  std::vector<std::string> Files() const;

  // --- Commands ---
  void Generate();
  void SaveAs();
  void ViewImage();
  void ShowProperties();
  void DeleteSelectedItem();
  void ClearAllItems();
  void ShowOptions();
  // A drop of `mime` dragged from `source`: every file of a list whose type is one of kDropTypes.
  void DropFiles(const QObject* source, const QMimeData& mime);

  // --- Hooks (real windows by default; tests replace them) ---
  std::function<void(const QString&)> ShowMessage;
  // Runs the properties dialog modally.
  std::function<bool(QDialog&)> RunDialog;
  // Runs the save dialog; true when a file was chosen.
  std::function<bool(TPGOpenDialog&)> RunFileDialog;
  // Opens a viewer window for a file (by default owned by ThumbnailExplorer()).
  std::function<void(const std::string& path)> OpenViewer;
  // The thumbnail explorer, which owns the viewers; set by the main window (none: this window).
  std::function<QWidget*()> ThumbnailExplorer;
  // Called after a sheet was written (the main window lists its folder again).
  std::function<void()> FilesChanged;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildMenus();
  void BuildLayout();
  void Guarded(const std::function<void()>& command);
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption,
                      const std::function<void()>& run);
  QToolButton* AddButton(QWidget* panel, const char* name, const QString& text, const QString& hint,
                         const std::function<void()>& run);
  void UpdatePopup();
  std::string SelectedFile() const;

  QListWidget* list_ = nullptr;
  TPGImage* view_ = nullptr;
  QLabel* panels_[2] = {};
  QMenu* popup_ = nullptr;
  QToolButton* sbKAR_ = nullptr;
  TfrmThumbOrvOptions* options_ = nullptr;
  TPGSaveDialog* saveDialog_ = nullptr;
  TfrmFileProp* fileProp_ = nullptr;
};

}  // namespace orv
