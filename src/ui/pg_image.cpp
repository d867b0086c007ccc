/*
 * Paints an image inside a scroll area and keeps a copy of it, suited to the screen and the
 * displayed size, for drawing. A new or changed image passes through ImageChanged, which stops the
 * worker, reads the size, marks the copy as stale and lays out the picture box. The next paint
 * decides through DecideDisplayCopy whether a copy is needed and starts the work; a threaded
 * result comes back as a posted event, reaches HandOver and causes another paint. The worker reads
 * image_ through a plain pointer, so StopWorker has to run before the image is replaced, freed or
 * given out for changes.
 */
#include "ui/pg_image.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/numeric.h"
#include "formats/photo_orientation.h"
#include "platform/screen_depth.h"
#include "platform/settings_store.h"
#include "ui/create_paint_thread.h"
#include "ui/progress_clock.h"

namespace orv {

// --- TPicBox ---

TPicBox::TPicBox(TPGImage* owner) : QWidget(owner), owner_(owner) {
  setObjectName("PicBox");
  setAutoFillBackground(false);  // the view paints the picture underneath
  setMouseTracking(true);        // the cursor follows what a drag would do
}

void TPicBox::paintEvent(QPaintEvent*) {
  // Without a handler the box draws nothing, and what the view painted beneath it stays visible.
  if (!PicBoxOnPaint) return;
  QPainter p(this);
  PicBoxOnPaint(*this, p);
}

// The view handles a press and a move before the box's own events, a release after them.
void TPicBox::mousePressEvent(QMouseEvent* e) {
  pressed_ = true;
  const QPoint at = e->position().toPoint();
  owner_->SelMouseDown(e->button(), at, e->globalPosition().toPoint());
  if (PicBoxOnMouseDown) PicBoxOnMouseDown(*this, e->button(), e->modifiers(), at);
}

void TPicBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  owner_->SelMouseMove(at, e->globalPosition().toPoint());
  if (PicBoxOnMouseMove) PicBoxOnMouseMove(*this, e->modifiers(), at);
}

void TPicBox::mouseReleaseEvent(QMouseEvent* e) {
  if (PicBoxOnMouseUp) PicBoxOnMouseUp(*this, e->button(), e->modifiers(), e->position().toPoint());
  // The left button alone ends a selection drag, while PicBoxOnMouseUp hears of every button.
  if (e->button() == Qt::LeftButton) owner_->SelMouseUp(e->globalPosition().toPoint());
  // A click is a press and a release inside the box.
  if (pressed_ && rect().contains(e->position().toPoint()) && PicBoxOnClick) PicBoxOnClick(*this);
  // Whichever button is released ends the press. With left and right both held, the first release
  // inside the box is a click and the second is not.
  pressed_ = false;
}

void TPicBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (PicBoxOnDblClick) PicBoxOnDblClick(*this);
  // Qt's default handler calls mousePressEvent, so the second press of a double click also reaches
  // the selection code and can lead to another click.
  QWidget::mouseDoubleClickEvent(e);
}

// --- TPGImage ---

TPGImage::TPGImage(QWidget* parent) : QScrollArea(parent), picBox_(new TPicBox(this)) {
  resize(100, 100);
  setWidget(picBox_);
  picBox_->setAutoFillBackground(false);  // setWidget turns it on; the view paints underneath
  // Layout sizes the box itself, so the scroll area must not stretch it to the viewport.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picBoxColor_ = palette().color(QPalette::Button);
  picBoxFrameColor_ = palette().color(QPalette::Dark);
  clockBkColor_ = palette().color(QPalette::Button);
  clockLineColor_ = palette().color(QPalette::Dark);
  // PaintView fills the surroundings of the box itself, and tiles may cover them.
  viewport()->setAutoFillBackground(false);
  picBox_->resize(0, 0);
  viewport()->setMouseTracking(true);  // for the cursor outside the picture
}

TPGImage::~TPGImage() {
  // The worker must have ended before image_, which it reads, is destroyed.
  StopWorker();
}

bool TPGImage::WorkerBusy() const {
  return worker_ && worker_->isRunning();
}

// Blocks until the thread has ended. The stopped object stays in worker_, so FromCurrentWorker can
// still turn away events it had already posted.
void TPGImage::StopWorker() {
  if (!worker_) return;
  worker_->RequestStop();
  worker_->wait();
}

