/*
 * Shows one file at a time in one of four child viewers, picked by the file's type string. Load
 * fills the matching viewer while it is hidden and records the type in shownType_; ShowLoaded then
 * sizes, reveals and starts it, and the sizing and zoom methods find their viewer through that
 * same string. Load and ShowLoaded do not hide the viewer of an earlier file, so HideViewers comes
 * first when files change. The image view has two layouts, told apart by zoomed_: sized to the
 * picture in the pane's corner, or filling the pane with its own scale and scroll bars.
 */
#include "app/ui/preview_pane.h"

#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/ui/avi_player.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "platform/pg_draw.h"
#include "ui/pg_image.h"

namespace orv {

namespace {
constexpr int kViewerOffset = 4;
constexpr double kZoomStep = 1.25;  // one wheel notch or one key press
constexpr double kMostZoom = 32;
constexpr int kLeastZoomedSide = 32;  // zooming out stops when the longer side is this small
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
  // The label owns the movie, so both go when the pane deletes its children.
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
  // Scaled-down pictures are area-averaged on a worker; until the copy is ready the picture
  // shows sampled, so stepping through photos never waits for the smoothing.
  pgImage1_->SetStretchMode(TStretchMode::smPrecise);
  pgImage1_->SetUseThread(true);
  pgImage1_->SetPaintSourceWhileCopying(true);
  pgImage1_->SetSmoothModestEnlargement(true);
  pgImage1_->SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  // A picture larger than the view (only when zoomed) pans by dragging.
  pgImage1_->SetActionMode(TActionMode::amMoveImage);
  // A scroll area gets its wheel events through the viewport, so the filter sits there and not on
  // the view itself.
  pgImage1_->viewport()->installEventFilter(this);

  for (QWidget* viewer : Viewers()) {
    viewer->move(kViewerOffset, kViewerOffset);
    viewer->hide();
  }

  note_ = new QLabel(this);
  note_->setObjectName("lbNote");
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  // File names may hold characters such as "<", which the label's automatic format could take for
  // markup.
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
  note_->setGeometry(ViewerArea());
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
  // Cleared before the stop, so the finished handler cannot start the movie again once it is
  // hidden.
  animating_ = false;
  movie_->stop();
  gifImage1_->hide();
  pgImage1_->hide();
  note_->hide();
}

TViewerSize TPreviewPane::Load(const std::string& fileName, const std::string& fileType) {
  // Set before anything is read, so after an exception the pane already refers to the new type and
  // not to the previous file's.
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
    // Jumping to frame 0 decodes the first picture, which proves the file readable and gives
    // frameRect the size returned below. It is also the frame a still GIF goes on showing.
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
      // An empty result leaves `picture` null and ends in the same EPreviewReadError as a failed
      // read.
      if (!read.Empty()) picture = ToQImage(read);
    } catch (const EPixelGraphic&) {
      // Only icons get this second try; a metafile our reader refuses stays null and raises below.
      if (fileType == "ICO") picture = QImageReader(name, "ico").read();
    }
    if (picture.isNull()) throw EPreviewReadError();
    image1_->setPixmap(QPixmap::fromImage(picture));
    return ImageSizeOf(fileType);
  }
  if (zoomed_) UsePaneLayout();  // every file starts in the pane's own layout
  pgImage1_->LoadFromFile(fileName);
  if (pgImage1_->ImageWidth() == 0 || pgImage1_->ImageHeight() == 0)
    throw std::runtime_error("Empty picture " + fileName);
  return ImageSizeOf(fileType);
}

// Any type without a branch belongs to the image view. ImageSizeOf tests the same strings, so a
// type given another viewer has to be changed in both, and in Load.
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
  // Sized while still hidden, so the viewer does not appear at the previous file's size first.
  SizeViewer(autoZoom);
  viewer->show();
  if (shownType_ == "AVI") {
    aviPlay1_->Play();
  } else if (shownType_ == "GIF" && movie_->frameCount() > 1) {
    animating_ = true;
    movie_->start();
  }
  ZoomChanged();
}

