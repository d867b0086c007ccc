// Reading TIFF files: every accepted layout, header information, image chains, faults and
// the shared corpus.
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

// --- Reading ---

// The directory of an 8-bit grey PackBits picture in one strip at `strip`.
void PackBitsGreyIfd(TiffBuilder& b, uint32_t width, uint32_t height, uint32_t strip) {
  b.Ifd({{256, 4, {width}},
         {257, 4, {height}},
         {258, 3, {8}},
         {259, 3, {32773}},
         {262, 3, {1}},
         {273, 4, {strip}},
         {277, 3, {1}},
         {278, 4, {height}}});
}

TEST_F(TiffTest, ReadsEveryPhotometricFormInStripsBothByteOrdersAndCompressions) {
  struct Case {
    const char* name;
    uint32_t photometric;
    std::vector<uint32_t> bits;
    TBitCount format;
    // The colour of the pixel whose file samples are s[0..].
    std::function<TColor(const uint32_t* s)> color;
  };
  const auto grey = [](uint32_t v) { return RGB(v, v, v); };
  const Case cases[] = {
      {"1 bit black is zero",
       1,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return grey(s[0] * 255); }},
      {"1 bit white is zero",
       0,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return grey((1 - s[0]) * 255); }},
      {"1 bit palette",
       3,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return TestMapColor(s[0]); }},
      {"4 bit black is zero",
       1,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return grey(s[0] * 17); }},
      {"4 bit white is zero",
       0,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return grey((15 - s[0]) * 17); }},
      {"4 bit palette",
       3,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return TestMapColor(s[0]); }},
      {"8 bit black is zero",
       1,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return grey(s[0]); }},
      {"8 bit white is zero",
       0,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return grey(255 - s[0]); }},
      {"8 bit palette",
       3,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return TestMapColor(s[0]); }},
      {"RGB",
       2,
       {8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) { return RGB(s[0], s[1], s[2]); }},
      {"RGB with an extra sample",
       2,
       {8, 8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) { return RGB(s[0], s[1], s[2]); }},
      {"CMYK",
       5,
       {8, 8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) {
         const auto ch = [&](uint32_t ink) {
           return static_cast<uint32_t>(std::max(255 - static_cast<int>(ink + s[3]), 0));
         };
         return RGB(ch(s[0]), ch(s[1]), ch(s[2]));
       }},
  };
  for (const Case& c : cases)
    for (bool big : {false, true})
      for (uint32_t compression : {1u, 32773u})
        for (uint32_t rowsPerStrip : {0u, 2u}) {
          SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II") +
                       (compression == 1 ? " uncompressed" : " PackBits") + " rows per strip " +
                       std::to_string(rowsPerStrip));
          ImageLayout s;
          s.bigEndian = big;
          s.width = 13;  // odd widths leave bits over in 1- and 4-bit rows
          s.height = 5;
          s.photometric = c.photometric;
          s.bits = c.bits;
          s.compression = compression;
          s.rowsPerStrip = rowsPerStrip;
          if (c.photometric == 3 && c.bits[0] > 1)
            s.colorMap = TestColorMap(static_cast<int>(c.bits[0]));
          if (c.photometric == 3 && c.bits[0] == 1) s.colorMap = TestColorMap(1);
          TPixelGraphic g;
          ASSERT_NO_THROW(Read(MakeTiff(s), g));
          ASSERT_EQ(g.Width(), 13);
          ASSERT_EQ(g.Height(), 5);
          EXPECT_EQ(g.BitCount(), c.format);
          bool same = true;
          for (int y = 0; y < 5 && same; ++y)
            for (int x = 0; x < 13 && same; ++x) {
              uint32_t samples[4];
              for (size_t k = 0; k < c.bits.size(); ++k)
                samples[k] = Sample(x, y, static_cast<int>(k), static_cast<int>(c.bits[k]));
              EXPECT_EQ(g.Pixels(x, y), c.color(samples)) << x << "," << y;
              same = g.Pixels(x, y) == c.color(samples);
            }
          if (c.format == TBitCount::bc1) {
            if (c.photometric != 3) {
              EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pBlackWhite);
            }
            EXPECT_EQ(g.ScanLine(0)[1] & 0x07, 0);  // bits past the last pixel stay clear
          }
          if (c.format == TBitCount::bc4 && c.photometric != 3) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray16);
            EXPECT_EQ(g.ScanLine(0)[6] & 0x0F, 0);
          }
          if (c.format == TBitCount::bc8 && c.photometric != 3) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray256);
          }
        }
}

