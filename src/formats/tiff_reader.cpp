// Baseline TIFF reading: one image of a file, stored in strips in one plane, uncompressed or
// PackBits, as white- or black-is-zero grey, palette, RGB (with or without a fourth sample) or
// CMYK. Sound files beyond that are refused as not read (EPGTIFFNotRead) and read through libtiff
// (tiff_libtiff.cpp); broken ones fail with our own messages. Every number of a directory is
// outside input: offsets, counts and strips are checked against the file before they are used,
// and the pixels a file promises must fit in it before the image is sized.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/file_options.h"
#include "formats/tiff_codec.h"
#include "formats/tiff_libtiff.h"
#include "formats/warnings.h"

namespace orv::tiff {

namespace {

[[noreturn]] void Fail(const std::string& text) {
  throw EPGTIFFileFormatReader("TIFF: " + text);
}

[[noreturn]] void FailInvalid(const char* what) {
  Fail(PGLangStrFmt(msg::Invalid, what));
}

// A sound file this reader does not read; libtiff gets it next.
[[noreturn]] void FailNotRead(const std::string& text) {
  throw EPGTIFFNotRead("TIFF: " + text);
}

[[noreturn]] void FailEndOfFile() {
  Fail(PGLangStr(msg::UnexpectedEndOfFile));
}

// The file from the header on: offsets count from the header's position, and every read is
// checked against the end of the stream.
class TSource {
 public:
  explicit TSource(TStream& stream) : stream_(stream), base_(stream.Position()) {
    const int64_t size = stream.Size() - base_;
    size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  }

  uint64_t Size() const { return size_; }
  // True when `count` bytes from `offset` lie inside the file.
  bool Holds(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  void ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (!Holds(offset, count)) FailEndOfFile();
    stream_.SetPosition(base_ + static_cast<int64_t>(offset));
    if (stream_.Read(buffer, count) != count) FailEndOfFile();
  }
  uint16_t U16At(uint64_t offset) {
    uint8_t b[2];
    ReadAt(offset, b, 2);
    return order.U16(b);
  }
  uint32_t U32At(uint64_t offset) {
    uint8_t b[4];
    ReadAt(offset, b, 4);
    return order.U32(b);
  }

  TByteOrder order;