// --- The image ---

void TPGImage::Attach(TPixelGraphic& g, bool withChange) {
  // The callbacks look up the view's handlers when they fire, so a handler set later is used too.
  // They hold a plain pointer to the view, so a graphic that leaves the view must lose them first,
  // as in SwapPixelGraphic.
  g.OnProgressStart = [this](TPixelGraphic& s) {
    if (OnPixelGraphicProgressStart) OnPixelGraphicProgressStart(s);
  };
  g.OnProgress = [this](TPixelGraphic& s, int step, int max, bool& abort) {
    if (OnPixelGraphicProgress) OnPixelGraphicProgress(s, step, max, abort);
  };
  g.OnProgressEnd = [this](TPixelGraphic& s) {
    if (OnPixelGraphicProgressEnd) OnPixelGraphicProgressEnd(s);
  };
  // Left out during a load: the graphic being read is not yet image_, and ImageChanged would lay
  // out an empty view in the middle of reading.
  if (withChange) g.OnChange = [this](TPixelGraphic&) { ImageChanged(); };
}

void TPGImage::DropDisplayCopy() {
  // With keepOldPaint_ and a thread, the old copy stays on screen until the new one is handed
  // over. Otherwise it is freed at once.
  if (keepOldPaint_ && useThread_)
    rebuild_ = true;
  else
    displayCopy_.reset();
}

void TPGImage::LoadFromFile(const std::string& fileName, int index) {
  fileName_.clear();
  if (showHourGlass_) QApplication::setOverrideCursor(Qt::WaitCursor);
  StopWorker();
  image_.reset();
  DropDisplayCopy();
  // Runs after success and failure alike, so the cursor is restored and the view is laid out for
  // whatever image_ holds, which is nothing after a failure.
  auto finish = [&] {
    if (showHourGlass_) QApplication::restoreOverrideCursor();
    ImageChanged();
  };
  try {
    // A name that is empty or ends in a separator has no file part. For "photos/" the slash is at
    // 6 and the size is 7, so nothing is loaded, the view becomes empty and no error is raised.
    const size_t slash = fileName.find_last_of("/\\");
    const bool hasName =
        !fileName.empty() && (slash == std::string::npos || slash + 1 < fileName.size());
    if (hasName) {
      // The graphic is read aside and moved into image_ once complete, so an exception while
      // reading never leaves a half-read image in the view.
      auto g = std::make_unique<TPixelGraphic>();
      g->SetReadWarningAction(readWarningAction_);
      g->SetBackGroundColor(backGroundColor_);
      Attach(*g, false);
      LoadPicture(*g, fileName, index, uprightPhotos_ && RotatePhotos());
      Attach(*g, true);
      image_ = std::move(g);
    }
    fileName_ = fileName;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TPGImage::SaveToFile(const std::string& fileName) {
  if (!image_) throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));
  StopWorker();
  image_->SetSaveColorResWarningAction(saveWarningAction_);
  image_->SaveToFile(fileName);
  // Reached after a successful save, so a failed one keeps the old name.
  fileName_ = fileName;
}

TPixelGraphic* TPGImage::PixelGraphic() {
  StopWorker();
  return image_.get();
}

void TPGImage::AssignPixelGraphic(const TPixelGraphic* graphic) {
  // The copy is complete before the view changes. An exception in Assign therefore leaves the view
  // as it was, and `graphic` may even be the view's own image.
  std::unique_ptr<TPixelGraphic> copy;
  if (graphic != nullptr) {
    copy = std::make_unique<TPixelGraphic>();
    copy->Assign(graphic);
  }
  TakePixelGraphic(std::move(copy));
}

void TPGImage::TakePixelGraphic(std::unique_ptr<TPixelGraphic> graphic) {
  SwapPixelGraphic(std::move(graphic));
}

std::unique_ptr<TPixelGraphic> TPGImage::SwapPixelGraphic(std::unique_ptr<TPixelGraphic> graphic) {
  StopWorker();
  std::unique_ptr<TPixelGraphic> old = std::move(image_);
  // The caller may keep the old graphic longer than the view lives, and its callbacks would then
  // call into a destroyed view.
  if (old) {
    old->OnChange = nullptr;  // it no longer belongs to the view
    old->OnProgress = nullptr;
    old->OnProgressStart = nullptr;
    old->OnProgressEnd = nullptr;
  }
  DropDisplayCopy();
  image_ = std::move(graphic);
  if (image_) Attach(*image_, true);
  ImageChanged();
  return old;
}

