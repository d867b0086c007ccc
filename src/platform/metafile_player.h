#pragma once
// Windows metafiles (WMF, behind their 22-byte placeable header) and enhanced metafiles (EMF)
// held in memory and played by our own record players onto a QPainter.
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/color.h"

namespace orv {

inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr size_t kPlaceableHeaderBytes = 22;

// The exclusive or of the placeable header's first ten 16-bit words.
uint16_t PlaceableChecksum(std::span<const uint8_t> header);
// A placeable header for a bounding box in logical units and the units per inch, with its
// checksum.
std::array<uint8_t, kPlaceableHeaderBytes> MakePlaceableHeader(int16_t left, int16_t top,
                                                               int16_t right, int16_t bottom,
                                                               uint16_t unitsPerInch);

class TMetafile {
 public:
  // A placeable Windows metafile: the placeable header, then the metafile's own 18-byte header
  // and its records. None when the key or checksum is wrong, the box is empty, the units per
  // inch are 0, or the metafile header is not one.
  static std::optional<TMetafile> LoadWMF(std::vector<uint8_t> data);
  // An enhanced metafile from its header record on. None when the header record is not one or
  // the picture frame (and the bounds it falls back on) is empty.
  static std::optional<TMetafile> LoadEMF(std::vector<uint8_t> data);

  bool Enhanced() const { return enhanced_; }
  // The picture's size in pixels on a screen of `dpi` pixels per inch: the placeable box in
  // the header's units per inch, the EMF frame in hundredths of a millimetre; at least 1 x 1.
  QSize PixelSize(double dpi) const;
  // The palette the metafile carries: a WMF's realised palettes, an EMF's end-record palette.
  const std::vector<TColor>& Palette() const { return palette_; }

  // Plays the metafile so that the whole picture covers (0, 0) to `size` in pixels, moved by
  // -`offset` on the painter's device (so a band of a tall picture can be drawn on its own).
  // `onDraw` runs after every record that draws; returning true stops the playback.
  void Play(QPainter& painter, QSize size, QPoint offset,
            const std::function<bool()>& onDraw) const;

 private:
  TMetafile() = default;

  std::vector<uint8_t> data_;
  bool enhanced_ = false;
  // WMF: the placeable box (logical units), its units per inch, where the records start.
  QRect box_;
  int unitsPerInch_ = 0;
  size_t recordsAt_ = 0;
  // EMF: the picture frame in hundredths of a millimetre and the reference device's pixels per
  // millimetre.
  QRectF frame_;
  double pxPerMmX_ = 0, pxPerMmY_ = 0;
  std::vector<TColor> palette_;
};

}  // namespace orv
