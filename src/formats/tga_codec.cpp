// Truevision Targa reader and writer. Reading takes colour-mapped, true-colour and grey images of
// 8, 16, 24 and 32 bits, raw or run-length coded, from any of the four origins; writing makes
// uncompressed colour-mapped (8-bit) or true-colour (24-bit) files. TGA files have no signature,
// so the reader is chosen by the extension alone.
#include "formats/tga_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/buffered_input.h"
#include "formats/codecs.h"
#include "engine/progress_bracket.h"

namespace orv {

namespace {

const char kPrefix[] = "TGA: ";
constexpr size_t kHeaderSize = 18;
constexpr uint8_t kRightToLeft = 16, kTopDown = 32;
// The most pixels one run-length packet can give.
constexpr int64_t kLongestPacket = 128;

using TInput = TBufferedInput<EPGTGAFileFormatReader>;

[[noreturn]] void Fail(const std::string& message) {
  throw EPGTGAFileFormatReader(kPrefix + message);
}
[[noreturn]] void FailWrite(const std::string& message) {
  throw EPGTGAFileFormatWriter(kPrefix + message);
}

struct THeader {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 0;
  int mapFirst = 0, mapLength = 0;
  uint8_t mapEntrySize = 0;
  int width = 0, height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;

  bool RunLength() const { return (imageType & 8) != 0; }
  bool Gray() const { return imageType == 3 || imageType == 11; }
};

THeader ReadHeader(TStream& stream) {
  uint8_t b[kHeaderSize];
  if (stream.Read(b, sizeof b) != sizeof b) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  auto word = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
  THeader h;
  h.idLength = b[0];
  h.mapType = b[1];
  h.imageType = b[2];
  h.mapFirst = word(3);
  h.mapLength = word(5);
  h.mapEntrySize = b[7];
  h.width = word(12);
  h.height = word(14);
  h.depth = b[16];
  h.descriptor = b[17];
  return h;
}

// Moves `count` bytes on, refusing to pass the end of the data.
void Skip(TStream& stream, int64_t count) {
  if (stream.Remaining() < count) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  stream.Seek(count, TSeekOrigin::soCurrent);
}

// The palette an 8-bit image takes from its colour map; empty when there is none. The file stores
// `mapLength` entries for the indexes from `mapFirst` on; indexes below those stay black, and a
// palette ends at index 255. The stream is left after the whole stored map.
std::vector<TColor> ReadColorMap(TStream& stream, const THeader& h) {
  std::vector<TColor> palette;
  if (h.mapType != 1) return palette;
  const size_t entryBytes = (h.mapEntrySize + 7u) / 8;
  const size_t mapBytes = static_cast<size_t>(h.mapLength) * entryBytes;
  if (stream.Remaining() < static_cast<int64_t>(mapBytes))
    Fail(PGLangStr(msg::UnexpectedEndOfFile));
  std::vector<uint8_t> bytes(mapBytes);
  stream.ReadBuffer(bytes.data(), bytes.size());
  if (h.depth != 8 || h.mapLength == 0) return palette;
  if (h.mapEntrySize != 16 && h.mapEntrySize != 24 && h.mapEntrySize != 32)
    Fail(PGLangStr(msg::NotSupportedSubformat));
  palette.resize(std::min<size_t>(256, static_cast<size_t>(h.mapFirst + h.mapLength)));
  for (size_t i = static_cast<size_t>(h.mapFirst); i < palette.size(); ++i) {
    const uint8_t* e = &bytes[(i - static_cast<size_t>(h.mapFirst)) * entryBytes];
    if (entryBytes == 2) {
      const unsigned w = e[0] | (e[1] << 8);
      palette[i] = RGB((w & 0x7C00) >> 7, (w & 0x03E0) >> 2, (w & 0x001F) << 3);
    } else {
      palette[i] = RGB(e[2], e[1], e[0]);
    }
  }
  return palette;
}

// File rows of pixels, `bytesPerPixel` each, from run-length packets. A packet may run on from
// one row into the next (many writers do that, the format's own sample pictures among them), so
// the rest of a packet carries over; a row never takes more than its width.
class TPacketReader {
 public:
  TPacketReader(TInput& in, size_t bytesPerPixel) : in_(in), bpp_(bytesPerPixel) {}

