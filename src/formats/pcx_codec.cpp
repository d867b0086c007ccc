// ZSoft Paintbrush (PCX) reader: 1-bit, four 1-bit planes (16 colours), 8-bit with the 256-entry
// palette at the end of the file, and three 8-bit planes (true colour); always run-length coded.
#include "formats/pcx_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/buffered_input.h"
#include "formats/codecs.h"
#include "formats/file_options.h"
#include "engine/progress_bracket.h"

namespace orv {

namespace {

const char kPrefix[] = "PCX: ";
constexpr size_t kHeaderSize = 128;
// The 8-bit palette: a 0C marker and 256 red, green, blue entries closing the file.
constexpr int64_t kPaletteBlock = 1 + 3 * 256;
// The most a run-length byte pair can give.
constexpr int64_t kLongestRun = 0x3F;

using TInput = TBufferedInput<EPGPCXFileFormatReader>;

[[noreturn]] void Fail(const std::string& message) {
  throw EPGPCXFileFormatReader(kPrefix + message);
}

struct THeader {
  uint8_t version = 0;
  uint8_t bitsPerPixel = 0;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::array<uint8_t, 48> colorMap{};
  uint8_t reserved = 0;
  uint8_t planes = 0;
  int bytesPerLine = 0;
  int paletteInfo = 0;

