#include "ui/view_cursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orv {

namespace {

// Each cursor is drawn once, in black with a white outline on a transparent 32 x 32 square, so
// it shows on light and dark pictures alike.
class TCursorCanvas {
 public:
  TCursorCanvas() : image_(32, 32, QImage::Format_ARGB32) { image_.fill(Qt::transparent); }

  // A shape filled white and outlined black.
  void Shape(const QPainterPath& path) {
    QPainter p(&image_);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
  }
  void Line(int x0, int y0, int x1, int y1) {
    QPainter p(&image_);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(x0, y0, x1, y1);
  }
  void Dot(int x, int y, QColor c) { image_.setPixelColor(x, y, c); }
  QCursor Make(int hotX, int hotY) const { return QCursor(QPixmap::fromImage(image_), hotX, hotY); }

 private:
  QImage image_;
};

QPainterPath RoundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(x + 0.5, y + 0.5, w, h, r, r);
  return path;
}

// A hand seen from the back: four fingers and a thumb spread apart, or curled into a fist.
QCursor Hand(bool closed) {
  TCursorCanvas c;
  QPainterPath hand = RoundedRect(9, 12, 14, 12, 4);
  if (closed) {
    for (int i = 0; i < 4; ++i) hand = hand.united(RoundedRect(9 + i * 3.5, 9, 3.5, 6, 1.5));
    hand = hand.united(RoundedRect(6, 13, 5, 4, 1.5));
  } else {
    const int tops[4] = {6, 4, 5, 7};
    for (int i = 0; i < 4; ++i) hand = hand.united(RoundedRect(9 + i * 3.6, tops[i], 3, 10, 1.5));
    QPainterPath thumb = RoundedRect(4, 11, 8, 3, 1.5);
    QTransform turn;
    turn.translate(8, 14);
    turn.rotate(35);
    turn.translate(-8, -14);
    hand = hand.united(turn.map(thumb));
  }
  c.Shape(hand.simplified());
  return c.Make(16, 12);
}

// Dashed lines through the whole cursor, crossing at (15, 15), black and white in turn.
QCursor CrossHair() {
  TCursorCanvas c;
  for (int i = 0; i < 32; ++i) {
    if (i >= 13 && i <= 17) continue;  // the centre stays open to show the pixel
    const QColor color = (i / 2) % 2 ? Qt::white : Qt::black;
    c.Dot(i, 15, color);
    c.Dot(15, i, color);
  }
  return c.Make(15, 15);
}

// Four arrows pointing up, down, left and right from (16, 15).
QCursor MoveArrows() {
  TCursorCanvas c;
  QPainterPath path;
  path.addRect(14.5, 5.5, 4, 21);
  path.addRect(6.5, 13.5, 20, 4);
  QPainterPath heads;
  heads.addPolygon(QPolygonF({{16.5, 0.5}, {22.5, 6.5}, {10.5, 6.5}, {16.5, 0.5}}));
  heads.addPolygon(QPolygonF({{16.5, 30.5}, {22.5, 24.5}, {10.5, 24.5}, {16.5, 30.5}}));
  heads.addPolygon(QPolygonF({{1.5, 15.5}, {7.5, 9.5}, {7.5, 21.5}, {1.5, 15.5}}));
  heads.addPolygon(QPolygonF({{31.5, 15.5}, {25.5, 9.5}, {25.5, 21.5}, {31.5, 15.5}}));
  c.Shape(path.united(heads).simplified());
  return c.Make(16, 15);
}

QCursor Magnifier() {
  TCursorCanvas c;
  QPainterPath handle;
  handle.addPolygon(QPolygonF({{17.5, 19.5}, {19.5, 17.5}, {29.5, 27.5}, {27.5, 29.5}, {17.5, 19.5}}));
  QPainterPath lens;
  lens.addEllipse(QRectF(2.5, 2.5, 18, 18));
  c.Shape(handle.united(lens).simplified());
  QPainterPath glass;
  glass.addEllipse(QRectF(5.5, 5.5, 12, 12));
  c.Shape(glass);
  return c.Make(11, 11);
}

}  // namespace

QCursor MagnifierCursor() {
  static const QCursor& magnifier = *new QCursor(Magnifier());
  return magnifier;
}

QCursor ViewCursor(TViewCursor which, const QCursor& fallback) {
  // Made on first use, since a cursor needs the running application, and kept to the end: a
  // pixmap must not be destroyed after the application is gone.
  static const QCursor& openHand = *new QCursor(Hand(false));
  static const QCursor& closedHand = *new QCursor(Hand(true));
  static const QCursor& crossHair = *new QCursor(CrossHair());
  static const QCursor& arrows = *new QCursor(MoveArrows());
  switch (which) {
    case TViewCursor::vcDefault:
      return fallback;
    case TViewCursor::vcOpenHand:
      return openHand;
    case TViewCursor::vcClosedHand:
      return closedHand;
    case TViewCursor::vcCrossHair:
      return crossHair;
    case TViewCursor::vcMoveArrows:
      return arrows;
    case TViewCursor::vcSizeNS:
      return Qt::SizeVerCursor;
    case TViewCursor::vcSizeWE:
      return Qt::SizeHorCursor;
    case TViewCursor::vcSizeNWSE:
      return Qt::SizeFDiagCursor;
    case TViewCursor::vcSizeNESW:
      return Qt::SizeBDiagCursor;
  }
  return fallback;
}

}  // namespace orv
