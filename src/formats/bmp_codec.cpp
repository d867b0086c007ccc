// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits, bit fields, RLE4 and RLE8 on reading;
// uncompressed 1, 4, 8 and 24 bits on writing.
#include "formats/bmp_codec.h"

#include <memory>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/codecs.h"
#include "formats/dib.h"

namespace orv {

namespace {

constexpr uint32_t kFileHeaderSize = 14;

[[noreturn]] void Fail(const std::string& message) {
  throw EPGBMPFileFormatReader("BMP: " + message);
}

class TBMPFileFormatReader : public TFileFormatReader {
 public:
  TBMPFileFormatReader(std::string extension, std::string className)
      : TFileFormatReader(std::move(extension), "Bitmap", std::move(className), true) {}

  bool IsSignature(const TSignature& h) const override { return h[0] == 'B' && h[1] == 'M'; }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    // A BMP file is read as one picture, so 0 is the sole valid index.
    if (index != 0) Fail(PGLangStrFmt(msg::Invalid, "Index"));
    const uint32_t offset = SkipFileHeader(stream);
    // The file counts the pixel offset from its own first byte, ReadDIB from the header 14 bytes
    // later: 1078 becomes 1064. In 64 bits an offset below 14 turns negative, which ReadDIB finds
    // implausible and ignores, instead of wrapping to a huge one.
    ReadDIB(stream, graphic, int64_t{offset} - kFileHeaderSize);
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    SkipFileHeader(stream);
    const TDIBHeader h = ReadDIBHeader(stream);
    TGraphicInfo info;
    // Indexed by the header's compression value. ReadDIBHeader rejects values other than 0 to 3
    // and 6, which keeps the index within the seven entries; the bit-field kinds add no text.
    static const char* const kCompression[] = {", RGB", ", RLE8", ", RLE4", "", "", "", ""};
    const std::string header = DIBHeaderName(h);
    if (h.core) {
      info.SubType = "OS/2";
    } else if (h.size == 64) {
      info.SubType = header + kCompression[h.compression];
    } else {
      info.SubType = std::string("Windows") + (header.empty() ? "" : " " + header) +
                     kCompression[h.compression];
      if (h.topDown) info.SubType += ", Top-Down";
    }
    info.Width = h.width;
    info.Height = h.height;
    // The depth coded in the file; ReadDIB stores 16- and 32-bit pixels as 24-bit ones.
    info.BitsPerPixel = h.bitCount;
    switch (h.bitCount) {
      case 1:
        info.Colors = "2";
        break;
      case 4:
        info.Colors = "16";
        break;
      case 8:
        info.Colors = "256";
        break;
      case 16:
        info.Colors = "64K";
        break;
      default:
        info.Colors = "16.7M";
        break;
    }
    return info;
  }

 private:
  // Reads the file header and returns its offset of the pixel data.
  static uint32_t SkipFileHeader(TStream& stream) {
    uint8_t header[kFileHeaderSize];
    if (stream.Read(header, sizeof header) != sizeof header)
      Fail(PGLangStr(msg::UnexpectedEndOfFile));
    // Bytes 10 to 13, lowest first. The last is cast before shifting because a byte of 128 or
    // more, promoted to int, would reach the sign bit.
    return header[10] | (header[11] << 8) | (header[12] << 16) |
           (static_cast<uint32_t>(header[13]) << 24);
  }
};

class TBMPFileFormatWriter : public TFileFormatWriter {
 public:
  TBMPFileFormatWriter(std::string extension, std::string className, bool visible)
      : TFileFormatWriter(std::move(extension), "Bitmap", std::move(className), visible,
                          TPGColorResolutions::All()) {}

  void Write(TStream& stream, TPixelGraphic& graphic) override { WriteBMPFile(stream, graphic); }
};

}  // namespace

void WriteBMPFile(TStream& stream, const TPixelGraphic& graphic) {
  // Must agree with what WritePackedDIB emits before the pixels: a 40-byte header and four bytes
  // for each entry counted by the same DIBColorTableEntries. A 24-bit image without a palette
  // gives 54, an 8-bit one with 256 colours 1078.
  const uint32_t offset =
      kFileHeaderSize + 40 + 4 * static_cast<uint32_t>(DIBColorTableEntries(graphic));
  stream.Write("BM", 2);
  stream.WriteU32LE(offset + static_cast<uint32_t>(graphic.ImageSize()));
  stream.WriteU16LE(0);
  stream.WriteU16LE(0);
  stream.WriteU32LE(offset);
  WritePackedDIB(stream, graphic);
}

// The three readers differ in extension and class name alone and decode alike. No writer is
// registered for rle, since WritePackedDIB writes uncompressed pixels.
void RegisterBMPFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TBMPFileFormatReader>("bmp", "TBMPFileFormatReader"));
  lists.readers.push_back(std::make_unique<TBMPFileFormatReader>("dib", "TDIBFileFormatReader"));
  lists.readers.push_back(std::make_unique<TBMPFileFormatReader>("rle", "TRLEFileFormatReader"));
  lists.writers.push_back(
      std::make_unique<TBMPFileFormatWriter>("bmp", "TBMPFileFormatWriter", true));
  lists.writers.push_back(
      std::make_unique<TBMPFileFormatWriter>("dib", "TDIBFileFormatWriter", false));
}

}  // namespace orv
