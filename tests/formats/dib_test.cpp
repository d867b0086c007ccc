/*
 * Checks how ReadDIB turns device-independent bitmaps into a TPixelGraphic, and how WritePackedDIB
 * and the file and clipboard paths write them back. Fixtures are assembled byte by byte: a core or
 * info header, then masks or a palette, then packed pixel rows. Load feeds them to the reader, and
 * the result is compared in picture coordinates, so storage order does not matter to most checks.
 * Tables of named cases drive the parameterised tests. State shared between tests, namely the
 * global FileOptions and the warning handler, is changed through scope objects that undo the
 * change.
 */
#include "formats/dib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/peer_decode.h"
#include "common/warning_scope.h"
#include "engine/exceptions.h"
#include "formats/bmp_codec.h"
#include "formats/file_options.h"

namespace orv {
namespace {

// --- Fixture building ---

// Collects the bytes of a DIB in little-endian order.
class ByteWriter {
 public:
  // Returns the writer itself, as the other appending methods do, so that header fields can be
  // chained in file order.
  ByteWriter& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Low byte first: 0x1234 is stored as 34 12. U32 builds on this by writing its low half first.
  ByteWriter& U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    return U8(static_cast<uint8_t>(v >> 8));
  }
  ByteWriter& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  // The conversion keeps the two's complement bits, so a height of -1 becomes FF FF FF FF. That is
  // how top-down pictures are written.
  ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  ByteWriter& Bytes(std::initializer_list<uint8_t> values) {
    bytes_.insert(bytes_.end(), values);
    return *this;
  }
  ByteWriter& Bytes(const std::vector<uint8_t>& values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
  }
  ByteWriter& Fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
  }
  // The first `count` bytes only, to cut a fixture short.
  std::vector<uint8_t> Head(size_t count) const {
    // `count` must not exceed the bytes collected so far, because the iterator arithmetic has no
    // bounds check.
    return {bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count)};
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The 12-byte header with unsigned 16-bit sizes. It has no sign to mark a top-down picture and no
// compression field, so core fixtures are bottom-up and uncompressed.
ByteWriter CoreHeader(uint16_t width, uint16_t height, uint16_t bits, uint16_t planes = 1) {
  ByteWriter w;
  w.U32(12).U16(width).U16(height).U16(planes).U16(bits);
  return w;
}

// The defaults describe a valid 1 x 1 picture at 24 bits, so that a case has to state just the
// fields it is about.
struct Info {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint16_t planes = 1;
};

// Writes the 40-byte header. Nothing is checked here, since the fault cases need headers with
// impossible values.
ByteWriter InfoHeader(const Info& i) {
  ByteWriter w;
  w.U32(40).I32(i.width).I32(i.height).U16(i.planes).U16(i.bits).U32(i.compression);
  // Zero is acceptable for uncompressed data, and the run-length fixtures carry it too, so the
  // reader has to find the end of the data by itself.
  w.U32(0);               // size of the pixel data
  w.I32(2835).I32(2835);  // 72 dpi
  // A clrUsed of 0 stands for the full table of the bit depth, 256 entries at 8 bits. Another
  // value gives the number of entries that follow.
  w.U32(i.clrUsed).U32(0);
  return w;
}

// Leaves `planes` at its valid default of 1; a case about planes sets that field itself.
Info MakeInfo(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
              uint32_t clrUsed = 0) {
  Info i;
  i.width = width;
  i.height = height;
  i.bits = bits;
  i.compression = compression;
  i.clrUsed = clrUsed;
  return i;
}

// Distinct colours for every index below 256 (3 is coprime with 256).
TColor PaletteEntry(int i) {
  // Unsigned, so that the arithmetic is well defined for indices above 255 too, where 255 - u
  // wraps. The table with 300 entries gets there.
  const auto u = static_cast<uint32_t>(i);
  return RGB(u * 3 + 1, 255 - u, u * 7 + 5);
}

// Entries are stored blue, green, red. Info headers use 4 bytes per entry with a zero at the end,
// core headers 3 bytes without it.
void AppendPalette(ByteWriter& w, int count, int entryBytes) {
  for (int i = 0; i < count; ++i) {
    const TColor c = PaletteEntry(i);
    w.U8(GetBValue(c)).U8(GetGValue(c)).U8(GetRValue(c));
    if (entryBytes == 4) w.U8(0);
  }
}

// Rounds the row up to whole 32-bit words. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 = 3
// words, or 12 bytes, of which 3 are padding.
size_t FileRowBytes(int bits, int width) {
  return (static_cast<size_t>(bits) * static_cast<size_t>(width) + 31) / 32 * 4;
}

using PixelFn = std::function<uint32_t(int x, int y)>;

// Pixel rows as a DIB stores them: 4-byte aligned, bottom row first unless top-down. Values
// are palette indices, colours (24 bits) or raw 16/32-bit words.
std::vector<uint8_t> PackRows(int bits, int width, int height, bool topDown, const PixelFn& value) {
  const size_t rowBytes = FileRowBytes(bits, width);
  // Starting from zero gives clean padding and lets the 1- and 4-bit cases below merge their
  // pixels with |=.
  std::vector<uint8_t> out(rowBytes * static_cast<size_t>(height), 0);
  for (int i = 0; i < height; ++i) {
    // `i` counts rows in the file and `y` rows in the picture. With 3 rows bottom-up, file row 0
    // holds picture row 2.
    const int y = topDown ? i : height - 1 - i;
    uint8_t* row = out.data() + rowBytes * static_cast<size_t>(i);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      const auto ux = static_cast<size_t>(x);
      switch (bits) {
        case 1:
          // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, shifted by 7 - 2 =
          // 5. The value must be 0 or 1, or it would spill into neighbouring pixels.
          row[ux / 8] |= static_cast<uint8_t>(v << (7 - ux % 8));
          break;
        case 4:
          // Even columns take the high nibble, odd ones the low nibble. Values must stay below 16
          // for the same reason as in the 1-bit case.
          row[ux / 2] |= static_cast<uint8_t>(ux % 2 == 0 ? v << 4 : v);
          break;
        case 8:
          row[ux] = static_cast<uint8_t>(v);
          break;
        case 16:
          row[2 * ux] = static_cast<uint8_t>(v);
          row[2 * ux + 1] = static_cast<uint8_t>(v >> 8);
          break;
        case 24:
          // The file stores blue first, whereas the value is a TColor, hence the accessors instead
          // of plain shifts.
          row[3 * ux] = GetBValue(v);
          row[3 * ux + 1] = GetGValue(v);
          row[3 * ux + 2] = GetRValue(v);
          break;
        case 32:
          for (size_t b = 0; b < 4; ++b)
            row[4 * ux + b] = static_cast<uint8_t>(v >> (8 * b));
          break;
        default:
          ADD_FAILURE() << "no packing for " << bits << " bits";
      }
    }
  }
  return out;
}

