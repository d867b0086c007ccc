// Reading TIFF files: every accepted layout, header information, image chains, faults and
// the shared corpus.
#include <gtest/gtest.h>

#include "formats/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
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
  // The eight entries each hold a single value, so nothing is moved behind the directory and it
  // takes exactly 2 + 8 * 12 + 4 = 102 bytes. The case "PackBits data ends early" computes its
  // strip offset from that size, so adding or removing an entry here means changing that sum. No
  // StripByteCounts entry is written, so the reader has to find the end of a row from the packets
  // themselves.
  b.Ifd({{256, 4, {width}},
         {257, 4, {height}},
         {258, 3, {8}},
         {259, 3, {32773}},
         {262, 3, {1}},
         {273, 4, {strip}},
         {277, 3, {1}},
         {278, 4, {height}}});
}

// Runs the twelve sample layouts through both byte orders, two compressions and two strip
// divisions, 96 files in total. The file samples come from Sample(), and each case states
// separately which colour those samples must become, so the expectation does not depend on the
// reader's own conversion.
TEST_F(TiffTest, ReadsEveryPhotometricFormInStripsBothByteOrdersAndCompressions) {
  struct Case {
    const char* name;
    uint32_t photometric;
    std::vector<uint32_t> bits;
    // The pixel format the picture must have after loading, which need not be the file's bits per
    // pixel: RGB with an extra sample and CMYK both store 32 bits and are expected as bc24.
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
         // Ink and black are added before the subtraction and the result is held at 0. With ink
         // 200 and black 100 the difference is 255 - 300 = -45, which becomes 0; with ink 50 and
         // black 100 it is 105. The signed cast matters, because unsigned arithmetic would wrap to
         // a huge value that std::max could not catch.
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
          // The trace names the whole combination, since a failure deep in the pixel loop would
          // otherwise not tell which of the 96 files it came from.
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
          // With 0 the five rows form one strip; with 2 they form strips of 2, 2 and 1 rows, so
          // the shorter last strip is covered too.
          s.rowsPerStrip = rowsPerStrip;
          if (c.photometric == 3 && c.bits[0] > 1)
            s.colorMap = TestColorMap(static_cast<int>(c.bits[0]));
          if (c.photometric == 3 && c.bits[0] == 1) s.colorMap = TestColorMap(1);
          TPixelGraphic g;
          // Read passes no file extension, so the reader is chosen from the file's content. A
          // throw ends the test here instead of letting the size and pixel checks run on an empty
          // picture.
          ASSERT_NO_THROW(Read(MakeTiff(s), g));
          ASSERT_EQ(g.Width(), 13);
          ASSERT_EQ(g.Height(), 5);
          EXPECT_EQ(g.BitCount(), c.format);
          // Cleared at the first wrong pixel, which ends both loops. One failure per file is
          // enough to find the fault, while 65 of them per combination would bury it.
          bool same = true;
          for (int y = 0; y < 5 && same; ++y)
            for (int x = 0; x < 13 && same; ++x) {
              // Four is the largest number of samples among the cases. Just the first bits.size()
              // elements are filled, and each colour function reads no further than its own case's
              // samples.
              uint32_t samples[4];
              for (size_t k = 0; k < c.bits.size(); ++k)
                samples[k] = Sample(x, y, static_cast<int>(k), static_cast<int>(c.bits[k]));
              EXPECT_EQ(g.Pixels(x, y), c.color(samples)) << x << "," << y;
              same = g.Pixels(x, y) == c.color(samples);
            }
          // The palette kind is checked for grey files alone, because a file with its own colour
          // map need not end up with a standard palette. White-is-zero files must give the same
          // black and white palette as black-is-zero ones, so the difference has to show in the
          // pixel bits.
          if (c.format == TBitCount::bc1) {
            if (c.photometric != 3) {
              EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pBlackWhite);
            }
            // Thirteen pixels fill byte 0 and the upper five bits of byte 1, so the mask 0x07
            // covers the three left over. Inverting whole bytes of a white-is-zero row would turn
            // these zero bits into ones.
            EXPECT_EQ(g.ScanLine(0)[1] & 0x07, 0);  // bits past the last pixel stay clear
          }
          if (c.format == TBitCount::bc4 && c.photometric != 3) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray16);
            // Thirteen 4-bit pixels take six and a half bytes: pixel 12 is the high half of byte 6
            // and the low half must stay 0.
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
  // Decoding goes: 0x02 copies the next 3 bytes, 0x80 does nothing and has no data byte, 0xFD
  // repeats 0x44 for 257 - 253 = 4 times, and 0x00 copies 1 byte. That is 3 + 4 + 1 = 8 bytes,
  // exactly the row. A reader that took 0x80 for a run would swallow 0xFD as its value and lose
  // its place.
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
    // The first strip lands at offset 8, right after the header, and the second at 12. Both
    // offsets fit in 16 bits, and two SHORT values take 4 bytes, so they are stored in the entry
    // where a single LONG would be. A reader that treats those 4 bytes as a position would fail
    // here.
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
    // The picture is 2 wide and 3 high with 2 rows per strip, so the values 1 to 4 are rows 0 and
    // 1 and the second strip holds just row 2. Checking (1, 2) shows that the second offset was
    // used.
    EXPECT_EQ(g.PixelIndex(0, 0), 1u);
    EXPECT_EQ(g.PixelIndex(1, 1), 4u);
    EXPECT_EQ(g.PixelIndex(1, 2), 6u);
  }
  // No RowsPerStrip with one strip: the strip holds every row. BYTE fields count as well.
  {
    // Leaving out RowsPerStrip is accepted because one offset leaves no doubt about the division;
    // with two strips the same omission is an error, as the fault cases check. The entries in
    // `extra` replace those of the same tag with type 1 in place of 3.
    ImageLayout s;
    s.omit = {278};
    s.extra = {{277, 1, {1}}, {262, 1, {1}}};
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));
  }
  // A tag given twice: the last entry counts.
  {
    // Ifd sorts its fields by tag and would keep a duplicate next to the first, so the
    // out-of-order entry is made by patching the finished bytes instead.
    ImageLayout s;
    TiffBuilder b;
    AddImage(b, s);
    Bytes& d = b.bytes();
    // Turn the Compression entry's tag into a second ImageWidth entry with the value 1.
    const uint32_t ifd = test::U32At(d, 4);
    // Reading the low byte of the entry count is enough, since the directory is little-endian and
    // has nine entries.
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
    // Turning the entry into a width also removed the compression, which is then reported as 0.
    // Seeing this message also shows that a missing Compression entry is refused and not taken as
    // uncompressed.
    EXPECT_EQ(ReadError(d), "TIFF: Unsupported compression 0");
  }
  // A colour map longer than the bit depth allows keeps the first 16 entries of each block.
  {
    // The map has three blocks of 300 entries, so green starts at 300 and blue at 600, not at 16
    // and 32. Dividing by 256 drops the low byte: entry 0 has red 3 * 256 + 0x7F, which gives 3,
    // then green 5 and blue 255.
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
    // The position must be set before loading, because the header is expected where the stream
    // stands. The offsets inside the file were computed from its own start, so the reader has to
    // add 3 to each; without that the first directory would be looked for three bytes too early.
    stream.SetPosition(3);
    TPixelGraphic g;
    g.LoadFromStreamAs(stream, "", 0);
    EXPECT_EQ(g.PixelIndex(2, 2), Sample(2, 2, 0, 8));
  }
}

