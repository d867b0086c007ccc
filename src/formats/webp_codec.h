#pragma once
// What callers of the WebP reader may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the WebP reader and of libwebp ("WebP: " + message).
ORV_DECLARE_EXCEPTION(EPGWebPFileFormatReader, EPixelGraphic);

}  // namespace orv