// A pattern that gives neighbouring pixels different values in every format.
uint32_t PatternAt(int bits, int x, int y) {
  // At 24 bits PixelIndex is compared with a colour, so the pattern is a colour here and a palette
  // index in the other depths.
  if (bits == 24) {
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    return RGB(10 + 20 * ux, 30 + 40 * uy, 200 - 7 * ux - 11 * uy);
  }
  // The steps 3 and 5 are both odd, so even at 1 bit a move by one column or one row flips the
  // value. `bits` has to stay below 32, as a shift by 32 is undefined.
  return static_cast<uint32_t>(x * 3 + y * 5 + 1) % (1u << bits);
}

// Captures `bits` by value because the returned function outlives this call.
PixelFn Pattern(int bits) {
  return [bits](int x, int y) { return PatternAt(bits, x, y); };
}

// --- Reading ---

void Load(const std::vector<uint8_t>& data, TPixelGraphic& g) {
  // The data starts directly with the core or info header. The 14-byte file header of a .bmp file
  // is not part of it.
  TReadOnlyMemoryStream stream(data);
  ReadDIB(stream, g);
}

// The message of the BMP fault the data raises; other exceptions fail the test.
std::string LoadError(const std::vector<uint8_t>& data) {
  TPixelGraphic g;
  try {
    Load(data, g);
  } catch (const EPGBMPFileFormatReader& e) {
    return e.what();
  }
  // Matches none of the expected messages, so data that loads against expectation fails the
  // comparison and says why.
  return "(no error)";
}