  int Width() const { return xMax - xMin + 1; }
  int Height() const { return yMax - yMin + 1; }
};

THeader ReadHeader(TStream& stream) {
  uint8_t b[kHeaderSize];
  if (stream.Read(b, sizeof b) != sizeof b) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  auto word = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
  THeader h;
  h.version = b[1];
  h.bitsPerPixel = b[3];
  h.xMin = word(4);
  h.yMin = word(6);
  h.xMax = word(8);
  h.yMax = word(10);
  std::memcpy(h.colorMap.data(), b + 16, h.colorMap.size());
  h.reserved = b[64];
  h.planes = b[65];
  h.bytesPerLine = word(66);
  h.paletteInfo = word(68);
  return h;
}

// Palette information other than colour, or a reserved byte in use, are variants we do not know.
void CheckVariant(const THeader& h) {
  if (h.paletteInfo != 1 || h.reserved != 0) Fail(PGLangStr(msg::UnknownSubformat));
}

TBitCount FormatOf(const THeader& h) {
  if (h.bitsPerPixel == 1 && h.planes == 1) return TBitCount::bc1;
  if (h.bitsPerPixel == 1 && h.planes == 4) return TBitCount::bc4;
  if (h.bitsPerPixel == 8 && h.planes == 1) return TBitCount::bc8;
  if (h.bitsPerPixel == 8 && h.planes == 3) return TBitCount::bc24;
  Fail(PGLangStr(msg::UnknownSubformat));
}

// The 256 entries at the end of the file; the stream position is kept.
std::vector<TColor> ReadEndPalette(TStream& stream, int64_t pixelStart) {
  const int64_t start = stream.Position();
  // A palette that would overlap the header is no palette.
  if (stream.Size() - kPaletteBlock < pixelStart) Fail(PGLangStr(msg::UnknownSubformat));
  stream.Seek(-kPaletteBlock, TSeekOrigin::soEnd);
  uint8_t block[kPaletteBlock];
  const size_t got = stream.Read(block, sizeof block);
  stream.SetPosition(start);
  if (got != sizeof block || block[0] != 0x0C) Fail(PGLangStr(msg::UnknownSubformat));
  std::vector<TColor> palette(256);
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = RGB(block[1 + 3 * i], block[2 + 3 * i], block[3 + 3 * i]);
  return palette;
}

// One line of `line.size()` bytes. A run never carries over into the next line: what would pass
// the end is dropped.
void DecodeLine(TInput& in, std::vector<uint8_t>& line) {
  const size_t length = line.size();
  size_t n = 0;
  while (n < length) {
    uint8_t value = in.Next();
    size_t count = 1;
    if (value >= 0xC0) {
      count = value & 0x3Fu;
      value = in.Next();
    }
    const size_t take = std::min(count, length - n);
    std::memset(line.data() + n, value, take);
    n += take;
  }
}

void StoreLine(const std::vector<uint8_t>& line, TBitCount format, size_t bytesPerLine, int width,
               uint8_t* dst) {
  const size_t w = static_cast<size_t>(width);
  switch (format) {
    case TBitCount::bc1: {
      const size_t used = (w + 7) / 8;
      std::memcpy(dst, line.data(), used);
      if (w % 8 != 0) dst[used - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
      break;
    }
    case TBitCount::bc4:
      // Plane p gives bit p of each pixel; two pixels per storage byte, the left one high.
      for (size_t x = 0; x < w; ++x) {
        const int shift = 7 - static_cast<int>(x % 8);
        unsigned v = 0;
        for (size_t p = 0; p < 4; ++p)
          v |= ((line[p * bytesPerLine + x / 8] >> shift) & 1u) << p;
        uint8_t& d = dst[x / 2];
        d = x % 2 == 0 ? static_cast<uint8_t>(v << 4) : static_cast<uint8_t>(d | v);
      }
      break;
    case TBitCount::bc8:
      std::memcpy(dst, line.data(), w);
      break;
    case TBitCount::bc24:
      for (size_t x = 0; x < w; ++x) {
        dst[3 * x + 0] = line[2 * bytesPerLine + x];
        dst[3 * x + 1] = line[bytesPerLine + x];
        dst[3 * x + 2] = line[x];
      }
      break;
  }
}

class TPCXFileFormatReader : public TFileFormatReader {
 public:
  TPCXFileFormatReader() : TFileFormatReader("pcx", "Paintbrush", "TPCXFileFormatReader", true) {}

  // The marker byte alone is not enough: a TGA whose ID field is ten bytes long starts with it
  // too. A PCX header also has a known version, run-length coding, a known pixel depth and a
  // window whose far corner is not before its near one.
  bool IsSignature(const TSignature& header) const override {
    const uint8_t version = header[1], encoding = header[2], bits = header[3];
    auto u16 = [&](size_t at) { return header[at] | header[at + 1] << 8; };
    const bool knownVersion = version == 0 || (version >= 2 && version <= 5);
    const bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    return header[0] == 0x0A && knownVersion && encoding == 1 && knownBits && u16(4) <= u16(8) &&
           u16(6) <= u16(10);
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::Invalid, "Index"));
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    const THeader h = ReadHeader(stream);
    graphic.SetSize(0, 0, graphic.BitCount());
    CheckVariant(h);
    const TBitCount format = FormatOf(h);
    const int width = h.Width(), height = h.Height();
    // Lines too short for the width would leave pixels without data; such files are not PCX
    // files we understand.
    const int64_t needed = format == TBitCount::bc1 || format == TBitCount::bc4
                               ? (int64_t{width} + 7) / 8
                               : int64_t{width};
    if (width < 1 || height < 1 || h.bytesPerLine < needed) Fail(PGLangStr(msg::UnknownSubformat));

    std::vector<TColor> endPalette;
    if (format == TBitCount::bc8) endPalette = ReadEndPalette(stream, stream.Position());

    const size_t bytesPerLine = static_cast<size_t>(h.bytesPerLine);
    const size_t lineLength = h.planes * bytesPerLine;
    TInput in(stream, kPrefix);
    // Every line costs at least one byte per longest run; a file too short for that cannot
    // hold the picture its header promises, so it is refused before any storage is made.
    const int64_t leastData =
        int64_t{height} * ((static_cast<int64_t>(lineLength) + kLongestRun - 1) / kLongestRun);
    if (in.Remaining() < leastData) in.FailEnd();

    graphic.SetSize(width, height, format);
    switch (format) {
      case TBitCount::bc1:
        graphic.SetPaletteIdent(TPaletteIdent::pBlackWhite);
        break;
      case TBitCount::bc4:
        if (h.version == 3) {
          graphic.SetPaletteIdent(TPaletteIdent::pSys16);
        } else {
          graphic.SetPaletteCount(16);
          for (int i = 0; i < 16; ++i) {
            const uint8_t* e = &h.colorMap[static_cast<size_t>(3 * i)];
            graphic.SetPaletteColor(i, RGB(e[0], e[1], e[2]));
          }
        }
        break;
      case TBitCount::bc8:
        graphic.SetPaletteCount(256);
        for (int i = 0; i < 256; ++i)
          graphic.SetPaletteColor(i, endPalette[static_cast<size_t>(i)]);
        break;
      case TBitCount::bc24:
        break;
    }

    std::vector<uint8_t> line(lineLength);
    TProgressBracket progress(graphic);
    for (int y = 0; y < height; ++y) {
      DecodeLine(in, line);
      StoreLine(line, format, bytesPerLine, width, graphic.ScanLine(y));
      if (graphic.Progress(y, height)) break;
    }
    progress.End();
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    const THeader h = ReadHeader(stream);
    CheckVariant(h);
    TGraphicInfo info;
    info.BitsPerPixel = h.planes * h.bitsPerPixel;
    info.Width = h.Width();
    info.Height = h.Height();
    switch (h.version) {
      case 0:
        info.SubType = "Version 2.5 (0)";
        break;
      case 2:
        info.SubType = "Version 2.8 (2) with Palette";
        break;
      case 3:
        info.SubType = "Version 2.8 (3) without Palette";
        break;
      case 5:
        info.SubType = "Version 3.0 (5)";
        break;
      default:
        break;
    }
    // Plane and depth bytes can multiply to thousands of bits; such counts have no number.
    if (info.BitsPerPixel == 24)
      info.Colors = "16.7M";
    else if (info.BitsPerPixel < 64)
      info.Colors = std::to_string(uint64_t{1} << info.BitsPerPixel);
    else
      info.Colors = "?";
    return info;
  }
};

}  // namespace

void RegisterPCXFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TPCXFileFormatReader>());
}

}  // namespace orv
