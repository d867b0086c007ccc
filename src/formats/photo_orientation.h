#pragma once
// Photos as the camera was held: the pixels of a file are stored as the sensor saw them, and the
// EXIF orientation says how to turn them for showing. Loading through the format lists stays
// literal; windows and tools that show or make pictures for people load through here.
#include <string>

#include "engine/pixel_graphic.h"

namespace orv {

// Turns and mirrors `graphic` so that a picture stored with EXIF orientation `orientation` (1 to 8)
// stands upright; other values leave it as it is.
void ApplyOrientation(TPixelGraphic& graphic, int orientation);

// Loads image `index` of a file; with `upright`, the first image is then turned as its EXIF
// orientation says. Raises what LoadFromFile raises.
void LoadPicture(TPixelGraphic& graphic, const std::string& fileName, int index, bool upright);

}  // namespace orv
