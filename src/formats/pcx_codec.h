#pragma once
// What callers of the PCX codec may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the PCX reader ("PCX: " + message).
ORV_DECLARE_EXCEPTION(EPGPCXFileFormatReader, EPixelGraphic);

}  // namespace orv
