#pragma once
// What the TIFF reader and writer share: tag numbers, field types, byte order and PackBits.
#include "engine/exceptions.h"
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/format_registry.h"

namespace orv {

// Faults of the TIFF codec ("TIFF: " + message; "TIFF (PackBits): " for a bad packet).
ORV_DECLARE_EXCEPTION(EPGTIFFileFormatReader, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGTIFFileFormatWriter, EPixelGraphic);
// Our reader's refusal of a sound file it does not read (another compression, tiles, planes,
// other samples, BigTIFF): the file is then read through libtiff, and the refusal stands only
// when libtiff makes no picture of it either.
ORV_DECLARE_EXCEPTION(EPGTIFFNotRead, EPGTIFFileFormatReader);

}  // namespace orv

namespace orv::tiff {

enum Tag : uint16_t {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometricInterpretation = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfiguration = 284,
  kResolutionUnit = 296,
  kColorMap = 320,
  kTileOffsets = 324,
};

enum FieldType : uint16_t { kByte = 1, kShort = 3, kLong = 4, kRational = 5 };

enum Photometric : uint32_t {
  kWhiteIsZero = 0,
  kBlackIsZero = 1,
  kRGB = 2,
  kPalette = 3,
  kSeparated = 5,
};

inline constexpr size_t kHeaderBytes = 8;
inline constexpr size_t kEntryBytes = 12;

// Numbers in a file's byte order.
struct TByteOrder {
  bool bigEndian = false;

  uint16_t U16(const uint8_t* p) const {
    return static_cast<uint16_t>(bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  uint32_t U32(const uint8_t* p) const {
    return bigEndian
               ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  void Put16(uint8_t* p, uint16_t v) const {
    p[bigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[bigEndian ? 1 : 0] = static_cast<uint8_t>(v);
  }
  void Put32(uint8_t* p, uint32_t v) const {
    for (int i = 0; i < 4; ++i)
      p[bigEndian ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Appends the PackBits code of one row: two-byte runs next to literal bytes stay literal, runs
// of three and more (and two-byte runs between other runs) become run packets.
void PackBitsEncodeRow(std::span<const uint8_t> row, std::vector<uint8_t>& out);

void AddTIFFReaders(TFormatLists& lists);
void AddTIFFWriters(TFormatLists& lists);

}  // namespace orv::tiff
