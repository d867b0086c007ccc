#pragma once
// Engine-wide reading and writing options. They start at their defaults on every run and are
// not stored; the save-options window and some tools change them. Readers and writers consult
// them at each read or write. Options of codecs that do not exist yet join with their codecs.
#include <cstdint>

#include "engine/screen_gamma.h"

namespace orv {

enum class TJPEGDCTMethod : uint8_t { IntegerPrecise = 0, IntegerFast = 1, FloatingPoint = 2 };

// The unit TIFF resolutions are given in; a file stores it as this value + 1.
enum class TTIFFResolutionUnit : uint8_t { None = 0, Inch = 1, Centimeter = 2 };

// A resolution as the fraction numerator / denominator.
struct TTIFFRational {
  uint32_t Numerator = 300;
  uint32_t Denominator = 1;
  bool operator==(const TTIFFRational&) const = default;
};

inline constexpr uint16_t kTIFFCompressionNone = 1;
inline constexpr uint16_t kTIFFCompressionPackBits = 32773;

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
  long double ScreenGamma = kDefaultScreenGamma;
  bool GammaCorrectionOnRead = true;
  // Write PBM, PGM and PPM files in their binary form instead of the ASCII one.
  bool PXMWriteBinary = false;
  // Stretch the 5- and 6-bit channels of 16-bit BMP pixels to the full 0..255 range.
  bool BMPExpand16Bit = true;
  // Count every image of a TIFF file by walking its chain of directories (else a file counts as
  // one image), up to TIFFMaxImages; a longer or broken chain counts as one image.
  bool TIFFCountImages = false;
  int TIFFMaxImages = 1000;
  // kTIFFCompressionNone or kTIFFCompressionPackBits; the writer refuses anything else.
  uint16_t TIFFWriteCompression = kTIFFCompressionNone;
  // True colour as CMYK instead of RGB; grey as WhiteIsZero instead of BlackIsZero.
  bool TIFFWriteCMYK = false;
  bool TIFFWriteWhiteIsZero = false;
  // "MM" (big-endian) files instead of "II".
  bool TIFFWriteMotorola = false;
  TTIFFResolutionUnit TIFFWriteResolutionUnit = TTIFFResolutionUnit::Inch;
  TTIFFRational TIFFWriteXResolution;
  TTIFFRational TIFFWriteYResolution;
};

extern TFileOptions FileOptions;

}  // namespace orv
