#include "formats/dib.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/progress_bracket.h"
#include "engine/messages.h"
#include "formats/data_budget.h"
#include "formats/file_options.h"

namespace orv {

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOS2V2HeaderSize = 64;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;

// The info-header sizes read: the 40-byte form and the ones that extend it (52 and 56 add the
// masks, 108 and 124 also colour space and profile), and OS/2's 64-byte second version.
bool IsInfoHeaderSize(uint32_t size) {
  return size == kInfoHeaderSize || size == 52 || size == 56 || size == kOS2V2HeaderSize ||
         size == kV4HeaderSize || size == kV5HeaderSize;
}
constexpr uint32_t kBI_RGB = 0, kBI_RLE8 = 1, kBI_RLE4 = 2, kBI_BITFIELDS = 3;
// Bit fields with an alpha mask after the colour masks.
constexpr uint32_t kBI_ALPHABITFIELDS = 6;

[[noreturn]] void Fail(const std::string& message) {
  throw EPGBMPFileFormatReader("BMP: " + message);
}
[[noreturn]] void FailInvalid(const char* field) {
  Fail(PGLangStrFmt(msg::Invalid, field));
}

// Reads header bytes; running out of them is a fault of the file.
template <typename F>
auto HeaderRead(F&& read) {
  try {
    return read();
  } catch (const EPGStreamError& e) {
    Fail(e.what());
  }
}

// How far a pixel read got.
struct TPixelRead {
  int64_t rows = 0;  // storage rows, from the first, that hold file data (a partial one counts)
  bool aborted = false;
  bool cutShort = false;  // the data ended before the last pixel
};

// Reads `count` bytes into `dst` in ten chunks with progress after each. A short stream stops
// early and leaves the rest of `dst` as it was; only the padding of the last row may be missing
// without the read counting as cut short.
TPixelRead ReadBlock(TStream& stream, uint8_t* dst, size_t count, TPixelGraphic& g,
                     size_t lastRowPadding) {
  const auto result = [&](size_t bytes, bool aborted) {
    const auto rowBytes = static_cast<size_t>(g.RowBytes());
    return TPixelRead{static_cast<int64_t>((bytes + rowBytes - 1) / rowBytes), aborted,
                      bytes + lastRowPadding < count};
  };
  if (count <= 100) return result(stream.Read(dst, count), false);
  const size_t chunk = count / 10;
  size_t done = 0;
  for (int k = 1; k <= 10; ++k) {
    const size_t len = k < 10 ? chunk : count - done;
    const size_t got = stream.Read(dst + done, len);
    done += got;
    if (got < len) break;
    if (g.Progress(k, 10)) return result(done, true);
  }
  return result(done, false);
}

// How one bit-field channel becomes an 8-bit value: the mask's top bit lands on bit 7.
struct Channel {
  uint32_t mask = 0;
  int shiftRight = 0;
  int shiftLeft = 0;
  uint32_t addend = 0;

