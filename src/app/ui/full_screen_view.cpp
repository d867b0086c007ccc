#include "app/ui/full_screen_view.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/slide_steps.h"
#include "engine/pixel_graphic.h"
#include "formats/photo_orientation.h"
#include "platform/pg_draw.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

const std::string kNoFile;

// The picture fitted into `width` x `height` with its aspect kept, never enlarged, averaged over
// the source pixels each target pixel covers (the engine's precise resampling).
QImage FittedImage(const TPixelGraphic& picture, int width, int height) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= width && h <= height) return ToQImage(picture);
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  TPixelGraphic fitted;
  fitted.SetStretchMode(TStretchMode::smPrecise);
  fitted.SetSize(std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)),
                 TBitCount::bc24);
  fitted.CopyFrom(picture);
  return ToQImage(fitted);
}

}  // namespace

TFullScreenView::TFullScreenView(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FullScreenView");
  setWindowTitle("Orvella");
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, QColor(200, 200, 200));
  setPalette(black);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::BlankCursor);
}

TFullScreenView::~TFullScreenView() = default;

void TFullScreenView::Start(std::vector<std::string> files, int index) {
  files_ = std::move(files);
  index_ = -1;
  picture_.reset();
  // The whole screen of the window that asked, also where no window manager acts on the
  // full-screen state.
  const QWidget* owner = parentWidget() != nullptr ? parentWidget() : this;
  if (const QScreen* screen = owner->screen()) setGeometry(screen->geometry());
  showFullScreen();
  raise();
  activateWindow();
  setFocus();
  ShowFile(index);
}

const std::string& TFullScreenView::FileName() const {
  return index_ >= 0 && index_ < static_cast<int>(files_.size()) ? files_[index_] : kNoFile;
}

void TFullScreenView::ShowFile(int index) {
  if (files_.empty()) {
    index_ = -1;
    picture_.reset();
    shown_ = QImage();
    note_ = "No pictures in this folder.";
    update();
    return;
  }
  index_ = std::clamp(index, 0, static_cast<int>(files_.size()) - 1);
  Load();
  Fit();
}

void TFullScreenView::Load() {
  picture_.reset();
  note_.clear();
  const std::string& file = FileName();
  const QString name = QString::fromStdString(std::filesystem::path(file).filename().string());
  try {
    auto picture = std::make_unique<TPixelGraphic>();
    picture->SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    picture->SetBackGroundColor(0);
    LoadPicture(*picture, file, 0, RotatePhotos());
    if (picture->Empty()) throw std::runtime_error("The file holds no picture.");
    picture_ = std::move(picture);
  } catch (const std::exception& e) {
    note_ = name + "\n\n" + QString::fromStdString(e.what());
  } catch (...) {
    note_ = name + "\n\nThis file cannot be shown.";
  }
  setWindowTitle(name);
}

void TFullScreenView::Fit() {
  shown_ = QImage();
  try {
    if (picture_) shown_ = FittedImage(*picture_, width(), height());
  } catch (const std::exception& e) {
    note_ = QString::fromStdString(e.what());
  }
  update();
}

void TFullScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!shown_.isNull()) {
    painter.drawImage((width() - shown_.width()) / 2, (height() - shown_.height()) / 2, shown_);
  } else if (!note_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                     note_);
  }
}

void TFullScreenView::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(files_.size());
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
      ShowFile(NextPosition(count, index_));
      break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
      ShowFile(PreviousPosition(count, index_));
      break;
    case Qt::Key_Home:
      ShowFile(0);
      break;
    case Qt::Key_End:
      ShowFile(count - 1);
      break;
    case Qt::Key_Escape:
    case Qt::Key_F11:
      close();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TFullScreenView::mouseDoubleClickEvent(QMouseEvent*) {
  close();
}

void TFullScreenView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();  // to the screen's size once it is known
}

void TFullScreenView::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (OnClosed) OnClosed(FileName());
}

}  // namespace orv
