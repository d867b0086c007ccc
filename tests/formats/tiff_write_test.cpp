// Writing TIFF files: the PackBits coder, every option, several images per file, and libtiff
// and ImageMagick reading what we write.
#include <gtest/gtest.h>

#include "formats/tiff_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/tiff_files.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace tifftest;

// --- PackBits coding ---

TEST(TiffPackBitsTest, CodesRowsAsDescribed) {
  // Each case starts with an empty output buffer, so the comparison covers exactly the code of
  // that row.
  struct Case {
    Bytes row;
    Bytes code;
  };
  // A header n from 0 to 127 announces n + 1 literal bytes, and a header from 0x81 to 0xFF
  // announces 257 - n copies of the next byte, so 0xFE, 0xAA means three times 0xAA. A pair next
  // to single bytes is expected inside the literal: AA AA 01 02 costs five bytes either way, and
  // one packet is preferred to two.
  const Case cases[] = {
      {{0xAA, 0xAA, 0x01, 0x02}, {0x03, 0xAA, 0xAA, 0x01, 0x02}},
      {{0xAA, 0xAA, 0xAA, 0x01}, {0xFE, 0xAA, 0x00, 0x01}},
      {{0x01, 0xAA, 0xAA}, {0x02, 0x01, 0xAA, 0xAA}},
      {{0xAA, 0xAA, 0xBB, 0xBB}, {0xFF, 0xAA, 0xFF, 0xBB}},  // runs between runs stay runs
      {{0xAA, 0xAA, 0xBB, 0xBB, 0x01}, {0x04, 0xAA, 0xAA, 0xBB, 0xBB, 0x01}},  // a chain
      {{7}, {0x00, 7}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes out;
    tiff::PackBitsEncodeRow(c.row, out);
    EXPECT_EQ(out, c.code);
  }
  // Long runs and long literals split into packets of at most 128 bytes.
  Bytes run(300, 0x55);
  Bytes out;
  tiff::PackBitsEncodeRow(run, out);
  // 257 - 0x81 is 128 copies and 257 - 0xD5 is 44, which together make the 300 bytes.
  EXPECT_EQ(out, (Bytes{0x81, 0x55, 0x81, 0x55, 0xD5, 0x55}));  // 128 + 128 + 44
  Bytes literal(200);
  // Counting upwards leaves no two equal neighbours, so no run can interrupt the literal.
  for (size_t i = 0; i < literal.size(); ++i)
    literal[i] = static_cast<uint8_t>(i);
  out.clear();
  tiff::PackBitsEncodeRow(literal, out);
  // 200 data bytes plus two header bytes. The first packet fills positions 0 to 128, so the second
  // header lies at 129, and its 71 stands for the remaining 72 bytes.
  ASSERT_EQ(out.size(), 202u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 71);
  // A run of 129: the last byte is a packet of its own.
  out.clear();
  tiff::PackBitsEncodeRow(Bytes(129, 9), out);
  // A single leftover byte is no run, so it is coded as a literal of length one, just like the
  // one-byte row above.
  EXPECT_EQ(out, (Bytes{0x81, 9, 0x00, 9}));
}

// --- Writing ---

struct Written {
  Bytes bytes;
  tiff::TByteOrder order;
  // File offset of the first directory; the lookups below search this directory alone, even if
  // others follow it.
  uint32_t ifd = 0;

  // The data must hold at least the 8-byte header. The byte order has to be set before the offset
  // at byte 4 is read, because that offset is stored in the file's own order.
  explicit Written(Bytes d) : bytes(std::move(d)) {
    order.bigEndian = bytes[0] == 'M';
    ifd = order.U32(&bytes[4]);
  }
  uint16_t EntryCount() const { return order.U16(&bytes[ifd]); }
  // type, count and the value field as a number (SHORT from its first two bytes).
  struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0, value = 0;
  };
  // Scans the directory from its start and returns the first entry with this tag, or nullopt if
  // there is none.
  std::optional<Entry> Find(uint16_t tag) const {
    for (uint32_t i = 0; i < EntryCount(); ++i) {
      // The entries are 12 bytes each and follow the 2-byte count: with the directory at 8, entry
      // 0 is at 10 and entry 1 at 22.
      const uint8_t* p = &bytes[ifd + 2 + 12 * i];
      if (order.U16(p) != tag) continue;
      Entry e{tag, order.U16(p + 2), order.U32(p + 4), 0};
      // A single SHORT sits in the first two bytes of the 4-byte field. Read as 32 bits in a
      // big-endian file, an 8 would come out as 0x00080000. For data longer than four bytes the
      // field holds a file offset instead.
      e.value = e.type == 3 && e.count == 1 ? order.U16(p + 8) : order.U32(p + 8);
      return e;
    }
    return std::nullopt;
  }
  // An absent tag makes value() throw std::bad_optional_access, which ends the test as failed
  // rather than yielding a made-up zero.
  uint32_t Value(uint16_t tag) const { return Find(tag).value().value; }
  uint32_t U32(uint32_t at) const { return order.U32(&bytes[at]); }
  uint16_t U16(uint32_t at) const { return order.U16(&bytes[at]); }
  // For tags holding 32-bit values, since the array is read in steps of four bytes. A single value
  // is stored in the entry itself; with several, the entry holds the offset of the array.
  std::vector<uint32_t> Longs(uint16_t tag) const {
    const Entry e = Find(tag).value();
    if (e.count == 1) return {e.value};
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < e.count; ++i)
      v.push_back(U32(e.value + 4 * i));
    return v;
  }
};