::testing::AssertionResult PixelsAre(const TPixelGraphic& g, const PixelFn& expected) {
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (g.PixelIndex(x, y) != expected(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") is 0x" << std::hex << g.PixelIndex(x, y)
               << ", expected 0x" << expected(x, y);
  return ::testing::AssertionSuccess();
}

// Palette indices below 16 as hex digits, one string per row from the top.
std::vector<std::string> IndexRows(const TPixelGraphic& g) {
  std::vector<std::string> rows;
  for (int y = 0; y < g.Height(); ++y) {
    std::string row;
    for (int x = 0; x < g.Width(); ++x) {
      const uint32_t v = g.PixelIndex(x, y);
      // An index of 16 or more becomes a question mark, which no expected row contains, so it
      // cannot pass for a valid digit.
      row += v < 16 ? "0123456789ABCDEF"[v] : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Storage bytes from `from` onwards are all zero.
bool ZeroFrom(const TPixelGraphic& g, size_t from) {
  const uint8_t* bits = g.Bits();
  return std::all_of(bits + from, bits + g.ImageSize(), [](uint8_t b) { return b == 0; });
}

// Names parameterised cases after their table entries.
struct CaseName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& param) const {
    return param.param.name;
  }
};

// Failure messages show a case by its name rather than its bytes.
template <typename T>
requires requires(const T& c) {
  std::string(c.name);
}
// googletest finds this overload by argument-dependent lookup, so it has to live in the namespace
// of the case structs. The constraint on `name` keeps it from applying to types without one.
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}

// --- Header faults ---

struct FaultCase {
  const char* name;
  std::vector<uint8_t> data;
  const char* message;
};

// The fixtures are built so that one thing is wrong at a time. Where both a bad field and missing
// data are present, the expected message shows which the reader must notice first.
std::vector<FaultCase> FaultCases() {
  const char* kEnd = "BMP: Unexpected end of file";
  const char* kSize = "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader";
  const char* kCompression = "BMP: BitmapInfoHeader.biCompression invalid";
  const char* kInfoBits = "BMP: BitmapInfoHeader.biBitCount invalid";
  const char* kCoreBits = "BMP: BitmapCoreHeader.bcBitCount invalid";
  // Gives the bare header with nothing behind it. An expected message about a field therefore also
  // shows that the field is checked before the palette or pixels are read, otherwise the end of
  // the file would be reported.
  auto info = [](Info i) { return InfoHeader(i).Data(); };
  auto withPlanes = [](Info i, uint16_t planes) {
    i.planes = planes;
    return InfoHeader(i).Data();
  };
  ByteWriter withSize64;
  // As many bytes as the size field announces, 4 + 56 = 60, so that the size value itself is
  // refused and not a lack of data.
  withSize64.U32(60).Fill(56, 0);
  ByteWriter cutPalette = InfoHeader(MakeInfo(2, 2, 8));
  // An 8-bit picture with clrUsed 0 needs 256 entries and gets 10.
  AppendPalette(cutPalette, 10, 4);
  // An info header with a full palette (up to 8 bits) or three masks (bit fields), then
  // `pixels` bytes of pixel data.
  auto withPixels = [](Info i, size_t pixels) {
    ByteWriter w = InfoHeader(i);
    // 1 << bits entries, matching a clrUsed of 0. At 1 bit that is 2 entries, at 8 bits 256.
    if (i.bits <= 8) AppendPalette(w, 1 << i.bits, 4);
    // The masks follow the header directly, in the order red, green, blue.
    if (i.compression == 3) w.U32(0xFF0000).U32(0xFF00).U32(0xFF);
    return w.Fill(pixels, 1).Data();
  };
  ByteWriter cutMasks = InfoHeader(MakeInfo(2, 2, 16, 3));
  // Two of the three masks, so the file ends where the blue one should be.
  cutMasks.U32(0xF800).U32(0x07E0);
  // The cut cases stop just inside a field or just short of a unit. CoreHeaderCut keeps 9 bytes
  // and so ends in the middle of the planes. CorePaletteCut has 4 of the 6 bytes that two 3-byte
  // entries need. LessThanARow24 has 11 bytes for a 12-byte row, LessThanARow16 7 for an 8-byte
  // one. HugeTopDown1 holds exactly one row, 65535 pixels rounded up to 8192 bytes. The 768 MB of
  // the bit-field case count 3 bytes per pixel, as such files are stored at 24 bits.
  return {
      {"CorePlanes0", CoreHeader(1, 1, 8, 0).Data(), "BMP: BitmapCoreHeader.bcPlanes invalid"},
      {"CorePlanes2", CoreHeader(1, 1, 8, 2).Data(), "BMP: BitmapCoreHeader.bcPlanes invalid"},
      {"CoreBits2", CoreHeader(1, 1, 2).Data(), kCoreBits},
      {"CoreBits16", CoreHeader(1, 1, 16).Data(), kCoreBits},
      {"CoreBits32", CoreHeader(1, 1, 32).Data(), kCoreBits},
      {"InfoPlanes0", withPlanes(MakeInfo(1, 1, 24), 0), "BMP: BitmapInfoHeader.biPlanes invalid"},
      {"InfoPlanes3", withPlanes(MakeInfo(1, 1, 24), 3), "BMP: BitmapInfoHeader.biPlanes invalid"},
      {"InfoBits0", info(MakeInfo(1, 1, 0)), kInfoBits},
      {"InfoBits2", info(MakeInfo(1, 1, 2)), kInfoBits},
      {"InfoBits15", info(MakeInfo(1, 1, 15)), kInfoBits},
      {"InfoBits64", info(MakeInfo(1, 1, 64)), kInfoBits},
      {"Bitfields24", info(MakeInfo(1, 1, 24, 3)), kCompression},
      {"Bitfields8", info(MakeInfo(1, 1, 8, 3)), kCompression},
      {"Rle8On4Bits", info(MakeInfo(1, 1, 4, 1)), kCompression},
      {"Rle4On8Bits", info(MakeInfo(1, 1, 8, 2)), kCompression},
      {"Rle8On24Bits", info(MakeInfo(1, 1, 24, 1)), kCompression},
      {"Rle8TopDown", info(MakeInfo(1, -1, 8, 1)), kCompression},
      {"Rle4TopDown", info(MakeInfo(1, -1, 4, 2)), kCompression},
      {"Jpeg", info(MakeInfo(1, 1, 24, 4)), kCompression},
      {"Png", info(MakeInfo(1, 1, 24, 5)), kCompression},
      {"HeaderSize0", ByteWriter().U32(0).Fill(36, 0).Data(), kSize},
      {"HeaderSize60", withSize64.Data(), kSize},
      {"HeaderSize100", ByteWriter().U32(100).Fill(96, 0).Data(), kSize},
      {"Empty", {}, kEnd},
      {"SizeFieldCut", {12, 0}, kEnd},
      {"CoreHeaderCut", CoreHeader(1, 1, 24).Head(9), kEnd},
      {"InfoHeaderCut", InfoHeader(MakeInfo(1, 1, 24)).Head(30), kEnd},
      {"PaletteCut", cutPalette.Data(), kEnd},
      {"CorePaletteCut", CoreHeader(1, 1, 1).U8(1).U8(2).U8(3).U8(4).Data(), kEnd},
      {"BitfieldMasksCut", cutMasks.Data(), kEnd},
      // Headers without a picture, or whose picture the file cannot back.
      {"CoreWidth0", CoreHeader(0, 1, 24).Fill(3, 0).Data(),
       "BMP: BitmapCoreHeader.bcWidth invalid"},
      {"CoreHeight0", CoreHeader(1, 0, 24).Fill(3, 0).Data(),
       "BMP: BitmapCoreHeader.bcHeight invalid"},
      {"InfoWidth0", info(MakeInfo(0, 1, 24)), "BMP: BitmapInfoHeader.biWidth invalid"},
      {"InfoHeight0", info(MakeInfo(1, 0, 24)), "BMP: BitmapInfoHeader.biHeight invalid"},
      {"NoPixels8", withPixels(MakeInfo(3, 3, 8), 0), kEnd},
      {"NoPixelsTopDown8", withPixels(MakeInfo(3, -3, 8), 0), kEnd},
      {"CorePixelsLessThanARow", CoreHeader(4, 2, 24).Fill(11, 7).Data(), kEnd},
      {"LessThanARow24", withPixels(MakeInfo(4, 2, 24), 11), kEnd},
      {"LessThanARow16", withPixels(MakeInfo(4, 2, 16), 7), kEnd},
      {"Rle8WithoutData", withPixels(MakeInfo(4, 2, 8, 1), 1), kEnd},
      // 972 MB of storage from a 54-byte file; 537 MB, 900 MB and 768 MB from little more than
      // a row.
      {"Huge24InTinyFile", info(MakeInfo(18000, 18000, 24)), kEnd},
      {"HugeTopDown1InTinyFile", withPixels(MakeInfo(65535, -65535, 1), 8192), kEnd},
      {"HugeRle8InTinyFile", withPixels(MakeInfo(30000, 30000, 8, 1), 64), kEnd},
      {"HugeBitFieldsInTinyFile", withPixels(MakeInfo(16000, 16000, 32, 3), 70000), kEnd},
  };
}

class DibFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A fixture that loads gives "(no error)" and fails here. An exception of an unrelated type leaves
// LoadError and fails the test as well.
TEST_P(DibFaultTest, RaisesBmpFault) {
  EXPECT_EQ(LoadError(GetParam().data), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Headers, DibFaultTest, ::testing::ValuesIn(FaultCases()), CaseName());

// --- Uncompressed palette and 24-bit images ---

struct PackedCase {
  const char* name;
  bool core;
  int bits;
  int width;  // odd widths make every row carry padding
  int height;
  bool topDown;
};

class DibPackedTest : public ::testing::TestWithParam<PackedCase> {};

// Builds the same pattern for each header type, depth and row order and expects the same picture
// from all of them.
TEST_P(DibPackedTest, ReadsPaletteAndPixels) {
  const PackedCase& c = GetParam();
  const auto bits = static_cast<uint16_t>(c.bits);
  ByteWriter w =
      c.core ? CoreHeader(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height), bits)
             : InfoHeader(MakeInfo(c.width, c.topDown ? -c.height : c.height, bits));
  if (c.bits <= 8) AppendPalette(w, 1 << c.bits, c.core ? 3 : 4);
  w.Bytes(PackRows(c.bits, c.width, c.height, c.topDown, Pattern(c.bits)));

  TPixelGraphic g;
  Load(w.Data(), g);
  EXPECT_EQ(g.Width(), c.width);
  EXPECT_EQ(g.Height(), c.height);
  EXPECT_EQ(g.BitCountNum(), c.bits);
  if (c.bits <= 8) {
    // Fatal on a mismatch, because the loop below would otherwise compare a table of the wrong
    // length.
    ASSERT_EQ(g.PaletteCount(), 1 << c.bits);
    for (int i = 0; i < g.PaletteCount(); ++i)
      EXPECT_EQ(g.PaletteColors(i), PaletteEntry(i)) << i;
  } else {
    EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pTrueColor);
  }
  EXPECT_TRUE(PixelsAre(g, Pattern(c.bits)));
}

// The widths leave unused bytes in each 4-byte unit: 11 pixels at 1 bit fill 2 of 4 bytes, 5 at 4
// bits fill 3 of 4, and 3 at 24 bits fill 9 of 12. A reader that ignored the padding would shift
// the second row.
INSTANTIATE_TEST_SUITE_P(Formats, DibPackedTest,
                         ::testing::Values(PackedCase{"Core1", true, 1, 11, 3, false},
                                           PackedCase{"Core4", true, 4, 5, 3, false},
                                           PackedCase{"Core8", true, 8, 3, 3, false},
                                           PackedCase{"Core24", true, 24, 3, 3, false},
                                           PackedCase{"Info1", false, 1, 11, 3, false},
                                           PackedCase{"Info4", false, 4, 5, 3, false},
                                           PackedCase{"Info8", false, 8, 3, 3, false},
                                           PackedCase{"Info24", false, 24, 3, 3, false},
                                           PackedCase{"Info1TopDown", false, 1, 9, 4, true},
                                           PackedCase{"Info8TopDown", false, 8, 3, 3, true},
                                           PackedCase{"Info24TopDown", false, 24, 3, 4, true}),
                         CaseName());

// --- Colour-table length ---

struct ClrUsedCase {
  const char* name;
  int bits;
  uint32_t clrUsed;
  int expectedCount;
};

class DibClrUsedTest : public ::testing::TestWithParam<ClrUsedCase> {};

// The pixels must start right after all clrUsed entries, however many of them are kept.
TEST_P(DibClrUsedTest, KeepsWhatTheFormatHoldsAndSkipsTheRest) {
  const ClrUsedCase& c = GetParam();
  ByteWriter w = InfoHeader(MakeInfo(3, 2, static_cast<uint16_t>(c.bits), 0, c.clrUsed));
  // Writes as many entries as the header claims, even beyond what the depth can address. With 300
  // entries at 8 bits, a reader that skipped just the 256 it keeps would start the pixels 44 * 4 =
  // 176 bytes too early.
  AppendPalette(w, static_cast<int>(c.clrUsed), 4);
  w.Bytes(PackRows(c.bits, 3, 2, false, Pattern(c.bits)));

  TPixelGraphic g;
  Load(w.Data(), g);
  if (c.bits <= 8) {
    ASSERT_EQ(g.PaletteCount(), c.expectedCount);
    for (int i = 0; i < g.PaletteCount(); ++i)
      EXPECT_EQ(g.PaletteColors(i), PaletteEntry(i)) << i;
  } else {
    EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pTrueColor);
  }
  // Indices are compared as stored, including those beyond a short table. Bits8Used3 has 3
  // colours, yet its pattern reaches 2 * 3 + 5 + 1 = 12.
  EXPECT_TRUE(PixelsAre(g, Pattern(c.bits)));
}

