#pragma once
// The whole screen as a picture for the image editor. On X11 Qt grabs the root window; where the
// platform refuses (Wayland), the desktop portal's Screenshot interface is asked over D-Bus.
#include <QImage>
#include <functional>
#include <memory>

#include "engine/pixel_graphic.h"

namespace orv {

// The screen's pixels, or a null image when neither way gives any. Tests replace the source.
QImage GrabScreenPixels();
extern std::function<QImage()> ScreenPixelSource;

// The screen's pixels in the format its depth shows: 4 bits with the 16 system colours, 8 bits
// with a palette made for them (the platform has no system palette to copy), else 24 bits.
// nullptr when nothing could be grabbed.
std::unique_ptr<TPixelGraphic> CaptureScreen();
std::unique_ptr<TPixelGraphic> PictureOfScreen(const QImage& pixels, int screenDepth);

}  // namespace orv