Written WriteToMemory(TPixelGraphic& g) {
  TMemoryStream s;
  g.SaveToStreamAs(s, "tif");
  return Written(s.Data());
}

// The test images: one per colour resolution the writer takes.
struct SampleImage {
  const char* name;
  TBitCount bits;
  // pUnknown asks MakeSample for a palette that matches no predefined one.
  TPaletteIdent kind;
};
// The order counts in the tests with several images: the position here is the index under which an
// image is read back.
const SampleImage kSamples[] = {
    {"black and white", TBitCount::bc1, TPaletteIdent::pBlackWhite},
    {"16 greys", TBitCount::bc4, TPaletteIdent::pGray16},
    {"16 system colours", TBitCount::bc4, TPaletteIdent::pSys16},
    {"16 colours", TBitCount::bc4, TPaletteIdent::pUnknown},
    {"256 greys", TBitCount::bc8, TPaletteIdent::pGray256},
    {"256 colours", TBitCount::bc8, TPaletteIdent::pSpecial216},
    {"true colour", TBitCount::bc24, TPaletteIdent::pTrueColor},
};

// Fills g with a pattern in the sample's format. The steps depend on each other: the palette gets
// its final colours and length first, then the pixel indices are fitted to it, and the palette is
// identified last.
void MakeSample(TPixelGraphic& g, const SampleImage& s, int w = 13, int h = 7) {
  test::FillPattern(g, w, h, s.bits,
                    s.kind == TPaletteIdent::pUnknown ? TPaletteIdent::pSys16 : s.kind);
  if (s.kind == TPaletteIdent::pUnknown) {
    g.SetPaletteColor(3, RGB(1, 2, 3));  // no longer a predefined palette
    g.SetPaletteCount(12);               // and shorter than the format allows
  }
  // Shortening the palette to 12 would leave pixels that point past its end; the remainder brings
  // indices 12 to 15 back to 0 to 3. An image without a palette is skipped, which also avoids
  // dividing by zero.
  if (g.PaletteCount() > 0)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixelIndex(x, y, g.PixelIndex(x, y) % static_cast<uint32_t>(g.PaletteCount()));
  g.IdentifyPalette();
}

// Compares colours, not palette indices, so images with different palettes or bit depths can still
// be equal. The first mismatch leaves only this helper, and the calling test goes on.
void ExpectSamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(a.Pixels(x, y), b.Pixels(x, y)) << x << "," << y;
}

