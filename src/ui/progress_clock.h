#pragma once
// The small clock the engine's controls show while a picture loads or converts: a 15 x 15 circle
// with a long hand at the percentage (a full turn is 100 %) and a short one at a twelfth of the
// turns made so far.
#include <QColor>
#include <QPoint>

class QPainter;

namespace orv {

// Draws the clock with its top left corner at `at`; `turns` counts the full turns before this
// one (the stage of a job with several).
void DrawProgressClock(QPainter& p, QPoint at, int percent, int turns, const QColor& background,
                       const QColor& line);

}  // namespace orv
