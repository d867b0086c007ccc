#pragma once
// The GIF reader's faults that are the file's ("GIF: " + message); a file that is not a GIF or a
// frame that is not there raise plain engine exceptions.
#include "engine/exceptions.h"

namespace orv {

ORV_DECLARE_EXCEPTION(EPGGIFFileFormatReader, EPixelGraphic);

}  // namespace orv