TEST_F(TiffTest, RoundTripsEveryClassWithEveryOption) {
  for (const SampleImage& sample : kSamples)
    for (int options = 0; options < 16; ++options) {
      // Each combination starts from the defaults. The bits of the counter are the switches: 1 is
      // PackBits, 2 Motorola order, 4 white is zero, 8 CMYK, so 10 means Motorola with CMYK.
      FileOptions = TFileOptions{};
      FileOptions.TIFFWriteCompression =
          options & 1 ? kTIFFCompressionPackBits : kTIFFCompressionNone;
      FileOptions.TIFFWriteMotorola = (options & 2) != 0;
      FileOptions.TIFFWriteWhiteIsZero = (options & 4) != 0;
      FileOptions.TIFFWriteCMYK = (options & 8) != 0;
      SCOPED_TRACE(std::string(sample.name) + " options " + std::to_string(options));
      TPixelGraphic g;
      // Multiples of 3 get the wide image, which covers odd and even counters and so both
      // compressions. A wide true-colour row has 3000 bytes of RGB samples.
      MakeSample(g, sample, options % 3 == 0 ? 1000 : 13, 7);
      const Written w = WriteToMemory(g);
      TPixelGraphic back;
      Read(w.bytes, back);
      EXPECT_EQ(back.BitCount(), g.BitCount());
      ExpectSamePixels(g, back);
      if (sample.bits != TBitCount::bc24) {
        // The colour map always has every entry the bits allow, black past the palette.
        EXPECT_EQ(back.PaletteCount(), ColorTableSizeOf(g.BitCount()));
        // The 12-colour sample comes back with 16 entries, so its palette cannot be identified as
        // the same one; there only the black padding at the end is checked.
        if (g.PaletteCount() == back.PaletteCount()) {
          EXPECT_EQ(back.PaletteIdent(), g.PaletteIdent());
        } else {
          EXPECT_EQ(back.PaletteColors(back.PaletteCount() - 1), 0u);
        }
      }

      // The directory as the options say.
      EXPECT_EQ(w.bytes[0], (options & 2) ? 'M' : 'I');
      // Reading 42 through the detected order also proves that the header's numbers follow the
      // byte-order mark.
      EXPECT_EQ(w.U16(2), 42);
      EXPECT_EQ(w.ifd, 8u);
      const bool grey = sample.kind == TPaletteIdent::pBlackWhite ||
                        sample.kind == TPaletteIdent::pGray16 ||
                        sample.kind == TPaletteIdent::pGray256;
      // Options that do not fit the image must have no effect: CMYK (5) applies to true colour
      // alone and white is zero (0) to greys alone, while the palette images stay at 3 whatever is
      // set.
      const uint32_t photometric = sample.bits == TBitCount::bc24 ? ((options & 8) ? 5 : 2)
                                   : grey                         ? ((options & 4) ? 0 : 1)
                                                                  : 3;
      EXPECT_EQ(w.Value(262), photometric);
      EXPECT_EQ(w.Value(259), (options & 1) ? 32773u : 1u);
      // Palette images need one more entry, the colour map under tag 320.
      EXPECT_EQ(w.EntryCount(), photometric == 3 ? 14 : 13);
      uint16_t previous = 0;
      // TIFF requires sorted entries. The strict comparison also rules out a tag that occurs
      // twice.
      for (uint32_t i = 0; i < w.EntryCount(); ++i) {  // ascending tags
        const uint16_t tag = w.U16(w.ifd + 2 + 12 * i);
        EXPECT_GT(tag, previous);
        previous = tag;
      }
      // The four bytes after the last entry hold the offset of the next directory, and zero ends
      // the chain. With 13 entries and the directory at 8 they lie at 166.
      EXPECT_EQ(w.U32(w.ifd + 2 + 12 * w.EntryCount()), 0u);  // the last directory
      // Strips start at even offsets and their byte counts add up to what follows them.
      const auto offsets = w.Longs(273), counts = w.Longs(279);
      ASSERT_EQ(offsets.size(), counts.size());
      for (size_t s = 0; s < offsets.size(); ++s) {
        EXPECT_EQ(offsets[s] % 2, 0u);
        if (s + 1 < offsets.size()) {
          // The + 1 asks for at least one byte between strips: after 101 bytes at offset 200, the
          // next strip may begin at 302 at the earliest.
          EXPECT_LE(offsets[s] + counts[s] + 1, offsets[s + 1]);
        }
      }
      // Nothing may follow the last strip, so directory, tables and colour map all have to lie
      // before it.
      EXPECT_EQ(offsets.back() + counts.back(), w.bytes.size());
    }
}

