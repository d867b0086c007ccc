#pragma once
// The TIFF files our own reader leaves out, read through libtiff: other compressions, tiles,
// separate planes, other sample sizes and formats, other colour spaces and BigTIFF. Our reader
// tries first and hands a file over only when it refuses it as not read (EPGTIFFNotRead).
#include <cstdint>
#include <optional>

#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/format_registry.h"

namespace orv::tiff {

// True when libtiff decodes `compression`.
bool LibTiffDecodes(uint32_t compression);

// Reads image `index` of the file that starts at the stream's position. False, with the graphic
// untouched, when libtiff makes no picture of ours of it (it does not open the file, or the
// image has a layout we have no picture for): the caller keeps its own refusal. Faults found
// while decoding raise EPGTIFFileFormatReader in libtiff's words; data that ends early acts on
// the read warning, as in every reader; an index past the images raises "Index invalid".
bool ReadThroughLibTiff(TStream& stream, TPixelGraphic& graphic, int index);

// The header facts of the picture ReadThroughLibTiff makes of image `index`; none where it
// would return false.
std::optional<TGraphicInfo> InfoThroughLibTiff(TStream& stream, int index);

}  // namespace orv::tiff