  void ReadRow(uint8_t* row, size_t width) {
    size_t x = 0;
    while (x < width) {
      if (left_ == 0) {
        const uint8_t header = in_.Next();
        left_ = (header & 0x7Fu) + 1;
        run_ = (header & 0x80) != 0;
        if (run_) in_.Read(pixel_, bpp_);
      }
      const size_t n = std::min(left_, width - x);
      if (run_) {
        for (size_t i = 0; i < n; ++i) std::memcpy(row + (x + i) * bpp_, pixel_, bpp_);
      } else {
        in_.Read(row + x * bpp_, n * bpp_);
      }
      x += n;
      left_ -= n;
    }
  }

 private:
  TInput& in_;
  size_t bpp_;
  size_t left_ = 0;  // pixels of the current packet still to come
  bool run_ = false;
  uint8_t pixel_[4] = {};
};

// Places file row `r` into the image by the origin bits of the descriptor.
void StoreRow(const uint8_t* row, int r, const THeader& h, TPixelGraphic& g) {
  const int width = h.width, height = h.height;
  const bool rightToLeft = (h.descriptor & kRightToLeft) != 0;
  uint8_t* dst = g.ScanLine((h.descriptor & kTopDown) != 0 ? r : height - 1 - r);
  const size_t bpp = h.depth / 8u;
  for (int x = 0; x < width; ++x) {
    const size_t px = static_cast<size_t>(rightToLeft ? width - 1 - x : x);
    const uint8_t* p = row + static_cast<size_t>(x) * bpp;
    if (h.depth == 8) {
      dst[px] = p[0];
      continue;
    }
    uint8_t* d = dst + 3 * px;
    if (h.depth == 16) {
      const unsigned w = p[0] | (p[1] << 8);
      d[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      d[1] = static_cast<uint8_t>(((w >> 5) & 0x1F) << 3);
      d[2] = static_cast<uint8_t>(((w >> 10) & 0x1F) << 3);
    } else {
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
  }
}

class TTGAFileFormatReader : public TFileFormatReader {
 public:
  TTGAFileFormatReader()
      : TFileFormatReader("tga", "Truevision Targa", "TTGAFileFormatReader", false) {}

  bool IsSignature(const TSignature&) const override { return false; }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::Invalid, "Index"));
    const THeader h = ReadHeader(stream);
    if (h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32)
      Fail(PGLangStr(msg::NotSupportedSubformat));
    // Grey images of other depths carry alpha beside the grey, which would read as colours.
    if (h.Gray() && h.depth != 8) Fail(PGLangStr(msg::NotSupportedSubformat));
    // A header without pixels is no picture.
    if (h.width == 0 || h.height == 0) Fail(PGLangStr(msg::NotSupportedSubformat));
    Skip(stream, h.idLength);
    const std::vector<TColor> palette = ReadColorMap(stream, h);

    const size_t bpp = h.depth / 8u;
    const size_t width = static_cast<size_t>(h.width);
    TInput in(stream, kPrefix);
    // Raw rows have a fixed length and a packet gives 128 pixels at most: a file too short for
    // that cannot hold the picture its header promises, so no storage is made for it.
    const int64_t pixels = static_cast<int64_t>(h.width) * h.height;
    const int64_t leastData = h.RunLength()
                                  ? (pixels + kLongestPacket - 1) / kLongestPacket *
                                        (1 + static_cast<int64_t>(bpp))
                                  : pixels * static_cast<int64_t>(bpp);
    if (in.Remaining() < leastData) in.FailEnd();

    graphic.SetSize(h.width, h.height, h.depth == 8 ? TBitCount::bc8 : TBitCount::bc24);
    if (h.depth == 8) {
      if (palette.empty()) {
        graphic.SetPaletteIdent(TPaletteIdent::pGray256);
      } else {
        graphic.SetPaletteCount(static_cast<int>(palette.size()));
        for (int i = 0; i < graphic.PaletteCount(); ++i)
          graphic.SetPaletteColor(i, palette[static_cast<size_t>(i)]);
      }
    }
    if (graphic.Empty()) return;

    // Rows that need no conversion go straight into the storage, whose bottom-up order and
    // blue-green-red bytes they share.
    const bool direct =
        !h.RunLength() && (h.depth == 8 || h.depth == 24) && (h.descriptor & kRightToLeft) == 0;
    std::vector<uint8_t> row(direct ? 0 : width * bpp);
    TPacketReader packets(in, bpp);
    TProgressBracket progress(graphic);
    for (int r = 0; r < h.height; ++r) {
      if (direct) {
        in.Read(graphic.ScanLine((h.descriptor & kTopDown) != 0 ? r : h.height - 1 - r),
                width * bpp);
      } else {
        if (h.RunLength())
          packets.ReadRow(row.data(), width);
        else
          in.Read(row.data(), row.size());
        StoreRow(row.data(), r, h, graphic);
      }
      if (graphic.Progress(r, h.height)) break;
    }
    progress.End();
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    const THeader h = ReadHeader(stream);
    TGraphicInfo info;
    switch (h.imageType) {
      case 1:
      case 9:
        info.Options = "Color-mapped";
        break;
      case 2:
      case 10:
        info.Options = "True-color";
        break;
      case 3:
      case 11:
        info.Options = "\"Black-and-white\"";
        break;
      default:
        Fail(PGLangStrFmt(msg::InvalidValueFor, "ImageType"));
    }
    info.SubType = h.RunLength() ? "Run-length encoded" : "Uncompressed";
    info.Width = h.width;
    info.Height = h.height;
    info.BitsPerPixel = h.depth;
    info.Colors = h.depth <= 23   ? std::to_string(uint32_t{1} << h.depth)
                  : h.depth == 24 ? "16.7M"
                                  : "16.7M ?";
    return info;
  }
};

class TTGAFileFormatWriter : public TFileFormatWriter {
 public:
  TTGAFileFormatWriter()
      : TFileFormatWriter("tga", "Truevision Targa", "TTGAFileFormatWriter", true,
                          {TPGColorResolution::cr256Colors, TPGColorResolution::crTrueColor}) {}

