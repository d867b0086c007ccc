// The image view's selection: the drags that pan the picture or make, move and resize the
// selection, the marching-ants frame with its handles, auto-scroll and the cursors. The rules
// themselves live in engine/view_selection; this file feeds them the mouse and shows the result.
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "ui/pg_image.h"
#include "ui/view_cursors.h"

namespace orv {

namespace {

// Auto-scroll moves 5 units every 50 ms, so a pointer held outside the view scrolls at most about
// 100 units a second along each axis.
constexpr int kAnimationMs = 50;
constexpr int kAutoScrollMs = 50;
constexpr int kAutoScrollStep = 5;

// A box moved by `origin` and cut to `bound`, as a QRect; empty when nothing is left. The sums
// are made in 64 bits since a selection may lie far off the picture.
QRect Placed(const TSelBox& b, QPoint origin, const QRect& bound) {
  const int64_t l = std::max<int64_t>(int64_t{b.left} + origin.x(), bound.left());
  const int64_t t = std::max<int64_t>(int64_t{b.top} + origin.y(), bound.top());
  // QRect::right() and bottom() name the last pixel inside, while a TSelBox ends one past it,
  // hence the + 1. A bound 100 wide from 0 has right() 99 and caps r at 100.
  const int64_t r = std::min<int64_t>(int64_t{b.right} + origin.x(), int64_t{bound.right()} + 1);
  const int64_t bt = std::min<int64_t>(int64_t{b.bottom} + origin.y(), int64_t{bound.bottom()} + 1);
  if (l >= r || t >= bt) return {};
  return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
               static_cast<int>(bt - t));
}

// Scales by num / den in 64 bits, dropping the fraction, and limits the result to the int range. A
// den of 0, as with no picture loaded, gives 0 instead of a division by zero.
int Scaled(int64_t v, int num, int den) {
  if (den <= 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(v * num / den, INT_MIN, INT_MAX));
}

// The sum stops at the ends of the int range instead of overflowing, so an edge lying far out
// keeps its sign.
int Add(int a, int b) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{a} + b, INT_MIN, INT_MAX));
}

// The one-pixel outline of a box.
void OutlineBox(const TSelBox& b, TSelBox out[4]) {
  // Right and bottom are exclusive, so the last row starts at bottom - 1 and the last column at
  // right - 1. The corners belong to two strips each.
  out[0] = {b.left, b.top, b.right, Add(b.top, 1)};
  out[1] = {b.left, Add(b.bottom, -1), b.right, b.bottom};
  out[2] = {b.left, b.top, Add(b.left, 1), b.bottom};
  out[3] = {Add(b.right, -1), b.top, b.right, b.bottom};
}

}  // namespace

// --- State ---

void TPGImage::SetActionMode(TActionMode v) {
  if (v == actionMode_) return;
  actionMode_ = v;
  // The handles depend on the mode, so the frame may look different without having moved. The
  // cursor is refreshed here too, because a resting mouse sends no move event.
  viewport()->update();
  if (picBox_->underMouse()) UpdatePicBoxCursor(picBox_->mapFromGlobal(QCursor::pos()));
}

// The timer exists just while there is a selection, so nothing ticks without one. The viewport is
// the connection's context, which cuts the connection if the viewport goes first. Listeners are
// called last and see the finished state.
void TPGImage::SetSelection(bool v) {
  if (v == selection_) return;
  selection_ = v;
  if (v) {
    antsTimer_ = std::make_unique<QTimer>();
    antsTimer_->setInterval(kAnimationMs);
    QObject::connect(antsTimer_.get(), &QTimer::timeout, viewport(), [this] { AnimationTick(); });
    antsTimer_->start();
  } else {
    antsTimer_.reset();
  }
  viewport()->update();
  if (OnSelectionChange) OnSelectionChange(*this);
}

void TPGImage::SetSelectionRect(int left, int top, int width, int height) {
  const TSelRect next{left, top, width, height};
  if (next == sel_) return;
  // SelectionPicBoxRect reads sel_, so the old frame has to be invalidated before the assignment
  // and the new one after it. Without the first call the old frame would stay on screen.
  if (selection_) InvalidateFrame(SelectionPicBoxRect());
  sel_ = next;
  if (selection_) InvalidateFrame(SelectionPicBoxRect());
  if (OnSelectionChange) OnSelectionChange(*this);
}

TSelBox TPGImage::SelectionRect() const {
  return {sel_.left, sel_.top, Add(sel_.left, sel_.width), Add(sel_.top, sel_.height)};
}

// Maps the selection from image pixels to the picture box's current size. The edges are scaled one
// by one, not the width: with a 100 pixel image shown 250 wide, left 10 and width 5 give 25 to 37,
// since 37.5 is cut.
TSelBox TPGImage::SelectionPicBoxRect() const {
  const TSelBox r = SelectionRect();
  const int w = picBox_->width(), h = picBox_->height();
  return {Scaled(r.left, w, imageWidth_), Scaled(r.top, h, imageHeight_),
          Scaled(r.right, w, imageWidth_), Scaled(r.bottom, h, imageHeight_)};
}