  uint8_t Decode(uint32_t v) const {
    const uint32_t bits = v & mask;
    if (mask == 0 || (addend != 0 && bits == 0)) return 0;
    const uint32_t c = ((bits >> shiftRight) << shiftLeft) + addend;
    return static_cast<uint8_t>(std::min<uint32_t>(c, 255));
  }
};

Channel MakeChannel(uint32_t mask, bool expand) {
  Channel ch;
  ch.mask = mask;
  if (mask == 0) return ch;
  ch.shiftRight = std::countr_zero(mask);
  const uint32_t m = mask >> ch.shiftRight;
  const int width = std::bit_width(m);
  // Masks wider than 8 bits keep their top 8 bits instead of saturating.
  if (width > 8)
    ch.shiftRight += width - 8;
  else
    ch.shiftLeft = 8 - width;
  const uint32_t aligned = width > 8 ? (m >> (width - 8)) : (m << ch.shiftLeft);
  if (expand) ch.addend = aligned & (~aligned + 1);
  return ch;
}

// 16- and 32-bit pixels through bit-field masks into a 24-bit image.
TPixelRead ReadBitFields(TStream& stream, TPixelGraphic& g, int bitCount, const Channel ch[3]) {
  const int w = g.Width(), h = g.Height();
  const size_t fileRowBytes =
      (static_cast<size_t>(bitCount) * static_cast<size_t>(w) + 31) / 32 * 4;
  if (h == 0 || w == 0) return {};
  std::unique_ptr<uint8_t[]> row;
  for (int r = 0; r < h; ++r) {
    if (stream.Remaining() < static_cast<int64_t>(fileRowBytes)) return {r, false, true};
    if (!row) row.reset(new uint8_t[fileRowBytes]);
    stream.ReadBuffer(row.get(), fileRowBytes);
    uint8_t* dst = g.ScanLine(h - 1 - r);  // file rows are stored bottom-up
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      if (bitCount == 16) {
        const uint8_t* p = row.get() + 2 * static_cast<size_t>(x);
        v = static_cast<uint32_t>(p[0] | (p[1] << 8));
      } else {
        const uint8_t* p = row.get() + 4 * static_cast<size_t>(x);
        v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
      }
      dst[3 * x + 0] = ch[2].Decode(v);
      dst[3 * x + 1] = ch[1].Decode(v);
      dst[3 * x + 2] = ch[0].Decode(v);
    }
    if (g.Progress(r, h)) return {r + 1, true, false};
  }
  return {h, false, false};
}

// Run-length decoding of 4- and 8-bit pixels. Pixels outside the image are dropped; running out
// of data, or a run that reaches past it, ends the picture. Returns true when that happened
// before the end-of-bitmap code and before the last row was complete: the file was cut short.
bool DecodeRLE(const std::vector<uint8_t>& data, TPixelGraphic& g, bool rle8) {
  const int64_t w = g.Width(), h = g.Height();
  int64_t x = 0, y = 0;  // y counts storage rows from the bottom
  auto put = [&](uint32_t v) {
    if (x >= 0 && x < w && y >= 0 && y < h)
      g.SetPixelIndex(static_cast<int>(x), static_cast<int>(h - 1 - y), v);
    ++x;
  };
  const auto cutShort = [&] { return y < h - 1 || (y == h - 1 && x < w); };
  const size_t n = data.size();
  const size_t tenth = n >= 10 ? n / 10 : 0;
  size_t lastStep = 0;
  size_t pos = 0;
  while (pos + 2 <= n) {
    if (tenth != 0 && pos / tenth > lastStep) {
      lastStep = pos / tenth;
      if (g.Progress(static_cast<int>(lastStep), 10)) return false;
    }
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i)
        put(rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0Fu));
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return false;
    } else if (value == 2) {
      if (pos + 2 > n) return cutShort();
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {
      const size_t bytes = rle8 ? value : (value + 1u) / 2;
      if (pos + bytes > n) return cutShort();
      for (size_t i = 0; i < value; ++i) {
        const uint8_t b = data[pos + (rle8 ? i : i / 2)];
        put(rle8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0Fu));
      }
      pos += bytes;
      pos += pos & 1;
    }
  }
  return cutShort();
}

// Turns the rows of a top-down file upside down, of which only the first `filled` storage rows
// hold data; the others are still zero from SetSize, so pairs of two such rows stay as they are.
// The work follows what the file held, not the size its header claims.
void FlipRows(TPixelGraphic& g, int64_t filled) {
  const size_t rowBytes = static_cast<size_t>(g.RowBytes());
  std::vector<uint8_t> tmp(rowBytes);
  for (int top = 0, bottom = g.Height() - 1; top < bottom && top < filled; ++top, --bottom) {
    uint8_t* a = g.ScanLine(top);
    uint8_t* b = g.ScanLine(bottom);
    std::memcpy(tmp.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, tmp.data(), rowBytes);
  }
}

