/*
 * Builds small icon files in memory, some valid and some with one deliberate fault, and checks
 * what the registered ICO reader makes of them. IconImage describes one picture and can tell both
 * its stored bytes and the colours a reader should show; IconFile adds the directory around the
 * pictures, and MakeIcon joins the two into a file. Read and Info run the reader on such bytes,
 * while ReadOutcome and InfoOutcome turn its exceptions into text that tables can compare. The
 * later tests damage a file byte by byte and walk a folder of real icons, with ImageMagick as the
 * reference where it is installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/format_registry.h"
#include "formats/ico_codec.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Little-endian words, as icon files store them.
void PutU16(Bytes& d, unsigned v) {
  // The low byte goes first and bits above 16 are dropped by the casts, so 0x0128 is stored as 28
  // 01.
  d.push_back(static_cast<uint8_t>(v));
  d.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& d, uint32_t v) {
  // The low half goes first to keep the whole word little-endian: 40 becomes 28 00 00 00.
  PutU16(d, v & 0xFFFF);
  PutU16(d, v >> 16);
}

constexpr TColor kWhite = RGB(255, 255, 255);
// The reader's two refusals. This one is for a file whose header or directory does not hold up,
// and GetInfo raises it too; the other is for an image number or an image that Read will not take.
const std::string kNotAnIcon = "Not an Icon file";
const std::string kIndexOutOfBounds = "Index out of bounds";

// Palette entry i of the made icons: distinct for every index and never white, so that a
// masked pixel is told apart from any palette colour.
TColor PaletteColor(unsigned i) {
  // Red is the index itself, which keeps 0 to 255 distinct, and the fixed blue rules out white.
  // Entry 100 gives RGB(100, 44, 64), as 300 & 0xFF is 44.
  return RGB(i, (i * 3) & 0xFF, 0x40);
}

// One image of an icon file made to order: info header, palette, pixel rows, mask rows.
struct IconImage {
  // The defaults make an image the reader accepts: 40 bytes of header, 64 of palette and 24 rows
  // of 12 + 4 bytes, 488 in all.
  int width = 24, height = 24, bits = 4;
  int paletteEntries = -1;  // stored entries; -1: the full 2^bits (none above 8 bits)
  bool padRows = true;      // pixel and mask rows padded to 4 bytes
  // Changes the size written in the directory and leaves the image data alone, so the two
  // disagree.
  int resourceSizeDelta = 0;
  // Row 0 at the top.
  std::function<unsigned(int, int)> index = [](int x, int y) { return unsigned(x * 3 + y * 5); };
  // True sets the pixel's mask bit. The default pattern moves by two pixels from row to row, so a
  // mask read upside down or shifted shows up.
  std::function<bool(int, int)> masked = [](int x, int y) { return (x + 2 * y) % 7 == 0; };

  // Cutting to the low bits lets one index function serve each palette depth: at 4 bits, pixel
  // (10, 2) gives 40 & 15 = 8. The test on bits also keeps the shift from running with 32, which
  // would be undefined.
  unsigned IndexAt(int x, int y) const { return bits <= 8 ? index(x, y) & ((1u << bits) - 1) : 0; }
  // The mask wins over the palette. With the default patterns (1, 3) is masked and white, while
  // (1, 0) has index 3 and shows RGB(3, 9, 64).
  TColor Expected(int x, int y) const {
    return masked(x, y) ? kWhite : PaletteColor(IndexAt(x, y));
  }

  // Lays out the image as an icon stores it: info header, palette, pixel rows and mask rows, with
  // both sets of rows from the bottom up.
  Bytes Data() const {
    Bytes d;
    const auto u16 = [&](unsigned v) { PutU16(d, v); };
    const auto u32 = [&](uint32_t v) { PutU32(d, v); };
    // Rounds the bits up to whole bytes, then to a multiple of 4 if rows are padded. Width 13 at 4
    // bits is 52 bits, so 7 bytes, padded to 8.
    auto rowBytes = [&](int b) {
      const int bytes = (width * b + 7) / 8;
      return padRows ? (bytes + 3) / 4 * 4 : bytes;
    };
    u32(40);
    u32(uint32_t(width));
    // An icon's info header counts pixel rows and mask rows together, so a picture 24 high is
    // stored as 48.
    u32(uint32_t(2 * height));
    u16(1);
    u16(unsigned(bits));
    // Compression 0 means plain, uncompressed rows.
    u32(0);
    u32(uint32_t((rowBytes(bits) + rowBytes(1)) * height));
    // Resolution and colour counts. Zero colours used stands for the full palette of the depth,
    // and it stays zero even when paletteEntries stores fewer.
    for (int i = 0; i < 4; ++i)
      u32(0);
    const int entries = paletteEntries >= 0 ? paletteEntries : bits <= 8 ? 1 << bits : 0;
    for (int i = 0; i < entries; ++i) {
      const TColor c = PaletteColor(unsigned(i));
      // Palette entries are stored as blue, green, red and a zero byte.
      d.insert(d.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    for (int y = height - 1; y >= 0; --y) {
      Bytes row(size_t(rowBytes(bits)), 0);
      // Above 8 bits the loop does not run, so the row keeps its proper length but holds zeros.
      // That is enough for images meant to be refused.
      for (int x = 0; x < width && bits <= 8; ++x) {
        const size_t bit = size_t(x) * size_t(bits);
        // The leftmost pixel takes the highest bits. At 4 bits x = 0 is shifted by 4 and x = 1 by
        // 0, both in byte 0. Depths 1, 2, 4 and 8 divide a byte evenly, so no index crosses into
        // the next one.
        row[bit / 8] |= uint8_t(IndexAt(x, y) << (8 - bits - bit % 8));
      }
      d.insert(d.end(), row.begin(), row.end());
    }
    for (int y = height - 1; y >= 0; --y) {
      Bytes row(size_t(rowBytes(1)), 0);
      // One bit per pixel, highest bit first: x = 9 sets 0x40 in byte 1.
      for (int x = 0; x < width; ++x)
        if (masked(x, y)) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
      d.insert(d.end(), row.begin(), row.end());
    }
    return d;
  }
};

// A recipe for a whole file. The defaults give a valid icon with one image, so a test needs to
// change just the field it wants to be wrong.
struct IconFile {
  uint16_t reserved = 0, type = 1;
  int count = -1;  // the directory's count; -1: the number of images
  std::vector<IconImage> images = {IconImage{}};
  uint32_t offsetDelta = 0;  // added to every entry's offset
  size_t cut = 0;            // bytes taken off the end
  size_t spare = 0;          // zero bytes added at the end
};

// Directory entries go straight to the result while image data gathers in a second buffer, since
// the entries must come first but need the size of the data.
Bytes MakeIcon(const IconFile& f) {
  Bytes d;
  const auto u16 = [&](unsigned v) { PutU16(d, v); };
  const auto u32 = [&](uint32_t v) { PutU32(d, v); };
  u16(f.reserved);
  u16(f.type);
  u16(unsigned(f.count >= 0 ? f.count : int(f.images.size())));
  // Image data begins after 6 bytes of header and 16 per entry, so at 22 for one image and 38 for
  // two. The real number of images counts here, not f.count, so a false count leaves the offsets
  // true.
  uint32_t offset = uint32_t(6 + 16 * f.images.size());
  Bytes data;
  for (const IconImage& image : f.images) {
    const Bytes bytes = image.Data();
    d.push_back(uint8_t(image.width));
    d.push_back(uint8_t(image.height));
    // The entry's colour count is one byte: 16 for 4 bits, but 0 from 8 bits up, where 256 would
    // not fit.
    d.push_back(uint8_t(image.bits < 8 ? 1 << image.bits : 0));
    d.push_back(0);
    u16(1);
    u16(unsigned(image.bits));
    // The sum is made in signed 64 bits so that a negative delta works: 488 with -4 is stored as
    // 484.
    u32(uint32_t(int64_t(bytes.size()) + image.resourceSizeDelta));
    u32(offset + f.offsetDelta);
    offset += uint32_t(bytes.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  d.insert(d.end(), data.begin(), data.end());
  // Cut and spare are settled in one resize; where the file grows, the new bytes are zero.
  d.resize(d.size() - f.cut + f.spare);
  return d;
}

// Looks the reader up in the application's own list, so these tests also depend on it being
// registered there. A missing reader throws and so fails the calling test.
TFileFormatReader& Reader() {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "ico") return *r;
  throw std::logic_error("no ICO reader");
}

// Wraps the bytes in a fresh stream for each call, so no position carries over from an earlier
// read.
void Read(const Bytes& data, TPixelGraphic& g, int index = 0) {
  TReadOnlyMemoryStream s(data);
  Reader().Read(s, g, index);
}

TGraphicInfo Info(const Bytes& data, int index = 0) {
  TReadOnlyMemoryStream s(data);
  return Reader().GetInfo(s, index);
}

// The reader's message, or "loaded"; any exception but the reader's own is a failure.
std::string ReadOutcome(const Bytes& data, int index = 0) {
  TPixelGraphic g;
  try {
    Read(data, g, index);
    return "loaded";
  } catch (const EPGIcoFileFormatReader& e) {
    return e.what();
  }
}
std::string InfoOutcome(const Bytes& data) {
  try {
    Info(data);
    return "read";
  } catch (const EPGIcoFileFormatReader& e) {
    return e.what();
  }
}

// The size is asserted first because the pixel loops below run over the expected width and height;
// a mismatch leaves the function before they start.
void ExpectPicture(const TPixelGraphic& g, const IconImage& image) {
  ASSERT_EQ(g.Width(), image.width);
  ASSERT_EQ(g.Height(), image.height);
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);
  EXPECT_EQ(g.PaletteCount(), 0);
  EXPECT_TRUE(g.Transparent());
  EXPECT_EQ(g.TransparentColor(), kWhite);
  // Counts each wrong pixel but reports the first five, which keeps a badly decoded picture from
  // flooding the log.
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (g.Pixels(x, y) != image.Expected(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);
}

IconImage Sized(int width, int height, int bits) {
  IconImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  return image;
}

IconFile OneImage(IconImage image) {
  IconFile f;
  f.images = {std::move(image)};
  return f;
}

// Padding is where rows go wrong most easily: 33 pixels at 1 bit fill 5 bytes of an 8-byte row, so
// a reader that skipped the padding step would shift the rows that follow.
TEST(IcoReadTest, PaletteImagesLoadAs24BitWithMaskedPixelsWhite) {
  // Sizes at both limits, and widths whose pixel and mask rows need padding.
  const IconImage cases[] = {
      Sized(24, 24, 4), Sized(8, 8, 1),  Sized(64, 64, 8), Sized(33, 17, 1),
      Sized(13, 9, 4),  Sized(9, 64, 8), Sized(64, 8, 4),  Sized(47, 30, 1),
  };
  for (const IconImage& image : cases) {
    SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                 std::to_string(image.bits) + " bit");
    TPixelGraphic g;
    Read(MakeIcon(OneImage(image)), g);
    ExpectPicture(g, image);
  }
}

// The 32-bit image in the middle is refused when asked for, yet its neighbours on both sides still
// load from the same file.
TEST(IcoReadTest, ChoosesTheImageByIndexAndJudgesEachOnItsOwn) {
  IconFile f;
  f.images = {Sized(16, 16, 1), Sized(32, 32, 32), Sized(48, 40, 8)};
  // Image 2 gets a mask of its own, so a mask taken from another image would be noticed.
  f.images[2].masked = [](int x, int) { return x < 3; };
  const Bytes data = MakeIcon(f);
  for (int i : {0, 2}) {
    TPixelGraphic g;
    Read(data, g, i);
    ExpectPicture(g, f.images[size_t(i)]);
  }
  EXPECT_EQ(ReadOutcome(data, 1), kIndexOutOfBounds);
  EXPECT_EQ(ReadOutcome(data, 3), kIndexOutOfBounds);
  EXPECT_EQ(ReadOutcome(data, -1), kIndexOutOfBounds);
}

TEST(IcoReadTest, RefusesWhatItCannotRead) {
  auto with = [](std::function<void(IconFile&)> change) {
    IconFile f;
    change(f);
    return MakeIcon(f);
  };
  // A PNG-coded entry: the PNG signature where the info header would be.
  Bytes pngData = MakeIcon(IconFile{});
  const uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Byte 22 is where the first image begins, 6 + 16. Overwriting in place keeps the length, so the
  // directory still fits the file and the refusal comes from the content.
  std::copy(std::begin(pngSignature), std::end(pngSignature), pngData.begin() + 22);

  const struct {
    const char* name;
    Bytes data;
    const std::string& message;
    bool infoRefused;  // GetInfo refuses too (it reads only the directory and headers)
  } cases[] = {
      {"128 x 128", MakeIcon(OneImage(Sized(128, 128, 4))), kIndexOutOfBounds, false},
      {"32 bit", MakeIcon(OneImage(Sized(32, 32, 32))), kIndexOutOfBounds, false},
      {"24 bit", MakeIcon(OneImage(Sized(32, 32, 24))), kIndexOutOfBounds, false},
      {"2 bit", MakeIcon(OneImage(Sized(32, 32, 2))), kIndexOutOfBounds, false},
      {"7 wide", MakeIcon(OneImage(Sized(7, 16, 4))), kIndexOutOfBounds, false},
      {"65 high", MakeIcon(OneImage(Sized(16, 65, 1))), kIndexOutOfBounds, false},
      {"size in the directory 4 too large", with([](IconFile& f) {
         f.images[0].resourceSizeDelta = 4;
         // The spare bytes keep the enlarged entry inside the file, so the mismatch with the
         // image's own size is what gets it refused.
         f.spare = 4;
       }),
       kIndexOutOfBounds, false},
      {"size in the directory 4 too small",
       with([](IconFile& f) { f.images[0].resourceSizeDelta = -4; }), kIndexOutOfBounds, false},
      {"palette of 8 entries for 4 bits", with([](IconFile& f) { f.images[0].paletteEntries = 8; }),
       kIndexOutOfBounds, false},
      {"rows not padded", with([](IconFile& f) {
         // Unpadded, this image takes 40 + 64 + 9 * (5 + 2) = 167 bytes, and the directory says so
         // truthfully; padded rows would make it 212.
         f.images[0] = Sized(9, 9, 4);
         f.images[0].padRows = false;
       }),
       kIndexOutOfBounds, false},
      {"PNG-coded image", pngData, kIndexOutOfBounds, false},
      {"cursor file", with([](IconFile& f) { f.type = 2; }), kNotAnIcon, true},
      {"type 0", with([](IconFile& f) { f.type = 0; }), kNotAnIcon, true},
      {"reserved word 1", with([](IconFile& f) { f.reserved = 1; }), kNotAnIcon, true},
      {"no entries", with([](IconFile& f) { f.count = 0; }), kNotAnIcon, true},
      {"entries beyond the file", with([](IconFile& f) { f.count = 100; }), kNotAnIcon, true},
      {"entry data one byte beyond the file", with([](IconFile& f) { f.offsetDelta = 1; }),
       kNotAnIcon, true},
      {"entry data far beyond the file", with([](IconFile& f) { f.offsetDelta = 0xFFFFFF00; }),
       kNotAnIcon, true},
      {"last byte missing", with([](IconFile& f) { f.cut = 1; }), kNotAnIcon, true},
      {"empty file", {}, kNotAnIcon, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadOutcome(c.data), c.message);
    EXPECT_EQ(InfoOutcome(c.data), c.infoRefused ? c.message : "read");
  }
}

TEST(IcoReadTest, ProgressPerRowAndAbort) {
  const IconImage image = Sized(24, 24, 4);
  const Bytes data = MakeIcon(OneImage(image));
  std::vector<std::pair<int, int>> steps;
  int starts = 0, ends = 0;
  TPixelGraphic g;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    steps.emplace_back(step, max);
    // The abort is asked for once row 5 has been reported, and the read then returns without an
    // exception.
    abort = step == 5;
  };
  Read(data, g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // Steps 0 to 5 make six reports, the last being the one that asked for the abort.
  ASSERT_EQ(steps.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(steps[size_t(i)], std::make_pair(i, 24));
  // Rows up to the abort are there, the rest stay as the storage was made.
  for (int x = 0; x < image.width; ++x) {
    // A decoded pixel of this icon is white or has blue 0x40, so black in row 6 can only mean that
    // the row was not written.
    EXPECT_EQ(g.Pixels(x, 5), image.Expected(x, 5));
    EXPECT_EQ(g.Pixels(x, 6), RGB(0, 0, 0));
  }
}

TEST(IcoInfoTest, OneImageAndSeveral) {
  auto files = [](std::vector<IconImage> images) {
    IconFile f;
    f.images = std::move(images);
    return MakeIcon(f);
  };
  // Height stands before width in the expected values, as the 16 x 32 image shows. With several
  // images, depth and size come from the first one and the two texts span them all; a 32-bit image
  // leaves the upper end of the colours open.
  const struct {
    const char* name;
    Bytes data;
    TGraphicInfo info;
  } cases[] = {
      {"one 16-colour image", files({Sized(24, 24, 4)}), {1, 4, "16", 24, 24, "", ""}},
      {"one 2-colour image", files({Sized(16, 32, 1)}), {1, 1, "2", 32, 16, "", ""}},
      {"one 256-colour image", files({Sized(48, 48, 8)}), {1, 8, "256", 48, 48, "", ""}},
      {"one 32-bit image", files({Sized(32, 32, 32)}), {1, 32, "", 32, 32, "", ""}},
      {"several",
       files({Sized(24, 24, 4), Sized(32, 32, 8), Sized(16, 16, 1)}),
       {3, 4, "", 24, 24, "Colors 2..256", "Sizes 16..32"}},
      {"several with sizes the reader refuses",
       files({Sized(128, 128, 32), Sized(48, 48, 8)}),
       {2, 32, "", 128, 128, "Colors 256..", "Sizes 48..128"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGraphicInfo info = Info(c.data);
    EXPECT_EQ(info.GraphicCount, c.info.GraphicCount);
    EXPECT_EQ(info.BitsPerPixel, c.info.BitsPerPixel);
    EXPECT_EQ(info.Colors, c.info.Colors);
    EXPECT_EQ(info.Height, c.info.Height);
    EXPECT_EQ(info.Width, c.info.Width);
    EXPECT_EQ(info.Options, c.info.Options);
    EXPECT_EQ(info.SubType, c.info.SubType);
  }
}

TEST(IcoFormatTest, RegisteredAndChosenBySignature) {
  const TFileFormatReader& r = Reader();
  EXPECT_EQ(r.Description(), "Windows Icon");
  EXPECT_EQ(r.ClassName(), "tIcoFileFormatReader");
  EXPECT_TRUE(r.CheckSignature());
  // Bytes 4 and 5 are the little-endian image count and must not be zero: 1, 0 is one image and 0,
  // 1 is 256.
  const struct {
    TSignature header;
    bool icon;
  } signatures[] = {
      {{0, 0, 1, 0, 1, 0}, true},  {{0, 0, 1, 0, 0, 1}, true},
      {{0, 0, 2, 0, 1, 0}, false},  // cursors are not icons
      {{0, 0, 1, 0, 0, 0}, false}, {{1, 0, 1, 0, 1, 0}, false},
      {{0, 1, 1, 0, 1, 0}, false},
  };
  for (const auto& s : signatures)
    EXPECT_EQ(r.IsSignature(s.header), s.icon);

  // Loading a file picks the reader by content, whatever the name.
  const IconImage image = Sized(24, 24, 4);
  test::TTempDir dir("ico");
  test::WriteFileBytes(dir / "icon.dat", MakeIcon(OneImage(image)));
  TPixelGraphic g;
  g.LoadFromFile(dir / "icon.dat");
  ExpectPicture(g, image);
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(dir / "icon.dat", 0, info));
  EXPECT_EQ(info.Type, "Windows Icon");
}

// The sample is 350 bytes long: 38 of directory, 112 for the 8 x 8 image and 200 for the 9 x 8
// one.
TEST(IcoHostileTest, EveryCutAndEveryChangedByteEndsCleanly) {
  IconFile f;
  f.images = {Sized(8, 8, 1), Sized(9, 8, 4)};
  const Bytes whole = MakeIcon(f);
  EXPECT_EQ(ReadOutcome(whole, 1), "loaded");
  // The last image ends the file, so every cut leaves an entry whose data is missing.
  for (size_t n = 0; n < whole.size(); ++n) {
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(ReadOutcome(cut), kNotAnIcon) << n << " bytes";
    EXPECT_EQ(InfoOutcome(cut), kNotAnIcon) << n << " bytes";
  }
  // Flips the lowest bit, the highest bit and then all bits of one byte at a time, and tries both
  // images after each change.
  for (size_t at = 0; at < whole.size(); ++at)
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = whole;
      changed[at] ^= flip;
      for (int index : {0, 1}) {
        const std::string outcome = ReadOutcome(changed, index);
        EXPECT_TRUE(outcome == "loaded" || outcome == kNotAnIcon || outcome == kIndexOutOfBounds)
            << outcome << " at " << at;
      }
      // The result does not matter here, but an exception of another type would pass through
      // InfoOutcome and fail the test.
      InfoOutcome(changed);
    }
}

// The corpus's icons and cursors. ImageMagick makes masked pixels transparent; laid on white
// they are what we show.
TEST(IcoCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrIsRefused) {
  const fs::path root = test::CorpusFolder("ico");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string onWhite = "-background white -alpha remove -alpha off";
  const std::string cursor = "a cursor: no icon signature, and cursors are refused";
  const std::string png = "PNG-coded image";
  const std::string deep = "24- or 32-bit image";
  // Maps each file that should not load to its reason. For hopper_mask.ico the 176 bytes are 40 of
  // header, 8 of palette and 16 rows of 4 + 4.
  const test::TCorpusTable expected = {
      {"ImageMagick.ico", test::Refused(deep)},
      {"bmp-24bpp-mask.ico", test::Refused(deep)},
      {"bmp-32bpp-alpha.ico", test::Refused(deep)},
      {"bmp-32bpp-conflicting-and-mask.ico", test::Refused(deep)},
      {"bmp_v5_with_icc.ico", test::Refused(deep + ", 127 wide, with a larger info header")},
      {"hopper_256x256.ico", test::Refused(deep + ", 256 pixels")},
      {"hopper_draw.ico", test::Refused(png)},
      {"hopper_mask.ico", test::Refused("its size in the directory, 240 bytes, is not the 176 "
                                        "of a 16 x 16 1-bit image with its mask")},
      {"lenient-bpp.ico", test::Refused(png)},
      {"pillow.ico", test::Refused(png)},
      {"png-32bpp-alpha.ico", test::Refused(png)},
      {"png_l8.ico", test::Refused(png)},
      {"png_rgb8.ico", test::Refused(png)},
      {"python.ico", test::Refused(deep + " first")},
      {"truncated_mask_32bpp.ico", test::Refused(deep)},
      {"deerstalker.cur", test::Refused(cursor)},
      {"mask_1.cur", test::Refused(cursor)},
      {"mask_L.cur", test::Refused(cursor)},
  };
  const test::TCorpusReport report = test::WalkCorpus(
      root, expected, [&](const fs::path&, const TPixelGraphic&) { return onWhite; });
  std::printf("%s\n", report.Summary("ico").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  // Every image of every file through the reader itself (cursors included): it loads, equal
  // to ImageMagick's frame where that can be had, or is refused with one of the two messages.
  const bool peer = test::HaveImageMagick();
  int loaded = 0, compared = 0;
  for (const fs::path& path : test::CorpusFiles(root)) {
    const Bytes data = test::ReadFileBytes(path);
    const std::string name = path.lexically_relative(root).generic_string();
    // If GetInfo refuses the file, the count stays 1, so Read is still tried once on it.
    int count = 1;
    try {
      count = Info(data).GraphicCount;
    } catch (const EPGIcoFileFormatReader& e) {
      EXPECT_EQ(e.what(), kNotAnIcon) << name;
    }
    for (int i = 0; i < count; ++i) {
      TPixelGraphic g;
      try {
        Read(data, g, i);
      } catch (const EPGIcoFileFormatReader& e) {
        EXPECT_TRUE(e.what() == kNotAnIcon || e.what() == kIndexOutOfBounds)
            << name << "[" << i << "]: " << e.what();
        continue;
      }
      ++loaded;
      // Files under bad/ may load, but they are not held against ImageMagick's pixels.
      if (!peer || name.starts_with("bad/")) continue;
      const auto ref = test::DecodeWithImageMagick(path.string(), i, onWhite);
      ++compared;
      SCOPED_TRACE(name + "[" + std::to_string(i) + "]");
      test::ExpectSamePixels(g, ref, "ImageMagick");
    }
  }
  // Without ImageMagick the test still passes, so the printed counts are what tells whether
  // pictures were compared.
  std::printf("ico corpus, every image: %d loaded, %d compared with ImageMagick\n", loaded,
              compared);
}

}  // namespace
}  // namespace orv
