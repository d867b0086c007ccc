#pragma once
// The WMF and EMF readers. They render with Qt, so they live in the platform library and add
// themselves to the format lists when a program calls RegisterMetafileFormats at start.
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/metafile_player.h"

namespace orv {

// Appends "wmf" (tWMFFileFormatReader) and "emf" (tEMFFileFormatReader) to the readers; later
// calls add nothing. With `startApplicationWhenNeeded`, a reader that finds no Qt application
// starts an offscreen one the first time it reads a metafile (fonts need one), so a program
// without a display pays for it only when a metafile comes along.
void RegisterMetafileFormats(bool startApplicationWhenNeeded = false);

// The screen's pixels per inch metafile sizes are measured in: the average of the primary
// screen's logical horizontal and vertical resolution, 96 without a screen.
double MetafileScreenDpi();

// A metafile file for drawing as vectors: an EMF by its header, else a WMF with or without a
// placeable header. None when it is neither; raises the stream's exception when it cannot be
// read.
std::optional<TMetafile> LoadMetafileFile(const std::string& path);

// The largest rendering of a metafile: a side of 16384 pixels and 64 million pixels in all
// (an A4 page at 600 dpi has 35 million). The size comes from a header of a few bytes, so it
// is held to what a picture can sensibly need.
inline constexpr int kMaxMetafileSide = 16384;
inline constexpr int64_t kMaxMetafilePixels = int64_t{64} << 20;
// The size a FastLoad rendering takes: `size` reduced to fit `limit` x `limit`, aspect kept,
// each side rounded and at least 1.
QSize FitMetafileSize(QSize size, int limit);

}  // namespace orv