TEST_F(TiffTest, OneStripWithTooFewRowsActsOnTheReadWarning) {
  // The rule is that the number of strip offsets equals (ImageLength + RowsPerStrip - 1) div
  // RowsPerStrip. Here that is (4 + 1 - 1) / 1 = 4 against one offset. Since the single strip
  // really holds the four rows, the picture can still be read, and the warning action decides
  // whether it is.
  ImageLayout s;
  s.height = 4;
  s.extra = {{278, 4, {1}}};  // one strip of all 4 rows, but RowsPerStrip 1
  const Bytes file = MakeTiff(s);
  const std::string text = "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  std::vector<std::string> asked;
  bool answer = true;
  // The handler stores what it was asked as one string and returns `answer`, so the test controls
  // whether the user seems to accept. It captures locals by reference; TearDown removes it after
  // the test body has ended.
  SetPGWarningHandler([&](const std::string& caption, const std::string& t, bool withCancel) {
    asked.push_back(caption + "|" + t + "|" + (withCancel ? "cancel" : "ok"));
    return answer;
  });
  // Ignoring must load the file without asking at all, so `asked` is checked while it is still
  // empty and before the box variants add to it.
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaIgnore), "");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKBox), "");
  EXPECT_EQ(asked, std::vector<std::string>{"TIFF-Warning|" + text + "|ok"});
  answer = false;
  // The same text that was shown in the box becomes the exception's message when the answer is no.
  // The raising action gives that message without needing an answer.
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKCancelBox), text);
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaRaise), text);

  TPixelGraphic g;
  g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  Read(file, g);
  EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));  // every row from the one strip

  // With two strips the mismatch is an error whatever the action.
  ImageLayout two;
  // The builder lays out two strips of two rows, then the tag is replaced by 1, so four strips are
  // expected and two are found. Unlike with a single strip, ignoring the warning does not help.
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
  // The abort is requested at step 2, and the checks below fix what that means: no step 3 follows,
  // row 2 is already in the picture, row 3 is not, and the end handler still runs. Read returns
  // normally, so an abort is not reported as an exception.
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    steps.emplace_back(step, max);
    abort = step == 2;
  };
  Read(MakeTiff(s), g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
  EXPECT_EQ(g.PixelIndex(1, 2), Sample(1, 2, 0, 8));
  // The file's sample here is 37 + 33 + 3 = 73, so a 0 can come just from a row that was left
  // unread.
  EXPECT_EQ(g.PixelIndex(1, 3), 0u);  // not read

  // A failing read ends its progress too.
  TiffBuilder b;
  // Rows are 2 bytes wide. The packet 0x01 copies 2 bytes and completes row 0; 0x05 then announces
  // 6 bytes for row 1, so the failure comes after progress has started.
  const uint32_t strip = b.Data({0x01, 1, 2, 0x05, 1, 2, 3, 4, 5, 6});  // row 1 overflows
  PackBitsGreyIfd(b, 2, 2, strip);
  // The handlers copied to `h` still refer to these same two counters, so they are reset before
  // the second read.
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
  // MakeTiff packs the rows for compression 32773 and stores them plain for other numbers. The
  // files marked as LZW, Group 3 or Deflate therefore hold no valid compressed data, and their
  // cases can pass just because the information comes from the directory without decoding a strip.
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
  // The bit count depends on who reads the file. Uncompressed CMYK and four-sample RGB are read
  // here directly and report the 32 bits stored, while CMYK in Deflate goes through libtiff and
  // reports the 24 bits of the resulting picture. An unknown compression leaves its place in the
  // text empty and does not fail.
  const Case cases[] = {
      {layout(false, 1, 1, {8}), "I, Uncompr., BlackIsZero", "", 8, "256"},
      {layout(true, 32773, 0, {1}), "M, PackBits, WhiteIsZero", "", 1, "2"},
      {layout(false, 1, 3, {4}), "I, Uncompr., RGB Palette", "", 4, "16"},
      {layout(true, 1, 2, {8, 8, 8, 8}), "M, Uncompr., RGB", "", 32, "16.7 M"},
      {layout(false, 1, 5, {8, 8, 8, 8}), "I, Uncompr., CMYK", "", 32, "16.7 M"},
      // Compressions libtiff reads: the facts of the picture it makes.
      {layout(false, 5, 2, {8, 8, 8}), "I, LZW, RGB", "", 24, "16.7 M"},
      {layout(true, 2, 1, {1}), "M, CCITT 1D, BlackIsZero", "", 1, "2"},
      {layout(false, 3, 0, {1}), "I, Group 3 F., WhiteIsZero", "", 1, "2"},
      {layout(false, 4, 0, {1}), "I, Group 4 F., WhiteIsZero", "", 1, "2"},
      {layout(false, 8, 5, {8, 8, 8, 8}), "I, Deflate, CMYK", "", 24, "16.7 M"},
      // Compressions nobody here reads.
      {layout(false, 7777, 1, {8}), "I, , BlackIsZero", "", 8, "256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subType);
    const std::string name = Path("info.tif");
    // Each case overwrites the same file, and GetFileInfo is given the path, so the lookup of the
    // format by file is covered along with the reader.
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
  EXPECT_EQ(ReadError(MakeTiff(layout(false, 7777, 1, {8}))), "TIFF: Unsupported compression 7777");
}

// --- Several images ---

// A file of `count` grey images of widths 1, 2, 3, ..., chained in order.
Bytes ChainOf(int count, bool big = false) {
  // Directories are linked after they have all been added, because the offset of the next one is
  // not known while the current one is laid out. The last keeps the next offset 0 that ends the
  // chain, and the builder itself points the header at the first.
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

// The fixture resets FileOptions before each test, so the first checks run with counting off.
// Index 1 is then refused although the file does hold a second directory: the count in force also
// bounds the indexes that can be read.
TEST_F(TiffTest, CountsAndReadsImagesOfAChain) {
  const Bytes three = ChainOf(3, true);
  // Without counting a file holds one image.
  EXPECT_EQ(Info(three).GraphicCount, 1);
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");

  FileOptions.TIFFCountImages = true;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  // The width i + 1 identifies the image, so a reader that ignored the index would fail from i = 1
  // on. Read and Info are both checked because each takes an index of its own.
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
  // With a file name, a bad index is answered with false, whereas reading the same index raises an
  // error.
  EXPECT_FALSE(GetFileInfo(name, 3, info));

  // A chain longer than the limit counts as one image; one exactly as long counts fully.
  FileOptions.TIFFMaxImages = 3;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  // With the limit at 2, a chain of three does not count as two but as one, so index 1 becomes
  // invalid as well. The limit of 3 just above shows that a chain of exactly the limit's length is
  // still accepted.
  FileOptions.TIFFMaxImages = 2;
  EXPECT_EQ(Info(three).GraphicCount, 1);
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");
}

TEST_F(TiffTest, BrokenAndLoopingChainsCountAsOneImage) {
  FileOptions.TIFFCountImages = true;
  struct Case {
    const char* name;
    // Receives the file bytes to change and the offsets of its three directories in chain order,
    // so a case can redirect any link by index.
    std::function<void(Bytes&, const std::vector<uint32_t>&)> damage;
  };
  // Offsets of the directories of ChainOf(3).
  const auto ifdsOf = [](const Bytes& d) {
    std::vector<uint32_t> ifds;
    std::set<uint32_t> seen;
    // `seen` ends the walk at an offset met before, so the helper itself cannot hang on a file
    // whose chain loops. The next offset lies behind the count and the 12-byte entries; the shift
    // binds tighter than the or, so both count bytes are joined before multiplying.
    for (uint32_t at = test::U32At(d, 4); at != 0 && seen.insert(at).second;) {
      ifds.push_back(at);
      at = test::U32At(d, at + 2 + 12 * (d[at] | d[at + 1] << 8));
    }
    return ifds;
  };
  const auto setNext = [](Bytes& d, uint32_t ifd, uint32_t next) {
    // Copies the four bytes in the machine's own order, which agrees with the little-endian files
    // of ChainOf(3) on a little-endian machine.
    std::memcpy(&d[ifd + 2 + 12 * (d[ifd] | d[ifd + 1] << 8)], &next, 4);
  };
  // Damage to the second or third directory leaves the first one whole. The cases cover a loop at
  // the end, a loop back to the start, a loop that cuts off the third image, offsets at and just
  // before the file's end, and an entry count of 65535, whose entries alone would need 786420
  // bytes.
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
    // A damaged chain falls back to a count of one, not to the number of directories reached
    // before the damage. The first image must still load, and index 1 is refused even in the cases
    // where the second directory is intact.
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
  // Returns a function that builds the file when the case runs. `change` is captured by copy
  // because the returned function outlives this call. Use this helper for faults that can be
  // expressed as fields, and `patched` for those that need the finished bytes changed.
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
    // The pointer returned is the start of the 12-byte entry, so callers add 8 to reach the value.
    // It is null when the tag is absent; the cases that use it ask for 273, which the default
    // layout contains with one offset stored in the entry itself.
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
         // The byte order mark and the number 42 are right, but 5 bytes are fewer than the 8 of a
         // full header. The message is that of a wrong file kind, not of an unexpected end.
         return Bytes{'I', 'I', 42, 0, 8};
       },
       "TIFF: Not a TIF file"},
      {"first directory beyond the file", patched([](Bytes& d) { d[7] = 0x40; }),
       "TIFF: Unexpected end of file"},
      {"entries beyond the file", patched([](Bytes& d) { d[test::U32At(d, 4) + 1] = 0x20; }),
       "TIFF: Unexpected end of file"},
      {"no compression", with([](ImageLayout& s) { s.omit = {259}; }),
       "TIFF: Unsupported compression 0"},
      {"no samples per pixel", with([](ImageLayout& s) { s.omit = {277}; }),
       "TIFF: Invalid SamplesPerPixel"},
      {"no bits per sample", with([](ImageLayout& s) { s.omit = {258}; }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"bits for fewer samples", with([](ImageLayout& s) {
         // SamplesPerPixel says 3 while BitsPerSample keeps its one value, so the two entries
         // contradict each other.
         s.extra = {{277, 3, {3}}};
       }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"CMYK with three samples", with([](ImageLayout& s) {
         s.photometric = 5;
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"ASCII width", with([](ImageLayout& s) {
         s.extra = {{256, 2, {5}}};
       }),
       "TIFF: Unsupported field Type: 2"},
      {"RATIONAL strip offsets", with([](ImageLayout& s) {
         // The builder takes two values per RATIONAL, so this is one fraction 8/1 with a count of
         // 1. Its numerator would be a plausible offset; the field must be refused for its type
         // all the same.
         s.extra = {{273, 5, {8, 1}}};
       }),
       "TIFF: Unsupported field Type: 5"},
      {"signed colour map", with([](ImageLayout& s) {
         // 768 is 3 * 256, the right length for an 8-bit map, so the type is the one thing wrong
         // with this field.
         s.photometric = 3;
         s.extra = {{320, 8, std::vector<uint32_t>(768, 0)}};
       }),
       "TIFF: Unsupported field Type: 8"},
      {"no rows per strip with two strips", with([](ImageLayout& s) {
         // Four rows at two per strip give two offsets. Without RowsPerStrip there is no telling
         // how the rows are shared between them, unlike the one-strip file that is read in
         // OddLayoutsThatAreStillRead.
         s.rowsPerStrip = 2;
         s.omit = {278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"no strips at all", with([](ImageLayout& s) {
         // With no offsets there is no single strip to take the whole height from, so the missing
         // RowsPerStrip is what gets reported.
         s.omit = {273, 278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"strip count", with([](ImageLayout& s) {
         // Five rows at two per strip give three offsets, but the replaced tag asks for (5 + 3 -
         // 1) / 3 = 2. This covers too many strips, where the warning test covers too few.
         s.height = 5;
         s.rowsPerStrip = 2;
         s.extra = {{278, 4, {3}}};
       }),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {"PackBits run past the row",
       [] {
         TiffBuilder b;
         // Row 0 is complete after 2 literal bytes and 257 - 253 = 4 repeats of 9. The packet 0xFA
         // then stands for 257 - 250 = 7 repeats in a row of 6. The error must name row 1, which
         // shows that the row counter moved on.
         const uint32_t strip = b.Data({0x01, 1, 2, 0xFD, 9, 0xFA, 7});  // 2 + 4 fit, 7 do not
         PackBitsGreyIfd(b, 6, 2, strip);
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 1"},
      {"PackBits literal past the row",
       [] {
         TiffBuilder b;
         // The first byte 0x06 announces 7 literal bytes for a row of 6. The data is all present,
         // so the row's width is the one limit broken.
         const uint32_t strip = b.Data({0x06, 1, 2, 3, 4, 5, 6, 7});
         PackBitsGreyIfd(b, 6, 1, strip);
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 0"},
      {"PackBits data ends early",
       [] {
         TiffBuilder b;
         // The directory goes first so that the strip is the last thing in the file. Its offset is
         // worked out by hand: 8 header bytes, 2 for the count, 96 for eight entries and 4 for the
         // next offset make 110, an even number, so Data adds no padding before the strip.
         PackBitsGreyIfd(b, 200, 1, 8 + 2 + 8 * 12 + 4);
         b.Data({0x7F, 1, 2, 3});  // a literal packet of 128 bytes with 3 left in the file
         return b.bytes();
       },
       "TIFF: Unexpected end of file"},
      {"strip offset beyond the file", patched([&](Bytes& d) {
         // Overwrites the low two bytes of the offset, making it 0xFFF0 = 65520, far behind a file
         // of a few hundred bytes.
         uint8_t* p = entry(d, 273);
         p[8] = 0xF0;
         p[9] = 0xFF;
       }),
       "TIFF: Unexpected end of file"},
      {"strip running past the end", patched([&](Bytes& d) {
         uint8_t* p = entry(d, 273);
         // The strip needs 5 * 4 = 20 bytes and begins 10 before the end, so its start is valid
         // and the data runs out midway.
         const uint32_t at = static_cast<uint32_t>(d.size() - 10);
         std::memcpy(p + 8, &at, 4);
       }),
       "TIFF: Unexpected end of file"},
      {"array beyond the file", with([](ImageLayout& s) {
         // The count claims 0x40000000 LONG values, which is 2^32 bytes. In 32-bit arithmetic that
         // size wraps to 0 and would pass a bounds check, so the reader has to compute it in a
         // wider type. The four real values keep the entry pointing at data that exists.
         s.rowsPerStrip = 1;
         s.extra = {{273, 4, {8, 8, 8, 8}, 0x40000000u}};
       }),
       "TIFF: Unexpected end of file"},
      {"strips overlapping to claim more than the file holds",
       [] {
         // 4000 rows of 4000 bytes, every strip the same 4000 bytes of the file.
         TiffBuilder b;
         // The picture claims 4000 * 4000 = 16 million bytes from a file of about 20 thousand.
         // Each strip taken alone lies inside the file, so bounds checks per strip pass and the
         // total has to be compared as well.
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
         // Four rows of 100000 bytes are below the size limit, so the file's length is what stops
         // this one.
         s.extra = {{256, 4, {100000}}};
       }),
       "TIFF: Unexpected end of file"},
      {"an image beyond the size limit", with([](ImageLayout& s) {
         // 0x7FFFFFFF is the largest value an int holds, so the width itself is accepted and the
         // size limit must catch it. One more, as in the next case, is refused as a width.
         s.extra = {{256, 4, {0x7FFFFFFF}}};
       }),
       "TIFF: Image size 2147483647 x 4 x 8 bit out of range"},
      {"a width beyond int", with([](ImageLayout& s) {
         s.extra = {{256, 4, {0x80000000u}}};
       }),
       "TIFF: ImageWidth invalid"},
      {"a height beyond int", with([](ImageLayout& s) {
         // RowsPerStrip is raised together with the height so that one strip still agrees with the
         // strip count rule and the height is the value that fails.
         s.extra = {{257, 4, {0xFFFFFFFFu}}, {278, 4, {0xFFFFFFFFu}}};
       }),
       "TIFF: ImageLength invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    EXPECT_EQ(ReadError(file), c.message);
  }
  // Uncompressed rows that claim a compression libtiff decodes fail in libtiff's words.
  const struct {
    // The rows stay plain because MakeTiff packs them for 32773 alone, so libtiff's decoders meet
    // data that is not theirs. Just the start of each message is compared, since the rest is
    // libtiff's own wording.
    uint32_t compression;
    const char* prefix;
  } miscoded[] = {
      {5, "TIFF: LZWDecode: "},
      {8, "TIFF: ZIPDecode: "},
      {6, "TIFF: OJPEG"},
  };
  for (const auto& m : miscoded) {
    SCOPED_TRACE(m.prefix);
    const std::string error =
        ReadError(with([&](ImageLayout& s) { s.compression = m.compression; })());
    EXPECT_TRUE(error.starts_with(m.prefix)) << error;
  }
  // Information fails the same way on directory faults and never reads strips.
  EXPECT_ANY_THROW(Info(with([](ImageLayout& s) { s.omit = {277}; })()));
  // The same damage makes a read fail with an unexpected end in the cases above; here the width
  // must still come out, which shows that information does not look at where the strip lies.
  EXPECT_EQ(Info(patched([&](Bytes& d) {
              uint8_t* p = entry(d, 273);
              p[8] = 0xF0;
              p[9] = 0xFF;
            })())
                .Width,
            5);
}

TEST_F(TiffTest, EveryCutOfAFileFailsCleanly) {
  // The layout is chosen so that cuts fall into different structures: packed strips, the
  // directory, the array of strip offsets and the colour map stored behind it. Counting is
  // switched on so that following the next offset is part of the run.
  ImageLayout s;
  s.photometric = 3;
  s.colorMap = TestColorMap(8);
  s.rowsPerStrip = 2;
  s.compression = 32773;
  FileOptions.TIFFCountImages = true;
  const Bytes whole = MakeTiff(s);
  // Starts with an empty file and goes up to one byte short of the whole. An exception of a type
  // not derived from EPixelGraphic is not caught here and fails the test. The same bytes then go
  // through Info, which picks the reader from the content.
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
  // The uncut file must load; otherwise the loop above would prove nothing, since a layout that is
  // refused anyway fails at each length too.
  Read(whole, g);
  EXPECT_EQ(g.Height(), 4);
}

// --- Files read through libtiff ---

// An image written through libtiff, its samples after Sample()'s pattern (see LibValue).
struct LibImage {
  // The defaults describe a small LZW grey picture. Seven rows at three per strip leave a last
  // strip of one row, and the 13 columns leave bits over in narrow formats. LZW is what keeps a
  // file away from the project's own reader unless a test chooses otherwise.
  uint32_t width = 13, height = 7;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t bits = 8, samples = 1;
  uint16_t compression = COMPRESSION_LZW;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint32_t rowsPerStrip = 3;
  uint32_t tile = 0;            // tile width and length; 0: strips
  std::vector<uint16_t> extra;  // ExtraSamples
  uint16_t orientation = 0;     // 0: no tag
};

// Sample s at (x, y); 16-bit samples carry a low byte of their own.
uint32_t LibValue(const LibImage& im, uint32_t x, uint32_t y, uint32_t s) {
  // The pattern is limited to 8 bits, and for 16-bit samples it becomes the high byte with a
  // different formula below it. At (1, 0) sample 0 is 37 * 256 + 29 = 9501. Because the two bytes
  // differ, mistaken byte order changes the expected colour.
  const uint32_t v = Sample(static_cast<int>(x), static_cast<int>(y), static_cast<int>(s),
                            std::min<int>(im.bits, 8));
  return im.bits == 16 ? v * 256 + ((x * 29 + y * 3 + s * 101) & 0xFF) : v;
}

// Samples packed as libtiff takes them: whole 16-bit values in the machine's order, smaller
// ones from the high bit.
Bytes PackSamples(const std::vector<uint32_t>& values, int bits) {
  Bytes out;
  // libtiff takes 16-bit samples in the machine's order and swaps them itself when the file has
  // the other one, so swapping here would do it twice.
  if (bits == 16) {
    for (uint32_t v : values) {
      const auto s = static_cast<uint16_t>(v);
      const auto* p = reinterpret_cast<const uint8_t*>(&s);
      out.insert(out.end(), p, p + 2);
    }
    return out;
  }
  // The length is rounded up to whole bytes: 13 samples of 4 bits are 52 bits and take 7 bytes.
  // The buffer starts as zeros and just the one bits are set, so the padding is zero.
  out.assign((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
  size_t bit = 0;
  for (uint32_t v : values)
    for (int k = bits - 1; k >= 0; --k, ++bit)
      if ((v >> k) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  return out;
}

// The samples of row y from column x0 for `count` pixels (zero past the image), of one plane
// or, with plane < 0, of every sample.
Bytes LibRow(const LibImage& im, uint32_t x0, uint32_t count, uint32_t y, int plane) {
  std::vector<uint32_t> values;
  // Samples of one pixel stay together when `plane` is negative, which gives the interleaved
  // order. Positions outside the image still add a zero, because a tile at the right or bottom
  // edge must be handed over at full size.
  for (uint32_t x = x0; x < x0 + count; ++x)
    for (uint32_t s = 0; s < im.samples; ++s)
      if (plane < 0 || static_cast<uint32_t>(plane) == s)
        values.push_back(x < im.width && y < im.height ? LibValue(im, x, y, s) : 0);
  return PackSamples(values, im.bits);
}

// Writes `pages` as one file through libtiff ("w", "wb" big-endian, "w8" BigTIFF).
void WriteLibTiff(const std::string& path, const std::vector<LibImage>& pages,
                  const char* mode = "w") {
  // The ASSERT macros return from this function alone, not from the calling test. Callers go on
  // after a failed write, with the failure already recorded.
  TIFF* t = TIFFOpen(path.c_str(), mode);
  ASSERT_NE(t, nullptr);
  for (const LibImage& im : pages) {
    // The fields are set again for each page, since TIFFWriteDirectory finishes one directory and
    // starts an empty one. They have to be set before the first data is written, because libtiff
    // lays out its strips or tiles from them.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, im.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, im.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, im.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, im.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, im.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, im.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, im.planar);
    if (im.orientation != 0) TIFFSetField(t, TIFFTAG_ORIENTATION, im.orientation);
    if (!im.extra.empty())
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(im.extra.size()),
                   im.extra.data());
    std::vector<uint16_t> map;
    if (im.photometric == PHOTOMETRIC_PALETTE) {
      const std::vector<uint32_t> m = TestColorMap(im.bits);
      map.assign(m.begin(), m.end());
      // libtiff takes the colour map as three separate arrays, so the one vector is passed as
      // pointers to its red, green and blue thirds. The values are narrowed to 16 bits, which
      // TestColorMap never exceeds.
      const size_t n = map.size() / 3;
      TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // With separate planes each sample is written as a picture of its own; otherwise there is one
    // pass with the samples interleaved.
    const int planes = im.planar == PLANARCONFIG_SEPARATE ? im.samples : 1;
    if (im.tile != 0) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, im.tile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, im.tile);
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y0 = 0; y0 < im.height; y0 += im.tile)
          for (uint32_t x0 = 0; x0 < im.width; x0 += im.tile) {
            // Collects tile-size rows of tile-size pixels, zero outside the image. A 37 x 21
            // picture with tiles of 16 takes 3 across and 2 down, so six tiles in each plane.
            Bytes tile;
            for (uint32_t r = 0; r < im.tile; ++r) {
              const Bytes row = LibRow(im, x0, im.tile, y0 + r, planes > 1 ? plane : -1);
              tile.insert(tile.end(), row.begin(), row.end());
            }
            ASSERT_GE(TIFFWriteEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, plane), tile.data(),
                                           static_cast<tmsize_t>(tile.size())),
                      0);
          }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, im.rowsPerStrip);
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < im.height; ++y) {
          // Rows go out in order, one plane after the other, because libtiff's compressing coders
          // cannot jump about within a strip.
          Bytes row = LibRow(im, 0, im.width, y, planes > 1 ? plane : -1);
          ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, static_cast<uint16_t>(plane)), 1);
        }
    }
    ASSERT_EQ(TIFFWriteDirectory(t), 1);
  }
  TIFFClose(t);
}

// A sample of `bits` bits as 0..255, scaled and cut as ImageMagick brings it to 8 bits.
uint32_t To8(uint32_t v, int bits) {
  // The division cuts and does not round. The 16-bit value 9501 becomes 9501 * 255 / 65535 = 36,
  // although its high byte is 37, so taking the high byte would differ here. For 4 bits, 5 becomes
  // 85. The product stays below 2^32 for 16-bit samples.
  const uint32_t top = (1u << bits) - 1;
  return v * 255 / top;
}

// The colour of (x, y) as the picture should show it over `background`: alpha composed and
// rounded as libpng composes.
TColor LibColor(const LibImage& im, uint32_t x, uint32_t y, TColor background = 0) {
  const auto s = [&](uint32_t k) { return To8(LibValue(im, x, y, k), im.bits); };
  uint32_t c[3];
  switch (im.photometric) {
    case PHOTOMETRIC_PALETTE:
      // A palette index is used as stored, without scaling to 8 bits, and returns before the alpha
      // step.
      return TestMapColor(LibValue(im, x, y, 0));
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: {
      const uint32_t v = im.photometric == PHOTOMETRIC_MINISWHITE ? 255 - s(0) : s(0);
      c[0] = c[1] = c[2] = v;
      break;
    }
    case PHOTOMETRIC_SEPARATED:
      for (uint32_t k = 0; k < 3; ++k)
        c[k] = static_cast<uint32_t>(std::max(255 - static_cast<int>(s(k) + s(3)), 0));
      break;
    default:
      for (uint32_t k = 0; k < 3; ++k)
        c[k] = s(k);
      break;
  }
  if (!im.extra.empty() && im.extra[0] != EXTRASAMPLE_UNSPECIFIED) {
    // The number of colour samples is also the index of the first extra one, so `a` is read right
    // behind the colours: sample 4 for CMYK, 3 for RGB and 1 for grey.
    const uint32_t colours = im.photometric == PHOTOMETRIC_SEPARATED ? 4
                             : im.photometric == PHOTOMETRIC_RGB     ? 3
                                                                     : 1;
    const uint32_t a = s(colours);
    const bool grey = colours == 1;
    const uint32_t bg[3] = {GetRValue(background), GetGValue(background), GetBValue(background)};
    for (uint32_t k = 0; k < 3; ++k) {
      // A grey picture cannot show a coloured background, so its channels are averaged: RGB(200,
      // 30, 120) counts as 350 / 3 = 116.
      const uint32_t b = grey ? (bg[0] + bg[1] + bg[2]) / 3 : bg[k];
      // Associated alpha means the colour was already multiplied, so it is weighted with 255 and
      // not with alpha again. With colour 100, alpha 128 and background 200, plain alpha gives
      // (12800 + 25400) / 255, rounded to 150, and associated alpha gives 50900 / 255, rounded to
      // 200.
      const uint32_t weighted =
          (im.extra[0] == EXTRASAMPLE_ASSOCALPHA ? c[k] * 255 : c[k] * a) + b * (255 - a);
      // The upper limit is needed because the test pattern does not keep a colour below its alpha.
      // Associated alpha 0 with colour 255 over background 200 would come to 455.
      c[k] = std::min<uint32_t>(255, static_cast<uint32_t>(std::lround(weighted / 255.0)));
    }
  }
  return RGB(c[0], c[1], c[2]);
}

// Expects every pixel of `g` to be the colour LibColor gives.
void ExpectLibPixels(const TPixelGraphic& g, const LibImage& im, TColor background = 0) {
  ASSERT_EQ(g.Width(), static_cast<int>(im.width));
  ASSERT_EQ(g.Height(), static_cast<int>(im.height));
  int wrong = 0;
  for (uint32_t y = 0; y < im.height; ++y)
    for (uint32_t x = 0; x < im.width; ++x) {
      const TColor want = LibColor(im, x, y, background);
      const TColor got = g.Pixels(static_cast<int>(x), static_cast<int>(y));
      // Prints the first three wrong pixels and counts the rest, so a wholly wrong picture gives a
      // readable report; the total is checked at the end.
      if (got != want && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " for " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// Each case writes a file with libtiff and loads it by name, then compares the pixels with
// LibColor and the header information with the picture that was made. The expected format is the
// closest one the picture class has: 2-bit samples become bc4, 16-bit grey becomes bc8 and 16-bit
// RGB becomes bc24.
TEST_F(TiffTest, ReadsWhatOnlyLibtiffReadsIntoTheNearestPicture) {
  struct Case {
    const char* name;
    LibImage image;
    const char* mode;
    TBitCount format;
    const char* subType;
  };
  const auto image = [](uint16_t compression, uint16_t photometric, uint16_t bits, uint16_t samples,
                        std::function<void(LibImage&)> change = {}) {
    LibImage im;
    im.compression = compression;
    im.photometric = photometric;
    im.bits = bits;
    im.samples = samples;
    if (change) change(im);
    return im;
  };
  const auto tiles = [](LibImage& im) {
    // 37 is 16 + 16 + 5 and 21 is 16 + 5, so there are tiles cut off at the right, at the bottom
    // and at the corner. The tile size is 16 because TIFF requires multiples of 16.
    im.width = 37;  // two whole tiles and a part one across
    im.height = 21;
    im.tile = 16;
  };
  const auto planes = [](LibImage& im) { im.planar = PLANARCONFIG_SEPARATE; };
  const Case cases[] = {
      {"LZW grey", image(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1), "w", TBitCount::bc8,
       "I, LZW, BlackIsZero"},
      {"Deflate RGB", image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 8, 3), "w", TBitCount::bc24,
       "I, Deflate, RGB"},
      {"LZW bilevel white is zero", image(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 1, 1), "wb",
       TBitCount::bc1, "M, LZW, WhiteIsZero"},
      {"Group 4 bilevel", image(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1), "w",
       TBitCount::bc1, "I, Group 4 F., WhiteIsZero"},
      {"Group 3 bilevel", image(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1), "w",
       TBitCount::bc1, "I, Group 3 F., WhiteIsZero"},
      {"RGB tiles", image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, tiles), "w", TBitCount::bc24,
       "I, LZW, RGB"},
      {"bilevel tiles", image(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1, 1, tiles), "w",
       TBitCount::bc1, "I, Uncompr., BlackIsZero"},
      {"4-bit palette tiles", image(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 4, 1, tiles), "w",
       TBitCount::bc4, "I, Uncompr., RGB Palette"},
      {"RGB planes in strips", image(COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, planes), "w",
       TBitCount::bc24, "I, LZW, RGB"},
      {"RGB planes in tiles",
       image(COMPRESSION_NONE, PHOTOMETRIC_RGB, 16, 3,
             [&](LibImage& im) {
               // Combines both changes, so the tile index has to take the plane into account as
               // well as the position.
               tiles(im);
               planes(im);
             }),
       "wb", TBitCount::bc24, "M, Uncompr., RGB"},
      {"16-bit grey", image(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 16, 1), "w", TBitCount::bc8,
       "I, Uncompr., BlackIsZero"},
      {"16-bit grey, other byte order", image(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 16, 1), "wb",
       TBitCount::bc8, "M, LZW, WhiteIsZero"},
      {"16-bit RGB", image(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 16, 3), "w", TBitCount::bc24,
       "I, Deflate, RGB"},
      {"2-bit palette", image(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 2, 1), "w", TBitCount::bc4,
       "I, Uncompr., RGB Palette"},
      {"2-bit grey", image(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 2, 1), "w", TBitCount::bc4,
       "I, Uncompr., WhiteIsZero"},
      {"8-bit palette, LZW", image(COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 8, 1), "w", TBitCount::bc8,
       "I, LZW, RGB Palette"},
      {"CMYK, LZW", image(COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 8, 4), "w", TBitCount::bc24,
       "I, LZW, CMYK"},
      {"16-bit CMYK", image(COMPRESSION_NONE, PHOTOMETRIC_SEPARATED, 16, 4), "w", TBitCount::bc24,
       "I, Uncompr., CMYK"},
      {"BigTIFF", image(COMPRESSION_NONE, PHOTOMETRIC_RGB, 8, 3), "w8", TBitCount::bc24,
       "I, Uncompr., RGB"},
      {"BigTIFF, other byte order", image(COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 4, 1),
       "w8b", TBitCount::bc4, "M, PackBits, BlackIsZero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = Path("lib.tif");
    WriteLibTiff(name, {c.image}, c.mode);
    TPixelGraphic g;
    ASSERT_NO_THROW(g.LoadFromFile(name));
    EXPECT_EQ(g.BitCount(), c.format);
    ExpectLibPixels(g, c.image);
    if (c.image.photometric == PHOTOMETRIC_PALETTE) {
      // The palette keeps the file's number of entries even where the pixels are wider: a 2-bit
      // palette gives 4 colours in a 4-bit picture. Grey of 2 bits likewise gets the four-level
      // palette, not the sixteen-level one.
      EXPECT_EQ(g.PaletteCount(), 1 << c.image.bits);
    } else if (c.format == TBitCount::bc4) {
      EXPECT_EQ(g.PaletteIdent(),
                c.image.bits == 2 ? TPaletteIdent::pGray4 : TPaletteIdent::pGray16);
    }
    if (c.format == TBitCount::bc1) {
      // The shift is done before the and. For both widths used, 13 and 37, five pixels spill into
      // the last byte, so the mask is 0xFF >> 5 = 0x07.
      EXPECT_EQ(g.ScanLine(0)[static_cast<size_t>(g.Width() / 8)] & 0xFF >> (g.Width() % 8),
                0);  // bits past the last pixel stay clear
    }

    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(name, 0, info));
    EXPECT_EQ(info.Info.SubType, c.subType);
    EXPECT_EQ(info.Info.Options, "");
    // Information describes the loaded picture and not the file's samples, so it can be compared
    // with the format expected above. A 2-bit file reports 4 bits and 16 colours.
    EXPECT_EQ(info.Info.BitsPerPixel, BitsOf(c.format));
    EXPECT_EQ(info.Info.Colors, c.format == TBitCount::bc24
                                    ? std::string("16.7 M")
                                    : std::to_string(1 << BitsOf(c.format)));
    EXPECT_EQ(info.Info.Width, static_cast<int>(c.image.width));
    EXPECT_EQ(info.Info.Height, static_cast<int>(c.image.height));
    EXPECT_EQ(info.Info.GraphicCount, 1);
  }
}

TEST_F(TiffTest, AlphaIsComposedOverTheBackgroundColour) {
  struct Case {
    const char* name;
    uint16_t photometric, samples, bits, extra;
    TBitCount format;
  };
  const Case cases[] = {
      {"RGB, alpha", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, TBitCount::bc24},
      {"RGB, alpha multiplied in", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_ASSOCALPHA, TBitCount::bc24},
      {"16-bit RGB, alpha", PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_UNASSALPHA, TBitCount::bc24},
      {"grey, alpha", PHOTOMETRIC_MINISBLACK, 2, 8, EXTRASAMPLE_UNASSALPHA, TBitCount::bc8},
      {"CMYK, alpha", PHOTOMETRIC_SEPARATED, 5, 8, EXTRASAMPLE_UNASSALPHA, TBitCount::bc24},
      {"RGB, an extra sample that is no alpha", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNSPECIFIED,
       TBitCount::bc24},
  };
  for (const Case& c : cases)
    for (const TColor background : {RGB(0, 0, 0), RGB(200, 30, 120)}) {
      SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(background));
      // The compression stays at the LZW default on purpose. An uncompressed RGB file with a
      // fourth sample would be read by the project's own reader, which ignores that sample and
      // composes nothing, as BaselineFilesStayWithOurOwnReader checks.
      LibImage im;
      im.photometric = c.photometric;
      im.samples = c.samples;
      im.bits = c.bits;
      im.extra = {c.extra};
      WriteLibTiff(Path("alpha.tif"), {im});
      TPixelGraphic g;
      // The colour must be set before loading, since it is mixed into the pixels while they are
      // read. Black alone would hide a reader that ignores the setting; RGB(200, 30, 120) has
      // three different channels, so exchanged ones show as well.
      g.SetBackGroundColor(background);
      g.LoadFromFile(Path("alpha.tif"));
      EXPECT_EQ(g.BitCount(), c.format);
      ExpectLibPixels(g, im, background);
    }
}

TEST_F(TiffTest, ImagesOfAFileByIndexThroughLibtiff) {
  // The three pages differ in width, colour form and compression, so a wrong index fails on the
  // size at once and settings left over from another page would spoil the pixels.
  std::vector<LibImage> pages(3);
  pages[0].width = 4;
  pages[1].width = 9;
  pages[1].photometric = PHOTOMETRIC_RGB;
  pages[1].samples = 3;
  pages[1].compression = COMPRESSION_ADOBE_DEFLATE;
  pages[2].width = 6;
  pages[2].compression = COMPRESSION_NONE;  // one our own reader reads
  for (const char* mode : {"w", "w8"}) {
    SCOPED_TRACE(mode);
    const std::string name = Path("pages.tif");
    WriteLibTiff(name, pages, mode);
    const Bytes file = test::ReadFileBytes(name);
    FileOptions.TIFFCountImages = false;
    EXPECT_EQ(Info(file).GraphicCount, 1);
    EXPECT_EQ(ReadError(file, 1), "TIFF: Index invalid");
    FileOptions.TIFFCountImages = true;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TGraphicInfo info = Info(file, i);
      EXPECT_EQ(info.GraphicCount, 3);
      EXPECT_EQ(info.Width, static_cast<int>(pages[static_cast<size_t>(i)].width));
      TPixelGraphic g;
      Read(file, g, i);
      ExpectLibPixels(g, pages[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(ReadError(file, 3), "TIFF: Index invalid");
    EXPECT_EQ(ReadError(file, -1), "TIFF: Index invalid");
    EXPECT_THROW(Info(file, 3), EPGTIFFileFormatReader);
    FileOptions.TIFFMaxImages = 2;  // a longer chain counts as one image, as in our reader
    EXPECT_EQ(Info(file).GraphicCount, 1);
    EXPECT_EQ(ReadError(file, 1), "TIFF: Index invalid");
    // Takes back the limit of 2, which would otherwise make the second mode's file of three pages
    // count as one.
    FileOptions = TFileOptions{};
  }
}

// The strip of a one-strip LZW file of 8-bit grey rows, as libtiff codes it.
Bytes LzwStrip(const LibImage& im, const std::string& scratch) {
  WriteLibTiff(scratch, {im});
  TIFF* t = TIFFOpen(scratch.c_str(), "r");
  // A function that returns a value cannot use ASSERT, so the failure is recorded with EXPECT and
  // an empty strip is returned by hand. The caller's check on the strip's size then stops the
  // test.
  EXPECT_NE(t, nullptr);
  if (t == nullptr) return {};
  Bytes strip(static_cast<size_t>(TIFFGetStrileByteCount(t, 0)));
  // Reads the coded bytes without decoding them, so they can be placed in a file of another
  // layout. Strip 0 is the whole picture just when rowsPerStrip covers the height, which the
  // caller sets to 40 for 40 rows.
  TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
  return strip;
}

TEST_F(TiffTest, LibtiffFilesCutShortOrBrokenFailWithOurMessages) {
  LibImage im;
  im.width = 64;
  im.height = 40;
  im.rowsPerStrip = 40;
  // A file as libtiff writes it, with its directory after the data: cut anywhere, it fails
  // before libtiff sees it, as any cut file does.
  const std::string name = Path("cut.tif");
  WriteLibTiff(name, {im});
  const Bytes whole = test::ReadFileBytes(name);
  // The directory is at the end, so each of these cuts damages or removes it. Nine bytes leave the
  // header and one more, which is enough to recognise the format but not to find the directory.
  // Information must fail here too, because it needs the directory.
  for (const size_t keep : {whole.size() - 20, whole.size() / 2, size_t{9}}) {
    SCOPED_TRACE(keep);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(ReadError(cut), "TIFF: Unexpected end of file");
    EXPECT_THROW(Info(cut), EPGTIFFileFormatReader);
  }

  // The directory first and the strip cut: the rows that decode load, and the end of the data
  // acts on the read warning.
  const Bytes strip = LzwStrip(im, Path("strip.tif"));
  ASSERT_GT(strip.size(), 40u);
  // `count` is separate from the data so that the directory can promise more bytes than follow.
  // The strip offset is 8 + 2 + 9 * 12 + 4 = 122, an even number, so Data puts the strip exactly
  // there; a change in the entries needs kEntries changed with it.
  const auto lzwFile = [&](const Bytes& data, uint32_t count) {
    TiffBuilder b;
    constexpr uint32_t kEntries = 9;
    b.Ifd({{256, 4, {im.width}},
           {257, 4, {im.height}},
           {258, 3, {8}},
           {259, 3, {5}},
           {262, 3, {1}},
           {273, 4, {8 + 2 + kEntries * 12 + 4}},
           {277, 3, {1}},
           {278, 4, {im.height}},
           {279, 4, {count}}});
    b.Data(data);
    return b.bytes();
  };
  const auto size = static_cast<uint32_t>(strip.size());
  {
    // The control: the same layout with complete data loads, so the failures that follow come from
    // the data and not from this hand-made directory.
    const Bytes sound = lzwFile(strip, size);
    TPixelGraphic g;
    Read(sound, g);
    ExpectLibPixels(g, im);
  }
  // Half of the data is there while the directory still states the full size. The message is the
  // one used for cut files, not libtiff's, and with warnings ignored the read succeeds with what
  // could be decoded.
  const Bytes cut = lzwFile(Bytes(strip.begin(), strip.begin() + strip.size() / 2), size);
  EXPECT_EQ(ReadError(cut), "TIFF: Unexpected end of file");
  EXPECT_EQ(ReadError(cut, 0, TPGWarningAction::pgwaIgnore), "");
  // Broken code in a complete strip: libtiff's words.
  Bytes garbage = strip;
  // The first four bytes are kept so that decoding can begin, and the length stays right, so the
  // failure cannot be taken for a short file. That is why the message must differ from the one for
  // an unexpected end.
  std::fill(garbage.begin() + 4, garbage.end(), uint8_t{0xFF});
  const std::string error = ReadError(lzwFile(garbage, size));
  EXPECT_TRUE(error.starts_with("TIFF: ")) << error;
  EXPECT_NE(error, "TIFF: Unexpected end of file");
  // A header that promises a large picture from a few bytes of data never takes its storage.
  const auto huge = lzwFile(Bytes(16, 0), 16);
  Bytes claims = huge;
  const uint32_t side = 20000;
  // Values lie 8 bytes into an entry, and the builder sorted the entries by tag, so width, height
  // and RowsPerStrip are numbers 0, 1 and 7. Together they claim 400 million pixels from 16 bytes
  // of strip, with the three values consistent so that no other check steps in first.
  std::memcpy(&claims[8 + 2 + 8], &side, 4);           // ImageWidth
  std::memcpy(&claims[8 + 2 + 12 + 8], &side, 4);      // ImageLength
  std::memcpy(&claims[8 + 2 + 7 * 12 + 8], &side, 4);  // RowsPerStrip
  EXPECT_EQ(ReadError(claims), "TIFF: Unexpected end of file");
}

TEST_F(TiffTest, BaselineFilesStayWithOurOwnReader) {
  // RGB with an alpha sample, uncompressed: our reader keeps the stored colours and names the
  // four samples; through libtiff the alpha would be composed and the picture have 24 bits.
  LibImage im;
  im.photometric = PHOTOMETRIC_RGB;
  im.samples = 4;
  im.extra = {EXTRASAMPLE_ASSOCALPHA};
  im.compression = COMPRESSION_NONE;
  WriteLibTiff(Path("own.tif"), {im});
  const Bytes own = test::ReadFileBytes(Path("own.tif"));
  TPixelGraphic g;
  // A background other than black makes composing visible: had this file gone through libtiff, the
  // pixels would contain part of this colour.
  g.SetBackGroundColor(RGB(200, 30, 120));
  Read(own, g);
  // The expectation uses the same samples but marks the extra one as no alpha, which makes
  // LibColor return the stored colours unchanged.
  LibImage opaque = im;
  opaque.extra = {EXTRASAMPLE_UNSPECIFIED};
  ExpectLibPixels(g, opaque);
  EXPECT_EQ(Info(own).BitsPerPixel, 32);
  EXPECT_EQ(Info(own).SubType, "I, Uncompr., RGB");

  // The same picture in LZW goes through libtiff.
  im.compression = COMPRESSION_LZW;
  WriteLibTiff(Path("lib.tif"), {im});
  const Bytes lib = test::ReadFileBytes(Path("lib.tif"));
  TPixelGraphic h;
  h.SetBackGroundColor(RGB(200, 30, 120));
  Read(lib, h);
  ExpectLibPixels(h, im, RGB(200, 30, 120));
  EXPECT_EQ(Info(lib).BitsPerPixel, 24);
}

// Loading keeps the rows as stored whatever the file's orientation, on the library's RGBA path
// too (which would flip some orientations on its own); windows turn photos themselves.
TEST_F(TiffTest, TheOrientationTagNeverChangesTheLoadedRows) {
  for (const uint16_t photometric : {uint16_t{PHOTOMETRIC_RGB}, uint16_t{PHOTOMETRIC_CIELAB}}) {
    LibImage im;
    im.photometric = photometric;
    im.samples = 3;
    // Written without an orientation tag, this file is the reference for the five turned ones.
    // They hold the same samples, so any difference in the loaded storage comes from the tag.
    // RIGHTTOP and LEFTBOT stand for quarter turns, which would exchange width and height if they
    // were applied.
    WriteLibTiff(Path("plain.tif"), {im});
    TPixelGraphic plain;
    Read(test::ReadFileBytes(Path("plain.tif")), plain);
    for (const uint16_t o : {ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT,
                             ORIENTATION_RIGHTTOP, ORIENTATION_LEFTBOT}) {
      SCOPED_TRACE("photometric " + std::to_string(photometric) + ", orientation " +
                   std::to_string(o));
      im.orientation = o;
      WriteLibTiff(Path("turned.tif"), {im});
      TPixelGraphic turned;
      Read(test::ReadFileBytes(Path("turned.tif")), turned);
      EXPECT_EQ(test::StorageOf(turned), test::StorageOf(plain));
    }
    im.orientation = 0;
  }
}

TEST_F(TiffTest, FilesOurReaderRefusesAndLibtiffReadsToo) {
  // Layouts of our own builder that our reader leaves to libtiff.
  struct Case {
    const char* name;
    std::function<void(ImageLayout&)> change;
    TBitCount format;
    std::function<TColor(int x, int y)> color;
  };
  const auto grey = [](uint32_t v) { return RGB(v, v, v); };
  const Case cases[] = {
      {"16-bit grey",
       [](ImageLayout& s) {
         // The samples use the full 16-bit mask here, so To8 gets the value as stored and scales
         // it the way the libtiff cases expect.
         s.bits = {16};
         s.bigEndian = true;  // the builder packs samples from the high byte
       },
       TBitCount::bc8, [&](int x, int y) { return grey(To8(Sample(x, y, 0, 16), 16)); }},
      {"2-bit grey", [](ImageLayout& s) { s.bits = {2}; }, TBitCount::bc4,
       [&](int x, int y) { return grey(To8(Sample(x, y, 0, 2), 2)); }},
      {"separate planes of one sample",
       [](ImageLayout& s) {
         // With a single sample, separate planes and interleaved samples have the same bytes, so
         // the expected pixels are those of a plain grey file.
         s.extra = {{284, 3, {2}}};
       },
       TBitCount::bc8, [&](int x, int y) { return grey(Sample(x, y, 0, 8)); }},
      {"grey with a second sample",
       [](ImageLayout& s) {
         // The second sample has no ExtraSamples entry to say what it is, so it must be passed
         // over and not used as alpha. The expected colours use sample 0 alone, as they do in the
         // case with three samples.
         s.bits = {8, 8};
       },
       TBitCount::bc8, [&](int x, int y) { return grey(Sample(x, y, 0, 8)); }},
      {"grey with three samples",
       [](ImageLayout& s) {
         s.bits = {8, 8, 8};
       },
       TBitCount::bc8, [&](int x, int y) { return grey(Sample(x, y, 0, 8)); }},
      {"16-bit RGB",
       [](ImageLayout& s) {
         s.photometric = 2;
         s.bits = {16, 16, 16};
         s.bigEndian = true;
       },
       TBitCount::bc24,
       [&](int x, int y) {
         return RGB(To8(Sample(x, y, 0, 16), 16), To8(Sample(x, y, 1, 16), 16),
                    To8(Sample(x, y, 2, 16), 16));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change is applied to a fresh default layout of 5 x 4 pixels, which is the size the loops
    // below rely on.
    ImageLayout s;
    c.change(s);
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.BitCount(), c.format);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(g.Pixels(x, y), c.color(x, y)) << x << "," << y;
  }
}

// --- Real-world files ---

// Every valid TIFF of the shared corpus loads with ImageMagick's pixels, or is one of the files
// below, each with the reason it differs or is refused; the broken ones fail cleanly.
TEST(TiffCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrFailsCleanly) {
  const fs::path root = test::CorpusFolder("tiff");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  // Our reader takes baseline files; libtiff reads the rest into the nearest picture of ours.
  // A fourth sample of associated alpha in a baseline file is ignored, so the colours are the
  // stored ones, which carry the alpha multiplied in; ImageMagick divides it out.
  const std::string premultiplied = "-channel RGB -fx 'u * u.a' +channel -alpha off";
  // 16-bit colour-map values keep their high byte, where ImageMagick rounds.
  const std::string highByte = "-fx 'floor(u * 65535 / 256 + 1e-6) / 255'";
  // Cutting and rounding can differ by one: the map value 4863 has the high byte 18, while 4863 /
  // 257 is 18.9 and rounds to 19. The small 1e-6 in the expression keeps an exact multiple of 256
  // from falling to the number below through floating-point error.
  const std::string mapReason = "colour map cut to its high bytes";
  // CMYK becomes 255 - ink - black per channel, where ImageMagick multiplies 255 - ink by
  // 255 - black: adding the black to each ink and dropping it gives ours.
  const std::string addBlack = "-channel CMY -fx 'min(1, u + u.k)' -channel K -fx 0 +channel";
  const std::string cmykReason = "CMYK to RGB by subtracting ink and black";
  // Files with alpha read through libtiff show it composed over the background (black here);
  // ImageMagick composes at 16 bits and cuts to 8, so single values land one lower.
  const std::string overBlack = "-background black -flatten";
  const std::string alphaReason = "alpha composed over the background at 8 bits";
  const std::string cmykAlphaReason =
      cmykReason + ", then alpha over the background, where ImageMagick composes in CMYK";
  // Differences that ImageMagick's options show within a bound (checked below).
  const std::string nearly = " (nearly shown by ImageMagick's options)";
  // These files are compared again with a limit on the difference of a channel value. Each one
  // must also stand in the table below with a reason that ends in `nearly`, which is asserted
  // before it is compared.
  const struct {
    const char* name;
    std::string options;
    int maxDifference;
  } nearlyShown[] = {
      // 16-bit samples: ImageMagick subtracts at 16 bits and cuts after, we cut first.
      {"flower-separated-planar-16.tif", addBlack, 1},
      {"cmyk-4c-8b.tiff", addBlack + " " + overBlack, 64},
      {"hpredict_cmyk.tiff", addBlack + " " + overBlack, 64},
      {"Transparency-lzw.tif", overBlack, 1},
      {"sample-rgba-lzw.tiff", overBlack, 1},
      // Associated alpha: ImageMagick divides it out and multiplies it in again, rounding twice.
      {"strike.tif", overBlack, 5},
  };
  // Where ImageMagick's own decoding is wrong or converts otherwise, ours equals libtiff's
  // (checked below against tiff2rgba).
  const std::string asLibtiff = "as libtiff's tiff2rgba decodes it: ";
  // Files not listed here are expected to match ImageMagick exactly. The reasons are more than
  // text: the ending `nearly` ties an entry to the bounds above, and the beginning `asLibtiff`
  // selects it for the comparison with tiff2rgba, so rewording a reason can drop a file from its
  // check.
  const test::TCorpusTable expected = {
      {"10ct_32bit_128.tiff",
       test::Refused("no photometric interpretation (ImageMagick refuses it too)")},
      {"text.tif", test::Refused("its ThunderScan data runs short of the last rows; libtiff "
                                 "reports that as an error (ImageMagick shows the rows it got)")},
      {"32bpp-None.tiff", test::EqualWith(premultiplied, "associated alpha is not divided out")},
      {"flower-palette-04.tif", test::EqualWith(highByte, mapReason)},
      {"palette-1c-4b.tiff", test::EqualWith(highByte, mapReason)},
      {"palette-1c-8b.tiff", test::EqualWith(highByte, mapReason)},
      {"flower-palette-02.tif", test::Differs(mapReason, 1)},
      {"flower-separated-contig-08.tif", test::EqualWith(addBlack, cmykReason)},
      {"tiff_strip_cmyk_jpeg.tif", test::EqualWith(addBlack, cmykReason)},
      {"flower-separated-planar-16.tif", test::Differs(cmykReason + nearly)},
      {"cmyk-4c-8b.tiff", test::Differs(cmykAlphaReason + nearly)},
      {"hpredict_cmyk.tiff", test::Differs(cmykAlphaReason + nearly)},
      {"hpredict.tiff", test::EqualWith(overBlack, alphaReason)},
      {"tiff_16bit_RGBa.tiff", test::EqualWith(overBlack, alphaReason)},
      {"Transparency-lzw.tif", test::Differs(alphaReason + nearly)},
      {"sample-rgba-lzw.tiff", test::Differs(alphaReason + nearly)},
      {"strike.tif", test::Differs(alphaReason + nearly)},
      {"predictor-3-rgb-f32.tif",
       test::Differs("floating-point samples scaled to 8 bits at double precision", 1)},
      {"minisblack-2c-8b-alpha.tiff",
       test::Differs(asLibtiff + "ImageMagick does not compose the associated alpha of "
                                 "grey in planes")},
      {"hopper.Lab.tif", test::Differs(asLibtiff + "libtiff's CIE L*a*b* conversion")},
      {"ycbcr-cat.tif", test::Differs(asLibtiff + "ImageMagick garbles subsampled YCbCr")},
      {"ojpeg_zackthecat_subsamp22_single_strip.tiff",
       test::Differs(asLibtiff + "ImageMagick garbles old-style JPEG")},
  };
  // The corpus tests do not use the TiffTest fixture, so the global options are set and restored
  // by hand here and at the end.
  FileOptions = TFileOptions{};
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("tiff").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  if (test::HaveImageMagick()) {
    for (const auto& n : nearlyShown) {
      SCOPED_TRACE(n.name);
      ASSERT_TRUE(expected.at(n.name).reason.ends_with(nearly));
      TPixelGraphic g;
      g.LoadFromFile((root / n.name).string());
      const auto ref = test::DecodeWithImageMagick((root / n.name).string(), 0, n.options);
      ASSERT_TRUE(ref.has_value());
      const test::TPixelComparison c = test::ComparePixels(g, *ref);
      EXPECT_TRUE(c.sizeMatches);
      EXPECT_LE(c.maxDifference, n.maxDifference) << test::Describe(c, g, *ref);
    }
  }
  // The files that differ from ImageMagick as libtiff decodes them equal libtiff's picture.
  if (test::HaveImageMagick() && test::HaveTool("tiff2rgba")) {
    test::TTempDir scratch("tiff-corpus");
    // Goes through the table and not a list of its own, so an entry added with the `asLibtiff`
    // reason is checked without further changes. The scratch file is overwritten for each name.
    for (const auto& [name, expectation] : expected) {
      if (!expectation.reason.starts_with(asLibtiff)) continue;
      SCOPED_TRACE(name);
      TPixelGraphic g;
      g.LoadFromFile((root / name).string());
      test::ExpectSamePixels(g, DecodeWithLibtiff((root / name).string(), 0, scratch / "rgba.tif"),
                             "tiff2rgba");
    }
  }

  // Walking a file's whole chain of images to count them neither crashes nor hangs.
  FileOptions.TIFFCountImages = true;
  for (const test::TCorpusFile& f : report.files) {
    TFileInfo info;
    // The result is ignored on purpose: some files are refused, and what matters is that the call
    // returns. Walking the chains is left until after the pixel checks, which run with counting
    // off.
    GetFileInfo(f.path.string(), 0, info);
  }
  FileOptions = TFileOptions{};
}

TEST(TiffCorpusTest, CountsTheImagesOfARealMultiPageFile) {
  const fs::path file = fs::path(ORV_CORPUS_DIR) / "tiff" / "multipage.tiff";
  // Skips and does not fail when the corpus is not installed, so the suite can run without it.
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  FileOptions = TFileOptions{};
  FileOptions.TIFFCountImages = true;
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(file.string(), 0, info));
  EXPECT_EQ(info.Info.GraphicCount, 3);
  // The first two pages have the same width, so just the step to the third shows from the width
  // that the index was followed.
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
