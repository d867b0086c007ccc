#pragma once
// What callers of the JPEG codec may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the JPEG codec and of libjpeg, each message prefixed "JPG: ".
ORV_DECLARE_EXCEPTION(EPGJPGFileFormatReaderWriter, EPixelGraphic);

}  // namespace orv