TEST_F(TiffTest, WrittenSamplesAndFieldValues) {
  // White is zero stores inverted samples.
  {
    FileOptions.TIFFWriteWhiteIsZero = true;
    TPixelGraphic g;
    g.SetSize(3, 1, TBitCount::bc8);
    g.SetPaletteIdent(TPaletteIdent::pGray256);
    g.SetPixelIndex(0, 0, 0);
    g.SetPixelIndex(1, 0, 10);
    g.SetPixelIndex(2, 0, 255);
    const Written w = WriteToMemory(g);
    // With one strip the entry holds the offset itself. Comparing the bytes there with samples
    // works only because the strip is uncompressed.
    const uint32_t at = w.Value(273);
    EXPECT_EQ(w.bytes[at], 255);
    EXPECT_EQ(w.bytes[at + 1], 245);
    EXPECT_EQ(w.bytes[at + 2], 0);
    EXPECT_EQ(w.Value(262), 0u);
    // The blocks of this test share FileOptions, so each switch is turned off again before the
    // next block writes.
    FileOptions.TIFFWriteWhiteIsZero = false;
  }
  // CMYK: pure red is C 0, M 255, Y 255, K 0; grey is K only.
  {
    FileOptions.TIFFWriteCMYK = true;
    TPixelGraphic g;
    g.SetSize(2, 1, TBitCount::bc24);
    g.SetPixels(0, 0, RGB(255, 0, 0));
    g.SetPixels(1, 0, RGB(100, 100, 100));
    const Written w = WriteToMemory(g);
    const uint32_t at = w.Value(273);
    // Black is the part common to all three inks and is taken out of them: grey 100 would need 155
    // of each ink, which leaves 0, 0, 0 and K 155. Red has no cyan, so its K is 0.
    EXPECT_EQ(Bytes(w.bytes.begin() + at, w.bytes.begin() + at + 8),
              (Bytes{0, 255, 255, 0, 0, 0, 0, 155}));
    EXPECT_EQ(w.Value(277), 4u);
    // Four SHORTs take eight bytes and do not fit into the entry, so its value is the offset of
    // the list.
    const auto bps = w.Find(258).value();
    EXPECT_EQ(bps.count, 4u);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(w.U16(bps.value + 2 * i), 8);
    TPixelGraphic back;
    Read(w.bytes, back);
    EXPECT_EQ(back.Pixels(0, 0), RGB(255, 0, 0));
    FileOptions.TIFFWriteCMYK = false;
  }
  // The colour map: entries x 257 (255 is 65535), zeros past the palette.
  {
    TPixelGraphic g;
    g.SetSize(2, 2, TBitCount::bc4);
    g.SetPaletteCount(3);
    g.SetPaletteColor(0, RGB(1, 2, 3));
    g.SetPaletteColor(1, RGB(255, 128, 0));
    g.SetPaletteColor(2, RGB(9, 9, 9));
    TMemoryStream s;
    FindWriter("tif")->Write(s, g);
    const Written w(s.Data());
    const auto map = w.Find(320).value();
    EXPECT_EQ(map.type, 3);
    // The map always has 16 entries for each of the three components, although the palette has
    // only 3 colours.
    EXPECT_EQ(map.count, 48u);
    // The map stores all reds, then all greens, then all blues. The green of colour 1 is therefore
    // at 16 + 1 and the blue of colour 0 at 32.
    EXPECT_EQ(w.U16(map.value + 2 * 1), 255 * 257);
    EXPECT_EQ(w.U16(map.value + 2 * (16 + 1)), 128 * 257);
    EXPECT_EQ(w.U16(map.value + 2 * (32 + 0)), 3 * 257);
    EXPECT_EQ(w.U16(map.value + 2 * 5), 0);
  }
  // Resolution and its unit.
  for (auto unit :
       {TTIFFResolutionUnit::None, TTIFFResolutionUnit::Inch, TTIFFResolutionUnit::Centimeter}) {
    FileOptions.TIFFWriteResolutionUnit = unit;
    // The fraction 72/2 could be reduced to 36/1; the checks below expect numerator and
    // denominator as they were given.
    FileOptions.TIFFWriteXResolution = {72, 2};
    FileOptions.TIFFWriteYResolution = {150, 1};
    TPixelGraphic g;
    g.SetSize(1, 1, TBitCount::bc24);
    const Written w = WriteToMemory(g);
    // TIFF numbers the units 1 for none, 2 for inch and 3 for centimetre, one above the
    // enumerators' values.
    EXPECT_EQ(w.Value(296), static_cast<uint32_t>(unit) + 1);
    // Type 5 is a fraction of two 32-bit numbers. Its eight bytes lie outside the entry, numerator
    // first.
    const auto x = w.Find(282).value(), y = w.Find(283).value();
    EXPECT_EQ(x.type, 5);
    EXPECT_EQ(w.U32(x.value), 72u);
    EXPECT_EQ(w.U32(x.value + 4), 2u);
    EXPECT_EQ(w.U32(y.value), 150u);
    EXPECT_EQ(w.U32(y.value + 4), 1u);
  }
}

