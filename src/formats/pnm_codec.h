#pragma once
// What callers of the PBM/PGM/PPM codec may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the PBM, PGM and PPM reader and writer ("PBM, PGM, PPM: " + message).
ORV_DECLARE_EXCEPTION(EPGPxMFileFormatReader, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGPxMFileFormatWriter, EPixelGraphic);

}  // namespace orv
