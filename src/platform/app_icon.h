#pragma once
// The program's icon, drawn rather than shipped as pixels: the window icon and the PNG files
// the install puts into the icon theme come from this one drawing (data/icons/orvella.svg is
// the same picture for the theme's scalable folder).
#include <QImage>

namespace orv {

// The icon at `size` x `size` pixels, on a transparent background.
QImage AppIcon(int size);

}  // namespace orv