std::unique_ptr<TPixelGraphic> TPGImage::CopyPixelGraphic() {
  StopWorker();
  if (!image_) return nullptr;
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(image_.get());
  return copy;
}

// The product is taken in 64 bits, since 50000 * 50000 already exceeds an int. The division drops
// the fraction: with an image 3000 wide in a box 1000 wide, x 1501 gives 500, and
// PicBoxToImageX(500) gives 1500, so a round trip can lose pixels. An empty view gives 0 instead
// of dividing by zero.
int TPGImage::ImageToPicBoxX(int x) const {
  return imageWidth_ <= 0 ? 0 : static_cast<int>(int64_t{x} * picBox_->width() / imageWidth_);
}
int TPGImage::ImageToPicBoxY(int y) const {
  return imageHeight_ <= 0 ? 0 : static_cast<int>(int64_t{y} * picBox_->height() / imageHeight_);
}
int TPGImage::PicBoxToImageX(int x) const {
  return picBox_->width() <= 0 ? 0 : static_cast<int>(int64_t{x} * imageWidth_ / picBox_->width());
}
int TPGImage::PicBoxToImageY(int y) const {
  return picBox_->height() <= 0 ? 0
                                : static_cast<int>(int64_t{y} * imageHeight_ / picBox_->height());
}

// --- Layout ---

TViewArea TPGImage::Area() const {
  // Measures the space inside the frame as if no scroll bar showed, with the bar thickness given
  // separately. The viewport's own size would depend on the bars of the previous layout.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return {width() - 2 * frameWidth(), height() - 2 * frameWidth(), bar, bar};
}

void TPGImage::ImageChanged() {
  StopWorker();
  imageWidth_ = image_ ? image_->Width() : 0;
  imageHeight_ = image_ ? image_->Height() : 0;
  const TViewArea bars = Area();
  const TControlSize size =
      ComputeAutoSize(imageWidth_, imageHeight_, frameWidth(), bars, autoSizeLimits_);
  // Reported even when autoSize_ is off, so a handler can size the window itself.
  if (OnNewAutoSize) OnNewAutoSize(*this, size.width, size.height);
  rebuild_ = true;
  // Qt sends no resize event when the size stays the same, so Layout is called directly then.
  if (!autoSize_ || (width() == size.width && height() == size.height))
    Layout(false);
  else
    resize(size.width, size.height);  // runs the layout with force
  // Comes last, so the handler finds the new size and layout in place.
  if (OnPixelGraphicChange) OnPixelGraphicChange(*this);
}

void TPGImage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Layout(true);
}

