#pragma once
// What callers of the TGA codec may catch; the codec registers itself through
// formats/codecs.h.
#include "engine/exceptions.h"

namespace orv {

// Faults of the TGA reader ("TGA: " + message).
ORV_DECLARE_EXCEPTION(EPGTGAFileFormatReader, EPixelGraphic);
// A picture wider or taller than a TGA header can hold.
ORV_DECLARE_EXCEPTION(EPGTGAFileFormatWriter, EPixelGraphic);

}  // namespace orv