TEST_F(TiffTest, StripsHoldAtMost32767CodedBytes) {
  struct Case {
    uint16_t compression;
    uint32_t rowsPerStrip, strips;
  };
  // An uncompressed row has 3000 bytes, and 32767 / 3000 gives 10 rows, so 100 rows make 10
  // strips. With PackBits only 5 rows go into a strip, which makes 20.
  for (const Case& c : {Case{1, 10, 10}, Case{32773, 5, 20}}) {
    FileOptions.TIFFWriteCompression = c.compression;
    TPixelGraphic g;
    g.SetSize(1000, 100, TBitCount::bc24);
    const Written w = WriteToMemory(g);
    EXPECT_EQ(w.Value(278), c.rowsPerStrip);
    EXPECT_EQ(w.Find(273)->count, c.strips);
    EXPECT_EQ(w.Find(279)->count, c.strips);
  }
  // A row longer than a strip still gets one row per strip; a short image one strip.
  FileOptions.TIFFWriteCompression = kTIFFCompressionNone;
  TPixelGraphic wide;
  wide.SetSize(20000, 3, TBitCount::bc24);
  // A row of 60000 bytes exceeds the limit by itself; plain division would give 0 rows per strip,
  // so 1 is the lower bound.
  EXPECT_EQ(WriteToMemory(wide).Value(278), 1u);
  TPixelGraphic small;
  small.SetSize(4, 3, TBitCount::bc8);
  small.SetPaletteIdent(TPaletteIdent::pGray256);
  const Written w = WriteToMemory(small);
  // Many more rows of 4 bytes would fit, but the number of rows per strip is capped at the image
  // height.
  EXPECT_EQ(w.Value(278), 3u);
  EXPECT_EQ(w.Find(273)->count, 1u);
}

