#pragma once
// What callers of the HEIF reader (HEIC and AVIF files) may catch; the codec registers itself
// through formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the HEIF reader and of libheif ("HEIF: " + message).
ORV_DECLARE_EXCEPTION(EPGHEIFFileFormatReader, EPixelGraphic);

}  // namespace orv
