#pragma once
// TfrmNewEFX: the small modal window of the editor's four amount effects (Spray Paint,
// Monochrome Noise, Color Noise, Mosaic): one slider 0..100 and a live preview of the effect on a
// copy of the picture made to fit 240 x 240. The window holds no pixel logic beyond the preview;
// the full-size run afterwards is the editor's step (EfxEditStep with ApplyEditStep).
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>

#include "editing/edit_steps.h"
#include "editing/fast_bmp.h"
#include "engine/pixel_graphic.h"

class QPushButton;
class QSlider;

namespace orv {

enum class TEfxKind { SprayPaint, MonoNoise, ColorNoise, Mosaic };

// The window's caption for each effect: "Spray Paint", "Monochrome Noise", "Color Noise",
// "Mosaic".
QString EfxCaption(TEfxKind kind);

// The step that runs the effect on the full image with the amount the window gave.
TEditStep EfxEditStep(TEfxKind kind, int amount);

// The preview's size for a width x height picture: 240 on the longer side and the other side
// rounded from the aspect ratio, small pictures enlarged; each side at least 1 pixel, since a
// very long thin picture would otherwise round to nothing. 0 x 0 for an empty picture.
QSize EfxPreviewSize(int width, int height);
// Where a preview of that size sits in the 250 x 250 preview area: centred on the 240 x 240 box
// that starts 5 pixels in.
QPoint EfxPreviewPos(QSize preview);

class TfrmNewEFX : public QDialog {
 public:
  explicit TfrmNewEFX(QWidget* parent = nullptr);
  ~TfrmNewEFX() override;

  // Shows the window modally for `kind` over a preview of `image`, the slider at 0; true for OK.
  // When the preview cannot be made, the engine's message is shown and the result is false.
  bool Execute(const TPixelGraphic& image, TEfxKind kind);
  // The slider's position, which the caller runs the effect with.
  int Amount() const;
  TEfxKind Kind() const { return kind_; }

  // The preview while the window is open (empty once it closed).
  const TFastBMP& PreviewSource() const { return source_; }
  const TFastBMP& PreviewWork() const { return work_; }
  QPoint PreviewPos() const { return previewPos_; }
  QWidget* PreviewArea() const { return area_; }

  // Shows an engine message; a critical message box unless a test replaces it.
  std::function<void(const QString&)> ShowMessage;

 protected:
  void done(int result) override;

 private:
  void MakePreview(const TPixelGraphic& image);
  void AmountChanged(int amount);
  void ShowError(const std::exception& e);

  TEfxKind kind_ = TEfxKind::SprayPaint;
  QSlider* slider_ = nullptr;
  QWidget* area_ = nullptr;
  QPushButton* ok_ = nullptr;
  TFastBMP source_;
  TFastBMP work_;
  QPoint previewPos_;
};

}  // namespace orv
