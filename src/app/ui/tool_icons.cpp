/*
 * Builds tool bar icons from two sources: a name looked up in the desktop's icon theme and a
 * drawing made with QPainter. ToolIcon has GlyphPixmap render the glyph at four pixel sizes,
 * gathers these in one QIcon and hands it to the theme lookup as the fallback. GlyphPixmap
 * prepares a transparent, scaled canvas on which DrawGlyph paints in 24-unit coordinates, so one
 * description of a glyph serves all sizes.
 */
#include "app/ui/tool_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <initializer_list>

namespace orv {

namespace {

const QColor kInk(64, 64, 64);
const QColor kPaper(250, 250, 250);
const QColor kAccent(40, 110, 200);

// Draws a glyph on a 24 x 24 grid; the painter is scaled for larger sizes.
void DrawGlyph(QPainter& p, TToolGlyph glyph) {
  p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Both helpers put the brush back to none, so a shape drawn after them stays hollow unless its
  // case sets a fill.
  auto polygon = [&](std::initializer_list<QPointF> corners, const QColor& fill) {
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(corners)));
    p.setBrush(Qt::NoBrush);
  };
  auto page = [&](QRectF r) {
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
  };
  switch (glyph) {
    case TToolGlyph::Previous:
      polygon({{16, 5}, {16, 19}, {6, 12}}, kAccent);
      break;
    case TToolGlyph::Next:
      polygon({{8, 5}, {8, 19}, {18, 12}}, kAccent);
      break;
    case TToolGlyph::SlideShow:
      page({3, 4, 18, 14});
      polygon({{10, 7}, {10, 15}, {16, 11}}, QColor(40, 150, 60));
      p.drawLine(QPointF(12, 18), QPointF(12, 21));
      p.drawLine(QPointF(8, 21), QPointF(16, 21));
      break;
    case TToolGlyph::Move:
      p.setBrush(QColor(230, 190, 90));
      p.drawRect(QRectF(3, 7, 14, 12));
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(12, 13), QPointF(21, 13));
      p.drawLine(QPointF(18, 10), QPointF(21, 13));
      p.drawLine(QPointF(18, 16), QPointF(21, 13));
      break;
    case TToolGlyph::Editor:
      page({3, 3, 14, 18});
      polygon({{20, 6}, {22, 8}, {12, 18}, {9, 19}, {10, 16}}, QColor(230, 150, 40));  // a pencil
      break;
    case TToolGlyph::Albums:
      p.setBrush(QColor(150, 60, 60));
      p.drawRect(QRectF(4, 3, 16, 18));
      p.setBrush(kPaper);
      p.drawRect(QRectF(8, 7, 9, 7));
      break;
    case TToolGlyph::Converter:
      p.drawLine(QPointF(4, 9), QPointF(19, 9));
      p.drawLine(QPointF(15, 5), QPointF(19, 9));
      p.drawLine(QPointF(20, 15), QPointF(5, 15));
      p.drawLine(QPointF(9, 19), QPointF(5, 15));
      break;
    case TToolGlyph::Search:
      p.setBrush(kPaper);
      p.drawEllipse(QRectF(4, 4, 11, 11));
      p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 14), QPointF(20, 20));
      break;
    case TToolGlyph::Thumbnails:
      p.setBrush(kAccent);
      for (int y : {4, 13})
        for (int x : {4, 13}) p.drawRect(QRectF(x, y, 7, 7));
      break;
    case TToolGlyph::ContactSheet:
      page({4, 2, 16, 20});
      p.setBrush(kAccent);
      // The cells are 3 units wide and start 4 apart, which leaves gaps of 1; the 1.5-unit outline
      // would close them, so it is switched off.
      p.setPen(Qt::NoPen);
      for (int y : {5, 10, 15})
        for (int x : {7, 11, 15}) p.drawRect(QRectF(x, y, 3, 3));
      break;
    case TToolGlyph::Colour: {
      const QColor colours[] = {QColor(220, 60, 50), QColor(60, 170, 70), QColor(50, 100, 210),
                                QColor(240, 200, 40)};
      for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        p.drawRect(QRectF(4 + (i % 2) * 8, 4 + (i / 2) * 8, 8, 8));
      }
      break;
    }
    case TToolGlyph::AutoZoom:
      p.drawRect(QRectF(3, 5, 18, 14));
      for (const QPointF& c : {QPointF(7, 9), QPointF(17, 9), QPointF(7, 15), QPointF(17, 15)}) {
        // The end point lies 2 units further from the middle (12, 12) on both axes: (7, 9) runs to
        // (5, 7) and (17, 15) to (19, 17).
        const QPointF corner(c.x() < 12 ? 5 : 19, c.y() < 12 ? 7 : 17);
        p.drawLine(c, corner);
      }
      break;
    case TToolGlyph::Copy:
      page({3, 3, 12, 14});
      page({9, 7, 12, 14});
      break;
  }
}

QPixmap GlyphPixmap(TToolGlyph glyph, int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap has undefined contents, so it must be cleared before painting.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen scales too: its 1.5 units are 1 pixel at size 16 and 3 pixels at size 48.
  p.scale(size / 24.0, size / 24.0);
  DrawGlyph(p, glyph);
  return pixmap;
}

}  // namespace

QIcon ToolIcon(const char* themeName, TToolGlyph glyph) {
  QIcon drawn;
  // Drawn on every call, even when the theme has the name, because fromTheme takes its fallback as
  // a finished icon.
  for (int size : {16, 24, 32, 48}) drawn.addPixmap(GlyphPixmap(glyph, size));
  return QIcon::fromTheme(themeName, drawn);
}

}  // namespace orv