// Reads `count` colour-table entries of `entryBytes` bytes, keeping those a `bits`-bit image
// holds; the others are skipped, not stored.
std::vector<TColor> ReadPalette(TStream& stream, uint32_t count, int entryBytes, int bits) {
  const uint32_t kept = std::min<uint32_t>(count, 1u << bits);
  std::vector<TColor> palette(kept);
  for (TColor& c : palette) {
    uint8_t e[4];
    HeaderRead([&] {
      stream.ReadBuffer(e, static_cast<size_t>(entryBytes));
      return 0;
    });
    c = RGB(e[2], e[1], e[0]);
  }
  stream.Seek(static_cast<int64_t>(count - kept) * entryBytes, TSeekOrigin::soCurrent);
  return palette;
}

void SetPalette(TPixelGraphic& g, const std::vector<TColor>& palette) {
  g.SetPaletteCount(static_cast<int>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i)
    g.SetPaletteColor(static_cast<int>(i), palette[i]);
}

// Refuses, before any storage is made, pixel data from the stream position that cannot stand
// for the picture the header sizes: less than one row, or far less than a large picture needs
// (see data_budget.h). Run-length data is weighed by the least a complete file codes: runs of
// 255 pixels, two bytes each.
void CheckPixelData(TStream& stream, const TDIBHeader& h, int storageBits) {
  const int64_t available = std::max<int64_t>(stream.Remaining(), 0);
  const int64_t w = h.width, rows = h.height;
  int64_t least, promised;
  if (h.compression == kBI_RLE8 || h.compression == kBI_RLE4) {
    least = 2;
    promised = (w + 254) / 255 * 2 * rows;
  } else {
    least = (int64_t{h.bitCount} * w + 7) / 8;
    promised = (int64_t{h.bitCount} * w + 31) / 32 * 4 * rows;
  }
  if (!DataBacksPicture(available, least, promised, StorageBytesOf(w, rows, storageBits)))
    Fail(PGLangStr(msg::UnexpectedEndOfFile));
}

// Reads and checks a core or info header of the given size, leaving the stream after it.
TDIBHeader ParseHeader(TStream& stream, uint32_t size) {
  TDIBHeader h;
  if (size == kCoreHeaderSize) {
    HeaderRead([&] {
      stream.ReadU32LE();  // size
      h.width = stream.ReadU16LE();
      h.height = stream.ReadU16LE();
      h.planes = stream.ReadU16LE();
      h.bitCount = stream.ReadU16LE();
      return 0;
    });
    h.core = true;
    if (h.planes != 1) FailInvalid("BitmapCoreHeader.bcPlanes");
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
      FailInvalid("BitmapCoreHeader.bcBitCount");
    // A bitmap without pixels is no picture.
    if (h.width == 0) FailInvalid("BitmapCoreHeader.bcWidth");
    if (h.height == 0) FailInvalid("BitmapCoreHeader.bcHeight");
    return h;
  }
  int32_t width = 0, height = 0;
  h.size = size;
  const int64_t headerStart = stream.Position();
  HeaderRead([&] {
    stream.ReadU32LE();  // size
    width = stream.ReadI32LE();
    height = stream.ReadI32LE();
    h.planes = stream.ReadU16LE();
    h.bitCount = stream.ReadU16LE();
    h.compression = stream.ReadU32LE();
    h.sizeImage = stream.ReadU32LE();
    stream.ReadU32LE();  // pixels per metre, horizontal and vertical
    stream.ReadU32LE();
    h.clrUsed = stream.ReadU32LE();
    stream.ReadU32LE();  // colours important
    // Windows' longer forms go on with the masks; OS/2's uses those bytes otherwise.
    if (size >= 52 && size != kOS2V2HeaderSize) {
      for (uint32_t& m : h.masks)
        m = stream.ReadU32LE();
      h.headerMasks = true;
    }
    stream.SetPosition(headerStart + size);
    if (stream.Position() > stream.Size()) stream.ReadU32LE();  // the header ends early
    return 0;
  });
  const int bc = h.bitCount;
  if (h.planes != 1) FailInvalid("BitmapInfoHeader.biPlanes");
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
    FailInvalid("BitmapInfoHeader.biBitCount");
  const uint32_t c = h.compression;
  const bool maskedDepth = bc == 16 || bc == 32;
  const bool compressionOk = c == kBI_RGB || (c == kBI_BITFIELDS && maskedDepth) ||
                             (c == kBI_ALPHABITFIELDS && maskedDepth) ||
                             (c == kBI_RLE4 && bc == 4 && height > 0) ||
                             (c == kBI_RLE8 && bc == 8 && height > 0);
  // OS/2's compression 3 is its Huffman coding, not bit fields.
  if (!compressionOk || (size == kOS2V2HeaderSize && c == kBI_BITFIELDS))
    FailInvalid("BitmapInfoHeader.biCompression");
  if (width <= 0) FailInvalid("BitmapInfoHeader.biWidth");
  if (height == 0 || height == std::numeric_limits<int32_t>::min())
    FailInvalid("BitmapInfoHeader.biHeight");
  h.width = width;
  h.topDown = height < 0;
  h.height = h.topDown ? -height : height;
  return h;
}