TEST_F(TiffTest, PackBitsPacketsOfEveryKind) {
  // One row of 8 bytes: a literal packet, a no-op packet, a run packet and a literal again.
  const Bytes row = {0x02, 0x10, 0x20, 0x30, 0x80, 0xFD, 0x44, 0x00, 0x55};
  TiffBuilder b;
  const uint32_t strip = b.Data(row);
  PackBitsGreyIfd(b, 8, 1, strip);
  TPixelGraphic g;
  Read(b.bytes(), g);
  const uint8_t expected[8] = {0x10, 0x20, 0x30, 0x44, 0x44, 0x44, 0x44, 0x55};
  EXPECT_EQ(0, std::memcmp(g.ScanLine(0), expected, 8));
}

TEST_F(TiffTest, OddLayoutsThatAreStillRead) {
  // Two strips whose offsets are SHORT values inside the entry itself.
  {
    TiffBuilder b;
    const uint32_t s0 = b.Data({1, 2, 3, 4});
    const uint32_t s1 = b.Data({5, 6});
    b.Ifd({{256, 4, {2}},
           {257, 4, {3}},
           {258, 3, {8}},
           {259, 3, {1}},
           {262, 3, {1}},
           {273, 3, {s0, s1}},
           {277, 3, {1}},
           {278, 3, {2}}});
    TPixelGraphic g;
    Read(b.bytes(), g);
    EXPECT_EQ(g.PixelIndex(0, 0), 1u);
    EXPECT_EQ(g.PixelIndex(1, 1), 4u);
    EXPECT_EQ(g.PixelIndex(1, 2), 6u);
  }
  // No RowsPerStrip with one strip: the strip holds every row. BYTE fields count as well.
  {
    ImageLayout s;
    s.omit = {278};
    s.extra = {{277, 1, {1}}, {262, 1, {1}}};
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));
  }
  // A tag given twice: the last entry counts.
  {
    ImageLayout s;
    TiffBuilder b;
    AddImage(b, s);
    Bytes& d = b.bytes();
    // Turn the Compression entry's tag into a second ImageWidth entry with the value 1.
    const uint32_t ifd = test::U32At(d, 4);
    for (uint32_t e = 0; e < d[ifd]; ++e) {
      uint8_t* p = &d[ifd + 2 + 12 * e];
      if (p[0] == 0x03 && p[1] == 0x01) {  // 259
        p[0] = 0x00;                       // 256, after the first 256
        p[8] = 1;
      }
    }
    // Entries must stay readable although out of order; the second width wins, and the now
    // missing compression is reported.
    EXPECT_EQ(Info(d).Width, 1);
    EXPECT_EQ(ReadError(d), "TIFF: Unsupported compression 0");
  }
  // A colour map longer than the bit depth allows keeps the first 16 entries of each block.
  {
    ImageLayout s;
    s.photometric = 3;
    s.bits = {4};
    s.colorMap = TestColorMap(4, 300);
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.PaletteCount(), 16);
    const size_t n = 300;
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(g.PaletteColors(i), RGB(s.colorMap[static_cast<size_t>(i)] / 256,
                                        s.colorMap[n + static_cast<size_t>(i)] / 256,
                                        s.colorMap[2 * n + static_cast<size_t>(i)] / 256));
  }
  // A file that starts inside a larger stream: offsets count from its header.
  {
    ImageLayout s;
    Bytes file(3, 0xEE);
    const Bytes tiff = MakeTiff(s);
    file.insert(file.end(), tiff.begin(), tiff.end());
    TReadOnlyMemoryStream stream(file);
    stream.SetPosition(3);
    TPixelGraphic g;
    g.LoadFromStreamAs(stream, "", 0);
    EXPECT_EQ(g.PixelIndex(2, 2), Sample(2, 2, 0, 8));
  }
}