 private:
  TStream& stream_;
  int64_t base_;
  uint64_t size_ = 0;
};

// One directory entry as found.
struct TField {
  bool present = false;
  uint16_t type = 0;
  uint32_t count = 0;
  uint8_t value[4] = {};
};

size_t TypeSize(const TField& f) {
  switch (f.type) {
    case kByte:
      return 1;
    case kShort:
      return 2;
    case kLong:
      return 4;
    default:
      Fail("Unsupported field Type: " + std::to_string(f.type));
  }
}

uint32_t ValueAt(const TByteOrder& order, const uint8_t* p, size_t size) {
  return size == 1 ? p[0] : size == 2 ? order.U16(p) : order.U32(p);
}

// The values of a field; those of more than 4 bytes lie at the offset the entry gives, which
// must hold them all. An absent field has none.
std::vector<uint32_t> ReadValues(TSource& src, const TField& f) {
  if (!f.present) return {};
  const size_t size = TypeSize(f);
  const uint64_t total = uint64_t{f.count} * size;
  std::vector<uint32_t> values;
  if (total <= 4) {
    for (uint32_t i = 0; i < f.count; ++i)
      values.push_back(ValueAt(src.order, f.value + i * size, size));
    return values;
  }
  const uint32_t offset = src.order.U32(f.value);
  if (!src.Holds(offset, total)) FailEndOfFile();
  std::vector<uint8_t> bytes(static_cast<size_t>(total));
  src.ReadAt(offset, bytes.data(), bytes.size());
  values.resize(f.count);
  for (uint32_t i = 0; i < f.count; ++i)
    values[i] = ValueAt(src.order, bytes.data() + i * size, size);
  return values;
}

// The first value of a field; an absent field or one without values reads as 0.
uint32_t ReadScalar(TSource& src, const TField& f) {
  if (!f.present) return 0;
  const size_t size = TypeSize(f);
  if (f.count == 0) return 0;
  if (uint64_t{f.count} * size <= 4) return ValueAt(src.order, f.value, size);
  uint8_t b[4];
  src.ReadAt(src.order.U32(f.value), b, size);
  return ValueAt(src.order, b, size);
}

// The tags the reader looks at; entries of other tags are skipped unread.
constexpr std::array<uint16_t, 13> kReadTags = {
    kNewSubfileType,  kImageWidth,          kImageLength,
    kBitsPerSample,   kCompression,         kPhotometricInterpretation,
    kStripOffsets,    kSamplesPerPixel,     kRowsPerStrip,
    kStripByteCounts, kPlanarConfiguration, kColorMap,
    kTileOffsets};

// What a directory says about its image, checked as far as reading and information need it.
struct TImageDirectory {
  bool bigEndian = false;
  int imageCount = 1;
  uint32_t width = 0, height = 0;
  uint32_t compression = 0, photometric = 0;
  uint32_t samplesPerPixel = 0, rowsPerStrip = 0;
  std::vector<uint32_t> bitsPerSample, stripOffsets, stripByteCounts, colorMap;
};

// The offset of directory `index` and the number of images. Without counting a file holds one
// image at its first offset. The walk checks each directory against the file and stops at a
// directory seen before, so a chain that loops ends like one that is broken: as one image.
uint32_t FindDirectory(TSource& src, uint32_t first, int index, int& imageCount) {
  imageCount = 1;
  if (!FileOptions.TIFFCountImages) return first;
  std::set<uint32_t> seen;
  uint32_t found = 0;
  int count = 0;
  bool broken = false;
  for (uint32_t offset = first; offset != 0;) {
    if (!src.Holds(offset, 2) || !seen.insert(offset).second) {
      broken = true;
      break;
    }
    const uint64_t next = uint64_t{offset} + 2 + kEntryBytes * src.U16At(offset);
    if (!src.Holds(next, 4)) {
      broken = true;
      break;
    }
    if (count == index) found = offset;
    if (++count > FileOptions.TIFFMaxImages) {
      broken = true;
      break;
    }
    offset = src.U32At(next);
  }
  if (broken) return first;
  imageCount = count;
  return found;
}

bool AcceptedLayout(uint32_t photometric, const std::vector<uint32_t>& bits) {
  const auto all8 = [&] {
    return std::all_of(bits.begin(), bits.end(), [](uint32_t b) { return b == 8; });
  };
  switch (photometric) {
    case kWhiteIsZero:
    case kBlackIsZero:
    case kPalette:
      return bits.size() == 1 && (bits[0] == 1 || bits[0] == 4 || bits[0] == 8);
    case kRGB:
      return (bits.size() == 3 || bits.size() == 4) && all8();
    case kSeparated:
      return bits.size() == 4 && all8();
    default:
      return false;
  }
}

TImageDirectory ReadDirectory(TSource& src, int index) {
  uint8_t header[kHeaderBytes];
  if (!src.Holds(0, kHeaderBytes)) Fail(PGLangStrFmt(msg::NotAFile, "TIF"));
  src.ReadAt(0, header, kHeaderBytes);
  if (header[0] == 'M' && header[1] == 'M')
    src.order.bigEndian = true;
  else if (header[0] != 'I' || header[1] != 'I')
    Fail(PGLangStrFmt(msg::NotAFile, "TIF"));
  const uint16_t version = src.order.U16(header + 2);
  if (version == 43) FailNotRead(PGLangStrFmt(msg::NotAFile, "TIF"));  // BigTIFF
  if (version != 42) Fail(PGLangStrFmt(msg::NotAFile, "TIF"));

  TImageDirectory d;
  d.bigEndian = src.order.bigEndian;
  const uint32_t offset = FindDirectory(src, src.order.U32(header + 4), index, d.imageCount);
  if (index < 0 || index >= d.imageCount) FailInvalid("Index");

  const uint16_t entryCount = src.U16At(offset);
  if (!src.Holds(uint64_t{offset} + 2, kEntryBytes * entryCount)) FailEndOfFile();
  std::vector<uint8_t> entries(kEntryBytes * entryCount);
  src.ReadAt(uint64_t{offset} + 2, entries.data(), entries.size());
  std::array<TField, kReadTags.size()> fields;
  for (size_t e = 0; e < entryCount; ++e) {
    const uint8_t* p = &entries[e * kEntryBytes];
    const auto slot = std::find(kReadTags.begin(), kReadTags.end(), src.order.U16(p));
    if (slot == kReadTags.end()) continue;
    TField& f = fields[static_cast<size_t>(slot - kReadTags.begin())];  // the last one counts
    f.present = true;
    f.type = src.order.U16(p + 2);
    f.count = src.order.U32(p + 4);
    std::memcpy(f.value, p + 8, 4);
  }
  const auto field = [&](uint16_t tag) -> const TField& {
    return fields[static_cast<size_t>(std::find(kReadTags.begin(), kReadTags.end(), tag) -
                                      kReadTags.begin())];
  };

  ReadScalar(src, field(kNewSubfileType));
  d.width = ReadScalar(src, field(kImageWidth));
  d.height = ReadScalar(src, field(kImageLength));
  d.compression = ReadScalar(src, field(kCompression));
  d.photometric = ReadScalar(src, field(kPhotometricInterpretation));
  d.samplesPerPixel = ReadScalar(src, field(kSamplesPerPixel));
  d.rowsPerStrip = ReadScalar(src, field(kRowsPerStrip));
  const uint32_t planar = ReadScalar(src, field(kPlanarConfiguration));
  if (planar == 2) FailNotRead(PGLangStrFmt(msg::Invalid, "PlanarConfiguration"));
  if (planar > 2) FailInvalid("PlanarConfiguration");

  const uint32_t spp = d.samplesPerPixel;
  if (spp == 0) Fail("Invalid SamplesPerPixel");
  if (spp != 1 && spp != 3 && spp != 4) FailNotRead("Invalid SamplesPerPixel");
  const TField& bits = field(kBitsPerSample);
  if (!bits.present || bits.count != spp) Fail("Invalid count of SamplesPerPixel");
  d.bitsPerSample = ReadValues(src, bits);
  if (!AcceptedLayout(d.photometric, d.bitsPerSample)) FailNotRead("Invalid SamplesPerPixel");

  // Tiles instead of strips.
  if (!field(kStripOffsets).present && field(kTileOffsets).present)
    FailNotRead("Invalid RowsPerStrip");
  d.stripOffsets = ReadValues(src, field(kStripOffsets));
  if (d.rowsPerStrip == 0) {
    if (d.stripOffsets.size() != 1) Fail("Invalid RowsPerStrip");
    d.rowsPerStrip = d.height;
  }
  d.stripByteCounts = ReadValues(src, field(kStripByteCounts));
  d.colorMap = ReadValues(src, field(kColorMap));
  return d;
}

[[noreturn]] void FailCompression(uint32_t compression) {
  static constexpr const char* kNames[] = {"CCITT 1D", "Group 3 Fax", "Group 4 Fax", "LZW", "JPEG"};
  std::string text = "Unsupported compression ";
  if (compression >= 2 && compression <= 6)
    text += kNames[compression - 2];
  else
    text += std::to_string(compression);
  if (LibTiffDecodes(compression)) FailNotRead(text);
  Fail(text);
}

// Reads PackBits code through a window of the file, so that short packets cost no stream call.
class TPackBitsInput {
 public:
  explicit TPackBitsInput(TSource& src) : src_(src) {}

