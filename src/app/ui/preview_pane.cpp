#include "app/ui/preview_pane.h"

#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QResizeEvent>
#include <filesystem>

#include "app/ui/avi_player.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "platform/pg_draw.h"
#include "ui/pg_image.h"

namespace orv {

namespace {
constexpr int kViewerOffset = 4;
}

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName("RightMain");
  setAutoFillBackground(true);

  image1_ = new QLabel(this);
  image1_->setObjectName("Image1");
  image1_->setScaledContents(true);
  image1_->setAttribute(Qt::WA_TranslucentBackground);

  gifImage1_ = new QLabel(this);
  gifImage1_->setObjectName("GIFImage1");
  gifImage1_->setScaledContents(true);  // stretched to the label, ratio set by the label's size
  movie_ = new QMovie(gifImage1_);
  movie_->setCacheMode(QMovie::CacheAll);
  gifImage1_->setMovie(movie_);
  // Animations loop for as long as they are on show, whether or not the file asks for it.
  QObject::connect(movie_, &QMovie::finished, this, [this] {
    if (animating_) movie_->start();
  });

  aviPlay1_ = new TAviPlayer(this);
  aviPlay1_->setObjectName("AVIPlay1");

  pgImage1_ = new TPGImage(this);
  pgImage1_->setObjectName("PGImage1");
  pgImage1_->setFrameShape(QFrame::NoFrame);
  pgImage1_->SetAutoSize(true);
  pgImage1_->SetStretch(TStretch::sAlwaysKAR);
  pgImage1_->SetShowHourGlass(false);
  pgImage1_->SetUprightPhotos(true);
  pgImage1_->SetUseThread(false);
  pgImage1_->SetReadWarningAction(TPGWarningAction::pgwaIgnore);

  for (QWidget* viewer : Viewers()) {
    viewer->move(kViewerOffset, kViewerOffset);
    viewer->hide();
  }

  note_ = new QLabel(this);
  note_->setObjectName("lbNote");
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  note_->setTextFormat(Qt::PlainText);
  note_->setForegroundRole(QPalette::PlaceholderText);
  note_->hide();
}

void TPreviewPane::ShowNote(const std::string& fileName, const std::string& reason) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  note_->setText(QString::fromStdString(name) + "\n\n" + QString::fromStdString(reason));
  PlaceNote();
  note_->show();
}

void TPreviewPane::PlaceNote() {
  note_->setGeometry(rect().adjusted(kViewerOffset, kViewerOffset, -kViewerOffset, -kViewerOffset));
}

TPreviewPane::~TPreviewPane() = default;

std::array<QWidget*, 4> TPreviewPane::Viewers() const {
  return {image1_, gifImage1_, aviPlay1_, pgImage1_};
}

QWidget* TPreviewPane::AVIPlay1() const {
  return aviPlay1_;
}

void TPreviewPane::HideViewers() {
  aviPlay1_->Stop();
  aviPlay1_->hide();
  image1_->hide();
  animating_ = false;
  movie_->stop();
  gifImage1_->hide();
  pgImage1_->hide();
  note_->hide();
}

TViewerSize TPreviewPane::Load(const std::string& fileName, const std::string& fileType) {
  shownType_ = fileType;
  const QString name = QString::fromStdString(fileName);
  if (fileType == "AVI") {
    aviPlay1_->SetFileName(fileName);
    return aviPlay1_->FrameSize();
  }
  if (fileType == "GIF") {
    animating_ = false;
    movie_->stop();
    movie_->setFileName(name);
    if (!movie_->isValid() || !movie_->jumpToFrame(0) || movie_->currentImage().isNull())
      throw std::runtime_error("Cannot read GIF file " + fileName);
    return ImageSizeOf(fileType);
  }
  if (fileType == "WMF" || fileType == "ICO") {
    // Metafiles and icons go through our readers (an icon's transparent areas white); the
    // true-colour and PNG icons our reader does not take go through Qt's.
    QImage picture;
    TPixelGraphic read;
    read.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    try {
      read.LoadFromFile(fileName);
      if (!read.Empty()) picture = ToQImage(read);
    } catch (const EPixelGraphic&) {
      if (fileType == "ICO") picture = QImageReader(name, "ico").read();
    }
    if (picture.isNull()) throw EPreviewReadError();
    image1_->setPixmap(QPixmap::fromImage(picture));
    return ImageSizeOf(fileType);
  }
  pgImage1_->LoadFromFile(fileName);
  if (pgImage1_->ImageWidth() == 0 || pgImage1_->ImageHeight() == 0)
    throw std::runtime_error("Empty picture " + fileName);
  return ImageSizeOf(fileType);
}

QWidget* TPreviewPane::ViewerOf(const std::string& fileType) const {
  if (fileType == "AVI") return aviPlay1_;
  if (fileType == "GIF") return gifImage1_;
  if (fileType == "WMF" || fileType == "ICO") return image1_;
  return pgImage1_;
}

TViewerSize TPreviewPane::ImageSizeOf(const std::string& fileType) const {
  if (fileType == "AVI") return aviPlay1_->FrameSize();
  if (fileType == "GIF") {
    const QSize size = movie_->frameRect().size();
    return {size.width(), size.height()};
  }
  if (fileType == "WMF" || fileType == "ICO") {
    const QPixmap picture = image1_->pixmap();
    return {picture.width(), picture.height()};
  }
  return {pgImage1_->ImageWidth(), pgImage1_->ImageHeight()};
}

void TPreviewPane::ShowLoaded(bool autoZoom) {
  QWidget* viewer = ViewerOf(shownType_);
  const TViewerSize size = ImageSizeOf(shownType_);
  if (shownType_ == "AVI") {
    viewer->resize(size.width, size.height);
    if (PictureNeedsFit(size.width, size.height, width(), height())) {
      const TViewerSize box = FitAviToBox(size.width, size.height);
      viewer->resize(box.width, box.height);
    }
    if (autoZoom) FitToPane();
    viewer->show();
    aviPlay1_->Play();
    return;
  }
  if (PictureNeedsFit(size.width, size.height, width(), height())) {
    FitToPane();
  } else {
    viewer->resize(size.width, size.height);
    if (autoZoom) FitToPane();
  }
  viewer->show();
  if (shownType_ == "GIF" && movie_->frameCount() > 1) {
    animating_ = true;
    movie_->start();
  }
}

void TPreviewPane::FitToPane() {
  const TViewerSize size = ImageSizeOf(shownType_);
  const auto fitted = FitToPaneSize(size.width, size.height, width(), height());
  if (!fitted) return;
  ViewerOf(shownType_)->resize(fitted->width, fitted->height);
}

QWidget* TPreviewPane::VisibleViewer() const {
  for (QWidget* viewer : Viewers())
    if (viewer->isVisibleTo(this)) return viewer;
  return nullptr;
}

QImage TPreviewPane::ShownPicture() const {
  QWidget* viewer = VisibleViewer();
  if (viewer == gifImage1_) return movie_->currentImage();
  if (viewer == image1_) return image1_->pixmap().toImage();
  if (viewer == aviPlay1_) return aviPlay1_->CurrentFrame();
  if (viewer == pgImage1_ && pgImage1_->CurrentPixelGraphic() != nullptr)
    return ToQImage(*pgImage1_->CurrentPixelGraphic());
  return {};
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (note_->isVisibleTo(this)) PlaceNote();
  if (OnResize) OnResize();
}

}  // namespace orv