TEST_F(TiffTest, WriterFaultsAndFallbacks) {
  // Neither of the two compression values the writer accepts in these tests.
  FileOptions.TIFFWriteCompression = 5;
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc24);
  TMemoryStream s;
  try {
    g.SaveToStreamAs(s, "tif");
    FAIL();
  } catch (const EPGTIFFileFormatWriter& e) {
    EXPECT_STREQ(e.what(), "TIFF: Internal Error");
  }
  // A valid compression is restored first, so that the next exception can only come from the
  // missing BeginFile.
  FileOptions.TIFFWriteCompression = kTIFFCompressionNone;
  TMemoryStream t;
  EXPECT_THROW(FindWriter("tif")->WriteGraphic(t, g), EPGTIFFileFormatWriter);  // no BeginFile

  // A two-colour image that is not black and white goes out as 16 colours.
  TPixelGraphic two;
  two.SetSize(3, 2, TBitCount::bc1);
  two.SetPaletteCount(2);
  two.SetPaletteColor(0, RGB(200, 0, 0));
  two.SetPaletteColor(1, RGB(0, 0, 200));
  two.SetPixelIndex(1, 1, 1);
  // Saving changes the colour resolution here, and this setting keeps the warning about it from
  // stopping the save.
  two.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  const std::string name = Path("two.tif");
  two.SaveToFile(name);
  TPixelGraphic back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.BitCount(), TBitCount::bc4);
  EXPECT_EQ(back.Pixels(1, 1), RGB(0, 0, 200));
  EXPECT_EQ(back.Pixels(0, 0), RGB(200, 0, 0));

  // The hidden tiff writer writes the same files under the other extension.
  EXPECT_FALSE(FindWriter("tiff")->Visible());
  EXPECT_TRUE(FindWriter("tif")->Visible());
  back.SaveToFile(Path("again.tiff"));
  TPixelGraphic again;
  again.LoadFromFile(Path("again.tiff"));
  ExpectSamePixels(back, again);
}

TEST_F(TiffTest, WritesSeveralImagesIntoOneFile) {
  for (bool big : {false, true}) {
    // Both byte orders are tried, as each further directory and its offsets have to follow the
    // order chosen for the file.
    FileOptions.TIFFWriteMotorola = big;
    FileOptions.TIFFWriteCompression = kTIFFCompressionPackBits;
    std::vector<std::unique_ptr<TPixelGraphic>> images;
    for (const SampleImage& sample : kSamples) {
      images.push_back(std::make_unique<TPixelGraphic>());
      // The size is taken after the push, so the widths run from 6 to 12. As no two are equal,
      // reading the wrong image fails at the width check already.
      MakeSample(*images.back(), sample, 5 + static_cast<int>(images.size()), 3);
    }
    TFileFormatWriter* writer = FindWriter("tif");
    TMemoryStream s;
    // BeginFile and EndFile enclose the whole series and are called once; WriteGraphic is called
    // once per image in between.
    writer->BeginFile(s);
    for (auto& g : images)
      writer->WriteGraphic(s, *g);
    writer->EndFile(s);
    const Bytes file = s.Data();
    EXPECT_EQ(file[0], big ? 'M' : 'I');
    // Switched on for the Info call, which is expected to report the full number of images, and
    // off again at the end of the round.
    FileOptions.TIFFCountImages = true;
    EXPECT_EQ(Info(file).GraphicCount, static_cast<int>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
      TPixelGraphic back;
      Read(file, back, static_cast<int>(i));
      ExpectSamePixels(*images[i], back);
    }
    FileOptions.TIFFCountImages = false;
  }
}

// --- Real peers read what we write ---

struct PeerCase {
  const char* name;
  uint16_t compression;
  bool motorola, whiteIsZero, cmyk;
  // Searched for as a substring of the report, so it need not be the complete line.
  const char* tiffinfoLine;  // a line tiffinfo prints for the file
};

const PeerCase kPeerCases[] = {
    {"uncompressed II", 1, false, false, false, "Compression Scheme: None"},
    {"PackBits II", 32773, false, false, false, "Compression Scheme: PackBits"},
    {"uncompressed MM", 1, true, false, false, "Compression Scheme: None"},
    {"PackBits MM", 32773, true, false, false, "Compression Scheme: PackBits"},
    {"white is zero", 32773, false, true, false, "min-is-white"},
    {"CMYK", 32773, true, false, true, "separated"},
};

