#pragma once
// What callers of the JPEG codec may catch; the codec registers itself through
// formats/codecs.h.
#include <cstdint>
#include <functional>

#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// The JPEG reader's and writer's description, by which the format lists and file facts name it.
inline constexpr char kJPEGDescription[] = "JPEG (JFIF compliant)";

// Faults of the JPEG codec and of libjpeg, each message prefixed "JPG: ".
ORV_DECLARE_EXCEPTION(EPGJPGFileFormatReaderWriter, EPixelGraphic);

// Reads a JPEG that decodes to true colour row by row, top to bottom, as the reader would with
// default options, without holding the picture: `begin(width, height)` first, then `row(y, bgr)`
// for each row. A read that stops early delivers fewer rows. False, with nothing delivered,
// for a grey JPEG. Raises as the reader does; warnings go as `warnings` says.
bool ReadJPEGRows(TStream& stream, TPGWarningAction warnings,
                  const std::function<void(int width, int height)>& begin,
                  const std::function<void(int y, const uint8_t* bgr)>& row);

}  // namespace orv