  void Write(TStream& stream, TPixelGraphic& graphic) override {
    const bool mapped = graphic.BitCount() == TBitCount::bc8;
    if (!mapped && graphic.BitCount() != TBitCount::bc24)
      FailWrite(PGLangStr(msg::InvalidColorResolution));
    // The header holds 16-bit sizes.
    if (graphic.Width() > 0xFFFF) FailWrite(PGLangStrFmt(msg::InvalidValueFor, "Width"));
    if (graphic.Height() > 0xFFFF) FailWrite(PGLangStrFmt(msg::InvalidValueFor, "Height"));

    const int paletteCount = mapped ? graphic.PaletteCount() : 0;
    stream.WriteU8(0);               // no ID field
    stream.WriteU8(mapped ? 1 : 0);  // colour map type
    stream.WriteU8(mapped ? 1 : 2);  // colour-mapped or true colour, uncompressed
    stream.WriteU16LE(0);            // first map entry
    stream.WriteU16LE(static_cast<uint16_t>(paletteCount));
    stream.WriteU8(mapped ? 24 : 0);  // map entry size
    stream.WriteU16LE(0);             // x and y origin
    stream.WriteU16LE(0);
    stream.WriteU16LE(static_cast<uint16_t>(graphic.Width()));
    stream.WriteU16LE(static_cast<uint16_t>(graphic.Height()));
    stream.WriteU8(mapped ? 8 : 24);
    stream.WriteU8(0);  // bottom-left origin, no alpha bits
    for (int i = 0; i < paletteCount; ++i) {
      const TColor c = graphic.PaletteColors(i);
      const uint8_t bgr[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
      stream.Write(bgr, sizeof bgr);
    }

    const int height = graphic.Height();
    if (height <= 0 || graphic.Empty()) return;
    const size_t rowBytes = static_cast<size_t>(graphic.Width()) * (mapped ? 1 : 3);
    TProgressBracket progress(graphic);
    for (int i = 0; i < height; ++i) {
      stream.Write(graphic.ScanLine(height - 1 - i), rowBytes);
      graphic.Progress(i, height);  // a half-written file is worse than a slow one
    }
    progress.End();
  }
};

}  // namespace

void RegisterTGAFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TTGAFileFormatReader>());
  lists.writers.push_back(std::make_unique<TTGAFileFormatWriter>());
}

}  // namespace orv