uint32_t PeekHeaderSize(TStream& stream) {
  const int64_t start = stream.Position();
  const uint32_t size = HeaderRead([&] { return stream.ReadU32LE(); });
  stream.SetPosition(start);
  if (size != kCoreHeaderSize && !IsInfoHeaderSize(size))
    Fail(PGLangStrFmt(msg::InvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
  return size;
}

// Where a BMP file says its pixels begin, relative to the start of the header; -1 when unknown.
// Bitmaps whose pixels do not follow the colour table directly (a gap, or an OS/2 colour table
// shorter than the bit count allows) are read from there, as the file header says. Offsets that
// point before the end of the header or past the end of the file are not trusted.
struct TPixelStart {
  int64_t dibStart = 0;
  int64_t offset = -1;

  bool Plausible(TStream& stream, int64_t notBefore) const {
    return offset >= notBefore && dibStart + offset < stream.Size();
  }
};

// The storage rows past the data hold zeros; a cut-short file says so through the warning hook.
void FinishRead(const TPixelGraphic& g, const TPixelRead& read) {
  if (read.cutShort && !read.aborted) WarnDataEndedEarly<EPGBMPFileFormatReader>(g, "BMP: ");
}

void ReadCore(TStream& stream, TPixelGraphic& g, const TDIBHeader& h, const TPixelStart& start) {
  std::vector<TColor> palette;
  if (h.bitCount <= 8) {
    uint32_t entries = 1u << h.bitCount;
    if (start.Plausible(stream, kCoreHeaderSize) && start.offset < kCoreHeaderSize + 3 * entries)
      entries = static_cast<uint32_t>(start.offset - kCoreHeaderSize) / 3;
    palette = ReadPalette(stream, entries, 3, h.bitCount);
  }
  if (start.Plausible(stream, stream.Position() - start.dibStart))
    stream.SetPosition(start.dibStart + start.offset);
  CheckPixelData(stream, h, h.bitCount);
  g.SetSize(h.width, h.height, BitCountFromNum(h.bitCount));
  if (h.bitCount <= 8)
    SetPalette(g, palette);
  else
    g.SetPaletteIdent(TPaletteIdent::pTrueColor);
  const auto padding = static_cast<size_t>(g.RowBytes() - (int64_t{h.bitCount} * h.width + 7) / 8);
  FinishRead(g, ReadBlock(stream, g.Bits(), static_cast<size_t>(g.ImageSize()), g, padding));
}

void ReadInfo(TStream& stream, TPixelGraphic& g, const TDIBHeader& h, const TPixelStart& start) {
  const int bc = h.bitCount;
  const uint32_t c = h.compression;
  Channel channels[3];
  std::vector<TColor> palette;
  if (bc <= 8) {
    palette = ReadPalette(stream, h.clrUsed != 0 ? h.clrUsed : 1u << bc, 4, bc);
  } else if (bc != 24) {
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bc == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
    if ((c == kBI_BITFIELDS || c == kBI_ALPHABITFIELDS) && h.headerMasks)
      std::copy(std::begin(h.masks), std::end(h.masks), masks);
    else if (c == kBI_BITFIELDS || c == kBI_ALPHABITFIELDS)
      HeaderRead([&] {
        for (uint32_t& m : masks)
          m = stream.ReadU32LE();
        if (c == kBI_ALPHABITFIELDS) stream.ReadU32LE();  // alpha is not shown
        return 0;
      });
    const bool expand = FileOptions.BMPExpand16Bit && bc == 16;
    for (int i = 0; i < 3; ++i)
      channels[i] = MakeChannel(masks[i], expand);
  }
  if (bc > 8) stream.Seek(int64_t{h.clrUsed} * 4, TSeekOrigin::soCurrent);
  if (start.Plausible(stream, stream.Position() - start.dibStart))
    stream.SetPosition(start.dibStart + start.offset);
  const int storageBits = bc <= 8 ? bc : 24;
  CheckPixelData(stream, h, storageBits);
  g.SetSize(h.width, h.height, BitCountFromNum(storageBits));
  if (bc <= 8)
    SetPalette(g, palette);
  else
    g.SetPaletteIdent(TPaletteIdent::pTrueColor);

  TPixelRead read;
  if (c == kBI_RLE8 || c == kBI_RLE4) {
    const int64_t remaining = std::max<int64_t>(stream.Remaining(), 0);
    const int64_t size =
        h.sizeImage != 0 && h.sizeImage <= remaining ? int64_t{h.sizeImage} : remaining;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    data.resize(stream.Read(data.data(), data.size()));
    read.cutShort = DecodeRLE(data, g, c == kBI_RLE8);
  } else if (bc == 16 || bc == 32) {
    read = ReadBitFields(stream, g, bc, channels);
  } else {
    const auto padding = static_cast<size_t>(g.RowBytes() - (int64_t{bc} * h.width + 7) / 8);
    read = ReadBlock(stream, g.Bits(), static_cast<size_t>(g.ImageSize()), g, padding);
  }
  // Run-length files are never top-down.
  if (h.topDown && !read.aborted) FlipRows(g, read.rows);
  FinishRead(g, read);
}

}  // namespace

const char* DIBHeaderName(const TDIBHeader& header) {
  switch (header.size) {
    case kOS2V2HeaderSize:
      return "OS/2 2.x";
    case kV4HeaderSize:
      return "V4";
    case kV5HeaderSize:
      return "V5";
    case 52:
      return "V2";
    case 56:
      return "V3";
    default:
      return "";
  }
}

TDIBHeader ReadDIBHeader(TStream& stream) {
  return ParseHeader(stream, PeekHeaderSize(stream));
}

void ReadDIB(TStream& stream, TPixelGraphic& g, int64_t pixelOffset) {
  const TPixelStart start{stream.Position(), pixelOffset};
  const uint32_t size = PeekHeaderSize(stream);
  TProgressBracket progress(g);
  const TDIBHeader h = ParseHeader(stream, size);
  if (h.core)
    ReadCore(stream, g, h, start);
  else
    ReadInfo(stream, g, h, start);
}

int DIBColorTableEntries(const TPixelGraphic& g) {
  if (g.BitCount() != TBitCount::bc24 && g.PaletteCount() == 0) return 1 << g.BitCountNum();
  return g.PaletteCount();
}

void WritePackedDIB(TStream& stream, const TPixelGraphic& g) {
  const int entries = DIBColorTableEntries(g);
  stream.WriteU32LE(kInfoHeaderSize);
  stream.WriteU32LE(static_cast<uint32_t>(g.Width()));
  stream.WriteU32LE(static_cast<uint32_t>(g.Height()));
  stream.WriteU16LE(1);
  stream.WriteU16LE(static_cast<uint16_t>(g.BitCountNum()));
  stream.WriteU32LE(kBI_RGB);
  stream.WriteU32LE(static_cast<uint32_t>(g.ImageSize()));
  stream.WriteU32LE(0);
  stream.WriteU32LE(0);
  stream.WriteU32LE(static_cast<uint32_t>(entries));
  stream.WriteU32LE(0);
  for (TColor c : g.Palette())
    stream.WriteU32LE(ColorToRGBQuad(c));
  for (int i = g.PaletteCount(); i < entries; ++i)
    stream.WriteU32LE(0);
  if (!g.Empty()) stream.Write(g.Bits(), static_cast<size_t>(g.ImageSize()));
}

}  // namespace orv