  void Restart(uint64_t offset) { position_ = offset; }

  uint8_t Next() {
    if (position_ < windowStart_ || position_ >= windowStart_ + windowLength_) Fill();
    return window_[static_cast<size_t>(position_++ - windowStart_)];
  }

  // Decodes one row; each row is coded by itself.
  void DecodeRow(uint8_t* row, size_t length, int rowNumber) {
    size_t filled = 0;
    while (filled < length) {
      const int n = static_cast<int8_t>(Next());
      if (n == -128) continue;
      const size_t count = n >= 0 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(1 - n);
      if (count > length - filled)
        throw EPGTIFFileFormatReader(
            "TIFF (PackBits): " +
            PGLangStrFmt(msg::InvalidCountOfBytesInRow, std::to_string(rowNumber)));
      if (n >= 0) {
        for (size_t i = 0; i < count; ++i)
          row[filled++] = Next();
      } else {
        std::memset(row + filled, Next(), count);
        filled += count;
      }
    }
  }

 private:
  void Fill() {
    if (position_ >= src_.Size()) FailEndOfFile();
    windowStart_ = position_;
    windowLength_ = std::min<uint64_t>(window_.size(), src_.Size() - position_);
    src_.ReadAt(windowStart_, window_.data(), static_cast<size_t>(windowLength_));
  }