// Works out the zoom, the box size and the scroll positions. Without force, an unchanged box size
// keeps the user's scroll position and just repaints; with force, the scroll bars are set anew.
void TPGImage::Layout(bool force) {
  const TViewArea area = Area();
  const TDisplaySize d = ComputeDisplaySize(stretch_, imageWidth_, imageHeight_, area, zoomFactor_);
  if (d.zoom != zoom_) {
    // Stored before the event, so a handler that asks EffectiveZoom gets the new value.
    zoom_ = d.zoom;
    if (OnZoomFactorChange) OnZoomFactorChange(*this);
  }
  const TPlacement place = PlacePicture(d.width, d.height, area, center_);
  if (picBox_->width() == d.width && picBox_->height() == d.height && !rearrangeAlways_ && !force) {
    viewport()->update();
    return;
  }
  // Resizing the box and moving the bars passes through intermediate positions. Paints in between
  // are skipped, and the update at the end draws the final state.
  suppressPaint_ = true;
  setAlignment(center_ ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  picBox_->resize(d.width, d.height);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  if (center_) {
    // The client area is what the scroll bars leave (the viewport may not be laid out yet).
    const int clientWidth = area.width - (place.vBar ? area.vScrollWidth : 0);
    const int clientHeight = area.height - (place.hBar ? area.hScrollHeight : 0);
    // Hides the same amount on both sides: a picture 1000 wide in a client area 400 wide is
    // scrolled to 300, which leaves 300 pixels out of sight on either side.
    if (place.hBar) horizontalScrollBar()->setValue((d.width - clientWidth) / 2);
    if (place.vBar) verticalScrollBar()->setValue((d.height - clientHeight) / 2);
  }
  suppressPaint_ = false;
  viewport()->update();
}

// --- Display copy ---

TPGImage::TCopyPlan TPGImage::PlanCopy() const {
  const QSize box = picBox_->size();
  TCopyPlan plan;
  plan.mode = stretchMode_;
  plan.target = box;
  const qreal ratio = viewport()->devicePixelRatioF();
  // Qt would show a logical-size copy by repeating its pixels, so on a dense screen a scaled
  // picture is resampled by us to the device pixels it covers. Sampling alone would waste that,
  // so the fast mode smooths there. A copy that replaces the image on load keeps logical size.
  if (ratio > 1 && !reduceOnLoad_ && (box.width() != imageWidth_ || box.height() != imageHeight_)) {
    auto device = [ratio](int logical) {
      // The limit keeps the cast to int in range for a very large box.
      return static_cast<int>(std::min<int64_t>(Round(logical * ratio), INT32_MAX));
    };
    // With a ratio of 1.5, a box of 400 by 300 gets a copy of 600 by 450.
    plan.target = QSize(device(box.width()), device(box.height()));
    plan.ratio = ratio;
    if (plan.mode == TStretchMode::smFast) plan.mode = TStretchMode::smMedium;
  }
  return plan;
}

// Runs at each paint, so it must return early when nothing has changed. True means that the
// picture should come from displayCopy_, which may still be null while a worker is making it.
bool TPGImage::DecideDisplayCopy() {
  const int screen = ScreenColorDepth();
  const TCopyPlan plan = PlanCopy();
  const QSize target = plan.target;
  // A resampled copy fits one box size and goes stale when the box changes. A fast copy keeps the
  // image's size and is scaled while drawing, so a new zoom does not affect it.
  if (plan.mode != TStretchMode::smFast && !reduceOnLoad_ &&
      (copyWidth_ != target.width() || copyHeight_ != target.height()))
    rebuild_ = true;
  // A copy sampled for one pixel density no longer matches the device pixels when the window moves
  // to a screen with another.
  if (plan.ratio != copyRatio_) rebuild_ = true;
  TDisplayCopyInput in;
  in.hasImage = image_ != nullptr;
  in.screenDepth = screen;
  in.imageBits = image_ ? image_->BitCountNum() : 24;
  in.stretchMode = plan.mode;
  // An image that already has the device size needs no resampled copy.
  in.boxDiffersFromImage = target.width() != imageWidth_ || target.height() != imageHeight_;
  in.reduceOnLoad = reduceOnLoad_;
  in.rebuild = rebuild_;
  in.imageKind = image_ ? image_->PaletteIdent() : TPaletteIdent::pNone;
  in.palette8Sys8 = palette8Sys8_;
  const bool needed = DisplayCopyNeeded(in);
  // Frees a copy that is no longer needed or is stale, except when the old one is to stay visible
  // until a thread delivers the next.
  if (displayCopy_ && (!needed || (rebuild_ && !(keepOldPaint_ && useThread_)))) {
    StopWorker();
    displayCopy_.reset();
  }
  if (!needed) return false;
  // The copy is there or on its way. With no copy in hand, a stopped worker does not count,
  // because its result would be turned away, and a new one is started.
  if (!rebuild_ && (displayCopy_ || (worker_ && !worker_->StopRequested()))) return true;
  StartDisplayCopy();
  return true;
}

void TPGImage::StartDisplayCopy() {
  StopWorker();
  if (!(keepOldPaint_ && useThread_)) displayCopy_.reset();
  stage_ = 1;
  stageCount_ = 1;
  percent_ = 0;
  // A thread object may be destroyed only after its thread has ended, which StopWorker above has
  // waited for.
  worker_.reset();
  rebuild_ = false;
  try {
    const int screen = ScreenColorDepth();
    const TCopyPlan plan = PlanCopy();
    const QSize target = plan.target;
    const bool resampled = plan.mode != TStretchMode::smFast &&
                           (target.width() != imageWidth_ || target.height() != imageHeight_);
    TDisplayCopyJob job;
    // Not owned by the job: image_ must stay in place and unchanged until the worker ends.
    job.source = image_.get();
    auto sized = [](TPixelGraphic& g, int w, int h, TBitCount bits) {
      try {
        // If this raises EPixelGraphic, the graphic becomes a single pixel and the job goes on.
        // Other exceptions end the attempt in the outer catch.
        g.SetSize(w, h, bits);
      } catch (const EPixelGraphic&) {
        g.SetSize(1, 1, bits);
      }
    };
    // On an 8-bit screen the resampling can get a 24-bit stage of its own, from which the final
    // copy is made. With an optimized palette as well, stageCount_ becomes 1 + 1 + 1 = 3.
    if (allow24BitStretch_ && resampled && screen == 8 &&
        palette8Sys24_ == TPaletteIdent::pOptimized252Sys16) {
      job.intermediate = std::make_unique<TPixelGraphic>();
      job.intermediate->SetStretchMode(plan.mode);
      sized(*job.intermediate, target.width(), target.height(), TBitCount::bc24);
      ++stageCount_;
    }
    // What the final copy is made from; its bit depth selects which of the two palette settings
    // applies.
    const TPixelGraphic& inter = job.intermediate ? *job.intermediate : *image_;
    auto copy = std::make_unique<TPixelGraphic>();
    const int w = plan.mode != TStretchMode::smFast ? target.width() : imageWidth_;
    const int h = plan.mode != TStretchMode::smFast ? target.height() : imageHeight_;
    // The copy's depth follows the screen: 4 bits below a depth of 8, 24 bits above it, and 8 bits
    // with a chosen palette at exactly 8.
    if (screen < 8) {
      sized(*copy, w, h, TBitCount::bc4);
      copy->SetPaletteIdent(TPaletteIdent::pSys16);
    } else if (screen > 8) {
      sized(*copy, w, h, TBitCount::bc24);
    } else {
      sized(*copy, w, h, TBitCount::bc8);
      const TPaletteIdent kind =
          inter.BitCount() == TBitCount::bc24 ? palette8Sys24_ : palette8Sys8_;
      if (kind == TPaletteIdent::pOptimized252Sys16) {
        job.optimizePalette = true;
        ++stageCount_;
      } else if (kind == TPaletteIdent::pSource) {
        copy->CopyPaletteFrom(inter);
      } else {
        copy->SetPaletteIdent(kind);
      }
    }
    // DecideDisplayCopy compares these three values with the plan of each later paint.
    copyWidth_ = copy->Width();
    copyHeight_ = copy->Height();
    copyRatio_ = plan.ratio;
    copy->SetStretchMode(plan.mode);
    copy->SetDither(dither_);
    copy->SetDitherErrorLimit(ditherErrorLimit_);
    copy->SetDitherErrorLimitAuto(ditherErrorLimitAuto_);
    copy->SetDitherErrorLimitSoft(ditherErrorLimitSoft_);
    copy->SetRGBWeighting(rgbWeighting_);
    job.copy = std::move(copy);
    worker_ = std::make_unique<TCreatePaintPGThread>(std::move(job), useThread_ ? this : nullptr,
                                                     ++workerGeneration_);
    if (useThread_) {
      worker_->start();
    } else {
      // Without a thread the work is done here, within the paint, and the result is taken directly
      // instead of through an event.
      worker_->Work();
      HandOver(worker_->Take());
    }
  } catch (...) {
    // The picture is simply not shown until the next rebuild.
  }
}

// Posted events can arrive late. If worker 7 has posted its copy and a new zoom has started worker
// 8, the generations differ and the copy of 7 is dropped.
bool TPGImage::FromCurrentWorker(uint64_t generation) const {
  return worker_ && worker_->Generation() == generation && !worker_->StopRequested();
}

void TPGImage::HandOver(std::unique_ptr<TPixelGraphic> copy) {
  if (!copy) return;
  // The copy takes the place of the image, whose original pixels are freed here, so the worker
  // must have finished reading them. The new graphic has no callbacks yet, hence Attach.
  if (reduceOnLoad_) {
    displayCopy_.reset();
    image_ = std::move(copy);
    Attach(*image_, true);
  } else {
    displayCopy_ = std::move(copy);
  }
  viewport()->update();
}

bool TPGImage::event(QEvent* e) {
  if (e->type() == TDisplayCopyReadyEvent::kType) {
    auto* ready = static_cast<TDisplayCopyReadyEvent*>(e);
    // A copy from a worker that was stopped or replaced since shows an older image or size.
    if (FromCurrentWorker(ready->generation)) {
      // The event may arrive while the thread is still finishing, and HandOver may free the image
      // it read.
      worker_->wait();
      try {
        HandOver(std::move(ready->copy));
      } catch (...) {
        // Without memory to take the copy over, the picture waits for the next rebuild.
        rebuild_ = true;
      }
    }
    // A copy that was not taken is freed with the event, which Qt deletes after delivery.
    return true;
  }
  if (e->type() == TDisplayCopyProgressEvent::kType) {
    auto* progress = static_cast<TDisplayCopyProgressEvent*>(e);
    if (FromCurrentWorker(progress->generation)) {
      stage_ = progress->stage;
      percent_ = progress->percent;
      // Progress shows within the box alone, so the rest of the view is not repainted.
      viewport()->update(picBox_->geometry());
    }
    return true;
  }
  return QScrollArea::event(e);
}

// --- Painting ---

void TPGImage::paintEvent(QPaintEvent* event) {
  if (suppressPaint_) return;
  try {
    PaintView(event->rect());
  } catch (...) {
    // A picture too large to convert for drawing leaves the area unpainted; nothing may leave
    // an event handler.
  }
}

void TPGImage::PaintView(const QRect& clip) {
  if (OnPainting) OnPainting(*this);
  QPainter p(viewport());
  const bool needed = DecideDisplayCopy();
  // Null while a worker is still making the first copy; the empty box and its clocks are drawn
  // then.
  const TPixelGraphic* picture = needed ? displayCopy_.get() : image_.get();
  // Above 8 bits the screen can show the image's colours without a reduced copy, so the source can
  // stand in.
  if (picture == nullptr && paintSourceWhileCopying_ && ScreenColorDepth() > 8)
    picture = image_.get();
  const QRect box = picBox_->geometry();
  const QColor background = palette().color(QPalette::Window);
  // With tiling on and a picture present, the tiles cover the surroundings, so no background is
  // filled.
  if (tiling_ == TTiling::tNone || picture == nullptr) {
    // The area around the picture box; the picture itself is painted over the box.
    p.setClipRegion(QRegion(clip).subtracted(QRegion(box)));
    p.fillRect(clip, background);
    p.setClipping(false);
  }
  // The box is in logical pixels; a copy made at device size lands on the device pixels one to
  // one because the painter scales logical to device pixels.
  if (picture != nullptr && !picture->Empty()) {
    PaintPicture(p, *picture, box, clip);
  } else if (box.width() > 0 && box.height() > 0) {
    p.setPen(picBoxFrameColor_);
    p.setBrush(picBoxColor_);
    // Qt draws an outline one pixel beyond the given width and height. For a box of 100 by 80 the
    // rectangle is 99 by 79, and the outline ends on the box's last pixels.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // Without a thread no paint can happen while the copy is being made, so there is no progress
    // to show.
    if (clockVisible_ && useThread_) PaintClocks(p, box);
  }
  // The frame lies just outside the selected pixels, so it is drawn here rather than on the
  // picture box, which would cut it off along the picture's edges.
  PaintSelection(p);
  if (OnPaint) OnPaint(*this);
}

void TPGImage::PaintPicture(QPainter& p, const TPixelGraphic& picture, const QRect& box,
                            const QRect& clip) {
  const int w = box.width(), h = box.height();
  if (w <= 0 || h <= 0) return;
  // Rows and columns count from the picture box, which is tile 0, 0; tiles to its left and above
  // have negative numbers.
  const TTileRange range = ComputeTileRange(box.left(), box.top(), w, h, viewport()->width(),
                                            viewport()->height(), tiling_);
  struct Tile {
    QRect rect;
    int form;  // bit 0 mirrored left to right, bit 1 upside down
  };
  std::vector<Tile> tiles;
  int perForm[4] = {0, 0, 0, 0};
  const qreal ratio = p.device()->devicePixelRatioF();
  // Compares device pixels and needs both directions to qualify. At ratio 1, an image of 1000 by
  // 800 is smoothed at 1500 by 1200, but not at 2000 by 1600, where the factor reaches 2.
  const bool smooth = smoothModestEnlargement_ && w * ratio > picture.Width() &&
                      w * ratio < 2 * picture.Width() && h * ratio > picture.Height() &&
                      h * ratio < 2 * picture.Height();
  for (int j = range.firstRow; j <= range.lastRow; ++j)
    for (int i = range.firstColumn; i <= range.lastColumn; ++i) {
      const QRect r = box.translated(i * w, j * h);
      if (!r.intersects(clip)) continue;
      // A tile mirrored in both directions gets form 1 | 2 = 3. Tiles are gathered before drawing,
      // so that the number of each form is known when the mirrored copies are made.
      const int form = (TileMirroredHorizontally(i, tiling_, flipHorizontal_) ? 1 : 0) |
                       (TileMirroredVertically(j, tiling_, flipVertical_) ? 2 : 0);
      tiles.push_back({r, form});
      ++perForm[form];
    }
  // A form drawn more than twice is worth one mirrored copy; fewer mirror while drawing.
  std::map<int, std::unique_ptr<TPixelGraphic>> copies;
  // The mirrored copies live for this one paint, so their caches do too, and drawCache_ stays with
  // the picture itself.
  std::map<int, TPGDrawCache> copyCaches;
  for (int form = 1; form < 4; ++form) {
    if (perForm[form] <= 2) continue;
    auto m = std::make_unique<TPixelGraphic>();
    m->Assign(&picture);
    if (form & 1) m->MirrorHorizontal();
    if (form & 2) m->MirrorVertical();
    copies[form] = std::move(m);
  }
  for (const Tile& t : tiles) {
    auto it = copies.find(t.form);
    if (it != copies.end()) {
      Draw(p, ToDrawRect(t.rect), *it->second, &copyCaches[t.form]);
      continue;
    }
    TDrawRect r = ToDrawRect(t.rect);
    // Swapped edges ask for mirrored drawing. Left 10 and right 110 become left 109 and right 9:
    // the same 100 columns taken from right to left, with the end still excluded.
    if (t.form & 1) r = {r.right - 1, r.top, r.left - 1, r.bottom};
    if (t.form & 2) r = {r.left, r.bottom - 1, r.right, r.top - 1};
    Draw(p, r, picture, &drawCache_, smooth);
  }
}

void TPGImage::PaintClocks(QPainter& p, const QRect& box) {
  auto clock = [&](int x, int y) {
    // stage_ counts from 1, the clock's stage from 0.
    DrawProgressClock(p, QPoint(x, y), percent_, stage_ - 1, clockBkColor_, clockLineColor_);
  };
  if (box.width() > 20 && box.height() > 20)
    clock(box.left() + box.width() / 2 - 7, box.top() + box.height() / 2 - 7);
  // In a box 101 wide that starts at 0, the corner clocks are placed at x 5 and 81 and the middle
  // one at 43.
  if (progress5Clocks_ && box.width() >= 101 && box.height() >= 101) {
    const int right = box.left() + box.width(), bottom = box.top() + box.height();
    clock(box.left() + 5, box.top() + 5);
    clock(right - 20, box.top() + 5);
    clock(box.left() + 5, bottom - 20);
    clock(right - 20, bottom - 20);
  }
}

// --- Settings ---

void TPGImage::ChangedSetting() {
  // For settings that change how the display copy is made, or the automatic size. It also raises
  // OnPixelGraphicChange, although the image is the same. Settings that affect the arrangement
  // call Layout instead, and those applied while drawing just repaint.
  ImageChanged();
}

void TPGImage::SetAllow24BitStretch(bool v) {
  if (v == allow24BitStretch_) return;
  allow24BitStretch_ = v;
  ChangedSetting();
}
void TPGImage::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  ChangedSetting();
}
void TPGImage::SetAutoSizeLimits(const TAutoSizeLimits& v) {
  autoSizeLimits_ = v;
  // With automatic sizing off, the limits wait for the next ImageChanged.
  if (autoSize_) ChangedSetting();
}
void TPGImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  // Centering leaves the box size as it is, so without force Layout would return before moving
  // anything.
  Layout(true);
}
void TPGImage::SetDither(bool v) {
  if (v == dither_) return;
  dither_ = v;
  ChangedSetting();
}
void TPGImage::SetDitherErrorLimit(uint8_t v) {
  if (v == ditherErrorLimit_) return;
  ditherErrorLimit_ = v;
  // The error limits matter to dithering alone. Turning it on later rebuilds the copy with the
  // values stored here.
  if (dither_) ChangedSetting();
}
void TPGImage::SetDitherErrorLimitAuto(bool v) {
  if (v == ditherErrorLimitAuto_) return;
  ditherErrorLimitAuto_ = v;
  if (dither_) ChangedSetting();
}
void TPGImage::SetDitherErrorLimitSoft(bool v) {
  if (v == ditherErrorLimitSoft_) return;
  ditherErrorLimitSoft_ = v;
  if (dither_) ChangedSetting();
}
void TPGImage::SetRGBWeighting(bool v) {
  if (v == rgbWeighting_) return;
  rgbWeighting_ = v;
  ChangedSetting();
}
void TPGImage::SetFlipHorizontal(bool v) {
  flipHorizontal_ = v;
  // Mirroring is applied as the tiles are drawn, so the display copy stays valid.
  viewport()->update();
}
void TPGImage::SetFlipVertical(bool v) {
  flipVertical_ = v;
  viewport()->update();
}
void TPGImage::SetPalette8BitSys8BitGraphic(TPaletteIdent v) {
  if (v == palette8Sys8_) return;
  palette8Sys8_ = v;
  ChangedSetting();
}
void TPGImage::SetPalette8BitSys24BitGraphic(TPaletteIdent v) {
  if (v == palette8Sys24_) return;
  palette8Sys24_ = v;
  ChangedSetting();
}
void TPGImage::SetPicBoxColor(const QColor& v) {
  picBoxColor_ = v;
  viewport()->update();
}
void TPGImage::SetPicBoxPopupMenu(QMenu* v) {
  // The menu is not owned: whoever deletes it must first set another menu or null here.
  picBoxPopupMenu_ = v;
  picBox_->setContextMenuPolicy(v ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
  // Without this, each call would add a connection and the menu would pop up several times. It
  // also removes connections that other code made to this signal.
  QObject::disconnect(picBox_, &QWidget::customContextMenuRequested, nullptr, nullptr);
  if (v)
    QObject::connect(picBox_, &QWidget::customContextMenuRequested, picBox_,
                     [this](const QPoint& at) {
                       if (picBoxPopupMenu_) picBoxPopupMenu_->popup(picBox_->mapToGlobal(at));
                     });
}

void TPGImage::SetPicBoxFrameColor(const QColor& v) {
  picBoxFrameColor_ = v;
  viewport()->update();
}
void TPGImage::SetProgress5Clocks(bool v) {
  progress5Clocks_ = v;
  viewport()->update();
}
void TPGImage::SetProgressClockBkColor(const QColor& v) {
  clockBkColor_ = v;
  viewport()->update();
}
void TPGImage::SetProgressClockLineColor(const QColor& v) {
  clockLineColor_ = v;
  viewport()->update();
}
void TPGImage::SetProgressClockVisible(bool v) {
  clockVisible_ = v;
  viewport()->update();
}
void TPGImage::SetStretch(TStretch v) {
  if (v == stretch_) return;
  stretch_ = v;
  // Nothing is marked for rebuild here: if the box gets another size, DecideDisplayCopy notices at
  // the next paint whether the copy still fits.
  Layout(true);
}
void TPGImage::SetStretchMode(TStretchMode v) {
  if (v == stretchMode_) return;
  stretchMode_ = v;
  ChangedSetting();
}
void TPGImage::SetSmoothModestEnlargement(bool v) {
  smoothModestEnlargement_ = v;
  viewport()->update();
}
void TPGImage::SetTiling(TTiling v) {
  tiling_ = v;
  viewport()->update();
}
void TPGImage::SetUseThread(bool v) {
  if (v == useThread_) return;
  // The worker is stopped while the old setting still holds. Its unfinished copy is then made anew
  // in the new way, which is why rebuild_ is set.
  StopWorker();
  useThread_ = v;
  rebuild_ = true;
  viewport()->update();
}
void TPGImage::SetZoomFactor(long double v) {
  if (v == zoomFactor_) return;
  zoomFactor_ = v;
  // Forced, so a new factor resets the scroll position even where the stretch setting leaves the
  // displayed size unchanged.
  Layout(true);
}

}  // namespace orv