// Natural size is the default and fitting the exception. An oversized video is first reduced by
// FitAviToBox, which looks at the frame size alone and not at the pane; with `autoZoom` the fit to
// the pane then replaces that size. Other pictures go straight to the pane fit.
void TPreviewPane::SizeViewer(bool autoZoom) {
  QWidget* viewer = ViewerOf(shownType_);
  const TViewerSize size = ImageSizeOf(shownType_);
  if (shownType_ == "AVI") {
    viewer->resize(size.width, size.height);
    if (PictureNeedsFit(size.width, size.height, width(), height())) {
      const TViewerSize box = FitAviToBox(size.width, size.height);
      viewer->resize(box.width, box.height);
    }
    if (autoZoom) FitViewer();
    return;
  }
  if (PictureNeedsFit(size.width, size.height, width(), height())) {
    FitViewer();
  } else {
    viewer->resize(size.width, size.height);
    if (autoZoom) FitViewer();
  }
}

void TPreviewPane::FitToPane() {
  if (zoomed_) UsePaneLayout();
  FitViewer();
  ZoomChanged();
}

void TPreviewPane::FitViewer() {
  const TViewerSize size = ImageSizeOf(shownType_);
  const auto fitted = FitToPaneSize(size.width, size.height, width(), height());
  // No fitted size is available, so the viewer keeps the size it has.
  if (!fitted) return;
  ViewerOf(shownType_)->resize(fitted->width, fitted->height);
}

// --- Zoom and pan ---

bool TPreviewPane::ZoomablePictureShown() const {
  // isVisibleTo asks whether the view would show if the pane did, so the answer holds while the
  // pane itself is still hidden. The size tests keep later divisions by the picture's sides away
  // from zero.
  return zoomable_ && ViewerOf(shownType_) == pgImage1_ && pgImage1_->isVisibleTo(this) &&
         pgImage1_->ImageWidth() > 0 && pgImage1_->ImageHeight() > 0;
}

// In the zoom layout the view fills the pane, so its width says nothing about the scale and the
// zoom factor is taken. Otherwise the scale follows from the widths: a 1600 pixel wide picture in
// a 400 pixel wide viewer gives 0.25.
double TPreviewPane::ShownZoom() const {
  if (zoomed_) return static_cast<double>(pgImage1_->ZoomFactor());
  const TViewerSize size = ImageSizeOf(shownType_);
  if (size.width <= 0) return 0;
  return static_cast<double>(ViewerOf(shownType_)->width()) / size.width;
}

// Restores the settings made in the constructor but sets no size. Each caller has to size the
// viewer afterwards, through FitViewer or SizeViewer; for Load that happens in ShowLoaded.
void TPreviewPane::UsePaneLayout() {
  zoomed_ = false;
  pgImage1_->SetStretchMode(TStretchMode::smPrecise);
  pgImage1_->SetStretch(TStretch::sAlwaysKAR);
  pgImage1_->SetZoomFactor(1);
  pgImage1_->SetAutoSize(true);
  pgImage1_->move(kViewerOffset, kViewerOffset);
}

void TPreviewPane::UseZoomLayout(double zoom) {
  // Above 100 % an averaged copy would be the enlarged picture itself, far too large to make
  // for each zoom: up to 200 % the view interpolates while drawing, beyond that the pixels show
  // as the sharp squares one expects there.
  pgImage1_->SetStretchMode(zoom <= 1 ? TStretchMode::smPrecise : TStretchMode::smFast);
  // Mode and factor are set on every call; the rest below is needed only on the way in from the
  // pane layout.
  pgImage1_->SetZoomFactor(zoom);
  if (zoomed_) return;
  zoomed_ = true;
  pgImage1_->SetAutoSize(false);
  pgImage1_->SetStretch(TStretch::sZoomKAR);
  pgImage1_->setGeometry(ViewerArea());
}

// A pane of 400 x 300 leaves 392 x 292 at (4, 4).
QRect TPreviewPane::ViewerArea() const {
  return rect().adjusted(kViewerOffset, kViewerOffset, -kViewerOffset, -kViewerOffset);
}