  TSource& src_;
  std::array<uint8_t, 4096> window_{};
  uint64_t windowStart_ = 0;
  uint64_t windowLength_ = 0;
  uint64_t position_ = 0;
};

// The image's layout once the directory has been accepted for reading.
struct TLayout {
  TBitCount format = TBitCount::bc8;
  int sourceBits = 8;   // bits per pixel in the file: 1, 4, 8, 24 or 32
  size_t rowBytes = 0;  // bytes of one row in the file, decoded
  uint64_t rowsPerStrip = 0;
};

// The least number of file bytes that decode to one row.
uint64_t LeastCodedRowBytes(uint64_t rowBytes, bool packBits) {
  return packBits ? (rowBytes + 127) / 128 * 2 : rowBytes;
}

// Refuses strips that cannot hold their rows before any pixel memory is taken: each strip must
// fit in the file from its offset, and in a sound file strips do not overlap, so together they
// cannot need more bytes than the file has. This keeps a small file from claiming a huge image.
void CheckStrips(const TSource& src, const TImageDirectory& d, const TLayout& l, bool packBits) {
  const uint64_t perRow = LeastCodedRowBytes(l.rowBytes, packBits);
  uint64_t total = 0;
  for (size_t s = 0; s < d.stripOffsets.size(); ++s) {
    const uint64_t firstRow = s * l.rowsPerStrip;
    if (firstRow >= d.height) break;
    const uint64_t rows = std::min<uint64_t>(l.rowsPerStrip, d.height - firstRow);
    if (perRow != 0 && rows > src.Size() / perRow) FailEndOfFile();
    const uint64_t need = rows * perRow;
    if (!src.Holds(d.stripOffsets[s], need)) FailEndOfFile();
    total += need;
    if (total > src.Size()) FailInvalid("StripOffsets");
  }
}

void SetPalette(TPixelGraphic& g, const TImageDirectory& d, int bits) {
  if (bits == 24) return;
  // A two-colour palette file shows its own two colours; without a map it is black and white.
  const bool twoColorMap = bits == 1 && d.photometric == kPalette && d.colorMap.size() >= 6;
  if (bits == 1 && !twoColorMap) {
    g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  } else if (d.photometric == kWhiteIsZero || d.photometric == kBlackIsZero) {
    g.SetPaletteIdent(bits == 4 ? TPaletteIdent::pGray16 : TPaletteIdent::pGray256);
  } else if (d.photometric == kPalette) {
    // Three blocks of equal length, red, green, blue; entries past what the pixels can index
    // are not kept.
    const size_t n = d.colorMap.size() / 3;
    const size_t kept = std::min<size_t>(n, size_t{1} << bits);
    g.SetPaletteCount(static_cast<int>(kept));
    for (size_t i = 0; i < kept; ++i)
      g.SetPaletteColor(static_cast<int>(i), RGB(d.colorMap[i] / 256, d.colorMap[n + i] / 256,
                                                 d.colorMap[2 * n + i] / 256));
  } else {
    Fail("Unsupported " + std::to_string(bits) + " Bits/Pixel");
  }
}

// Converts one decoded file row into image row `row`.
void StoreRow(TPixelGraphic& g, int row, const uint8_t* in, const TLayout& l,
              uint32_t photometric) {
  uint8_t* out = g.ScanLine(row);
  const size_t width = static_cast<size_t>(g.Width());
  const bool invert = photometric == kWhiteIsZero;
  switch (l.sourceBits) {
    case 1:
    case 4:
    case 8: {
      for (size_t i = 0; i < l.rowBytes; ++i)
        out[i] = invert ? static_cast<uint8_t>(~in[i]) : in[i];
      // Bits past the last pixel stay clear, as the storage keeps them.
      const size_t usedBits = width * static_cast<size_t>(l.sourceBits) % 8;
      if (usedBits != 0) out[l.rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> usedBits);
      break;
    }
    case 24:
      for (size_t x = 0; x < width; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
      break;
    default:  // 32
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = in + 4 * x;
        if (photometric == kSeparated) {
          const auto channel = [&](int ink) {
            return static_cast<uint8_t>(std::max(255 - ink - p[3], 0));
          };
          out[3 * x] = channel(p[2]);
          out[3 * x + 1] = channel(p[1]);
          out[3 * x + 2] = channel(p[0]);
        } else {
          out[3 * x] = p[2];
          out[3 * x + 1] = p[1];
          out[3 * x + 2] = p[0];
        }
      }
      break;
  }
}

void ReadImage(TStream& stream, TPixelGraphic& g, int index) {
  TSource src(stream);
  const TImageDirectory d = ReadDirectory(src, index);
  if (d.compression != kTIFFCompressionNone && d.compression != kTIFFCompressionPackBits)
    FailCompression(d.compression);
  const bool packBits = d.compression == kTIFFCompressionPackBits;

  TLayout l;
  l.rowsPerStrip = d.rowsPerStrip;
  if (d.height > 0) {
    const uint64_t strips = (uint64_t{d.height} + d.rowsPerStrip - 1) / d.rowsPerStrip;
    if (strips != d.stripOffsets.size()) {
      const std::string text =
          "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
      if (d.stripOffsets.size() != 1) throw EPGTIFFileFormatReader(text);
      if (ActOnWarning(g.ReadWarningAction(), "TIFF-Warning", text) != TPGWarningOutcome::GoOn)
        throw EPGTIFFileFormatReader(text);
      l.rowsPerStrip = d.height;  // the one strip holds every row
    }
  }

  const uint32_t spp = d.samplesPerPixel;
  l.sourceBits = static_cast<int>(d.bitsPerSample[0] * spp);
  const int bits = spp == 1 ? l.sourceBits : 24;
  l.format = BitCountFromNum(bits);
  // A directory without pixels is no picture.
  if (d.width == 0 || d.width > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    FailInvalid("ImageWidth");
  if (d.height == 0 || d.height > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    FailInvalid("ImageLength");
  // The image's own storage, refused before the file is asked for that many pixels.
  const uint64_t storageRow = (uint64_t{d.width} * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  if (storageRow > static_cast<uint64_t>(kMaxImageBytes) / d.height)
    Fail(PGLangStrFmt(msg::OutOfRange, "Image size " + std::to_string(d.width) + " x " +
                                           std::to_string(d.height) + " x " + std::to_string(bits) +
                                           " bit"));
  const uint64_t rowBytes = (uint64_t{d.width} * static_cast<uint64_t>(l.sourceBits) + 7) / 8;
  if (rowBytes > src.Size()) FailEndOfFile();
  l.rowBytes = static_cast<size_t>(rowBytes);
  CheckStrips(src, d, l, packBits);

  const int width = static_cast<int>(d.width);
  const int height = static_cast<int>(d.height);
  g.SetSize(width, height, l.format);
  SetPalette(g, d, bits);

  TPackBitsInput packed(src);
  std::vector<uint8_t> row(l.rowBytes);
  uint64_t position = 0;
  TProgressBracket progress(g);
  for (int y = 0; y < height; ++y) {
    if (uint64_t{static_cast<uint32_t>(y)} % l.rowsPerStrip == 0) {
      position = d.stripOffsets[static_cast<size_t>(uint64_t{static_cast<uint32_t>(y)} /
                                                    l.rowsPerStrip)];
      packed.Restart(position);
    }
    if (packBits) {
      packed.DecodeRow(row.data(), row.size(), y);
    } else {
      src.ReadAt(position, row.data(), row.size());
      position += row.size();
    }
    StoreRow(g, y, row.data(), l, d.photometric);
    if (g.Progress(y, height)) break;
  }
}

class TTIFFFileFormatReader : public TFileFormatReader {
 public:
  TTIFFFileFormatReader(std::string extension, std::string className)
      : TFileFormatReader(std::move(extension), "Tagged Image File Format", std::move(className),
                          true) {}

  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  bool IsSignature(const TSignature& h) const override {
    return (h[0] == 0x49 && h[1] == 0x49 && (h[2] == 0x2A || h[2] == 0x2B) && h[3] == 0x00) ||
           (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0x00 && (h[3] == 0x2A || h[3] == 0x2B));
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    const int64_t start = stream.Position();
    try {
      ReadImage(stream, graphic, index);
    } catch (const EPGTIFFNotRead&) {
      stream.SetPosition(start);
      if (!ReadThroughLibTiff(stream, graphic, index)) throw;
    }
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    const int64_t start = stream.Position();
    TSource src(stream);
    TImageDirectory d;
    try {
      d = ReadDirectory(src, index);
    } catch (const EPGTIFFNotRead&) {
      stream.SetPosition(start);
      if (std::optional<TGraphicInfo> info = InfoThroughLibTiff(stream, index)) return *info;
      throw;
    }
    // A compression libtiff decodes: the facts of the picture it makes.
    if (d.compression != kTIFFCompressionNone && d.compression != kTIFFCompressionPackBits &&
        LibTiffDecodes(d.compression)) {
      stream.SetPosition(start);
      if (std::optional<TGraphicInfo> info = InfoThroughLibTiff(stream, index)) return *info;
    }
    TGraphicInfo info;
    info.GraphicCount = d.imageCount;
    info.SubType = d.bigEndian ? "M, " : "I, ";
    switch (d.compression) {
      case 1:
        info.SubType += "Uncompr.";
        break;
      case 2:
        info.SubType += "CCITT 1D";
        break;
      case 3:
        info.SubType += "Group 3 F.";
        break;
      case 4:
        info.SubType += "Group 4 F.";
        break;
      case 5:
        info.SubType += "LZW";
        break;
      case 6:
        info.SubType += "JPEG";
        break;
      case kTIFFCompressionPackBits:
        info.SubType += "PackBits";
        break;
      default:
        break;
    }
    switch (d.photometric) {
      case kWhiteIsZero:
        info.SubType += ", WhiteIsZero";
        break;
      case kBlackIsZero:
        info.SubType += ", BlackIsZero";
        break;
      case kRGB:
        info.SubType += ", RGB";
        break;
      case kPalette:
        info.SubType += ", RGB Palette";
        break;
      case kSeparated:
        info.SubType += ", CMYK";
        break;
      default:
        Fail("Unsupported photometric interpretation " + std::to_string(d.photometric));
    }
    if (d.compression >= 2 && d.compression <= 6) info.Options = "(Unsupported compression)";
    constexpr uint32_t kIntMax = std::numeric_limits<int>::max();
    info.Width = static_cast<int>(std::min(d.width, kIntMax));
    info.Height = static_cast<int>(std::min(d.height, kIntMax));
    for (uint32_t b : d.bitsPerSample)
      info.BitsPerPixel += static_cast<int>(b);
    info.Colors = info.BitsPerPixel > 23 ? "16.7 M" : std::to_string(1u << info.BitsPerPixel);
    return info;
  }
};

}  // namespace

void AddTIFFReaders(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TTIFFFileFormatReader>("tif", "TTIFFileFormatReader"));
  lists.readers.push_back(std::make_unique<TTIFFFileFormatReader>("tiff", "TTIFFFileFormatReader"));
}

}  // namespace orv::tiff
