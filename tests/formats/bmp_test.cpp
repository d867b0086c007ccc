/*
 * Tests reading and writing BMP files from both ends. Graphics are saved and loaded again with
 * their header fields checked, and files assembled byte by byte supply variants to the reader:
 * run-length coding, top-down rows, OS/2 headers, long headers and damaged data. Two entry points
 * are covered, loading into a TPixelGraphic, which throws on bad input, and GetFileInfo, which
 * returns false instead. The last test compares a folder of sample files with ImageMagick's
 * decoding and is skipped when that folder is absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/dib.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;
using test::U32At;

// GoogleTest builds a new fixture object for each test, so dir_ is not shared between tests, and a
// fixed file name in one cannot meet the same name in another.
class BmpFileTest : public ::testing::Test {
 protected:
  // FileOptions outlives the fixture; resetting it keeps a changed option from reaching the next
  // test.
  void TearDown() override { FileOptions = TFileOptions{}; }
  std::string Path(const std::string& name) { return dir_ / name; }
  test::TTempDir dir_{"bmp"};
};

using test::FillPattern;

TEST_F(BmpFileTest, WrittenFilesCarryConsistentHeadersAndRoundTrip) {
  struct Case {
    TBitCount bits;
    TPaletteIdent kind;
    uint32_t paletteEntries;
  };
  const Case cases[] = {
      {TBitCount::bc1, TPaletteIdent::pBlackWhite, 2},
      {TBitCount::bc4, TPaletteIdent::pSys16, 16},
      {TBitCount::bc8, TPaletteIdent::pSpecial216, 216},
      {TBitCount::bc24, TPaletteIdent::pTrueColor, 0},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    FillPattern(g, 7, 5, c.bits, c.kind);
    const std::string name = Path("round.bmp");
    g.SaveToFile(name);
    const std::vector<uint8_t> d = ReadFileBytes(name);
    // The file header takes 14 bytes and the info header 40. Stopping here when they are missing
    // keeps the fixed offsets below inside the buffer.
    ASSERT_GE(d.size(), 54u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(U32At(d, 2), d.size());  // file size field
    // The pixels begin after the colour table of 4 bytes per entry, so 216 entries give 54 + 864 =
    // 918.
    EXPECT_EQ(U32At(d, 10), 54 + 4 * c.paletteEntries);
    EXPECT_EQ(U32At(d, 14), 40u);
    EXPECT_EQ(U32At(d, 46), c.paletteEntries);

    TPixelGraphic back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.BitCount(), c.bits);
    EXPECT_EQ(back.PaletteIdent(), c.kind);
    // memcmp reads g's size from both buffers, so unequal sizes must end the test first.
    ASSERT_EQ(back.ImageSize(), g.ImageSize());
    EXPECT_EQ(0, std::memcmp(back.Bits(), g.Bits(), static_cast<size_t>(g.ImageSize())));
  }
}

TEST_F(BmpFileTest, StreamsAndFormData) {
  TPixelGraphic g;
  FillPattern(g, 3, 3, TBitCount::bc8, TPaletteIdent::pGray256);
  TMemoryStream s;
  s.WriteU8(0xAA);  // the graphic sits inside a larger stream
  g.WriteData(s);
  s.WriteU8(0xBB);
  // The six bytes left out of the count are the two guard bytes and four more that WriteData
  // spends outside the counted length. The low two bytes of the little-endian length are enough
  // for this small picture.
  EXPECT_EQ(s.Data()[1] | s.Data()[2] << 8, static_cast<int>(s.Size()) - 6);
  s.SetPosition(1);
  TPixelGraphic back;
  int changes = 0;
  back.OnChange = [&](TPixelGraphic&) { ++changes; };
  back.ReadData(s);
  // However many properties the load replaces, listeners hear of it once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.ReadU8(), 0xBB);  // positioned after the graphic
  EXPECT_EQ(back.PixelIndex(2, 1), g.PixelIndex(2, 1));

  TMemoryStream plain;
  g.SaveToStream(plain);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  plain.SetPosition(0);
  TPixelGraphic fromStream;
  fromStream.LoadFromStream(plain);
  EXPECT_EQ(fromStream.PaletteIdent(), TPaletteIdent::pGray256);
}

// A hand-made BMP: file header, info header with the given fields, colour table, pixel bytes.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& pixels, uint32_t colors = 0) {
  std::vector<uint8_t> d;
  // BMP fields are little-endian; writing them byte by byte makes the result independent of the
  // machine's own byte order.
  auto u16 = [&](uint32_t v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  d.push_back('B');
  d.push_back('M');
  u32(0);
  u32(0);
  u32(54 + 4 * colors);
  u32(40);
  // The cast keeps the bit pattern of a negative value. On the next line a height of -2 becomes
  // 0xFFFFFFFE, the mark of a top-down picture.
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(bits);
  u32(compression);
  u32(static_cast<uint32_t>(pixels.size()));
  u32(0);
  u32(0);
  u32(colors);
  u32(0);
  // Each entry is a grey equal to its index, such as 0x020202 for entry 2; with colors at 0 no
  // table is written.
  for (uint32_t i = 0; i < colors; ++i)
    u32(i * 0x010101);
  d.insert(d.end(), pixels.begin(), pixels.end());
  return d;
}

TEST_F(BmpFileTest, HeaderInformation) {
  struct Case {
    std::vector<uint8_t> file;
    const char* subType;
    int bits, width, height;
    const char* colors;
  };
  const std::vector<uint8_t> px24(12, 0);
  // The colour text follows the bit depth and not the table, so 8 bits with 3 entries still reads
  // "256". A negative height is reported as positive and named in the subtype. In the RLE8 data,
  // 4,1 is a run of four pixels of index 1, 0,0 ends the row and 0,1 ends the picture.
  const Case cases[] = {
      {MakeBmp(2, 2, 24, 0, px24), "Windows, RGB", 24, 2, 2, "16.7M"},
      {MakeBmp(2, -2, 24, 0, px24), "Windows, RGB, Top-Down", 24, 2, 2, "16.7M"},
      {MakeBmp(4, 2, 8, 1, {4, 1, 0, 0, 4, 2, 0, 1}, 3), "Windows, RLE8", 8, 4, 2, "256"},
      {MakeBmp(4, 1, 4, 2, {4, 0x12, 0, 1}, 2), "Windows, RLE4", 4, 4, 1, "16"},
      {MakeBmp(1, 1, 16, 3, {0, 0, 0, 0}), "Windows", 16, 1, 1, "64K"},
      {MakeBmp(1, 1, 32, 0, {0, 0, 0, 0}), "Windows, RGB", 32, 1, 1, "16.7M"},
      {MakeBmp(9, 1, 1, 0, {0, 0, 0, 0}, 2), "Windows, RGB", 1, 9, 1, "2"},
  };
  for (const Case& c : cases) {
    const std::string name = Path("info.bmp");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // GetFileInfo opens it.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()),
               static_cast<std::streamsize>(c.file.size()));
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(name, 0, info)) << c.subType;
    EXPECT_EQ(info.Type, "Bitmap");
    EXPECT_EQ(info.Info.SubType, c.subType);
    EXPECT_EQ(info.Info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.Info.Width, c.width);
    EXPECT_EQ(info.Info.Height, c.height);
    EXPECT_EQ(info.Info.Colors, c.colors);
    EXPECT_EQ(info.Info.GraphicCount, 1);
    EXPECT_TRUE(info.Info.Options.empty());
    // This call reuses the info filled above, so the empty Type afterwards shows that a failure
    // clears earlier results.
    EXPECT_FALSE(GetFileInfo(name, 1, info));  // one image only
    EXPECT_TRUE(info.Type.empty());
  }
  // An OS/2 bitmap.
  std::vector<uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,   12,  0,
                              0,   0,   3, 0, 2, 0, 1, 0, 1, 0, 0,  0, 0, 255, 255, 255};
  // The headers and two 3-byte colours fill 14 + 12 + 6 = 32 bytes, the pixel offset stated in the
  // file. Two rows of 3 one-bit pixels follow, each padded to 4 bytes.
  os2.resize(os2.size() + 8, 0);
  const std::string name = Path("os2.bmp");
  test::WriteFileBytes(name, os2);
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(name, 0, info));
  EXPECT_EQ(info.Info.SubType, "OS/2");
  TPixelGraphic g;
  g.LoadFromFile(name);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pBlackWhite);
}

TEST_F(BmpFileTest, FileInfoFailsQuietly) {
  TFileInfo info;
  EXPECT_FALSE(GetFileInfo("", 0, info));
  EXPECT_FALSE(GetFileInfo(Path("missing.bmp"), 0, info));
  EXPECT_FALSE(GetFileInfo(dir_.Path().string() + "/", 0, info));
  const std::string text = Path("text.bmp");
  std::ofstream(text) << "not a picture";
  EXPECT_FALSE(GetFileInfo(text, 0, info));
  const std::string broken = Path("broken.bmp");
  // The right signature gets this file past a check of the first two bytes, so the failure has to
  // come from the header.
  std::ofstream(broken, std::ios::binary) << "BM and then nothing useful";
  EXPECT_FALSE(GetFileInfo(broken, 0, info));
  EXPECT_TRUE(info.Type.empty());
  EXPECT_EQ(info.Info.Width, 0);
}

TEST_F(BmpFileTest, LoadErrorsCarryTheFormatPrefix) {
  struct Case {
    std::vector<uint8_t> file;
    const char* message;
  };
  // The first file ends inside the file header. The second asks for run-length coding with a
  // negative height, a pairing the BMP format does not allow.
  const Case cases[] = {
      {{'B', 'M', 1, 2}, "BMP: Unexpected end of file"},
      {MakeBmp(2, -2, 8, 1, {0, 1}), "BMP: BitmapInfoHeader.biCompression invalid"},
  };
  for (const Case& c : cases) {
    TMemoryStream s{std::vector<uint8_t>(c.file)};
    TPixelGraphic g;
    try {
      g.LoadFromStream(s);
      // ADD_FAILURE lets the loop go on to the next case, whereas FAIL would leave the test.
      ADD_FAILURE() << c.message;
    } catch (const EPGBMPFileFormatReader& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TPixelGraphic g;
  try {
    g.LoadFromFile(Path("nowhere.bmp"));
    FAIL();
  } catch (const EPGStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere.bmp"), std::string::npos);
  }
}

// The longer headers today's programs write: their masks are used, the rest skipped, and the
// facts name the header.
TEST_F(BmpFileTest, LongerHeadersAreReadAndNamed) {
  auto u16 = [](std::vector<uint8_t>& d, unsigned v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](std::vector<uint8_t>& d, uint32_t v) {
    u16(d, v & 0xFFFF);
    u16(d, v >> 16);
  };
  // A 2 x 1 picture after a header of `size` bytes: full red and full blue in 16-bit 5-6-5 bit
  // fields (widened to 255), or an 8-bit OS/2 picture.
  auto make = [&](uint32_t size, uint32_t compression, bool os2) {
    std::vector<uint8_t> dib;
    u32(dib, size);
    u32(dib, 2);
    u32(dib, 1);
    u16(dib, 1);
    u16(dib, os2 ? 8 : 16);
    u32(dib, compression);
    // These five zeros complete the common 40 bytes; with the three masks the header reaches 52,
    // and resize supplies the rest, 4 bytes for a size of 56 and 72 for 124.
    for (int i = 0; i < 5; ++i) u32(dib, 0);
    if (!os2)
      for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) u32(dib, mask);
    dib.resize(size, 0xEE);  // colour space, profile facts: skipped
    if (os2) {
      // The zero colour count above stands for a full table of 256. Entry 1 is stored as the bytes
      // 00 80 FF 00, in the order blue, green, red, which reads back as RGB(0xFF, 0x80, 0). The
      // pixel row is index 1, index 0 and two bytes of padding.
      for (int i = 0; i < 256; ++i) u32(dib, static_cast<uint32_t>(i == 1 ? 0x00FF8000 : 0));
      dib.insert(dib.end(), {1, 0, 0, 0});
    } else {
      u16(dib, 0xF800);  // red
      u16(dib, 0x001F);  // blue
    }
    std::vector<uint8_t> file = {'B', 'M'};
    u32(file, static_cast<uint32_t>(14 + dib.size()));
    u32(file, 0);
    u32(file, 14 + size + (os2 ? 1024 : 0));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
  };
  struct Case {
    uint32_t size, compression;
    bool os2;
    const char* subType;
    TColor left, right;
  };
  const Case cases[] = {
      {108, 3, false, "Windows V4", RGB(0xFF, 0, 0), RGB(0, 0, 0xFF)},
      {124, 3, false, "Windows V5", RGB(0xFF, 0, 0), RGB(0, 0, 0xFF)},
      {56, 3, false, "Windows V3", RGB(0xFF, 0, 0), RGB(0, 0, 0xFF)},
      {124, 6, false, "Windows V5", RGB(0xFF, 0, 0), RGB(0, 0, 0xFF)},
      {64, 0, true, "OS/2 2.x, RGB", RGB(0xFF, 0x80, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subType);
    const std::string name = Path("long.bmp");
    test::WriteFileBytes(name, make(c.size, c.compression, c.os2));
    TPixelGraphic g;
    g.LoadFromFile(name);
    EXPECT_EQ(g.Pixels(0, 0), c.left);
    EXPECT_EQ(g.Pixels(1, 0), c.right);
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(name, 0, info));
    EXPECT_EQ(info.Info.SubType, c.subType);
  }
  // OS/2's compression 3 is Huffman coding, which is not read.
  test::WriteFileBytes(Path("huffman.bmp"), make(64, 3, true));
  TPixelGraphic g;
  EXPECT_THROW(g.LoadFromFile(Path("huffman.bmp")), EPGBMPFileFormatReader);
  // A header cut short inside its extension is a fault, not a read past the end.
  std::vector<uint8_t> cut = make(124, 3, false);
  // The header still claims 124 bytes but only 70 remain. The masks end at byte 52 and are intact,
  // so the fault lies in the part the reader skips.
  cut.resize(14 + 70);
  test::WriteFileBytes(Path("cut.bmp"), cut);
  EXPECT_THROW(g.LoadFromFile(Path("cut.bmp")), EPGBMPFileFormatReader);
}

// Every valid BMP of the shared corpus loads with ImageMagick's pixels, or is one of the files
// below, each with the reason it differs or is refused; the broken ones fail cleanly.
TEST(BmpCorpusTest, ValidFilesLoadAsImageMagickDecodesThem) {
  const fs::path root = test::CorpusFolder("bmp");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  using test::Differs, test::Refused;
  // Channels narrower than 8 bits are widened by the engine's shift-and-fill rule
  // (BMPExpand16Bit), where ImageMagick scales them proportionally (or, for some masks, only
  // shifts them); wider ones are cut to their top 8 bits, where it rounds. The limits are what
  // the rules allow for the narrowest channel of each file: 8 for 5 and 6 bits, 16 for 4 bits,
  // 127 for a 1-bit channel that ImageMagick shifts to 128 and we fill to 255.
  const std::string widened = "narrow channels widened by shift and fill, not scaled";
  // A 10-bit value of 3 shows the limit of 1: its top 8 bits give 0, while 3 * 255 / 1023 = 0.75
  // rounds to 1.
  const std::string cut = "10- and 11-bit channels cut to 8 bits, not rounded";
  const test::TCorpusTable expected = {
      {"pal2.bmp", Refused("2 bits per pixel are not a BMP depth the reader takes")},
      {"pal1huffmsb.bmp", Refused("OS/2 Huffman coding is not read")},
      {"pal8os2v2-16.bmp", Refused("a 16-byte OS/2 2.x header is not read")},
      {"rgb24jpeg.bmp", Refused("embedded JPEG data is not read")},
      {"rgb24png.bmp", Refused("embedded PNG data is not read")},
      {"rgb24rle24.bmp", Refused("OS/2 24-bit run-length coding is not read")},
      {"rgba64.bmp", Refused("64 bits per pixel are not read")},
      {"rgb16.bmp", Differs(widened, 8)},
      {"rgb16-565.bmp", Differs(widened, 8)},
      {"rgb16-565pal.bmp", Differs(widened, 8)},
      {"rgb16bfdef.bmp", Differs(widened, 8)},
      {"rgb16-231.bmp", Differs(widened, 127)},
      {"rgba16-4444.bmp", Differs(widened, 16)},
      {"rgba16-5551.bmp", Differs(widened, 8)},
      {"V3_A4_R4_G4_B4.bmp", Differs(widened, 16)},
      {"V4_R5_G6_B5.bmp", Differs(widened, 8)},
      {"rgb32-111110.bmp", Differs(cut, 1)},
      {"rgba32-1010102.bmp", Differs(cut, 1)},
      // ImageMagick 6 misplaces this OS/2 2.x file's colour table; ours equals its twin pal8.bmp
      // (checked below).
      {"pal8os2v2.bmp", Differs("ImageMagick misreads it")},
  };
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("bmp").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  if (fs::exists(root / "pal8os2v2.bmp") && fs::exists(root / "pal8.bmp")) {
    TPixelGraphic os2, windows;
    os2.LoadFromFile((root / "pal8os2v2.bmp").string());
    windows.LoadFromFile((root / "pal8.bmp").string());
    // The loop below applies os2's coordinates to both pictures, so their sizes must agree before
    // it starts.
    ASSERT_EQ(os2.Width(), windows.Width());
    ASSERT_EQ(os2.Height(), windows.Height());
    // Counting the differences gives one failure with a total instead of a message for each pixel.
    int differing = 0;
    for (int y = 0; y < os2.Height(); ++y)
      for (int x = 0; x < os2.Width(); ++x) differing += os2.Pixels(x, y) != windows.Pixels(x, y);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace orv