void TPreviewPane::ZoomAt(double zoom, QPoint at) {
  if (!ZoomablePictureShown()) return;
  const int longer = std::max(pgImage1_->ImageWidth(), pgImage1_->ImageHeight());
  // A longer side of 1600 may shrink to 32 / 1600 = 0.02. For one of 20 the quotient is 1.6, and
  // the cap of 1 keeps 100 % reachable for tiny pictures.
  const double least = std::min(1.0, static_cast<double>(kLeastZoomedSide) / longer);
  zoom = std::clamp(zoom, least, kMostZoom);
  const TPicBox* box = pgImage1_->PicBox();
  // The picture point under `at`, in picture pixels.
  const QPointF origin = box->mapTo(this, QPoint(0, 0));
  // Has to be worked out before UseZoomLayout, which changes both the origin and the scale. With
  // the box at x = 4, `at` at x = 204 and a scale of 0.25, the spot is picture column 800.
  const QPointF spot = (QPointF(at) - origin) / ShownZoom();
  UseZoomLayout(zoom);
  // Scroll so that the same point lies under `at` again.
  const QPointF moved = QPointF(box->mapTo(this, QPoint(0, 0))) + spot * zoom - QPointF(at);
  QScrollBar* h = pgImage1_->horizontalScrollBar();
  QScrollBar* v = pgImage1_->verticalScrollBar();
  // `moved` is how far the spot has drifted from `at`. Going on to a zoom of 0.5 with the box
  // still at x = 4, it is 4 + 400 - 204 = 200, so the bar advances by 200. The bars clamp the
  // value, so near an edge the spot may shift.
  h->setValue(h->value() + static_cast<int>(std::lround(moved.x())));
  v->setValue(v->value() + static_cast<int>(std::lround(moved.y())));
  ZoomChanged();
}

void TPreviewPane::ZoomByNotches(int angleDelta, QPoint at) {
  const double before = ShownZoom();
  // Notches multiply: a delta of 240 gives 1.25 squared, or 1.5625, and a fine wheel's 60 gives
  // about 1.118. From 0.9 one notch would reach 1.125 and is held at 1 below.
  double after = before * std::pow(kZoomStep, angleDelta / 120.0);
  // Passing 100 % stops there: the one scale where every pixel shows as it is.
  if ((before < 1 && after > 1) || (before > 1 && after < 1)) after = 1;
  ZoomAt(after, at);
}

QPoint TPreviewPane::ShownCentre() const {
  // Clipping the picture's box to the viewport gives the picture's own middle when it is smaller
  // than the view, and the middle of the visible part when it is larger.
  const QRect shown = pgImage1_->viewport()->rect().intersected(
      QRect(pgImage1_->PicBox()->pos(), pgImage1_->PicBox()->size()));
  return pgImage1_->viewport()->mapTo(this, shown.center());
}

void TPreviewPane::ZoomBySteps(int steps) {
  // Passed on as whole notches of 120, so steps scale like the wheel and stop at 100 % as well.
  if (ZoomablePictureShown()) ZoomByNotches(120 * steps, ShownCentre());
}

void TPreviewPane::ZoomToActualSize() {
  if (ZoomablePictureShown()) ZoomAt(1, ShownCentre());
}

void TPreviewPane::ResetZoom(bool autoZoom) {
  if (!ZoomablePictureShown()) return;
  if (zoomed_) UsePaneLayout();
  SizeViewer(autoZoom);
  ZoomChanged();
}

void TPreviewPane::ZoomChanged() {
  if (OnZoomChange) OnZoomChange();
}

bool TPreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pgImage1_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      const int delta = wheel->angleDelta().y();
      if (delta != 0)
        ZoomByNotches(delta, pgImage1_->viewport()->mapTo(this, wheel->position().toPoint()));
      // Taken even when the vertical delta is 0, so a wheel turn with Ctrl held does not also
      // scroll the picture.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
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
  // Only the zoom layout follows the pane here; refitting in the pane layout is left to OnResize,
  // which runs last and finds the new geometry in place.
  if (zoomed_) pgImage1_->setGeometry(ViewerArea());
  if (OnResize) OnResize();
}

}  // namespace orv
