/*
 * Runs a modal slider window whose live preview applies one of four pixel effects to a small
 * 24-bit copy of the picture. Execute puts the slider back to 0, has MakePreview fill source_ and
 * work_, and then runs the event loop. Slider moves reach AmountChanged, which works out work_
 * again from the untouched source_ and repaints the area that draws it. The buffers are dropped in
 * done, but the slider keeps its position, so the caller can still read the amount and pass it to
 * EfxEditStep for the full-size run.
 */
#include "editing/ui/effects_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/effects.h"
#include "engine/numeric.h"

namespace orv {

namespace {

constexpr int kPreviewSide = 240;
constexpr int kPreviewMargin = 5;
constexpr int kAreaSide = kPreviewSide + 2 * kPreviewMargin;

// The preview area: paints the dialog's work buffer at the preview position.
class TEfxPreviewArea : public QWidget {
 public:
  explicit TEfxPreviewArea(TfrmNewEFX* owner) : QWidget(owner), owner_(owner) {
    setObjectName("PreviewArea");
    setFixedSize(kAreaSide, kAreaSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The image below wraps the buffer's memory without copying it, so it has to be drawn before
    // work_ changes. Painting and slider changes both happen on the window's thread, so neither
    // can interrupt the other.
    const TFastBMP& work = owner_->PreviewWork();
    if (work.Bits() == nullptr) return;
    // The buffer's rows are top-down blue-green-red with 4-byte padding, which Qt reads as is.
    const QImage view(work.Bits(), work.Width(), work.Height(), work.RowSize(),
                      QImage::Format_BGR888);
    QPainter p(this);
    p.drawImage(owner_->PreviewPos(), view);
  }

 private:
  TfrmNewEFX* owner_;
};

}  // namespace

QString EfxCaption(TEfxKind kind) {
  switch (kind) {
    case TEfxKind::SprayPaint:
      return "Spray Paint";
    case TEfxKind::MonoNoise:
      return "Monochrome Noise";
    case TEfxKind::ColorNoise:
      return "Color Noise";
    case TEfxKind::Mosaic:
      return "Mosaic";
  }
  return {};
}

TEditStep EfxEditStep(TEfxKind kind, int amount) {
  TEditStep step;
  switch (kind) {
    case TEfxKind::SprayPaint:
      step.kind = TEditKind::Spray;
      break;
    case TEfxKind::MonoNoise:
      step.kind = TEditKind::MonoNoise;
      break;
    case TEfxKind::ColorNoise:
      step.kind = TEditKind::ColorNoise;
      break;
    case TEfxKind::Mosaic:
      step.kind = TEditKind::Mosaic;
      break;
  }
  step.values[0] = amount;
  return step;
}

QSize EfxPreviewSize(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0};
  // A 400 x 300 picture gives q = 1.333, so the width stays 240 and the height becomes 240 / 1.333
  // = 180. A 300 x 400 picture gives q = 0.75 and a width of 180.
  const long double q = static_cast<long double>(width) / height;
  int w = kPreviewSide, h = kPreviewSide;
  if (q > 1)
    h = static_cast<int>(Round(kPreviewSide / q));
  else
    w = static_cast<int>(Round(q * kPreviewSide));
  // For 1000 x 1 the height is 0.24, which rounds to 0 and is raised to 1 here.
  return {std::max(w, 1), std::max(h, 1)};
}

QPoint EfxPreviewPos(QSize preview) {
  // A 240 x 180 preview lands at x = 0 / 2 + 5 = 5 and y = 60 / 2 + 5 = 35.
  return {(kPreviewSide - preview.width()) / 2 + kPreviewMargin,
          (kPreviewSide - preview.height()) / 2 + kPreviewMargin};
}

TfrmNewEFX::TfrmNewEFX(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("frmNewEFX");
  setModal(true);
  area_ = new TEfxPreviewArea(this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("AmountSlider");
  slider_->setRange(0, 100);
  slider_->setSingleStep(1);
  slider_->setPageStep(10);
  slider_->setTickInterval(10);
  slider_->setTickPosition(QSlider::TicksBelow);
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { AmountChanged(value); });

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("OkButton");
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelButton");
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  // The window always takes the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(area_, 0, Qt::AlignHCenter);
  layout->addWidget(slider_);
  layout->addLayout(buttons);

  ShowMessage = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
}

TfrmNewEFX::~TfrmNewEFX() = default;

int TfrmNewEFX::Amount() const {
  return slider_->value();
}

bool TfrmNewEFX::Execute(const TPixelGraphic& image, TEfxKind kind) {
  // This must be set before the slider can report a move, because AmountChanged chooses the effect
  // by it.
  kind_ = kind;
  setWindowTitle(EfxCaption(kind));
  {
    // Putting the slider back is no preview of its own.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(0);
  }
  try {
    MakePreview(image);
  } catch (const std::exception& e) {
    // The failure may come after one buffer was filled, so both are emptied before the message
    // shows. The window is never opened in this case.
    source_ = TFastBMP();
    work_ = TFastBMP();
    ShowError(e);
    return false;
  }
  // The size has to be settled first, because the centring below uses the window's own rectangle.
  adjustSize();
  const QScreen* screen =
      parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
  slider_->setFocus();
  return exec() == QDialog::Accepted;
}

// OK, Cancel and the title bar's close button all end here, so this one place frees the preview
// pixels.
void TfrmNewEFX::done(int result) {
  source_ = TFastBMP();
  work_ = TFastBMP();
  QDialog::done(result);
}

void TfrmNewEFX::MakePreview(const TPixelGraphic& image) {
  const QSize size = EfxPreviewSize(image.Width(), image.Height());
  TPixelGraphic preview;
  preview.SetSize(size.width(), size.height(), TBitCount::bc24);
  // An empty picture gives a 0 x 0 preview, and there is nothing to copy into it.
  if (!size.isEmpty()) preview.CopyFrom(image);
  source_ = TFastBMP(preview);
  // Both buffers start out alike, so the window opens on the plain picture; no effect has run yet.
  work_ = source_;
  previewPos_ = EfxPreviewPos(size);
  area_->update();
}

// Amounts do not add up: moving from 30 to 50 shows the effect at 50 on the plain picture, not 50
// on top of 30.
void TfrmNewEFX::AmountChanged(int amount) {
  try {
    switch (kind_) {
      case TEfxKind::SprayPaint:
        // Spray Paint writes every work pixel from the source, so it needs no fresh copy.
        SprayPaint(source_, work_, amount);
        break;
      case TEfxKind::MonoNoise:
        work_ = source_;
        MonoNoise(work_, amount);
        break;
      case TEfxKind::ColorNoise:
        work_ = source_;
        ColorNoise(work_, amount);
        break;
      case TEfxKind::Mosaic:
        work_ = source_;
        Mosaic(work_, amount, amount);
        break;
    }
  } catch (const std::exception& e) {
    // The exception must not leave this slot and run into Qt's event loop, so it ends as a message
    // and the slider stays usable.
    ShowError(e);
  }
  area_->update();
}

// Calling an empty std::function would throw, so a cleared hook just means that no message
// appears.
void TfrmNewEFX::ShowError(const std::exception& e) {
  if (ShowMessage) ShowMessage(QString::fromUtf8(e.what()));
}

}  // namespace orv
