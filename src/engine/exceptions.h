#pragma once
// The engine's exceptions. Each kind of fault has its own class so that callers can tell them
// apart; every message comes from the message table.
#include <stdexcept>
#include <string>

namespace orv {

class EPixelGraphic : public std::runtime_error {
 public:
  explicit EPixelGraphic(const std::string& message) : std::runtime_error(message) {}
};

#define ORV_DECLARE_EXCEPTION(Name, Base)                        \
  class Name : public Base {                                     \
   public:                                                       \
    explicit Name(const std::string& message) : Base(message) {} \
  }

ORV_DECLARE_EXCEPTION(EPGXYIndexOutOfRange, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGNoPalette, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidPaletteIndex, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGUnknownClipboardFormat, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidSize, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidBitCountNum, EPixelGraphic);
// A stream ended before the bytes a reader required.
ORV_DECLARE_EXCEPTION(EPGStreamError, EPixelGraphic);
// Faults of the BMP codec and of packed DIBs ("BMP: " + message).
ORV_DECLARE_EXCEPTION(EPGBMPFileFormatReader, EPixelGraphic);
// Faults of the TIFF codec ("TIFF: " + message; "TIFF (PackBits): " for a bad packet).
ORV_DECLARE_EXCEPTION(EPGTIFFileFormatReader, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGTIFFileFormatWriter, EPixelGraphic);

}  // namespace orv

namespace orv {

// Loading and saving through the format lists.
ORV_DECLARE_EXCEPTION(EPGUnknownFileFormat, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGFileFormatWritersEmpty, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGCanWriteResolutionsEmpty, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGCannotWriteColorRes, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGUnknownExtension, EPixelGraphic);
// Codec faults, each message prefixed with the format ("JPG: ", "PNG: ").
ORV_DECLARE_EXCEPTION(EPGJPGFileFormatReaderWriter, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGPNGFileFormatReaderWriter, EPixelGraphic);

}  // namespace orv

namespace orv {

// An operation that needs an image found none ("PixelGraphic is empty").
ORV_DECLARE_EXCEPTION(EPGEmpty, EPixelGraphic);

}  // namespace orv

namespace orv {

// Faults of the PCX, PBM/PGM/PPM and TGA codecs ("PCX: ", "PBM, PGM, PPM: ", "TGA: " + message).
ORV_DECLARE_EXCEPTION(EPGPCXFileFormatReader, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGPxMFileFormatReader, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGPxMFileFormatWriter, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGTGAFileFormatReader, EPixelGraphic);
// A picture wider or taller than a TGA header can hold.
ORV_DECLARE_EXCEPTION(EPGTGAFileFormatWriter, EPixelGraphic);

}  // namespace orv
