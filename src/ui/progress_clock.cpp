/*
 * Turns the percentage and the turn count into two angles, clockwise from twelve o'clock, and
 * draws both hands from the circle's centre.
 */
#include "ui/progress_clock.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "engine/numeric.h"

namespace orv {

void DrawProgressClock(QPainter& p, QPoint at, int percent, int turns, const QColor& background,
                       const QColor& line) {
  const double longAngle = percent * 2 * std::numbers::pi / 100;
  // The short hand creeps on with the long one: 3 turns and 50 % give (3 * 360 + 180) / 12 = 105
  // degrees, halfway between three and four o'clock.
  const double shortAngle = (turns * 2 * std::numbers::pi + longAngle) / 12;
  p.setPen(line);
  p.setBrush(background);
  p.drawEllipse(QRect(at.x(), at.y(), 15, 15));
  const int cx = at.x() + 7, cy = at.y() + 7;
  p.drawLine(cx, cy, cx + static_cast<int>(Round(std::sin(shortAngle) * 6)),
             cy - static_cast<int>(Round(std::cos(shortAngle) * 6)));
  p.drawLine(cx, cy, cx + static_cast<int>(Round(std::sin(longAngle) * 7)),
             cy - static_cast<int>(Round(std::cos(longAngle) * 7)));
}

}  // namespace orv