INSTANTIATE_TEST_SUITE_P(Palettes, DibClrUsedTest,
                         ::testing::Values(ClrUsedCase{"Bits1Used1", 1, 1, 1},
                                           ClrUsedCase{"Bits1Used5", 1, 5, 2},
                                           ClrUsedCase{"Bits4Used20", 4, 20, 16},
                                           ClrUsedCase{"Bits8Used3", 8, 3, 3},
                                           ClrUsedCase{"Bits8Used300", 8, 300, 256},
                                           ClrUsedCase{"Bits24Used2", 24, 2, 0}),
                         CaseName());

// --- 16- and 32-bit pixels ---

// Sets the 16-bit expansion for one test and restores it afterwards.
class ExpandOption {
 public:
  // The old value is saved in the initialiser list, which runs before the body overwrites the
  // global option.
  explicit ExpandOption(bool value) : saved_(FileOptions.BMPExpand16Bit) {
    FileOptions.BMPExpand16Bit = value;
  }
  // Runs on an early return or an exception too, so a failing case does not pass its setting on to
  // later tests.
  ~ExpandOption() { FileOptions.BMPExpand16Bit = saved_; }
  // A copy would restore the option a second time, at a moment of its own.
  ExpandOption(const ExpandOption&) = delete;
  ExpandOption& operator=(const ExpandOption&) = delete;

 private:
  bool saved_;
};

// `expanded` and `plain` list one colour per entry of `pixels`, in the same order.
struct BitFieldCase {
  const char* name;
  int bits;
  std::vector<uint32_t> masks;  // red, green, blue; empty for the default masks
  // Number of colour-table entries placed between the header and the pixels. The reader has to
  // step over them.
  uint32_t clrUsed;
  bool topDown;
  // Raw words as they stand in the file, before the masks are applied.
  std::vector<uint32_t> pixels;
  std::vector<TColor> expanded;  // with BMPExpand16Bit on
  std::vector<TColor> plain;     // with it off
};

constexpr TColor kWhite = RGB(255, 255, 255);

// With expansion off, a channel is its bits shifted to the top of a byte: a 5-bit 1 gives 8, 16
// gives 128 and 31 gives 248. With it on, the expected value is one step higher unless the channel
// is zero, limited to 255: 8 becomes 16, 128 becomes 136 and 248 becomes 255. The step depends on
// the mask width. Green in 565 has 6 bits and a step of 4, so 1 gives 4 or 8; channels of 4 bits
// have a step of 16.
std::vector<BitFieldCase> BitFieldCases() {
  // A zero mask leaves its channel at 0, as in Bitfields16NoBlue. Bits outside the masks are
  // ignored: 0xFF000000 is black in Default32. In the ten-bit case the channels lose their low 2
  // bits, so 0x200 becomes 128, 0x1FF becomes 127 and 3 becomes 0.
  return {
      {"Default16",
       16,
       {},
       0,
       false,
       {0x7FFF, 0x0421, 0x7C00, 0x03E0, 0x001F, 0x0000, 0x4210},
       {kWhite, Gray(16), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), 0, Gray(136)},
       {Gray(248), Gray(8), RGB(248, 0, 0), RGB(0, 248, 0), RGB(0, 0, 248), 0, Gray(128)}},
      {"Default16TopDown",
       16,
       {},
       0,
       true,
       {0x7FFF, 0x0421, 0x0000},
       {kWhite, Gray(16), 0},
       {Gray(248), Gray(8), 0}},
      {"Bitfields565",
       16,
       {0xF800, 0x07E0, 0x001F},
       0,
       false,
       {0xFFFF, 0x0820, 0x07E0, 0xF800, 0x001F},
       {kWhite, RGB(16, 8, 0), RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 0, 255)},
       {RGB(248, 252, 248), RGB(8, 4, 0), RGB(0, 252, 0), RGB(248, 0, 0), RGB(0, 0, 248)}},
      {"Bitfields444",
       16,
       {0x0F00, 0x00F0, 0x000F},
       0,
       false,
       {0xFFFF, 0x0111, 0x0F00},
       {kWhite, Gray(32), RGB(255, 0, 0)},
       {Gray(240), Gray(16), RGB(240, 0, 0)}},
      {"Bitfields16NoBlue",
       16,
       {0x7C00, 0x03E0, 0},
       0,
       false,
       {0x001F, 0x7FFF},
       {0, RGB(255, 255, 0)},
       {0, RGB(248, 248, 0)}},
      {"Default32",
       32,
       {},
       2,
       false,
       {0x00FF8040, 0xFF000000, 0x00123456},
       {RGB(0xFF, 0x80, 0x40), 0, RGB(0x12, 0x34, 0x56)},
       {RGB(0xFF, 0x80, 0x40), 0, RGB(0x12, 0x34, 0x56)}},
      {"Bitfields32Swapped",
       32,
       {0x000000FF, 0x0000FF00, 0x00FF0000},
       0,
       false,
       {0x00112233, 0xFFFFFFFF},
       {RGB(0x33, 0x22, 0x11), kWhite},
       {RGB(0x33, 0x22, 0x11), kWhite}},
      // Wider than 8 bits: the top 8 bits of each channel.
      {"Bitfields32TenBit",
       32,
       {0x3FF00000, 0x000FFC00, 0x000003FF},
       0,
       false,
       {(0x3FFu << 20) | (0x200u << 10) | 0x1FFu, 0x00300003},
       {RGB(255, 128, 127), 0},
       {RGB(255, 128, 127), 0}},
      // Expansion belongs to 16-bit files only.
      {"Bitfields32FiveBit",
       32,
       {0x7C00, 0x03E0, 0x001F},
       0,
       false,
       {0x7FFF},
       {Gray(248)},
       {Gray(248)}},
  };
}

