#pragma once
// TPGOpenDialog and TPGSaveDialog: Qt's widget-based file dialog (a native one cannot carry a
// preview) with the format lists' filters and, beside the file list, a preview of the selected
// picture made on a worker thread 150 ms after the selection settles, and its header facts.
#include <QFileDialog>
#include <QColor>
#include <QImage>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/types.h"

class QLabel;
class QTimer;

namespace orv {

// "Name|pattern|Name|pattern|" as the format lists build it, as Qt's "Name (pattern)" entries.
QStringList QtFilters(const std::string& filter);

class TPGOpenDialog : public QFileDialog {
 public:
  explicit TPGOpenDialog(QWidget* parent = nullptr);
  ~TPGOpenDialog() override;

  TStretchMode StretchMode() const { return stretchMode_; }
  void SetStretchMode(TStretchMode v) { stretchMode_ = v; }
  bool UseDefaultFilter() const { return useDefaultFilter_; }
  void SetUseDefaultFilter(bool v) { useDefaultFilter_ = v; }
  bool ShowInfo() const { return showInfo_; }
  void SetShowInfo(bool v) { showInfo_ = v; }
  // On an 8-bit screen the preview gets a palette of this kind (pOptimized252Sys16 computes one,
  // pSource keeps the picture's own); below 8 bits the 16 system colours.
  TPaletteIdent Palette8BitSys24BitGraphic() const { return palette8Sys24_; }
  void SetPalette8BitSys24BitGraphic(TPaletteIdent v) { palette8Sys24_ = v; }
  TPaletteIdent Palette8BitSys8BitGraphic() const { return palette8Sys8_; }
  void SetPalette8BitSys8BitGraphic(TPaletteIdent v) { palette8Sys8_ = v; }
  // The clock in the picture box while a preview loads.
  QColor ProgressClockBkColor() const { return clockBkColor_; }
  void SetProgressClockBkColor(const QColor& v) { clockBkColor_ = v; }
  QColor ProgressClockLineColor() const { return clockLineColor_; }
  void SetProgressClockLineColor(const QColor& v) { clockLineColor_ = v; }
  bool ProgressClockVisible() const { return clockVisible_; }
  void SetProgressClockVisible(bool v) { clockVisible_ = v; }

  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  // Shows the dialog modally; true when a file was chosen (then FileName() is it).
  virtual bool Execute();

  // What the preview shows: the file it belongs to (empty: none), its picture, its info lines.
  const QString& PreviewFile() const { return previewFile_; }
  const QImage& PreviewImage() const { return previewImage_; }
  // The bits per pixel of the previewed picture after its adaptation to the screen.
  int PreviewBits() const { return previewBits_; }
  // The last progress the preview's worker reported (-1: none since the selection changed).
  int PreviewPercent() const { return previewPercent_; }
  QStringList InfoLines() const;

  static constexpr int kPreviewWidth = 138, kPreviewHeight = 138;

 protected:
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  // The dialog's filter list: the readers for open.
  virtual std::string DefaultFilter() const;
  void ApplyDefaultFilter();

  std::string fileName_;

 private:
  void SelectionChanged(const QString& path);
  void StartPreview();
  void StopWorker();
  void ShowProgress(int percent);

  TStretchMode stretchMode_ = TStretchMode::smPrecise;
  bool useDefaultFilter_ = true;
  bool showInfo_ = true;
  QLabel* picture_ = nullptr;
  QLabel* info_ = nullptr;
  QTimer* timer_ = nullptr;
  QString selected_;
  QString previewFile_;
  QImage previewImage_;
  int previewBits_ = 0;
  int previewPercent_ = -1;
  TPaletteIdent palette8Sys24_ = TPaletteIdent::pOptimized252Sys16;
  TPaletteIdent palette8Sys8_ = TPaletteIdent::pOptimized252Sys16;
  QColor clockBkColor_, clockLineColor_;
  bool clockVisible_ = true;
  bool placed_ = false;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

class TPGSaveDialog : public TPGOpenDialog {
 public:
  explicit TPGSaveDialog(QWidget* parent = nullptr);
  bool Execute() override;
  // The extension of the selected filter entry ("bmp").
  std::string SelectedExtension() const;

 protected:
  std::string DefaultFilter() const override;

 private:
  void TypeChanged();
};

}  // namespace orv
