#pragma once
// What callers of the PNG codec may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the PNG codec and of libpng, each message prefixed "PNG: ".
ORV_DECLARE_EXCEPTION(EPGPNGFileFormatReaderWriter, EPixelGraphic);

}  // namespace orv