class DibBitFieldTest : public ::testing::TestWithParam<BitFieldCase> {
 protected:
  // One row with the pixels and, below it, the same pixels in reverse, so that row order and
  // row padding both show.
  static std::vector<uint8_t> Build(const BitFieldCase& c) {
    const int width = static_cast<int>(c.pixels.size());
    // Without masks the header says compression 0 and the reader must use its default ones; with
    // masks it says 3 and they follow the header.
    const bool bitfields = !c.masks.empty();
    ByteWriter w = InfoHeader(MakeInfo(width, c.topDown ? -2 : 2, static_cast<uint16_t>(c.bits),
                                       bitfields ? 3 : 0, c.clrUsed));
    for (uint32_t m : c.masks)
      w.U32(m);
    // The filler is not zero, so a reader that took the table for pixels would produce visibly
    // wrong colours.
    w.Fill(c.clrUsed * 4, 0xEE);
    w.Bytes(PackRows(c.bits, width, 2, c.topDown, [&](int x, int y) {
      // Top row as listed, bottom row mirrored. For Default16TopDown that gives 7FFF 0421 0000
      // above 0000 0421 7FFF, so swapped rows cannot go unnoticed.
      return c.pixels[static_cast<size_t>(y == 0 ? x : width - 1 - x)];
    }));
    return w.Data();
  }
};

