// Files whose headers lie and files cut short, for every reader: each either loads (when cut
// short, partly and with a warning) or fails with its format's message, and none reserves more
// storage than its bytes can back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/gif_fixture.h"
#include "common/test_util.h"
#include "common/warning_scope.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/data_budget.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

class Builder {
 public:
  Builder& U8(unsigned v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Builder& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8); }
  Builder& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Builder& Text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Builder& Fill(size_t n, uint8_t v = 0) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  Bytes Data() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A BMP file: file header, 40-byte info header, `paletteEntries` black entries, `pixels` bytes.
Bytes Bmp(int32_t width, int32_t height, unsigned bits, size_t pixels, unsigned compression = 0,
          unsigned paletteEntries = 0) {
  Builder b;
  b.Text("BM").U32(0).U32(0).U32(54 + 4 * paletteEntries);
  b.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U16(1).U16(bits);
  b.U32(compression).U32(0).U32(2835).U32(2835).U32(paletteEntries).U32(0);
  return b.Fill(4 * paletteEntries).Fill(pixels, 0x5A).Data();
}

// A version-5 PCX header for a window of `width` x `height`, then `data` bytes.
Bytes Pcx(unsigned width, unsigned height, unsigned bits, unsigned planes, size_t data) {
  Builder b;
  const unsigned bytesPerLine = (width * bits + 15) / 16 * 2;
  b.U8(0x0A).U8(5).U8(1).U8(bits).U16(1).U16(1).U16(width).U16(height);  // xmax = width
  b.U16(72).U16(72).Fill(48).U8(0).U8(planes).U16(bytesPerLine).U16(1).Fill(58);
  return b.Fill(data, 0xC1).Data();  // runs of one byte, two bytes a pixel
}

// A TGA header (no ID, no colour map) and `data` bytes.
Bytes Tga(unsigned width, unsigned height, unsigned type, unsigned depth, size_t data) {
  Builder b;
  b.U8(0).U8(0).U8(type).Fill(5).U16(0).U16(0).U16(width).U16(height).U8(depth).U8(0);
  return b.Fill(data, 0x01).Data();
}

// A little-endian TIFF with one strip of 8-bit grey, `data` bytes of it after the directory.
Bytes Tiff(uint32_t width, uint32_t height, size_t data) {
  Builder b;
  b.Text("II").U16(42).U32(8);
  const uint32_t entries = 8, pixelsAt = 8 + 2 + entries * 12 + 4;
  b.U16(entries);
  const auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
    b.U16(tag).U16(type).U32(1).U32(value);
  };
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);
  entry(259, 3, 1);
  entry(262, 3, 1);
  entry(273, 4, pixelsAt);
  entry(277, 3, 1);
  entry(279, 4, static_cast<uint32_t>(data));
  b.U32(0);
  return b.Fill(data, 0x33).Data();
}

Bytes Pnm(const std::string& header, size_t data) {
  return Builder().Text(header).Fill(data, 0x40).Data();
}

// What reading a file ended with.
struct TOutcome {
  bool loaded = false;
  std::string error;
  int warnings = 0;
  int64_t storage = 0;  // bytes of picture storage afterwards
};

TOutcome ReadAs(const Bytes& file, const char* extension, TPixelGraphic& g) {
  TOutcome o;
  WarningHandlerScope scope(
      [&](const std::string&, const std::string&, bool) { return ++o.warnings, true; });
  TReadOnlyMemoryStream stream(file);
  try {
    g.LoadFromStreamAs(stream, extension, 0);
    o.loaded = true;
  } catch (const EPixelGraphic& e) {
    o.error = e.what();
  }
  o.storage = g.ImageSize();
  return o;
}

// --- Headers that lie ---