void TPGImage::SetSelectionColor1(const QColor& v) {
  if (v == selColor1_) return;
  selColor1_ = v;
  // The cached brushes have the old colour painted into them; StripeBrush makes each again when it
  // is next needed.
  for (auto& b : stripeBrushes_) b.reset();
}

void TPGImage::SetSelectionColor2(const QColor& v) {
  if (v == selColor2_) return;
  selColor2_ = v;
  for (auto& b : stripeBrushes_) b.reset();
}

void TPGImage::SetPicBoxCursor(const QCursor& v) {
  picBoxCursor_ = v;
  picBox_->setCursor(v);
}

// True when the picture overflows the view in a direction the user can scroll; a direction whose
// scroll bar is switched off doesn't count.
bool TPGImage::NeedsScrolling() const {
  const QScrollBar* h = horizontalScrollBar();
  const QScrollBar* v = verticalScrollBar();
  const bool wide = picBox_->width() > viewport()->width() && h->maximum() > 0 &&
                    horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  const bool high = picBox_->height() > viewport()->height() && v->maximum() > 0 &&
                    verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
  return wide || high;
}

// --- Mouse ---

void TPGImage::SelMouseDown(Qt::MouseButton button, QPoint p, QPoint global) {
  if (button != Qt::LeftButton) return;
  TPressInput in;
  in.mode = actionMode_;
  in.selection = selection_;
  in.r = SelectionPicBoxRect();
  in.p = {p.x(), p.y()};
  in.pi = {PicBoxToImageX(p.x()), PicBoxToImageY(p.y())};
  in.rect = sel_;
  in.needsScrolling = NeedsScrolling();
  const TPressResult press = DecidePress(in);
  drag_ = press.state;
  dragStart_ = p;
  grabOffset_ = press.offset;
  lastGlobal_ = global;
  if (drag_ == TSelDrag::dsCreateSelection) {
    SetSelection(true);
    // The anchor is the pressed image pixel and stays put for the whole drag, while CreateRect
    // builds each new rectangle from it and the pointer. The selection starts as that single
    // pixel.
    anchor_ = in.pi;
    SetSelectionRect(in.pi.x, in.pi.y, 1, 1);
  }
  // Panning needs no timer, since it drives the scroll bars itself.
  if (IsSelectionDrag(drag_)) {
    scrollTimer_ = std::make_unique<QTimer>();
    scrollTimer_->setInterval(kAutoScrollMs);
    QObject::connect(scrollTimer_.get(), &QTimer::timeout, viewport(), [this] { AutoScrollTick(); });
    scrollTimer_->start();
  }
  if (drag_ != TSelDrag::dsNone) UpdatePicBoxCursor(p);
}

void TPGImage::SelMouseMove(QPoint p, QPoint global) {
  lastGlobal_ = global;
  const TSelPoint pi{PicBoxToImageX(p.x()), PicBoxToImageY(p.y())};
  // With no drag, or while panning, next stays equal to sel_ and SetSelectionRect returns at once
  // without telling the listeners.
  TSelRect next = sel_;
  switch (drag_) {
    case TSelDrag::dsNone:
      break;
    case TSelDrag::dsPan: {
      QScrollBar* h = horizontalScrollBar();
      QScrollBar* v = verticalScrollBar();
      const int oldH = h->value(), oldV = v->value();
      // p is relative to the picture, which shifts as the bars scroll. Pressed at 100 and now at
      // 90, a bar at 40 goes to 50, and the start becomes 90 + 50 - 40 = 100 again. If the bar
      // ends at 45, the start becomes 95.
      h->setValue(oldH + dragStart_.x() - p.x());
      v->setValue(oldV + dragStart_.y() - p.y());
      // Where a scroll bar stops at its end the picture stops too, and the pointer's grip on the
      // picture shifts with it.
      dragStart_ = QPoint(p.x() + h->value() - oldH, p.y() + v->value() - oldV);
      break;
    }
    case TSelDrag::dsMoveSelection:
      next = MoveRect(sel_, pi, grabOffset_, imageWidth_, imageHeight_);
      break;
    case TSelDrag::dsCreateSelection:
      next = CreateRect(anchor_, pi);
      break;
    // The other drags are resizes, and drag_ itself tells ResizeRect which one.
    default:
      next = ResizeRect(drag_, sel_, pi, grabOffset_);
      break;
  }
  SetSelectionRect(next.left, next.top, next.width, next.height);
  UpdatePicBoxCursor(p);
}

void TPGImage::SelMouseUp(QPoint global) {
  if (drag_ == TSelDrag::dsNone) return;
  // The kind of drag is read before drag_ is cleared. Clearing it before the cursor update matters
  // as well, since UpdatePicBoxCursor takes the panning state from drag_.
  const bool selectionDrag = IsSelectionDrag(drag_);
  drag_ = TSelDrag::dsNone;
  scrollTimer_.reset();
  if (selectionDrag) {
    SetSelection(true);
    if (OnSelectionMade) OnSelectionMade(*this);
  }
  UpdatePicBoxCursor(picBox_->mapFromGlobal(global));
}

