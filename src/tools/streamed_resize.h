#pragma once
// Making a large JPEG smaller without ever holding it: the file decodes on a thread of its own
// while the rows already decoded are resampled, so memory stays at the result plus a band of
// rows. The result equals loading the whole picture and resampling it, bit for bit.
#include <memory>
#include <string>

#include "engine/pixel_graphic.h"

namespace orv {

// `source` resampled to width x height with `mode`, the new picture taking `dither` and the
// saving warnings a converted picture has. Null, having changed nothing, when the file is no
// true-colour JPEG. Raises what reading it raises.
std::unique_ptr<TPixelGraphic> StreamedJPEGResize(const std::string& source, int width, int height,
                                                  TStretchMode mode, bool dither);

}  // namespace orv