TEST(HostileFilesTest, HeadersWithoutAPictureOrWithMoreThanTheFileHoldsAreRefused) {
  const std::string bmpEnd = "BMP: Unexpected end of file", pcxEnd = "PCX: Unexpected end of file",
                    tgaEnd = "TGA: Unexpected end of file", tifEnd = "TIFF: Unexpected end of file",
                    pnmEnd = "PBM, PGM, PPM: Unexpected end of file";
  const struct {
    const char* name;
    const char* extension;
    Bytes file;
    std::string message;
  } cases[] = {
      // No picture at all.
      {"BMP 0 x 0", "bmp", Bmp(0, 0, 24, 0), "BMP: BitmapInfoHeader.biWidth invalid"},
      {"BMP 10 x 0", "bmp", Bmp(10, 0, 24, 32), "BMP: BitmapInfoHeader.biHeight invalid"},
      {"BMP header only", "bmp", Bmp(4, 4, 24, 0), bmpEnd},
      {"BMP less than a row", "bmp", Bmp(4, 4, 24, 11), bmpEnd},
      {"BMP RLE8 without data", "bmp", Bmp(4, 4, 8, 0, 1, 256), bmpEnd},
      {"TGA 0 x 100", "tga", Tga(0, 100, 2, 24, 64), "TGA: Not supported subformat"},
      {"TGA 100 x 0", "tga", Tga(100, 0, 2, 24, 64), "TGA: Not supported subformat"},
      {"TIFF 0 x 100", "tif", Tiff(0, 100, 64), "TIFF: ImageWidth invalid"},
      {"TIFF 100 x 0", "tif", Tiff(100, 0, 64), "TIFF: ImageLength invalid"},
      {"PGM 0 x 10", "pgm", Pnm("P5 0 10 255\n", 64), "PBM, PGM, PPM: Not supported subformat"},
      // Huge pictures in tiny files.
      {"BMP 18000 x 18000 in 54 bytes", "bmp", Bmp(18000, 18000, 24, 0), bmpEnd},
      {"BMP 65535 x 65535 top-down 1-bit in 62 bytes", "bmp", Bmp(65535, -65535, 1, 0, 0, 2),
       bmpEnd},
      {"BMP 65535 x 65535 1-bit with one row", "bmp", Bmp(65535, -65535, 1, 8192, 0, 2), bmpEnd},
      {"BMP RLE8 30000 x 30000 in 1 KiB", "bmp", Bmp(30000, 30000, 8, 1024, 1, 256), bmpEnd},
      {"BMP 16000 x 16000 bit fields with a row", "bmp", Bmp(16000, 16000, 32, 70000), bmpEnd},
      {"PCX 65534 x 65534", "pcx", Pcx(65534, 65534, 8, 3, 1024), pcxEnd},
      {"TGA RLE 65535 x 65535", "tga", Tga(65535, 65535, 10, 24, 1024), tgaEnd},
      {"TGA raw 65535 x 65535", "tga", Tga(65535, 65535, 2, 24, 1024), tgaEnd},
      {"TIFF 60000 x 1000 in 1 KiB", "tif", Tiff(60000, 1000, 1024), tifEnd},
      {"PPM 65535 x 65535", "ppm", Pnm("P6 65535 65535 255\n", 1024), pnmEnd},
      {"PBM 2^31-1 x 1", "pbm", Pnm("P4 2147483647 1\n", 1024), pnmEnd},
      // Just above the storage cap of 1 GiB.
      {"BMP 32768 x 32769 8-bit", "bmp", Bmp(32768, 32769, 8, 40000, 0, 256), bmpEnd},
      {"PGM 32768 x 32769", "pgm", Pnm("P5 32768 32769 255\n", 40000), pnmEnd},
      {"TGA 32768 x 32769 8-bit grey", "tga", Tga(32768, 32769, 3, 8, 40000), tgaEnd},
      {"TIFF 32768 x 32769", "tif", Tiff(32768, 32769, 40000),
       "TIFF: Image size 32768 x 32769 x 8 bit out of range"},
  };
  for (const auto& c : cases) {
    TPixelGraphic g;
    const TOutcome o = ReadAs(c.file, c.extension, g);
    EXPECT_FALSE(o.loaded) << c.name;
    EXPECT_EQ(o.error, c.message) << c.name;
    EXPECT_LE(o.storage, kStorageWithoutData) << c.name;
  }
}

// --- Files cut short ---

// A 13 x 9 pattern written by our own writer for `extension`, under `options`.
Bytes Written(const char* extension, TBitCount bits, const std::function<void()>& options = {}) {
  const TFileOptions saved = FileOptions;
  if (options) options();
  TPixelGraphic source;
  test::FillPattern(source, 13, 9, bits,
                    bits == TBitCount::bc1   ? TPaletteIdent::pBlackWhite
                    : bits == TBitCount::bc4 ? TPaletteIdent::pSys16
                    : bits == TBitCount::bc8 ? TPaletteIdent::pGray256
                                             : TPaletteIdent::pTrueColor);
  TMemoryStream written;
  source.SaveToStreamAs(written, extension);
  FileOptions = saved;
  return written.Data();
}

// A complete PCX file (we write none): every byte of every line as a run of one.
Bytes PcxPicture(unsigned bits, unsigned planes) {
  const unsigned width = 13, height = 9, lineBytes = (width * bits + 15) / 16 * 2 * planes;
  Bytes file = Pcx(width, height, bits, planes, 2 * size_t{lineBytes} * height);
  if (bits == 8 && planes == 1) {
    file.push_back(0x0C);
    for (int i = 0; i < 768; ++i)
      file.push_back(static_cast<uint8_t>(i));
  }
  return file;
}

// A 4 x 3 run-length TGA, one run packet a row.
Bytes TgaRle() {
  Bytes file = Tga(4, 3, 10, 24, 0);
  for (uint8_t r = 0; r < 3; ++r)
    file.insert(file.end(), {0x83, r, 2, 3});
  return file;
}

// A GIF of one or two frames from the test encoder.
Bytes GifPicture(bool interlacedSecondFrame) {
  test::gif::TGifSpec spec;
  spec.globalBits = 3;
  spec.frames = {test::gif::Pattern(11, 7, 3)};
  if (interlacedSecondFrame) spec.frames.push_back(test::gif::Pattern(9, 10, 4, 4, true));
  return test::gif::MakeGif(spec);
}