// The pixels a peer decoded from a file we wrote from `g`: exactly ours. Colour maps hold each
// component x 257, so full intensity is 65535 and both libtiff (high byte) and ImageMagick
// (division by 257) read the stored colour back.
void ExpectPeerPixels(const TPixelGraphic& g, const std::vector<uint8_t>& rgb, bool magick) {
  const size_t w = static_cast<size_t>(g.Width()), h = static_cast<size_t>(g.Height());
  ASSERT_EQ(rgb.size(), 3 * w * h);
  // Mismatches are counted and reported once, as a failure per pixel would bury the cause.
  int differing = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const TColor c = g.Pixels(static_cast<int>(x), static_cast<int>(y));
      const uint8_t* p = &rgb[3 * (y * w + x)];
      if (GetRValue(c) != p[0] || GetGValue(c) != p[1] || GetBValue(c) != p[2])
        ++differing;
    }
  EXPECT_EQ(differing, 0) << (magick ? "ImageMagick" : "libtiff");
}

// tiffinfo reads every directory and strip of a file without a complaint; returns its report.
std::string CheckWithTiffinfo(const std::string& file, const std::string& scratch) {
  // The error output goes into the same scratch file as the report, so complaints printed there
  // are found by the searches below.
  const int rc = std::system(
      ("tiffinfo -D " + test::ShellQuote(file) + " >" + test::ShellQuote(scratch) + " 2>&1")
          .c_str());
  const std::string text = test::ReadFileText(scratch);
  EXPECT_EQ(rc, 0) << text;
  // The text is searched as well as the exit code, so a complaint fails the test even if the tool
  // ends with 0.
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  return text;
}

// A picture whose CMYK form has no black under coloured ink, so that every CMYK-to-RGB formula
// gives the colours back: each pixel is grey or has a channel at 255.
void PeerTrueColour(TPixelGraphic& g) {
  g.SetSize(37, 9, TBitCount::bc24);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 37; ++x) {
      // The mask keeps v within a byte: at x 36, y 8 the sum 484 becomes 228.
      const uint32_t v = static_cast<uint32_t>(x * 7 + y * 29) & 0xFF;
      switch ((x + y) % 4) {
        case 0:
          g.SetPixels(x, y, RGB(v, v, v));
          break;
        case 1:
          g.SetPixels(x, y, RGB(255, v, 255 - v));
          break;
        case 2:
          // With v at 200 this is 100, 255, 200: the inks are 155, 0 and 55, and since one of them
          // is 0 there is no common part to move into black.
          g.SetPixels(x, y, RGB(v / 2, 255, v));
          break;
        default:
          g.SetPixels(x, y, RGB(x < 18 ? v : v / 3, 255 - v, 255));
          break;
      }
    }
}

TEST_F(TiffTest, LibtiffAndImageMagickReadOurFiles) {
  const bool haveTiffinfo = test::HaveTool("tiffinfo");
  const bool haveLibtiff = test::HaveTool("tiff2rgba");
  const bool haveMagick = test::HaveImageMagick();
  // tiff2rgba is not enough on its own, because its decoding is used below only together with
  // ImageMagick.
  if (!haveTiffinfo && !haveMagick) GTEST_SKIP() << "neither tiffinfo nor ImageMagick";
  for (const PeerCase& c : kPeerCases)
    for (const SampleImage& sample : kSamples) {
      // These combinations would write the same kind of file as without the switch, and the line
      // expected from tiffinfo would not appear.
      if (c.cmyk && sample.bits != TBitCount::bc24) continue;
      if (c.whiteIsZero && sample.kind != TPaletteIdent::pBlackWhite &&
          sample.kind != TPaletteIdent::pGray16 && sample.kind != TPaletteIdent::pGray256)
        continue;
      SCOPED_TRACE(std::string(c.name) + ", " + sample.name);
      FileOptions = TFileOptions{};
      FileOptions.TIFFWriteCompression = c.compression;
      FileOptions.TIFFWriteMotorola = c.motorola;
      FileOptions.TIFFWriteWhiteIsZero = c.whiteIsZero;
      FileOptions.TIFFWriteCMYK = c.cmyk;
      TPixelGraphic g;
      if (sample.bits == TBitCount::bc24)
        PeerTrueColour(g);
      else
        MakeSample(g, sample, 37, 9);
      const std::string name = Path("peer.tif");
      g.SaveToFile(name);
      if (haveTiffinfo) {
        const std::string text = CheckWithTiffinfo(name, Path("tiffinfo.txt"));
        EXPECT_NE(text.find("Image Width: 37 Image Length: 9"), std::string::npos) << text;
        EXPECT_NE(text.find(c.tiffinfoLine), std::string::npos) << text;
      }
      if (haveMagick && haveLibtiff) {
        // Directory 0 is the only one in this file.
        const auto rgb = DecodeWithLibtiff(name, 0, Path("rgb.tif"));
        ASSERT_TRUE(rgb.has_value());
        ExpectPeerPixels(g, rgb->rgb, false);
      }
      // ImageMagick 6 leaves 4-bit white-is-zero samples uninverted; libtiff above reads them.
      if (haveMagick && !(c.whiteIsZero && sample.bits == TBitCount::bc4)) {
        const auto rgb = test::DecodeWithImageMagick(name);
        ASSERT_TRUE(rgb.has_value());
        ExpectPeerPixels(g, rgb->rgb, true);
      }
    }
}