TEST_P(DibBitFieldTest, DecodesThroughMasks) {
  const BitFieldCase& c = GetParam();
  // Runs each case with both settings. For the 32-bit cases the two lists of colours are equal,
  // which shows that the option does not touch them.
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "expand on" : "expand off");
    // Has to be in place before Load, as the option takes effect during reading. It ends with the
    // loop body, so the second pass starts from the original value.
    ExpandOption option(expand);
    const std::vector<TColor>& colors = expand ? c.expanded : c.plain;
    const int width = static_cast<int>(colors.size());
    TPixelGraphic g;
    Load(Build(c), g);
    // 16- and 32-bit files are converted on reading and never kept in their own depth.
    EXPECT_EQ(g.BitCountNum(), 24);
    EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pTrueColor);
    EXPECT_TRUE(PixelsAre(
        g, [&](int x, int y) { return colors[static_cast<size_t>(y == 0 ? x : width - 1 - x)]; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, DibBitFieldTest, ::testing::ValuesIn(BitFieldCases()), CaseName());

TEST(DibOptionTest, ExpansionIsOnByDefault) {
  // Looks at a fresh object rather than the global one, which other tests change for a while.
  EXPECT_TRUE(TFileOptions{}.BMPExpand16Bit);
}

// --- Run-length compression ---

struct RleCase {
  const char* name;
  bool rle8;
  int width;
  int height;
  std::vector<uint8_t> data;
  std::vector<std::string> rows;  // from the top
  bool cutShort = false;          // the data ends before the picture: a warning says so
};

// A pair of count and value writes a run. A count of 0 starts a code: 0 ends the line, 1 ends the
// bitmap, 2 moves right and up by the next two bytes, and 3 or more announces that many literal
// pixels. The stream starts at the bottom row, so Rle8Runs reads as 1 1 1 and end of line for the
// lowest row, 2 2 3 for the one above, and an untouched top row of zeros. At 4 bits a run
// alternates two nibbles: 5 times 0x12 gives 12121.
std::vector<RleCase> RleCases() {
  // Literals are padded to an even number of bytes: 3 at 8 bits take 4 bytes, 5 nibbles take 3
  // bytes and one of padding. Runs past the right edge are clipped and do not wrap into the next
  // row, and pixels above the top are dropped without a warning. In Rle8Delta the position after
  // the first pixel is column 1; moving 2 right and 1 up puts the 2 in column 3. Rle8AbsoluteCut
  // announces 5 literals but holds 2, and the expected row contains neither of them.
  return {
      {"Rle8Runs", true, 4, 3, {3, 1, 0, 0, 2, 2, 1, 3, 0, 1}, {"0000", "2230", "1110"}},
      {"Rle8AbsoluteOddAndEven",
       true,
       4,
       3,
       {0, 3, 4, 5, 6, 0, 1, 7, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
       {"0000", "1234", "4567"}},
      {"Rle8Delta", true, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"0000", "0002", "1000"}},
      {"Rle8EndsWithoutEndOfBitmap", true, 4, 2, {2, 9}, {"0000", "9900"}, true},
      {"Rle8StopsAtEndOfBitmap", true, 4, 2, {1, 1, 0, 1, 3, 7}, {"0000", "1000"}},
      {"Rle8DeltaCutAfterOneByte", true, 4, 2, {1, 3, 0, 2, 1}, {"0000", "3000"}, true},
      {"Rle8DeltaCutAfterMarker", true, 4, 2, {1, 3, 0, 2}, {"0000", "3000"}, true},
      {"Rle8AbsoluteCut", true, 4, 2, {1, 1, 0, 5, 1, 2}, {"0000", "1000"}, true},
      {"Rle8RunPastRightEdge", true, 4, 2, {6, 8, 0, 0, 1, 6, 0, 1}, {"6000", "8888"}},
      {"Rle8DeltaAboveTop", true, 4, 2, {0, 2, 0, 5, 1, 9, 0, 1}, {"0000", "0000"}},
      {"Rle8LinesPastTop", true, 2, 2, {0, 0, 0, 0, 0, 0, 2, 5, 0, 1}, {"00", "00"}},
      {"Rle4Runs", false, 5, 2, {5, 0x12, 0, 0, 2, 0x3F, 0, 1}, {"3F000", "12121"}},
      {"Rle4AbsoluteOddWithPadding",
       false,
       5,
       2,
       {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 2, 0x89, 0, 1},
       {"89000", "12345"}},
      // Three nibbles fill two bytes, which already end on an even offset.
      {"Rle4AbsoluteWithoutPadding", false, 5, 1, {0, 3, 0x45, 0x60, 2, 0x77, 0, 1}, {"45677"}},
      {"Rle4Delta", false, 5, 2, {0, 2, 1, 1, 2, 0xAB, 0, 1}, {"0AB00", "00000"}},
      {"Rle4RunPastRightEdge", false, 5, 2, {7, 0x12, 0, 0, 1, 0xC0, 0, 1}, {"C0000", "12121"}},
      {"Rle4EndsWithoutEndOfBitmap", false, 5, 2, {3, 0xDE}, {"00000", "DED00"}, true},
      // Files that end after the last row without the end code are complete.
      {"Rle8LastRowFullWithoutEndOfBitmap", true, 4, 2, {0, 0, 4, 7}, {"7777", "0000"}},
      {"Rle8LastLineEndWithoutEndOfBitmap", true, 2, 2, {0, 0, 2, 7, 0, 0}, {"77", "00"}},
  };
}

class DibRleTest : public ::testing::TestWithParam<RleCase> {};

TEST_P(DibRleTest, Decodes) {
  const RleCase& c = GetParam();
  // clrUsed is 16 at 8 bits too, which keeps the table short and fits IndexRows, whose digits end
  // at F.
  ByteWriter w = InfoHeader(MakeInfo(c.width, c.height, c.rle8 ? 8 : 4, c.rle8 ? 1 : 2, 16));
  AppendPalette(w, 16, 4);
  w.Bytes(c.data);
  TPixelGraphic g;
  int warnings = 0;
  {
    // The scope covers just the load, so that the count below belongs to it. The handler answers
    // true, which lets the read continue with what it has.
    WarningHandlerScope scope([&](const std::string&, const std::string& text, bool) {
      EXPECT_EQ(text, "BMP: Unexpected end of file");
      return ++warnings, true;
    });
    Load(w.Data(), g);
  }
  // One warning for a cut stream, however many rows are missing, and none for a complete one.
  // Pixels drawn outside the picture are not a cut.
  EXPECT_EQ(warnings, c.cutShort ? 1 : 0);
  EXPECT_EQ(g.BitCountNum(), c.rle8 ? 8 : 4);
  EXPECT_EQ(g.PaletteCount(), 16);
  // Compares whole rows, so pixels that no run has touched must be zero as well.
  EXPECT_EQ(IndexRows(g), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Runs, DibRleTest, ::testing::ValuesIn(RleCases()), CaseName());

// --- Pixel data that ends early ---

struct TruncatedCase {
  const char* name;
  int bits;
  int width;
  int height;
  size_t given;  // bytes of pixel data present
  bool topDown = false;
};

class DibTruncatedTest : public ::testing::TestWithParam<TruncatedCase> {};

// The storage rows in the order the file holds them: bottom-up, or top-down when it says so.
std::vector<uint8_t> RowsInFileOrder(const TPixelGraphic& g, bool topDown) {
  std::vector<uint8_t> out;
  const auto rowBytes = static_cast<size_t>(g.RowBytes());
  for (int i = 0; i < g.Height(); ++i) {
    // ScanLine counts from the top, so a bottom-up file starts with the last line. The bytes taken
    // are those of the storage, row padding included.
    const uint8_t* row = g.ScanLine(topDown ? i : g.Height() - 1 - i);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// The rows that arrived are kept where they belong (the bottom rows of a bottom-up file, the top
// rows of a top-down one) and the rest stays zero.
TEST_P(DibTruncatedTest, KeepsWhatArrived) {
  const TruncatedCase& c = GetParam();
  // 16- and 32-bit pixels change size on the way in, so only whole rows can be compared.
  const bool bitFields = c.bits == 16 || c.bits == 32;
  // Pattern cannot serve 32 bits because of its shift by the bit count, so these depths use values
  // of their own. The explicit PixelFn gives both branches of the conditional the same type.
  const PixelFn value =
      bitFields ? PixelFn([](int x, int y) { return 0x1000u + static_cast<uint32_t>(x * 37 + y); })
                : Pattern(c.bits);
  const int32_t height = c.topDown ? -c.height : c.height;
  ByteWriter header = InfoHeader(MakeInfo(c.width, height, static_cast<uint16_t>(c.bits)));
  if (c.bits <= 8) AppendPalette(header, 1 << c.bits, 4);
  ByteWriter full = header;
  full.Bytes(PackRows(c.bits, c.width, c.height, c.topDown, value));
  // The cut is measured from the end of header and palette, so `given` counts pixel bytes alone.
  const std::vector<uint8_t> cut = full.Head(header.Data().size() + c.given);

  TPixelGraphic whole, part;
  // The complete file serves as the reference. It is loaded outside the warning scope, so the list
  // below holds the warnings of the cut file.
  Load(full.Data(), whole);
  std::vector<std::string> warnings;
  {
    WarningHandlerScope scope([&](const std::string& caption, const std::string& text, bool) {
      warnings.push_back(caption + "|" + text);
      return true;
    });
    EXPECT_NO_THROW(Load(cut, part));
  }
  // Exactly one warning, with its caption. The read itself must not throw.
  EXPECT_EQ(warnings, std::vector<std::string>{"BMP Warning|BMP: Unexpected end of file"});
  ASSERT_EQ(part.ImageSize(), whole.ImageSize());
  // Partial16 has file rows of 8 bytes, so 19 bytes are 2 whole rows, and 2 * RowBytes() of
  // storage are compared. In the other depths file and storage rows have the same layout, and each
  // byte given is expected to arrive, even within a row.
  const size_t kept =
      bitFields ? c.given / FileRowBytes(c.bits, c.width) * static_cast<size_t>(part.RowBytes())
                : c.given;
  // Keeps the iterator below inside the vector and makes sure that there is a remainder to check
  // for zero.
  ASSERT_LT(kept, static_cast<size_t>(part.ImageSize()));
  const std::vector<uint8_t> got = RowsInFileOrder(part, c.topDown);
  const std::vector<uint8_t> want = RowsInFileOrder(whole, c.topDown);
  const auto keptEnd = got.begin() + static_cast<std::ptrdiff_t>(kept);
  EXPECT_TRUE(std::equal(got.begin(), keptEnd, want.begin()));
  EXPECT_TRUE(std::all_of(keptEnd, got.end(), [](uint8_t b) { return b == 0; }));
}

// Small24 has rows of 12 bytes, so 30 bytes are two rows and half of the third. Small1 has rows of
// 4 bytes, so 7 end inside the padding of the second.
INSTANTIATE_TEST_SUITE_P(
    Pixels, DibTruncatedTest,
    ::testing::Values(TruncatedCase{"Small24", 24, 3, 4, 30},
                      TruncatedCase{"Large24", 24, 10, 10, 100},
                      TruncatedCase{"Large8", 8, 30, 10, 211}, TruncatedCase{"Small1", 1, 9, 5, 7},
                      TruncatedCase{"Partial16", 16, 3, 4, 19},
                      // Fewer rows than half the image, and more than half.
                      TruncatedCase{"TopDownFew24", 24, 3, 7, 30, true},
                      TruncatedCase{"TopDownMost24", 24, 3, 5, 50, true},
                      TruncatedCase{"TopDownLarge8", 8, 30, 10, 211, true},
                      TruncatedCase{"TopDownPartial16", 16, 3, 5, 19, true},
                      TruncatedCase{"TopDownMost32", 32, 2, 3, 17, true}),
    CaseName());

// The answer to the warning decides: Cancel, or an action that says to raise, fails the read
// with the warning's text; ignoring it loads quietly. Only the padding of the last row missing
// is no loss.
TEST(DibEndOfDataTest, TheWarningsAnswerDecides) {
  ByteWriter header = InfoHeader(MakeInfo(3, 2, 24));  // rows of 9 pixel bytes and 3 padding
  ByteWriter cut = header, unpadded = header;
  // 17 bytes: the whole bottom row and 5 of the 9 pixel bytes of the row above it, so pixels are
  // missing.
  cut.Fill(12 + 5, 1);
  // 21 bytes: each pixel is present, and what is missing is the 3 padding bytes at the very end.
  unpadded.Fill(12 + 9, 1);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    TPGWarningAction action;
    bool answer;
    // How often the handler must have been called. Raising and ignoring are decided without
    // asking, so those cases expect 0 whatever `answer` says.
    int asked;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"OK goes on", cut.Data(), TPGWarningAction::pgwaOKCancelBox, true, 1, nullptr},
      {"Cancel fails", cut.Data(), TPGWarningAction::pgwaOKCancelBox, false, 1,
       "BMP: Unexpected end of file"},
      {"raise fails", cut.Data(), TPGWarningAction::pgwaRaise, true, 0,
       "BMP: Unexpected end of file"},
      {"ignore is quiet", cut.Data(), TPGWarningAction::pgwaIgnore, true, 0, nullptr},
      {"last padding missing", unpadded.Data(), TPGWarningAction::pgwaOKCancelBox, true, 0,
       nullptr},
  };
  for (const auto& c : cases) {
    int asked = 0;
    // Created anew for each case, with a counter of its own, so that calls do not add up across
    // cases.
    WarningHandlerScope scope([&](const std::string&, const std::string&, bool) {
      return ++asked, c.answer;
    });
    TPixelGraphic g;
    // Has to come before Load, because the action is consulted while reading.
    g.SetReadWarningAction(c.action);
    std::string error;
    try {
      Load(c.file, g);
    } catch (const EPGBMPFileFormatReader& e) {
      error = e.what();
    }
    // A null pointer must not be compared with a std::string, so it is replaced by the text that
    // `error` has when nothing was thrown.
    EXPECT_EQ(error, c.error ? c.error : "") << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// Storage above 64 MiB needs a sixteenth of the promised pixel data: exactly that loads (partly),
// one byte less is refused before any storage is made.
TEST(DibEndOfDataTest, LargePicturesNeedAFractionOfTheirData) {
  const int side = 8200;  // 8-bit rows of 8200 bytes: 67 MB of storage
  // 8200 * 8200 = 67,240,000 bytes, just above the 67,108,864 of 64 MiB. A sixteenth is 4,202,500,
  // without a remainder, so the limit can be tested to the byte. The width is a multiple of 4, so
  // rows have no padding.
  const size_t needed = size_t{side} * side / 16;
  for (const size_t given : {needed, needed - 1}) {
    ByteWriter w = InfoHeader(MakeInfo(side, side, 8));
    AppendPalette(w, 256, 4);
    w.Fill(given, 5);
    TPixelGraphic g;
    // Even the accepted file lacks most of its pixels. Ignoring the warning lets it load without
    // an answer from a handler.
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    if (given == needed) {
      Load(w.Data(), g);
      // The data fills the picture from the bottom, so the lowest row has the value 5 while the
      // top row was never reached.
      EXPECT_EQ(g.PixelIndex(0, side - 1), 5u);
      EXPECT_EQ(g.PixelIndex(0, 0), 0u);
    } else {
      EXPECT_EQ(LoadError(w.Data()), "BMP: Unexpected end of file");
    }
  }
}

// --- Progress ---

// Records the progress events and aborts at a chosen step.
struct ProgressLog {
  std::vector<std::string> events;
  // Steps start at 1, so the default of 0 never aborts.
  int abortAt = 0;

  // The handlers keep a pointer to this log, which therefore must not be moved or destroyed while
  // `g` can still report progress.
  void Attach(TPixelGraphic& g) {
    g.OnProgressStart = [this](TPixelGraphic&) { events.push_back("start"); };
    g.OnProgressEnd = [this](TPixelGraphic&) { events.push_back("end"); };
    g.OnProgress = [this](TPixelGraphic&, int step, int max, bool& abort) {
      events.push_back(std::to_string(step) + "/" + std::to_string(max));
      // Written at each step, so the answer does not depend on the value the reader passes in.
      abort = step == abortAt;
    };
  }
};

// 10 x 10 at 24 bits: 320 bytes, one row per tenth.
std::vector<uint8_t> ProgressFixture() {
  ByteWriter w = InfoHeader(MakeInfo(10, 10, 24));
  w.Bytes(PackRows(24, 10, 10, false, Pattern(24)));
  return w.Data();
}

TEST(DibProgressTest, ReportsTenStepsBetweenStartAndEnd) {
  TPixelGraphic g;
  ProgressLog log;
  log.Attach(g);
  Load(ProgressFixture(), g);
  const std::vector<std::string> expected = {"start", "1/10", "2/10", "3/10", "4/10",  "5/10",
                                             "6/10",  "7/10", "8/10", "9/10", "10/10", "end"};
  EXPECT_EQ(log.events, expected);
}

// An abort is not a fault: no exception is raised, the end event still arrives, and the rows read
// before it stay in the picture.
TEST(DibProgressTest, AbortStopsReadingWithoutError) {
  TPixelGraphic g, whole;
  ProgressLog log;
  log.abortAt = 3;
  log.Attach(g);
  EXPECT_NO_THROW(Load(ProgressFixture(), g));
  Load(ProgressFixture(), whole);
  const std::vector<std::string> expected = {"start", "1/10", "2/10", "3/10", "end"};
  EXPECT_EQ(log.events, expected);
  // The rows of a bottom-up file are expected at the start of Bits() in file order, so the three
  // that were read are its first bytes and the remainder must be zero.
  const size_t threeRows = 3 * static_cast<size_t>(g.RowBytes());
  EXPECT_EQ(std::memcmp(g.Bits(), whole.Bits(), threeRows), 0);
  EXPECT_TRUE(ZeroFrom(g, threeRows));
}

TEST(DibProgressTest, EndFollowsAFaultAfterStart) {
  ByteWriter w = InfoHeader(MakeInfo(2, 2, 8));
  // 3 of 256 entries: the fault comes after the start event but before the first step, so no step
  // is recorded and the end event must still follow.
  AppendPalette(w, 3, 4);
  TPixelGraphic g;
  ProgressLog log;
  log.Attach(g);
  EXPECT_THROW(Load(w.Data(), g), EPGBMPFileFormatReader);
  const std::vector<std::string> expected = {"start", "end"};
  EXPECT_EQ(log.events, expected);
}

// --- Packed DIBs written and read back ---

struct RoundTripCase {
  const char* name;
  TBitCount bitCount;
  int width;
  int height;
  int paletteCount;
};

class DibRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(DibRoundTripTest, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  const int bits = BitsOf(c.bitCount);
  TPixelGraphic source;
  source.SetSize(c.width, c.height, c.bitCount);
  if (c.paletteCount > 0) {
    source.SetPaletteCount(c.paletteCount);
    for (int i = 0; i < c.paletteCount; ++i)
      source.SetPaletteColor(i, PaletteEntry(i));
  }
  const PixelFn value = [&](int x, int y) {
    const uint32_t v = PatternAt(bits, x, y);
    // Keeps indices inside the palette. With 5 entries, the pattern value 7 is stored as 2.
    return bits == 24 ? v : v % static_cast<uint32_t>(c.paletteCount);
  };
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      source.SetPixelIndex(x, y, value(x, y));

  // Sized up front, as the clipboard writes it.
  TMemoryStream stream;
  // 40 bytes of header, 4 per palette entry and the pixel storage; a packed DIB has no file
  // header.
  stream.Reserve(static_cast<size_t>(40 + 4 * source.PaletteCount() + source.ImageSize()));
  WritePackedDIB(stream, source);
  // Writing leaves the position at the end, so without this the reader would find no data.
  stream.SetPosition(0);
  TPixelGraphic copy;
  ReadDIB(stream, copy);

  // The reader must consume exactly what was written. Bytes left over would mean that the two
  // sides disagree on the size of the palette or the pixels.
  EXPECT_EQ(stream.Remaining(), 0);
  EXPECT_EQ(copy.Width(), c.width);
  EXPECT_EQ(copy.Height(), c.height);
  EXPECT_EQ(copy.BitCount(), c.bitCount);
  ASSERT_EQ(copy.PaletteCount(), source.PaletteCount());
  for (int i = 0; i < copy.PaletteCount(); ++i)
    EXPECT_EQ(copy.PaletteColors(i), PaletteEntry(i));
  EXPECT_TRUE(PixelsAre(copy, value));
}

INSTANTIATE_TEST_SUITE_P(Formats, DibRoundTripTest,
                         ::testing::Values(RoundTripCase{"Bits1", TBitCount::bc1, 13, 3, 2},
                                           RoundTripCase{"Bits4", TBitCount::bc4, 7, 3, 16},
                                           RoundTripCase{"Bits8", TBitCount::bc8, 5, 4, 256},
                                           RoundTripCase{"Bits8ShortPalette", TBitCount::bc8, 5, 4,
                                                         5},
                                           RoundTripCase{"Bits24", TBitCount::bc24, 5, 3, 0}),
                         CaseName());

// An image without palette: the pixels must come back as pixels, on every path that writes
// a DIB (file, stream, clipboard block).
TEST(DibEmptyPaletteTest, PixelsComeBackAsWrittenOnEveryPath) {
  for (TBitCount bits : {TBitCount::bc1, TBitCount::bc4, TBitCount::bc8}) {
    const int n = BitsOf(bits);
    SCOPED_TRACE(n);
    TPixelGraphic source;
    source.SetSize(40, 30, bits);
    ASSERT_EQ(source.PaletteCount(), 0);
    const uint32_t levels = 1u << n;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) source.SetPixelIndex(x, y, (x + 3 * y) % levels);
    // 4 bytes for each of the 2^n possible entries: 8, 64 and 1024 bytes. A full table is expected
    // although the picture has none, because a reader takes clrUsed 0 as a full table and would
    // otherwise consume pixel bytes as colours.
    const size_t tableBytes = 4u << n;

    TMemoryStream fileStream;
    WriteBMPFile(fileStream, source);
    // The file has 14 bytes of file header in front; the clipboard block checked below is the same
    // layout without them.
    EXPECT_EQ(fileStream.Size(), static_cast<int64_t>(14 + 40 + tableBytes + source.ImageSize()));
    TMemoryStream packed;
    WritePackedDIB(packed, source);
    uint16_t format = 0;
    std::vector<uint8_t> clip;
    // Fills in both the format number and the block. The same number is handed back when loading.
    source.SaveToClipboardFormat(format, clip);
    EXPECT_EQ(clip.size(), 40 + tableBytes + static_cast<size_t>(source.ImageSize()));

    TPixelGraphic fromFile, fromStream, fromClip;
    fileStream.SetPosition(0);
    fromFile.LoadFromStream(fileStream);
    packed.SetPosition(0);
    ReadDIB(packed, fromStream);
    fromClip.LoadFromClipboardFormat(format, clip);
    for (const TPixelGraphic* copy : {&fromFile, &fromStream, &fromClip}) {
      ASSERT_EQ(copy->Width(), 40);
      ASSERT_EQ(copy->BitCount(), bits);
      // Counts the differences so that a misplaced picture gives one failure rather than up to
      // 1200.
      int wrong = 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) wrong += copy->PixelIndex(x, y) != source.PixelIndex(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// --- Real-world files ---

// Every file either loads or is refused with the engine's own exception.
TEST(DibCorpusTest, LoadsOrRefusesEveryFile) {
  namespace fs = std::filesystem;
  const fs::path root = test::CorpusFolder("bmp");
  // The collection is optional. Without the folder the test is skipped, whereas a folder without
  // matching files fails at the end.
  if (!fs::is_directory(root)) GTEST_SKIP() << "no BMP corpus at " << root;
  std::vector<fs::path> files = test::CorpusFiles(root);
  // The comparison is case-sensitive, so a file ending in .BMP is left out.
  std::erase_if(files, [](const fs::path& f) { return f.extension() != ".bmp"; });

  int loaded = 0, refused = 0;
  for (const fs::path& file : files) {
    TPixelGraphic g;
    try {
      TFileStream stream(file.string(), TFileMode::fmOpenRead);
      // Skips the 14-byte file header, since ReadDIB expects the stream at the core or info
      // header.
      stream.Seek(14, TSeekOrigin::soBeginning);
      ReadDIB(stream, g);
      ++loaded;
    } catch (const EPixelGraphic&) {
      ++refused;
    } catch (const std::exception& e) {
      // Any other standard exception is a failure, but not a fatal one, so the remaining files are
      // still tried.
      ADD_FAILURE() << file << ": " << e.what();
    }
  }
  // The counts are printed for information. How many files are refused does not decide the result.
  std::cout << "[ corpus   ] " << files.size() << " BMP files: " << loaded << " loaded, " << refused
            << " refused\n";
  EXPECT_FALSE(files.empty());
}

}  // namespace
}  // namespace orv