struct TCutCase {
  const char* name;
  const char* extension;
  Bytes file;
  // Numbers in text end where the file does: a cut inside the last one leaves a sound file of
  // another picture, which no reader can tell from a cut.
  bool textNumbers = false;
};

// Where the last number of a text file starts.
size_t LastNumberStart(const Bytes& file) {
  size_t i = file.size();
  while (i > 0 && std::isspace(file[i - 1]))
    --i;
  while (i > 0 && std::isdigit(file[i - 1]))
    --i;
  return i;
}

// Every cut of a sound file either loads partly with a warning, loads the whole picture (only
// bytes after the pixels were lost), or fails with an engine message.
TEST(HostileFilesTest, EveryCutOfAFileLoadsWithAWarningOrFailsCleanly) {
  const auto binary = [] { FileOptions.PXMWriteBinary = true; };
  const TCutCase cases[] = {
      {"BMP 1-bit", "bmp", Written("bmp", TBitCount::bc1)},
      {"BMP 4-bit", "bmp", Written("bmp", TBitCount::bc4)},
      {"BMP 8-bit", "bmp", Written("bmp", TBitCount::bc8)},
      {"BMP 24-bit", "bmp", Written("bmp", TBitCount::bc24)},
      {"BMP RLE8", "bmp",
       Builder()
           .Text("BM")
           .Fill(12)
           .U32(40)
           .U32(4)
           .U32(3)
           .U16(1)
           .U16(8)
           .U32(1)
           .Fill(20)
           .Fill(1024, 9)
           .U8(2)
           .U8(1)
           .U8(0)
           .U8(0)
           .U8(0)
           .U8(3)
           .U8(4)
           .U8(5)
           .U8(6)
           .U8(0)
           .U8(0)
           .U8(0)
           .U8(4)
           .U8(7)
           .U8(0)
           .U8(1)
           .Data()},
      {"BMP 16-bit", "bmp", Bmp(5, 4, 16, 48)},
      {"PCX 1-bit", "pcx", PcxPicture(1, 1)},
      {"PCX 4 planes", "pcx", PcxPicture(1, 4)},
      {"PCX 8-bit", "pcx", PcxPicture(8, 1)},
      {"PCX 24-bit", "pcx", PcxPicture(8, 3)},
      {"TGA 8-bit", "tga", Written("tga", TBitCount::bc8)},
      {"TGA 24-bit", "tga", Written("tga", TBitCount::bc24)},
      {"TGA RLE", "tga", TgaRle()},
      {"PBM", "pbm", Written("pbm", TBitCount::bc1, binary)},
      {"PGM", "pgm", Written("pgm", TBitCount::bc8, binary)},
      {"PPM", "ppm", Written("ppm", TBitCount::bc24, binary)},
      {"PPM ASCII", "ppm", Written("ppm", TBitCount::bc24), true},
      {"TIFF 1-bit", "tif", Written("tif", TBitCount::bc1)},
      {"TIFF PackBits", "tif",
       Written("tif", TBitCount::bc8,
               [] { FileOptions.TIFFWriteCompression = kTIFFCompressionPackBits; })},
      {"TIFF Motorola", "tif",
       Written("tif", TBitCount::bc24, [] { FileOptions.TIFFWriteMotorola = true; })},
      {"JPEG", "jpg", Written("jpg", TBitCount::bc24)},
      {"JPEG progressive", "jpg",
       Written("jpg", TBitCount::bc24, [] { FileOptions.JPEGWriteProgressive = true; })},
      {"PNG 8-bit", "png", Written("png", TBitCount::bc8)},
      {"PNG 24-bit", "png", Written("png", TBitCount::bc24)},
      {"GIF", "gif", GifPicture(false)},
      {"GIF interlaced, two frames", "gif", GifPicture(true)},
  };
  for (const TCutCase& c : cases) {
    const Bytes& file = c.file;
    const std::string name = c.name;
    TPixelGraphic whole;
    ASSERT_TRUE(ReadAs(file, c.extension, whole).loaded) << name;
    int partial = 0, refused = 0;
    const size_t cuts = c.textNumbers ? LastNumberStart(file) + 1 : file.size();
    for (size_t n = 0; n < cuts; ++n) {
      SCOPED_TRACE(name + " cut to " + std::to_string(n) + " of " + std::to_string(file.size()));
      TPixelGraphic g;
      const TOutcome o =
          ReadAs(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(n)), c.extension, g);
      if (!o.loaded) {
        EXPECT_FALSE(o.error.empty());
        ++refused;
      } else if (test::StorageOf(g) != test::StorageOf(whole) ||
                 !std::ranges::equal(g.Palette(), whole.Palette())) {
        EXPECT_GT(o.warnings, 0) << "a different picture without a warning";
        ++partial;
      }
    }
    // Cutting into the pixels of any format loses something.
    EXPECT_GT(partial + refused, 0) << name;
  }
}

}  // namespace
}  // namespace orv