TEST_F(TiffTest, OneStripWithTooFewRowsActsOnTheReadWarning) {
  ImageLayout s;
  s.height = 4;
  s.extra = {{278, 4, {1}}};  // one strip of all 4 rows, but RowsPerStrip 1
  const Bytes file = MakeTiff(s);
  const std::string text = "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  std::vector<std::string> asked;
  bool answer = true;
  SetPGWarningHandler([&](const std::string& caption, const std::string& t, bool withCancel) {
    asked.push_back(caption + "|" + t + "|" + (withCancel ? "cancel" : "ok"));
    return answer;
  });
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaIgnore), "");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKBox), "");
  EXPECT_EQ(asked, std::vector<std::string>{"TIFF-Warning|" + text + "|ok"});
  answer = false;
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKCancelBox), text);
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaRaise), text);

  TPixelGraphic g;
  g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  Read(file, g);
  EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));  // every row from the one strip

  // With two strips the mismatch is an error whatever the action.
  ImageLayout two;
  two.height = 4;
  two.rowsPerStrip = 2;
  two.extra = {{278, 4, {1}}};
  EXPECT_EQ(ReadError(MakeTiff(two), 0, TPGWarningAction::pgwaIgnore), text);
}

TEST_F(TiffTest, ProgressRunsPerRowAndAnAbortStopsTheRead) {
  ImageLayout s;
  s.height = 6;
  s.rowsPerStrip = 2;
  std::vector<std::pair<int, int>> steps;
  int starts = 0, ends = 0;
  TPixelGraphic g;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    steps.emplace_back(step, max);
    abort = step == 2;
  };
  Read(MakeTiff(s), g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
  EXPECT_EQ(g.PixelIndex(1, 2), Sample(1, 2, 0, 8));
  EXPECT_EQ(g.PixelIndex(1, 3), 0u);  // not read

  // A failing read ends its progress too.
  TiffBuilder b;
  const uint32_t strip = b.Data({0x01, 1, 2, 0x05, 1, 2, 3, 4, 5, 6});  // row 1 overflows
  PackBitsGreyIfd(b, 2, 2, strip);
  starts = ends = 0;
  TPixelGraphic h;
  h.OnProgressStart = g.OnProgressStart;
  h.OnProgressEnd = g.OnProgressEnd;
  EXPECT_THROW(Read(b.bytes(), h), EPGTIFFileFormatReader);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

// --- Header information ---

TEST_F(TiffTest, HeaderInformationTexts) {
  struct Case {
    ImageLayout layout;
    const char* subType;
    const char* options;
    int bits;
    const char* colors;
  };
  auto layout = [](bool big, uint32_t compression, uint32_t photometric,
                   std::vector<uint32_t> bits) {
    ImageLayout s;
    s.bigEndian = big;
    s.compression = compression;
    s.photometric = photometric;
    s.bits = std::move(bits);
    s.width = 7;
    s.height = 3;
    return s;
  };
  const Case cases[] = {
      {layout(false, 1, 1, {8}), "I, Uncompr., BlackIsZero", "", 8, "256"},
      {layout(true, 32773, 0, {1}), "M, PackBits, WhiteIsZero", "", 1, "2"},
      {layout(false, 1, 3, {4}), "I, Uncompr., RGB Palette", "", 4, "16"},
      {layout(false, 5, 2, {8, 8, 8}), "I, LZW, RGB", "(Unsupported compression)", 24, "16.7 M"},
      {layout(true, 2, 1, {1}), "M, CCITT 1D, BlackIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 3, 0, {1}), "I, Group 3 F., WhiteIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 4, 0, {1}), "I, Group 4 F., WhiteIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 6, 2, {8, 8, 8}), "I, JPEG, RGB", "(Unsupported compression)", 24, "16.7 M"},
      {layout(false, 8, 5, {8, 8, 8, 8}), "I, , CMYK", "", 32, "16.7 M"},
      {layout(true, 1, 2, {8, 8, 8, 8}), "M, Uncompr., RGB", "", 32, "16.7 M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subType);
    const std::string name = Path("info.tif");
    test::WriteFileBytes(name, MakeTiff(c.layout));
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(name, 0, info));
    EXPECT_EQ(info.Type, "Tagged Image File Format");
    EXPECT_EQ(info.Info.SubType, c.subType);
    EXPECT_EQ(info.Info.Options, c.options);
    EXPECT_EQ(info.Info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.Info.Colors, c.colors);
    EXPECT_EQ(info.Info.Width, 7);
    EXPECT_EQ(info.Info.Height, 3);
    EXPECT_EQ(info.Info.GraphicCount, 1);
  }
  // Information reads what Read refuses.
  EXPECT_EQ(ReadError(MakeTiff(layout(false, 5, 2, {8, 8, 8}))),
            "TIFF: Unsupported compression LZW");
}

// --- Several images ---

// A file of `count` grey images of widths 1, 2, 3, ..., chained in order.
Bytes ChainOf(int count, bool big = false) {
  TiffBuilder b(big);
  std::vector<uint32_t> ifds;
  for (int i = 0; i < count; ++i) {
    ImageLayout s;
    s.bigEndian = big;
    s.width = static_cast<uint32_t>(i + 1);
    ifds.push_back(AddImage(b, s));
  }
  for (int i = 0; i + 1 < count; ++i)
    b.SetNext(ifds[static_cast<size_t>(i)], ifds[static_cast<size_t>(i) + 1]);
  return b.bytes();
}

TEST_F(TiffTest, CountsAndReadsImagesOfAChain) {
  const Bytes three = ChainOf(3, true);
  // Without counting a file holds one image.
  EXPECT_EQ(Info(three).GraphicCount, 1);
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");

  FileOptions.TIFFCountImages = true;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  for (int i = 0; i < 3; ++i) {
    TPixelGraphic g;
    Read(three, g, i);
    EXPECT_EQ(g.Width(), i + 1);
    EXPECT_EQ(Info(three, i).Width, i + 1);
  }
  EXPECT_EQ(ReadError(three, 3), "TIFF: Index invalid");
  EXPECT_EQ(ReadError(three, -1), "TIFF: Index invalid");
  TFileInfo info;
  const std::string name = Path("three.tif");
  test::WriteFileBytes(name, three);
  EXPECT_TRUE(GetFileInfo(name, 2, info));
  EXPECT_EQ(info.Info.Width, 3);
  EXPECT_FALSE(GetFileInfo(name, 3, info));

  // A chain longer than the limit counts as one image; one exactly as long counts fully.
  FileOptions.TIFFMaxImages = 3;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  FileOptions.TIFFMaxImages = 2;
  EXPECT_EQ(Info(three).GraphicCount, 1);
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");
}

TEST_F(TiffTest, BrokenAndLoopingChainsCountAsOneImage) {
  FileOptions.TIFFCountImages = true;
  struct Case {
    const char* name;
    std::function<void(Bytes&, const std::vector<uint32_t>&)> damage;
  };
  // Offsets of the directories of ChainOf(3).
  const auto ifdsOf = [](const Bytes& d) {
    std::vector<uint32_t> ifds;
    std::set<uint32_t> seen;
    for (uint32_t at = test::U32At(d, 4); at != 0 && seen.insert(at).second;) {
      ifds.push_back(at);
      at = test::U32At(d, at + 2 + 12 * (d[at] | d[at + 1] << 8));
    }
    return ifds;
  };
  const auto setNext = [](Bytes& d, uint32_t ifd, uint32_t next) {
    std::memcpy(&d[ifd + 2 + 12 * (d[ifd] | d[ifd + 1] << 8)], &next, 4);
  };
  const Case cases[] = {
      {"loop to itself", [&](Bytes& d, const auto& i) { setNext(d, i[2], i[2]); }},
      {"loop to the first", [&](Bytes& d, const auto& i) { setNext(d, i[2], i[0]); }},
      {"loop inside", [&](Bytes& d, const auto& i) { setNext(d, i[1], i[1]); }},
      {"next beyond the file",
       [&](Bytes& d, const auto& i) { setNext(d, i[1], static_cast<uint32_t>(d.size())); }},
      {"next near the end",
       [&](Bytes& d, const auto& i) { setNext(d, i[1], static_cast<uint32_t>(d.size() - 1)); }},
      {"entries past the end",
       [&](Bytes& d, const auto& i) {
         d[i[2]] = 0xFF;
         d[i[2] + 1] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d = ChainOf(3);
    c.damage(d, ifdsOf(d));
    EXPECT_EQ(Info(d).GraphicCount, 1);
    TPixelGraphic g;
    Read(d, g);
    EXPECT_EQ(g.Width(), 1);
    EXPECT_EQ(ReadError(d, 1), "TIFF: Index invalid");
  }
  // Without counting a loop is never followed.
  FileOptions.TIFFCountImages = false;
  Bytes d = ChainOf(2);
  setNext(d, ifdsOf(d)[1], ifdsOf(d)[0]);
  EXPECT_EQ(Info(d).GraphicCount, 1);
}

// --- Faults ---

TEST_F(TiffTest, FaultsFailWithTheirMessages) {
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    const char* message;
  };
  const auto with = [](std::function<void(ImageLayout&)> change) {
    return [change] {
      ImageLayout s;
      change(s);
      return MakeTiff(s);
    };
  };
  const auto patched = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes d = MakeTiff(ImageLayout{});
      change(d);
      return d;
    };
  };
  // The value field of the entry with `tag` in the first directory of a little-endian file.
  const auto entry = [](Bytes& d, uint16_t tag) -> uint8_t* {
    const uint32_t ifd = test::U32At(d, 4);
    for (uint32_t e = 0; e < d[ifd]; ++e) {
      uint8_t* p = &d[ifd + 2 + 12 * e];
      if ((p[0] | p[1] << 8) == tag) return p;
    }
    return nullptr;
  };
  const Case cases[] = {
      {"number not 42", patched([](Bytes& d) { d[2] = 43; }), "TIFF: Not a TIF file"},
      {"short header",
       [] {
         return Bytes{'I', 'I', 42, 0, 8};
       },
       "TIFF: Not a TIF file"},
      {"first directory beyond the file", patched([](Bytes& d) { d[7] = 0x40; }),
       "TIFF: Unexpected end of file"},
      {"entries beyond the file", patched([](Bytes& d) { d[test::U32At(d, 4) + 1] = 0x20; }),
       "TIFF: Unexpected end of file"},
      {"no compression", with([](ImageLayout& s) { s.omit = {259}; }),
       "TIFF: Unsupported compression 0"},
      {"CCITT", with([](ImageLayout& s) {
         s.compression = 2;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression CCITT 1D"},
      {"Group 3", with([](ImageLayout& s) {
         s.compression = 3;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression Group 3 Fax"},
      {"Group 4", with([](ImageLayout& s) {
         s.compression = 4;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression Group 4 Fax"},
      {"LZW", with([](ImageLayout& s) { s.compression = 5; }), "TIFF: Unsupported compression LZW"},
      {"JPEG", with([](ImageLayout& s) { s.compression = 6; }),
       "TIFF: Unsupported compression JPEG"},
      {"Deflate", with([](ImageLayout& s) { s.compression = 8; }),
       "TIFF: Unsupported compression 8"},
      {"no samples per pixel", with([](ImageLayout& s) { s.omit = {277}; }),
       "TIFF: Invalid SamplesPerPixel"},
      {"two samples", with([](ImageLayout& s) {
         s.bits = {8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"no bits per sample", with([](ImageLayout& s) { s.omit = {258}; }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"bits for fewer samples", with([](ImageLayout& s) {
         s.extra = {{277, 3, {3}}};
       }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"16-bit grey", with([](ImageLayout& s) { s.bits = {16}; }), "TIFF: Invalid SamplesPerPixel"},
      {"2-bit grey", with([](ImageLayout& s) { s.bits = {2}; }), "TIFF: Invalid SamplesPerPixel"},
      {"RGB with 16 bits", with([](ImageLayout& s) {
         s.photometric = 2;
         s.bits = {16, 16, 16};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"grey with three samples", with([](ImageLayout& s) {
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"CMYK with three samples", with([](ImageLayout& s) {
         s.photometric = 5;
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"YCbCr", with([](ImageLayout& s) {
         s.photometric = 6;
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"planes", with([](ImageLayout& s) {
         s.extra = {{284, 3, {2}}};
       }),
       "TIFF: PlanarConfiguration invalid"},
      {"ASCII width", with([](ImageLayout& s) {
         s.extra = {{256, 2, {5}}};
       }),
       "TIFF: Unsupported field Type: 2"},
      {"RATIONAL strip offsets", with([](ImageLayout& s) {
         s.extra = {{273, 5, {8, 1}}};
       }),
       "TIFF: Unsupported field Type: 5"},
      {"signed colour map", with([](ImageLayout& s) {
         s.photometric = 3;
         s.extra = {{320, 8, std::vector<uint32_t>(768, 0)}};
       }),
       "TIFF: Unsupported field Type: 8"},
      {"no rows per strip with two strips", with([](ImageLayout& s) {
         s.rowsPerStrip = 2;
         s.omit = {278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"no strips at all", with([](ImageLayout& s) {
         s.omit = {273, 278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"strip count", with([](ImageLayout& s) {
         s.height = 5;
         s.rowsPerStrip = 2;
         s.extra = {{278, 4, {3}}};
       }),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {"PackBits run past the row",
       [] {
         TiffBuilder b;
         const uint32_t strip = b.Data({0x01, 1, 2, 0xFD, 9, 0xFA, 7});  // 2 + 4 fit, 7 do not
         PackBitsGreyIfd(b, 6, 2, strip);
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 1"},
      {"PackBits literal past the row",
       [] {
         TiffBuilder b;
         const uint32_t strip = b.Data({0x06, 1, 2, 3, 4, 5, 6, 7});
         PackBitsGreyIfd(b, 6, 1, strip);
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 0"},
      {"PackBits data ends early",
       [] {
         TiffBuilder b;
         PackBitsGreyIfd(b, 200, 1, 8 + 2 + 8 * 12 + 4);
         b.Data({0x7F, 1, 2, 3});  // a literal packet of 128 bytes with 3 left in the file
         return b.bytes();
       },
       "TIFF: Unexpected end of file"},
      {"strip offset beyond the file", patched([&](Bytes& d) {
         uint8_t* p = entry(d, 273);
         p[8] = 0xF0;
         p[9] = 0xFF;
       }),
       "TIFF: Unexpected end of file"},
      {"strip running past the end", patched([&](Bytes& d) {
         uint8_t* p = entry(d, 273);
         const uint32_t at = static_cast<uint32_t>(d.size() - 10);
         std::memcpy(p + 8, &at, 4);
       }),
       "TIFF: Unexpected end of file"},
      {"array beyond the file", with([](ImageLayout& s) {
         s.rowsPerStrip = 1;
         s.extra = {{273, 4, {8, 8, 8, 8}, 0x40000000u}};
       }),
       "TIFF: Unexpected end of file"},
      {"strips overlapping to claim more than the file holds",
       [] {
         // 4000 rows of 4000 bytes, every strip the same 4000 bytes of the file.
         TiffBuilder b;
         const uint32_t strip = b.Data(Bytes(4000, 7));
         b.Ifd({{256, 4, {4000}},
                {257, 4, {4000}},
                {258, 3, {8}},
                {259, 3, {1}},
                {262, 3, {1}},
                {273, 4, std::vector<uint32_t>(4000, strip)},
                {277, 3, {1}},
                {278, 4, {1}}});
         return b.bytes();
       },
       "TIFF: StripOffsets invalid"},
      {"a width no file can hold", with([](ImageLayout& s) {
         s.extra = {{256, 4, {100000}}};
       }),
       "TIFF: Unexpected end of file"},
      {"an image beyond the size limit", with([](ImageLayout& s) {
         s.extra = {{256, 4, {0x7FFFFFFF}}};
       }),
       "TIFF: Image size 2147483647 x 4 x 8 bit out of range"},
      {"a width beyond int", with([](ImageLayout& s) {
         s.extra = {{256, 4, {0x80000000u}}};
       }),
       "TIFF: ImageWidth invalid"},
      {"a height beyond int", with([](ImageLayout& s) {
         s.extra = {{257, 4, {0xFFFFFFFFu}}, {278, 4, {0xFFFFFFFFu}}};
       }),
       "TIFF: ImageLength invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    EXPECT_EQ(ReadError(file), c.message);
  }
  // Information fails the same way on directory faults and never reads strips.
  EXPECT_ANY_THROW(Info(with([](ImageLayout& s) { s.omit = {277}; })()));
  EXPECT_EQ(Info(patched([&](Bytes& d) {
              uint8_t* p = entry(d, 273);
              p[8] = 0xF0;
              p[9] = 0xFF;
            })())
                .Width,
            5);
}

TEST_F(TiffTest, EveryCutOfAFileFailsCleanly) {
  ImageLayout s;
  s.photometric = 3;
  s.colorMap = TestColorMap(8);
  s.rowsPerStrip = 2;
  s.compression = 32773;
  FileOptions.TIFFCountImages = true;
  const Bytes whole = MakeTiff(s);
  for (size_t n = 0; n < whole.size(); ++n) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    TPixelGraphic g;
    TReadOnlyMemoryStream stream(cut);
    try {
      g.LoadFromStreamAs(stream, "tif", 0);
    } catch (const EPixelGraphic&) {
      // each cut ends in an engine exception
    }
    TFileInfo info;
    try {
      Info(cut);
    } catch (const EPixelGraphic&) {
    }
  }
  TPixelGraphic g;
  Read(whole, g);
  EXPECT_EQ(g.Height(), 4);
}

// --- Real-world files ---

// Every valid TIFF of the shared corpus loads with ImageMagick's pixels, or is one of the files
// below, each with the reason it differs or is refused; the broken ones fail cleanly.
TEST(TiffCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrFailsCleanly) {
  const fs::path root = test::CorpusFolder("tiff");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  // The reader takes baseline files: strips in one plane, uncompressed or PackBits, grey or
  // palette samples of 1, 4 or 8 bits, 8-bit RGB (a fourth sample ignored) or CMYK. Each refused
  // file names what it has beyond that.
  const auto beyond = [](const std::string& what) { return test::Refused("not read: " + what); };
  const std::string lzw = "LZW compression", tiles = "tiles", planes = "separate planes";
  const std::string deep = "16-bit samples", fax3 = "Group 3 fax compression",
                    fax4 = "Group 4 fax compression", jpeg = "JPEG compression", ycbcr = "YCbCr",
                    deflate = "Deflate compression";
  const std::string fiveSamples = "CMYK with an alpha sample";
  // A fourth sample of associated alpha is ignored, so the colours are the stored ones, which
  // carry the alpha multiplied in; ImageMagick divides it out.
  const std::string premultiplied = "-channel RGB -fx 'u * u.a' +channel -alpha off";
  // 16-bit colour-map values keep their high byte, where ImageMagick rounds.
  const std::string highByte = "-fx 'floor(u * 65535 / 256 + 1e-6) / 255'";
  // CMYK becomes 255 - ink - black per channel, where ImageMagick multiplies 255 - ink by
  // 255 - black: adding the black to each ink and dropping it gives ours.
  const std::string addBlack = "-channel CMY -fx 'min(1, u + u.k)' -channel K -fx 0 +channel";
  const test::TCorpusTable expected = {
      {"10ct_32bit_128.tiff", beyond("32-bit floating-point samples")},
      {"12bit.cropped.tiff", beyond("12-bit samples")},
      {"16bit.MM.deflate.tif", beyond(deep + ", " + deflate)},
      {"BigTIFF.tif", beyond("BigTIFF")},
      {"BigTIFFMotorola.tif", beyond("BigTIFF")},
      {"Transparency-lzw.tif", beyond(lzw)},
      {"ccitt_rle.tiff", beyond("CCITT 1D compression")},
      {"cmyk-4c-8b.tiff", beyond(fiveSamples + ", " + lzw)},
      {"deflate-last-strip-extra-data.tiff", beyond(deflate)},
      {"fax2d.tif", beyond(fax3)},
      {"flower-palette-02.tif", beyond("2-bit samples")},
      {"flower-rgb-planar-08.tif", beyond(planes)},
      {"flower-separated-planar-16.tif", beyond(planes + ", " + deep)},
      {"g3test.tif", beyond(fax3)},
      {"g4-fillorder-test.tif", beyond(fax4)},
      {"gradient-1c-32b-float.tiff", beyond("32-bit floating-point samples")},
      {"hopper.Lab.tif", beyond("CIELab")},
      {"hopper2.tif", beyond("2-bit samples")},
      {"hopper_g4.tif", beyond(fax4)},
      {"hpredict.tiff", beyond(lzw)},
      {"hpredict_cmyk.tiff", beyond(fiveSamples + ", " + lzw)},
      {"int16.tif", beyond(deep)},
      {"issue_69_packbits.tiff", beyond(deep)},
      {"logluv-3c-16b.tiff", beyond("LogLuv")},
      {"lzw-single-strip.tiff", beyond(lzw)},
      {"minisblack-1c-16b.tiff", beyond(deep)},
      {"minisblack-2c-8b-alpha.tiff", beyond(planes + ", grey with alpha")},
      {"ojpeg_zackthecat_subsamp22_single_strip.tiff",
       beyond("old-style JPEG compression, " + tiles + ", " + ycbcr)},
      {"predictor-3-rgb-f32.tif", beyond("32-bit floating-point samples, " + lzw)},
      {"quad-lzw-compat.tiff", beyond(lzw)},
      {"quad-tile.jpg.tiff", beyond(jpeg + ", " + tiles + ", " + ycbcr)},
      {"quad-tile.tif", beyond(tiles + ", " + lzw)},
      {"random-fp16.tiff", beyond("16-bit floating-point samples, " + deflate)},
      {"rgb-3c-16b.tiff", beyond(deep)},
      {"sample-rgba-lzw.tiff", beyond(lzw)},
      {"strike.tif", beyond(lzw)},
      {"test_float64_predictor2_le_lzw.tif", beyond("64-bit floating-point samples, " + lzw)},
      {"testfax3_bug54_1dnoEOL.tif", beyond(fax3)},
      {"testfax4.tiff", beyond(fax4)},
      {"text.tif", beyond("ThunderScan compression")},
      {"tiff_16bit_RGBa.tiff", beyond(deep + ", " + lzw)},
      {"tiff_strip_cmyk_jpeg.tif", beyond(jpeg)},
      {"tiff_tiled_planar_16bit_RGB.tiff",
       beyond(tiles + ", " + planes + ", " + deep + ", " + lzw)},
      {"tiff_tiled_planar_lzw.tiff", beyond(tiles + ", " + planes + ", " + lzw)},
      {"tiff_with_subifd_chain.tif", beyond(tiles + ", " + lzw)},
      {"tiled-gray-i1.tif", beyond(tiles)},
      {"tiled-jpeg-ycbcr.tif", beyond(jpeg + ", " + ycbcr)},
      {"tiled-oversize-gray-i8.tif", beyond(tiles + ", " + lzw)},
      {"ycbcr-cat.tif", beyond(ycbcr + ", " + lzw)},
      {"32bpp-None.tiff", test::EqualWith(premultiplied, "associated alpha is not divided out")},
      {"flower-palette-04.tif", test::EqualWith(highByte, "colour map cut to its high bytes")},
      {"palette-1c-4b.tiff", test::EqualWith(highByte, "colour map cut to its high bytes")},
      {"palette-1c-8b.tiff", test::EqualWith(highByte, "colour map cut to its high bytes")},
      {"flower-separated-contig-08.tif",
       test::EqualWith(addBlack, "CMYK to RGB by subtracting ink and black")},
  };
  FileOptions = TFileOptions{};
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("tiff").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  // Walking a file's whole chain of images to count them neither crashes nor hangs.
  FileOptions.TIFFCountImages = true;
  for (const test::TCorpusFile& f : report.files) {
    TFileInfo info;
    GetFileInfo(f.path.string(), 0, info);
  }
  FileOptions = TFileOptions{};
}

TEST(TiffCorpusTest, CountsTheImagesOfARealMultiPageFile) {
  const fs::path file = fs::path(ORV_CORPUS_DIR) / "tiff" / "multipage.tiff";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  FileOptions = TFileOptions{};
  FileOptions.TIFFCountImages = true;
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(file.string(), 0, info));
  EXPECT_EQ(info.Info.GraphicCount, 3);
  const int widths[] = {10, 10, 20};
  for (int i = 0; i < 3; ++i) {
    TPixelGraphic g;
    g.LoadFromFile(file.string(), i);
    EXPECT_EQ(g.Width(), widths[i]);
  }
  FileOptions = TFileOptions{};
}

}  // namespace
}  // namespace orv
