#pragma once
// The filter dialogs: a component that owns one filter, keeps it set up from the user's values
// (editing/filter_dialog_params.h), and shows a modal window of up to three sliders, a check box
// or a radio pair and, for point filters, a live preview computed on worker threads.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "editing/filter_dialog_params.h"
#include "engine/pixel_graphic.h"

class QAbstractButton;
class QLabel;
class QSlider;
class QTimer;

namespace orv {

class TPGImage;

class TFilterDialogForm;

class TFilterDialog {
 public:
  explicit TFilterDialog(TFilterDialogKind kind, QWidget* owner = nullptr);
  ~TFilterDialog();

  TFilterDialogKind Kind() const { return kind_; }
  const TFilterParams& Params() const { return params_; }
  // Sets the values (sliders clamped or wrapped) and sets up the filter.
  void SetParams(TFilterParams params);
  void SetSlider(int index, int value);
  // The owned filter, always set up from the values.
  TPGFilter& Filter() { return *filter_; }

  // Shows the window modally (with a preview of `image` for point filters); true for OK. Cancel
  // puts the values and the filter back as they were.
  bool Execute(const TPixelGraphic* image = nullptr);

  // Runs the built window and returns its result code; tests drive it instead of exec().
  std::function<int(TFilterDialogForm&)> RunForm;

 private:
  TFilterDialogKind kind_;
  QWidget* owner_;
  TFilterParams params_;
  std::unique_ptr<TPGFilter> filter_;
};

// The window one execution builds.
class TFilterDialogForm : public QDialog {
 public:
  TFilterDialogForm(TFilterDialog& dialog, const TPixelGraphic* image, QWidget* parent);
  ~TFilterDialogForm() override;

  QSlider* Slider(int index) const { return sliders_[index]; }
  QLabel* ValueLabel(int index) const { return values_[index]; }
  TPGImage* Preview() const { return preview_; }
  // Previews computed to the end and shown, and whether the source is ready (for tests).
  int PreviewsShown() const { return previewsShown_; }
  bool SourceReady() const { return sourceReady_; }

 protected:
  void done(int result) override;

 private:
  void ControlsChanged();
  void StartPreview();
  void StopThreads();

  TFilterDialog& dialog_;
  QSlider* sliders_[3] = {};
  QLabel* values_[3] = {};
  QAbstractButton* check_ = nullptr;
  QAbstractButton* secondRadio_ = nullptr;
  TPGImage* preview_ = nullptr;
  QTimer* timer_ = nullptr;

  const TPixelGraphic* image_ = nullptr;
  std::shared_ptr<TPixelGraphic> source_;
  bool sourceReady_ = false;
  int previewsShown_ = 0;
  std::thread sourceThread_, resultThread_;
  std::shared_ptr<std::atomic<bool>> sourceStop_, resultStop_;
};

}  // namespace orv
