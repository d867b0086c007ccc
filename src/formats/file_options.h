#pragma once
// Engine-wide reading and writing options. They start at their defaults on every run and are
// not stored; the save-options window and some tools change them. Readers and writers consult
// them at each read or write. Options of codecs that do not exist yet join with their codecs.
#include <cstdint>

namespace orv {

enum class TJPEGDCTMethod : uint8_t { IntegerPrecise = 0, IntegerFast = 1, FloatingPoint = 2 };

struct TFileOptions {
  TJPEGDCTMethod JPEGReadDCTMethod = TJPEGDCTMethod::IntegerPrecise;
  TJPEGDCTMethod JPEGWriteDCTMethod = TJPEGDCTMethod::FloatingPoint;
  uint8_t JPEGWriteQuality = 80;  // 1..100
  bool JPEGWriteProgressive = false;
  // Compose transparent PNG pixels over the file's own background colour when it has one.
  bool PNGUseBackground = true;
  // Store the image gamma in PNG files.
  bool WriteGamma = true;
  // Gamma of the display: new and loaded images are brought to it.
  long double ScreenGamma = 1.8L;
  bool GammaCorrectionOnRead = true;
  // Write PBM, PGM and PPM files in their binary form instead of the ASCII one.
  bool PXMWriteBinary = false;
  // Stretch the 5- and 6-bit channels of 16-bit BMP pixels to the full 0..255 range.
  bool BMPExpand16Bit = true;
};

extern TFileOptions FileOptions;

}  // namespace orv
