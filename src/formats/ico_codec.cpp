// Windows icon reader. Icon files keep several pictures of one icon (sizes, colour depths); the
// reader turns one of them into a 24-bit image in which the transparent area is white, the
// image's transparent colour. Only the classic icon images are read: 8 to 64 pixels each way,
// 1, 4 or 8 bits with a full palette, uncompressed, each followed by its 1-bit mask. Such an
// image is at most 12 KiB of pixels, and every byte of it is read before storage is made; a file
// cut short leaves an entry without its data and is refused whole, so nothing loads partly.
#include "formats/ico_codec.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/progress_bracket.h"
#include "formats/codecs.h"

namespace orv {

namespace {

const char kNotAnIcon[] = "Not an Icon file";
const char kIndexOutOfBounds[] = "Index out of bounds";

constexpr int64_t kDirectoryHeaderSize = 6;
constexpr int64_t kDirEntrySize = 16;
constexpr int64_t kInfoHeaderSize = 40;
// Where the image data starts in a one-image icon file: directory header and one entry.
constexpr int64_t kRebuiltImageOffset = kDirectoryHeaderSize + kDirEntrySize;
constexpr int kSmallestSide = 8, kLargestSide = 64;
constexpr TColor kWhite = RGB(255, 255, 255);

[[noreturn]] void Fail(const char* message) {
  throw EPGIcoFileFormatReader(message);
}

uint16_t U16At(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32At(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

// Rows of `bits` per pixel padded to 4 bytes, as pixel and mask rows are stored.
int64_t PaddedRowBytes(int width, int bits) {
  return (int64_t{width} * bits + 31) / 32 * 4;
}

// Reads exactly `count` bytes at `position`, or nothing (false) when the stream ends first.
bool ReadAt(TStream& stream, int64_t position, void* buffer, size_t count) {
  if (position < 0 || position > stream.Size() ||
      stream.Size() - position < static_cast<int64_t>(count))
    return false;
  stream.SetPosition(position);
  return stream.Read(buffer, count) == count;
}

// "2", "16", "256" for the palette depths, empty for any other bit count.
std::string ColorCountText(int bitCount) {
  switch (bitCount) {
    case 1:
      return "2";
    case 4:
      return "16";
    case 8:
      return "256";
    default:
      return "";
  }
}

}  // namespace

// --- tIconHandler ---

bool tIconHandler::ReadDirectory(TStream& stream, tIconDirectory& directory) {
  directory = tIconDirectory{};
  const int64_t size = stream.Size();
  uint8_t head[kDirectoryHeaderSize];
  if (!ReadAt(stream, 0, head, sizeof head)) return false;
  const uint16_t type = U16At(head + 2), count = U16At(head + 4);
  if (U16At(head) != 0 || (type != 1 && type != 2) || count == 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(count * kDirEntrySize));
  if (!ReadAt(stream, kDirectoryHeaderSize, bytes.data(), bytes.size())) return false;
  std::vector<tIconDirEntry> entries(count);
  for (size_t k = 0; k < entries.size(); ++k) {
    const uint8_t* b = &bytes[k * kDirEntrySize];
    tIconDirEntry& e = entries[k];
    e.width = b[0];
    e.height = b[1];
    e.colorCount = b[2];
    e.planes = U16At(b + 4);
    e.bitCount = U16At(b + 6);
    e.bytesInRes = U32At(b + 8);
    e.imageOffset = U32At(b + 12);
    // An entry whose data the file does not hold makes the whole directory unusable.
    if (int64_t{e.imageOffset} + e.bytesInRes > size) return false;
  }
  directory.type = type;
  directory.entries = std::move(entries);
  return true;
}

tIconImageInfo tIconHandler::ReadImageInfo(TStream& stream, const tIconDirEntry& entry) {
  uint8_t h[kInfoHeaderSize];
  if (!ReadAt(stream, entry.imageOffset, h, sizeof h)) return {};
  tIconImageInfo info;
  info.width = static_cast<int32_t>(U32At(h + 4));
  info.height = static_cast<int32_t>(U32At(h + 8)) / 2;
  info.bitCount = U16At(h + 14);
  return info;
}

int64_t tIconHandler::RebuiltSize(int width, int height, int bitCount) {
  return kRebuiltImageOffset + kInfoHeaderSize + 4 * (int64_t{1} << bitCount) +
         PaddedRowBytes(width, bitCount) * height + PaddedRowBytes(width, 1) * height;
}

bool tIconHandler::LoadIcon(TStream& stream, const tIconDirEntry& entry, uint16_t fileType) {
  FreeIcon();
  const tIconImageInfo info = ReadImageInfo(stream, entry);
  const int w = info.width, h = info.height, bits = info.bitCount;
  if (w < kSmallestSide || w > kLargestSide || h < kSmallestSide || h > kLargestSide) return false;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  if (fileType != 1 && fileType != 2) return false;
  // Only an image of exactly the rebuilt size has a full palette and padded rows; anything else
  // (compressed, PNG-coded, a short palette) would be read as the wrong bytes.
  const int64_t size = RebuiltSize(w, h, bits);
  if (int64_t{entry.bytesInRes} + kRebuiltImageOffset != size) return false;

  const int paletteCount = 1 << bits;
  const int64_t pixelRowBytes = PaddedRowBytes(w, bits), maskRowBytes = PaddedRowBytes(w, 1);
  std::vector<uint8_t> icon(static_cast<size_t>(size));
  uint8_t* p = icon.data();
  PutU16(p + 2, fileType);
  PutU16(p + 4, 1);
  p += kDirectoryHeaderSize;
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(h);
  p[2] = static_cast<uint8_t>(paletteCount);  // 256 colours are written as 0
  PutU16(p + 4, 1);
  PutU16(p + 6, static_cast<uint32_t>(bits));
  PutU32(p + 8, entry.bytesInRes);
  PutU32(p + 12, static_cast<uint32_t>(kRebuiltImageOffset));
  p += kDirEntrySize;
  PutU32(p, kInfoHeaderSize);
  PutU32(p + 4, static_cast<uint32_t>(w));
  PutU32(p + 8, static_cast<uint32_t>(2 * h));
  PutU16(p + 12, 1);
  PutU16(p + 14, static_cast<uint32_t>(bits));
  PutU32(p + 20, static_cast<uint32_t>((pixelRowBytes + maskRowBytes) * h));
  p += kInfoHeaderSize;
  const size_t dataBytes = static_cast<size_t>(size - (p - icon.data()));
  if (!ReadAt(stream, int64_t{entry.imageOffset} + kInfoHeaderSize, p, dataBytes)) return false;

  icon_ = std::move(icon);
  width_ = w;
  height_ = h;
  bitCount_ = bits;
  paletteAt_ = static_cast<size_t>(kRebuiltImageOffset + kInfoHeaderSize);
  pixelsAt_ = paletteAt_ + 4 * static_cast<size_t>(paletteCount);
  pixelRowBytes_ = static_cast<size_t>(pixelRowBytes);
  maskRowBytes_ = static_cast<size_t>(maskRowBytes);
  maskAt_ = pixelsAt_ + pixelRowBytes_ * static_cast<size_t>(h);
  paletteBGR_ = true;
  return true;
}

void tIconHandler::FreeIcon() {
  icon_.clear();
  icon_.shrink_to_fit();
  width_ = height_ = bitCount_ = 0;
}

TColor tIconHandler::PixelColor(int x, int y) const {
  const size_t row = static_cast<size_t>(height_ - 1 - y), col = static_cast<size_t>(x);
  const uint8_t maskByte = icon_[maskAt_ + row * maskRowBytes_ + col / 8];
  if ((maskByte & (0x80 >> (col % 8))) != 0) return maskColor_;
  const uint8_t* pixels = &icon_[pixelsAt_ + row * pixelRowBytes_];
  unsigned index = 0;
  switch (bitCount_) {
    case 1:
      index = (pixels[col / 8] >> (7 - col % 8)) & 1u;
      break;
    case 4:
      index = col % 2 == 0 ? pixels[col / 2] >> 4 : pixels[col / 2] & 0x0Fu;
      break;
    default:
      index = pixels[col];
      break;
  }
  const uint8_t* e = &icon_[paletteAt_ + 4 * index];
  return paletteBGR_ ? RGB(e[2], e[1], e[0]) : RGB(e[0], e[1], e[2]);
}

namespace {

class tIcoFileFormatReader : public TFileFormatReader {
 public:
  tIcoFileFormatReader() : TFileFormatReader("ico", "Windows Icon", "tIcoFileFormatReader", true) {}

  bool IsSignature(const TSignature& h) const override {
    return U16At(&h[0]) == 0 && U16At(&h[2]) == 1 && U16At(&h[4]) != 0;
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    graphic.SetTransparent(true);
    graphic.SetTransparentColor(kWhite);
    const tIconDirectory directory = ReadIconDirectory(stream);
    if (index < 0 || static_cast<size_t>(index) >= directory.entries.size())
      Fail(kIndexOutOfBounds);
    // One handler per read: the registry's reader serves every thread that loads pictures.
    tIconHandler handler;
    if (!handler.LoadIcon(stream, directory.entries[static_cast<size_t>(index)], directory.type))
      Fail(kIndexOutOfBounds);

    const int width = handler.Width(), height = handler.Height();
    graphic.SetSize(width, height, TBitCount::bc24);
    graphic.SetPaletteCount(0);
    graphic.SetTransparent(true);
    graphic.SetTransparentColor(kWhite);
    TProgressBracket progress(graphic);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = graphic.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        const TColor c = handler.PixelColor(x, y);
        uint8_t* d = row + 3 * static_cast<size_t>(x);
        d[0] = GetBValue(c);
        d[1] = GetGValue(c);
        d[2] = GetRValue(c);
      }
      if (graphic.Progress(y, height)) break;
    }
    progress.End();
  }

  // The facts of the first image, and the range of all when there are several; the index is
  // not looked at.
  TGraphicInfo GetInfo(TStream& stream, int) override {
    const tIconDirectory directory = ReadIconDirectory(stream);
    std::vector<tIconImageInfo> images;
    for (const tIconDirEntry& e : directory.entries)
      images.push_back(tIconHandler::ReadImageInfo(stream, e));
    TGraphicInfo info;
    info.GraphicCount = static_cast<int>(images.size());
    info.Width = images.front().width;
    info.Height = images.front().height;
    info.BitsPerPixel = images.front().bitCount;
    if (images.size() == 1) {
      info.Colors = ColorCountText(info.BitsPerPixel);
      return info;
    }
    const auto [narrowest, widest] = std::minmax_element(
        images.begin(), images.end(),
        [](const tIconImageInfo& a, const tIconImageInfo& b) { return a.width < b.width; });
    const auto [fewest, most] = std::minmax_element(
        images.begin(), images.end(),
        [](const tIconImageInfo& a, const tIconImageInfo& b) { return a.bitCount < b.bitCount; });
    info.SubType =
        "Sizes " + std::to_string(narrowest->width) + ".." + std::to_string(widest->width);
    info.Options =
        "Colors " + ColorCountText(fewest->bitCount) + ".." + ColorCountText(most->bitCount);
    return info;
  }

 private:
  // The directory of an icon file; cursors and files without a usable directory are refused.
  static tIconDirectory ReadIconDirectory(TStream& stream) {
    tIconDirectory directory;
    if (!tIconHandler::ReadDirectory(stream, directory) || directory.type != 1) Fail(kNotAnIcon);
    return directory;
  }
};

}  // namespace

void RegisterICOFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<tIcoFileFormatReader>());
}

}  // namespace orv