TEST_F(TiffTest, PeersReadEveryImageOfAMultiImageFile) {
  const bool haveTiffinfo = test::HaveTool("tiffinfo");
  const bool haveLibtiff = test::HaveTool("tiff2rgba");
  const bool haveMagick = test::HaveImageMagick();
  if (!haveTiffinfo && !haveMagick) GTEST_SKIP() << "neither tiffinfo nor ImageMagick";
  for (bool big : {false, true}) {
    FileOptions = TFileOptions{};
    FileOptions.TIFFWriteMotorola = big;
    // Two rounds cover both byte orders and both compressions, paired rather than fully crossed.
    FileOptions.TIFFWriteCompression = big ? kTIFFCompressionPackBits : kTIFFCompressionNone;
    std::vector<std::unique_ptr<TPixelGraphic>> images;
    for (const SampleImage& sample : kSamples) {
      images.push_back(std::make_unique<TPixelGraphic>());
      MakeSample(*images.back(), sample, 9 + static_cast<int>(images.size()), 4);
    }
    const std::string name = Path("pages.tif");
    {
      // The inner scope and the explicit Close make sure the file is complete on disk before other
      // programs open it.
      TFileStream s(name, TFileMode::fmCreate);
      TFileFormatWriter* writer = FindWriter("tif");
      writer->BeginFile(s);
      for (auto& g : images)
        writer->WriteGraphic(s, *g);
      writer->EndFile(s);
      s.Close();
    }
    if (haveTiffinfo) {
      const std::string text = CheckWithTiffinfo(name, Path("tiffinfo.txt"));
      size_t directories = 0;
      // Each directory in the report has one such heading. Moving on by one character after a hit
      // keeps the search from finding the same heading again.
      for (size_t at = 0; (at = text.find("TIFF Directory at offset", at)) != std::string::npos;
           ++at)
        ++directories;
      EXPECT_EQ(directories, images.size()) << text;
    }
    // Without ImageMagick the loop does not run at all, and the check of the directory count above
    // is all that remains.
    for (size_t i = 0; i < images.size() && haveMagick; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      const auto rgb = test::DecodeWithImageMagick(name, static_cast<int>(i));
      ASSERT_TRUE(rgb.has_value());
      ExpectPeerPixels(*images[i], rgb->rgb, true);
      if (!haveLibtiff) continue;
      const auto viaLibtiff = DecodeWithLibtiff(name, static_cast<int>(i), Path("rgb.tif"));
      ASSERT_TRUE(viaLibtiff.has_value());
      ExpectPeerPixels(*images[i], viaLibtiff->rgb, false);
    }
  }
}

}  // namespace
}  // namespace orv
