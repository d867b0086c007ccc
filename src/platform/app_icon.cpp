/*
 * Paints a framed sunset landscape into a transparent square image. The painter is scaled first,
 * so all coordinates that follow are in 256ths of the icon's side, and the shapes go on back to
 * front: pale card, sky, sun, then the hills over the lower sky.
 */
#include "platform/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orv {

QImage AppIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);  // drawn on the SVG's 256-unit grid
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf4, 0xf1, 0xea));
  p.drawRoundedRect(QRectF(16, 32, 224, 192), 20, 20);
  QLinearGradient sky(0, 48, 0, 208);
  sky.setColorAt(0, QColor(0x18, 0x30, 0x48));
  sky.setColorAt(1, QColor(0xc8, 0x3c, 0x78));
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(32, 48, 192, 160), 8, 8);
  QLinearGradient sun(130, 74, 190, 134);
  sun.setColorAt(0, QColor(0xff, 0xd2, 0x7a));
  sun.setColorAt(1, QColor(0xff, 0x9a, 0x3c));
  p.setBrush(sun);
  p.drawEllipse(QPointF(160, 104), 30, 30);
  QPainterPath hills;
  hills.moveTo(32, 184);
  hills.lineTo(92, 120);
  hills.lineTo(136, 166);
  hills.lineTo(164, 140);
  hills.lineTo(224, 196);
  hills.lineTo(224, 200);
  // The quadratic curves round the hills' lower corners by 8 units, in step with the sky
  // rectangle's radius.
  hills.quadTo(224, 208, 216, 208);
  hills.lineTo(40, 208);
  hills.quadTo(32, 208, 32, 200);
  hills.closeSubpath();
  p.setBrush(QColor(0x1c, 0x2a, 0x3a));
  p.drawPath(hills);
  return icon;
}

}  // namespace orv