// Runs while a selection drag is on. The last global position is mapped afresh at each tick, so
// scrolling goes on while the mouse rests outside the view. setValue keeps to the bar's range, so
// a step from 3 ends at 0.
void TPGImage::AutoScrollTick() {
  // The drag follows with the next mouse move.
  const QPoint c = viewport()->mapFromGlobal(lastGlobal_);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  if (c.x() < 0) {
    if (h->value() > 0) h->setValue(h->value() - kAutoScrollStep);
  } else if (c.x() >= viewport()->width()) {
    if (h->value() < h->maximum()) h->setValue(h->value() + kAutoScrollStep);
  }
  if (c.y() < 0) {
    if (v->value() > 0) v->setValue(v->value() - kAutoScrollStep);
  } else if (c.y() >= viewport()->height()) {
    if (v->value() < v->maximum()) v->setValue(v->value() + kAutoScrollStep);
  }
}

// --- Cursors ---

void TPGImage::UpdatePicBoxCursor(QPoint p) {
  if (QGuiApplication::overrideCursor() != nullptr) return;  // the screen cursor wins
  TCursorInput in;
  in.mode = actionMode_;
  in.selection = selection_;
  in.r = SelectionPicBoxRect();
  in.p = {p.x(), p.y()};
  in.needsScrolling = NeedsScrolling();
  in.panning = drag_ == TSelDrag::dsPan;
  // ViewCursor hands back picBoxCursor_ when the rules ask for no special cursor.
  // PicBoxOnSetCursor runs after that choice and before the cursor is applied.
  QCursor cursor = ViewCursor(ChooseCursor(in), picBoxCursor_);
  if (picBox_->PicBoxOnSetCursor) picBox_->PicBoxOnSetCursor(*picBox_, cursor);
  picBox_->setCursor(cursor);
}

bool TPGImage::viewportEvent(QEvent* e) {
  // Outside the picture the view's own cursor shows, unless OnSetCursor replaces it.
  if (e->type() == QEvent::MouseMove && OnSetCursor &&
      QGuiApplication::overrideCursor() == nullptr) {
    QCursor c = cursor();
    OnSetCursor(*this, c);
    viewport()->setCursor(c);
  }
  return QScrollArea::viewportEvent(e);
}

// --- Painting ---

const QBrush& TPGImage::StripeBrush(int k) {
  if (!stripeBrushes_[k]) {
    QImage pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        pattern.setPixelColor(x, y, StripeIsSecondColor(x, y, k) ? selColor2_ : selColor1_);
    stripeBrushes_[k] = std::make_unique<QBrush>(pattern);
  }
  return *stripeBrushes_[k];
}

// Paints in viewport coordinates, so each box is shifted by the picture box's position and cut to
// the visible part.
void TPGImage::PaintSelection(QPainter& p) {
  if (!selection_) return;
  const TSelBox r = SelectionPicBoxRect();
  const QPoint origin = picBox_->pos();
  const QRect bound = viewport()->rect();
  // The stripes are anchored to the picture, so they move with it when it scrolls.
  p.setBrushOrigin(origin);
  const QBrush& brush = StripeBrush(StripeBrushIndex(antsCounter_, r));
  TSelBox lines[4];
  // The frame lies one pixel outside the selection and covers none of its pixels: a selection from
  // 10 to 20 gets a frame from 9 to 21.
  OutlineBox({Add(r.left, -1), Add(r.top, -1), Add(r.right, 1), Add(r.bottom, 1)}, lines);
  for (const TSelBox& line : lines) p.fillRect(Placed(line, origin, bound), brush);
  if (!ModeHasHandles(actionMode_)) return;
  for (int i = 0; i < kHandleCount; ++i) {
    OutlineBox(HandleBox(r, static_cast<THandle>(i)), lines);
    for (const TSelBox& line : lines) p.fillRect(Placed(line, origin, bound), brush);
  }
}

// Repaints just the strips along the frame, so the animation doesn't redraw the whole picture at
// every tick. The margin e must cover all that PaintSelection draws outside the box.
void TPGImage::InvalidateFrame(const TSelBox& r) {
  const int e = ModeHasHandles(actionMode_) ? 8 : 1;  // room for the handles
  const TFrameStrips strips = FrameStrips(r, e);
  const QPoint origin = picBox_->pos();
  const QRect bound = viewport()->rect();
  for (const TSelBox& s : strips.strip) {
    const QRect q = Placed(s, origin, bound);
    if (!q.isEmpty()) viewport()->update(q);
  }
}

void TPGImage::AnimationTick() {
  // The counter runs from 0 to 7 and starts over, so a full cycle takes 8 x 50 = 400 ms.
  antsCounter_ = (antsCounter_ + 1) % 8;
  InvalidateFrame(SelectionPicBoxRect());
}

}  // namespace orv
