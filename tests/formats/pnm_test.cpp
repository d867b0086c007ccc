/*
 * Checks reading, header inspection and writing of PBM, PGM and PPM images, in ASCII and binary
 * form. Good input goes as literal bytes through a memory stream into a graphic, whose pixels are
 * compared with expected colours; saving takes the opposite path and is checked byte by byte or by
 * loading the result again. Fault tests call a registry reader or writer directly, so the exact
 * exception type and message can be examined. The write tests share the global FileOptions, whose
 * PXMWriteBinary flag selects the form and has to be set before a save. The peer and corpus tests
 * skip when their tools or files are absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/pnm_codec.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the string by its full length, so zero bytes survive. A bare literal is cut at its first
// zero byte before it gets here, so sample data containing one has to be passed as
// std::string(literal, length), with the length counting header and samples together.
Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
std::string S(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Searches the registry by extension, which lets a test choose a reader regardless of the content.
// An unknown extension throws, so a missing registration shows up as a failed test and not as a
// bad reference.
TFileFormatReader& Reader(const std::string& ext) {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == ext) return *r;
  throw std::logic_error("no reader for " + ext);
}

// Reads through the reader the content picks, as a load does.
void Load(const Bytes& data, TPixelGraphic& g) {
  // The stream gets its own copy, so the caller's bytes stay usable after the load, as the tables
  // of cases need.
  TMemoryStream s{Bytes(data)};
  g.LoadFromStream(s);
}

class PnmTest : public ::testing::Test {
 protected:
  // FileOptions is global and several tests leave PXMWriteBinary set to true. Restoring the
  // defaults here keeps the outcome of a test independent of the order in which the tests run.
  void TearDown() override { FileOptions = TFileOptions{}; }
};

constexpr TColor kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
constexpr TColor Grey(int v) {
  return RGB(v, v, v);
}

TEST_F(PnmTest, EveryTypeReads) {
  // Rows of binary PBM start on a byte boundary, so 10 pixels take two bytes with six spare bits.
  // A set bit is black: 0xB0 is 10110000, and the top two bits of 0x7F are 01, giving black,
  // white, black, black, four whites, white, black. The six ones left in 0x7F must not show up in
  // the next row.
  const Bytes p4 = [] {
    Bytes d = B("P4\n10 2\n");
    for (uint8_t b : {0xB0, 0x7F, 0x40, 0x80})  // bits past the width are ignored
      d.push_back(b);
    return d;
  }();
  // Samples scale to 0..255 as value * 255 / maximum, rounded down: 7 of 15 gives 119, 50 of 100
  // gives 127 and 512 of 1023 also gives 127. Values over the maximum are clipped first, so 20 of
  // 10 is white. In the binary case with header comments the samples are 0x23 and 0x0a, the codes
  // of '#' and line feed; once the single white space after the maximum is consumed, they must be
  // taken as data, not as another comment.
  const struct {
    const char* name;
    Bytes file;
    TBitCount bits;
    int width;
    std::vector<TColor> pixels;  // row by row
  } cases[] = {
      {"P1 with a comment in the header",
       B("P1\n# made by hand\n3 2\n1 0 1\n0 1 0\n"),
       TBitCount::bc1,
       3,
       {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
      {"P1 without spaces between pixels",
       B("P1 3 2 101\n010"),
       TBitCount::bc1,
       3,
       {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
      {"P2 maximum 15", B("P2 3 1 15 15 7 0\n"), TBitCount::bc8, 3, {Grey(255), Grey(119), kBlack}},
      {"P2 maximum 1", B("P2 2 1 1 1 0\n"), TBitCount::bc8, 2, {kWhite, kBlack}},
      {"P2 maximum 65535",
       B("P2 2 1\n65535\n65535 32768\n"),
       TBitCount::bc8,
       2,
       {kWhite, Grey(127)}},
      {"P2 samples over the maximum clip",
       B("P2 2 1 10 20 99999999999\n"),
       TBitCount::bc8,
       2,
       {kWhite, kWhite}},
      {"P2 comment among the samples, no final line feed",
       B("P2 2 1 255 7 # note\n 9"),
       TBitCount::bc8,
       2,
       {Grey(7), Grey(9)}},
      {"P3",
       B("P3\n2 1\n255\n255 0 0  1 2 3\n"),
       TBitCount::bc24,
       2,
       {RGB(255, 0, 0), RGB(1, 2, 3)}},
      {"P3 maximum 100", B("P3 1 1 100 50 100 0\n"), TBitCount::bc24, 1, {RGB(127, 255, 0)}},
      {"P4", p4, TBitCount::bc1, 10, {kBlack, kWhite, kBlack, kBlack, kWhite, kWhite, kWhite,
                                      kWhite, kWhite, kBlack, kWhite, kBlack, kWhite, kWhite,
                                      kWhite, kWhite, kWhite, kWhite, kBlack, kWhite}},
      {"P5", B("P5\n3 1\n255\n\x01\x80\xff"), TBitCount::bc8, 3, {Grey(1), Grey(128), kWhite}},
      {"P5 maximum 100",
       B(std::string("P5 3 1 100 \x32\x64\x00", 14)),
       TBitCount::bc8,
       3,
       {Grey(127), kWhite, kBlack}},
      {"P5 comments in the header",
       B("P5\n# c\n2 1\n# d\n255\n\x23\x0a"),
       TBitCount::bc8,
       2,
       {Grey(0x23), Grey(0x0a)}},
      // Two-byte samples, most significant first, scale by the same rule as ASCII ones.
      {"P5 maximum 65535",
       B(std::string("P5 3 1 65535\n\xff\xff\x80\x00\x01\x01", 19)),
       TBitCount::bc8,
       3,
       {kWhite, Grey(127), Grey(1)}},
      {"P5 maximum 256 clips samples over it",
       B(std::string("P5 2 1 256\n\x01\x00\xff\xff", 15)),
       TBitCount::bc8,
       2,
       {kWhite, kWhite}},
      {"P6 maximum 1023",
       B(std::string("P6 1 1 1023\n\x03\xff\x02\x00\x00\x04", 18)),
       TBitCount::bc24,
       1,
       {RGB(255, 127, 0)}},
      {"P6",
       B("P6 2 1 255\n\x01\x02\x03\xfa\xfb\xfc"),
       TBitCount::bc24,
       2,
       {RGB(1, 2, 3), RGB(250, 251, 252)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    Load(c.file, g);
    // These are assertions because the pixel loop below relies on the size. A failure ends the
    // whole test, so later cases are not run.
    ASSERT_EQ(g.BitCount(), c.bits);
    ASSERT_EQ(g.Width(), c.width);
    // The height isn't stored in the table but follows from the pixel count: 20 pixels at width 10
    // make 2 rows.
    ASSERT_EQ(g.Height(), static_cast<int>(c.pixels.size()) / c.width);
    if (c.bits == TBitCount::bc1) {
      EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pBlackWhite);
    }
    if (c.bits == TBitCount::bc8) {
      EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray256);
    }
    // The flat index is split into column and row by the width: with width 3, entry 4 is column 1
    // of row 1.
    for (size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(g.Pixels(static_cast<int>(i) % c.width, static_cast<int>(i) / c.width), c.pixels[i])
          << i;
  }
}

TEST_F(PnmTest, FaultsAreRefusedWithThePxMException) {
  // The truncated cases fall just one sample or byte short: two-byte P6 needs 6 bytes and gets 5,
  // and the 2 by 2 P5 needs 4 and gets 3. The 65535 by 65535 header promises about 12.9 GB from a
  // 10-byte body, and must still end in the end-of-file message, not in a memory error. In "P632"
  // the type is a single digit, so 32 is already the width.
  const struct {
    const char* name;
    const char* reader;
    Bytes file;
    int index;
    const char* message;
  } cases[] = {
      {"no P", "pbm", B("Q1 1 1 1"), 0, "PBM, PGM, PPM: Not a PBM, PGM, PPM file"},
      {"type 7", "ppm", B("P7 1 1 255"), 0, "PBM, PGM, PPM: Unknown subformat"},
      {"binary maximum past two bytes", "pgm", B("P5 1 1 65536 \x01\x02\x03"), 0,
       "PBM, PGM, PPM: Not supported subformat"},
      {"two-byte samples end early", "ppm", B("P6 1 1 65535\n\x01\x02\x03\x04\x05"), 0,
       "PBM, PGM, PPM: Unexpected end of file"},
      {"maximum 0", "pgm", B("P2 1 1 0 0"), 0, "PBM, PGM, PPM: Not supported subformat"},
      {"no width", "ppm", B("P3 0 1 255\n"), 0, "PBM, PGM, PPM: Not supported subformat"},
      {"no height", "pbm", B("P4 8 0\n"), 0, "PBM, PGM, PPM: Not supported subformat"},
      {"wider than an image can be", "pgm", B("P2 99999999999 1 255 1"), 0,
       "PBM, PGM, PPM: Not supported subformat"},
      {"header ends early", "pbm", B("P1 2"), 0, "PBM, PGM, PPM: Unexpected end of file"},
      {"binary samples end early", "pgm", B("P5 2 2 255\n\x01\x02\x03"), 0,
       "PBM, PGM, PPM: Unexpected end of file"},
      {"ASCII samples end early", "ppm", B("P3 1 2 255 1 2 3 4 5 "), 0,
       "PBM, PGM, PPM: Unexpected end of file"},
      {"huge picture in a tiny file", "ppm", B("P6 65535 65535 255\n0123456789"), 0,
       "PBM, PGM, PPM: Unexpected end of file"},
      {"endless height", "ppm", B("P632 358888888632!\n"), 0,
       "PBM, PGM, PPM: Unexpected end of file"},
      {"second image", "pbm", B("P1 1 1 1"), 1, "PxM: Index invalid"},
  };
  for (const auto& c : cases) {
    TMemoryStream s{Bytes(c.file)};
    TPixelGraphic g;
    try {
      Reader(c.reader).Read(s, g, c.index);
      // Reached only if the read returns normally. An exception of another type is not caught here
      // and fails the test through GoogleTest, so both the type and the text are pinned.
      ADD_FAILURE() << c.name;
    } catch (const EPGPxMFileFormatReader& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST_F(PnmTest, HeaderInformation) {
  // The inputs stop after the header, so the information has to come from the header alone,
  // without any samples. P1 and P4 carry no maximum.
  const struct {
    const char* file;
    const char* subType;
    int bits;
    const char* colors;
  } cases[] = {
      {"P1\n# c\n7 5\n", "ASCII", 1, "2"},  {"P2 7 5 255", "ASCII", 8, "256"},
      {"P3 7 5 255", "ASCII", 24, "16.7M"}, {"P4 7 5 ", "Binary", 1, "2"},
      {"P5 7 5 255", "Binary", 8, "256"},   {"P6 7 5 255", "Binary", 24, "16.7M"},
  };
  for (const auto& c : cases) {
    TMemoryStream s{B(c.file)};
    // One reader serves all six types here, which shows that the subformat, bit depth and colour
    // count follow the digit in the data and not the reader that was asked.
    const TGraphicInfo info = Reader("ppm").GetInfo(s, 0);
    EXPECT_EQ(info.SubType, c.subType) << c.file;
    EXPECT_EQ(info.BitsPerPixel, c.bits) << c.file;
    EXPECT_EQ(info.Colors, c.colors) << c.file;
    EXPECT_EQ(info.Width, 7);
    EXPECT_EQ(info.Height, 5);
    EXPECT_EQ(info.GraphicCount, 1);
    EXPECT_TRUE(info.Options.empty());
  }
  // A bad index has a different message here than in Read, which reports "PxM: Index invalid" for
  // it. The two texts are checked separately and are not interchangeable.
  const struct {
    const char* file;
    int index;
    const char* message;
  } faults[] = {
      {"X6 1 1", 0, "PBM, PGM, PPM: Not a PBM, PGM, PPM file"},
      {"P0 1 1", 0, "PBM, PGM, PPM: Unknown subformat"},
      {"P6 1 1", 1, "PBM, PGM, PPM: Invalid value for Index"},
  };
  for (const auto& f : faults) {
    TMemoryStream s{B(f.file)};
    try {
      Reader("pgm").GetInfo(s, f.index);
      ADD_FAILURE() << f.file;
    } catch (const EPGPxMFileFormatReader& e) {
      EXPECT_STREQ(e.what(), f.message);
    }
  }
  // The registry picks the reader by the type digit.
  test::TTempDir dir("pnm_info");
  // The extension names none of the three types, and 3 by 4 at one byte per sample needs exactly
  // the 12 bytes given.
  test::WriteFileBytes(dir / "x.pnm", B("P5 3 4 255\n123456789012"));
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(dir / "x.pnm", 0, info));
  EXPECT_EQ(info.Type, "Portable Graymap");
}

// A small picture of each writer's form: black and white, 256 greys, true colour.
void MakePicture(TPixelGraphic& g, const std::string& ext, int w = 3, int h = 2) {
  if (ext == "pbm") {
    test::FillPattern(g, w, h, TBitCount::bc1, TPaletteIdent::pBlackWhite);
  } else if (ext == "pgm") {
    test::FillPattern(g, w, h, TBitCount::bc8, TPaletteIdent::pGray256);
  } else {
    test::FillPattern(g, w, h, TBitCount::bc24, TPaletteIdent::pTrueColor);
  }
}

// Goes through SaveToStreamAs, which converts to the colour resolution of the chosen writer when
// needed; WriterFaults calls the writer itself to get round that step. The form written depends on
// FileOptions.PXMWriteBinary at the time of the call.
Bytes Save(TPixelGraphic& g, const std::string& ext) {
  TMemoryStream s;
  g.SaveToStreamAs(s, ext);
  return s.Data();
}

TEST_F(PnmTest, WrittenFilesHaveTheExactLayout) {
  TPixelGraphic bw;
  bw.SetSize(3, 2, TBitCount::bc1);
  bw.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  // Palette index 1 is white, while a 1 in the file is black, so the writer has to invert. Row 0
  // holds indices 0 1 0 and is written as 1 0 1; in binary, the stored byte 01000000 becomes
  // 10111111, or 0xbf, with the spare bits inverted too.
  bw.SetPixelIndex(1, 0, 1);  // white
  bw.SetPixelIndex(0, 1, 1);
  bw.SetPixelIndex(2, 1, 1);
  TPixelGraphic grey;
  grey.SetSize(2, 2, TBitCount::bc8);
  grey.SetPaletteIdent(TPaletteIdent::pGray256);
  grey.SetPixelIndex(1, 0, 128);
  grey.SetPixelIndex(0, 1, 255);
  grey.SetPixelIndex(1, 1, 10);
  TPixelGraphic color;
  color.SetSize(2, 1, TBitCount::bc24);
  color.SetPixels(0, 0, RGB(255, 0, 0));
  color.SetPixels(1, 0, RGB(1, 2, 3));

  const struct {
    TPixelGraphic* g;
    const char* ext;
    bool binary;
    std::string expected;
  } cases[] = {
      {&bw, "pbm", false, "P1\n3 2\n1 0 1\n0 1 0\n"},
      {&bw, "pbm", true, std::string("P4\n3 2\n\xbf\x5f", 9)},  // spare bits are the storage's
      {&grey, "pgm", false, "P2\n2 2\n255\n0 128\n255 10\n"},
      {&grey, "pgm", true, std::string("P5\n2 2\n255\n\x00\x80\xff\x0a", 15)},
      {&color, "ppm", false, "P3\n2 1\n255\n255 0 0 1 2 3\n"},
      {&color, "ppm", true, std::string("P6\n2 1\n255\n\xff\x00\x00\x01\x02\x03", 17)},
  };
  for (const auto& c : cases) {
    FileOptions.PXMWriteBinary = c.binary;
    EXPECT_EQ(S(Save(*c.g, c.ext)), c.expected) << c.ext << (c.binary ? " binary" : " ASCII");
  }
}

TEST_F(PnmTest, EveryFormRoundTrips) {
  for (const char* ext : {"pbm", "pgm", "ppm"})
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(ext) + (binary ? " binary" : " ASCII"));
      FileOptions.PXMWriteBinary = binary;
      TPixelGraphic g;
      // A width of 37 is no multiple of 8, so the binary PBM rows end in a partly used byte.
      MakePicture(g, ext, 37, 5);
      const Bytes file = Save(g, ext);
      // The binary type digit is the ASCII one plus 3: '1' becomes '4', '2' becomes '5' and '3'
      // becomes '6'.
      EXPECT_EQ(file[1], (std::string(ext) == "pbm"   ? '1'
                          : std::string(ext) == "pgm" ? '2'
                                                      : '3') +
                             (binary ? 3 : 0));
      TPixelGraphic back;
      Load(file, back);
      ASSERT_EQ(back.BitCount(), g.BitCount());
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x)
          ASSERT_EQ(back.Pixels(x, y), g.Pixels(x, y)) << x << "," << y;
    }
}

TEST_F(PnmTest, SavingConvertsToTheWritersColorResolution) {
  TPixelGraphic g;
  // Saving 24-bit colour as PBM or PGM loses colours, which this graphic can warn about; the
  // setting lets the saves go ahead.
  g.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  g.SetSize(4, 1, TBitCount::bc24);
  g.SetPixels(0, 0, RGB(255, 255, 255));
  g.SetPixels(1, 0, RGB(200, 100, 50));
  // Only the header is compared, since the dots chosen for the colours are not what this test
  // fixes. The lengths passed to substr match the expected headers exactly.
  EXPECT_EQ(S(Save(g, "pbm")).substr(0, 7), "P1\n4 1\n");
  FileOptions.PXMWriteBinary = true;
  EXPECT_EQ(S(Save(g, "pbm")).substr(0, 3), "P4\n");
  FileOptions.PXMWriteBinary = false;
  const std::string pgm = S(Save(g, "pgm"));
  EXPECT_EQ(pgm.substr(0, 11), "P2\n4 1\n255\n");
  TPixelGraphic back;
  Load(B(pgm), back);
  EXPECT_EQ(back.Pixels(0, 0), kWhite);
  EXPECT_EQ(GetRValue(back.Pixels(1, 0)), GetBValue(back.Pixels(1, 0)));  // grey now
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);                               // the source is kept
}

TEST_F(PnmTest, WriterFaults) {
  TPixelGraphic color, grey, empty;
  MakePicture(color, "ppm");
  MakePicture(grey, "pgm");
  const struct {
    const char* ext;
    TPixelGraphic* g;
    const char* message;
  } cases[] = {
      {"pgm", &color, "PGM: Invalid color resolution"},
      {"pbm", &grey, "PBM: Invalid color resolution"},
      {"ppm", &grey, "PPM: Invalid color resolution"},
      {"pbm", &empty, "PBM, PGM, PPM: Width = 0 or Height = 0"},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    try {
      // Calling the writer directly leaves out the conversion, so a graphic with the wrong bit
      // depth reaches it unchanged and must be refused. The graphic that was never given a size
      // must be refused for its dimensions, under the prefix common to the three formats.
      FindWriter(c.ext)->Write(s, *c.g);
      ADD_FAILURE() << c.message;
    } catch (const EPGPxMFileFormatWriter& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(PnmTest, ProgressAndLargeFilesGoThroughTheBuffer) {
  TPixelGraphic g;
  // A row takes 700 * 3 = 2100 bytes, so each one spans several buffer fills.
  MakePicture(g, "ppm", 700, 3);  // rows longer than the 1024-byte buffers
  int starts = 0, ends = 0, steps = 0;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int, int max, bool& abort) {
    EXPECT_EQ(max, 3);
    ++steps;
    abort = true;  // ignored while writing
  };
  const Bytes file = Save(g, "ppm");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, 3);
  TPixelGraphic back;
  // The callbacks copied below still refer to these same counters, so the totals from saving have
  // to be cleared first.
  starts = ends = steps = 0;
  back.OnProgressStart = g.OnProgressStart;
  back.OnProgressEnd = g.OnProgressEnd;
  back.OnProgress = g.OnProgress;  // aborts after the first row
  Load(file, back);
  // Setting abort in the first step stops the load without an exception, and the end callback
  // still fires. Row 0 is complete by then, while row 1 was never filled and reads as black.
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(back.Pixels(699, 0), g.Pixels(699, 0));
  EXPECT_EQ(back.Pixels(699, 1), kBlack);
}

// ImageMagick and netpbm read what we write, in both forms, with the same pixels.
TEST_F(PnmTest, PeersReadOurFiles) {
  // Either tool is enough to run the test; checks for the absent one are left out.
  const bool im = test::HaveTool("convert-im6.q16"), netpbm = test::HaveTool("ppmtoppm");
  if (!im && !netpbm) GTEST_SKIP() << "neither ImageMagick nor netpbm installed";
  test::TTempDir dir("pnm_peer");
  for (const char* ext : {"pbm", "pgm", "ppm"})
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(ext) + (binary ? " binary" : " ASCII"));
      FileOptions.PXMWriteBinary = binary;
      TPixelGraphic g;
      MakePicture(g, ext, 29, 7);
      const std::string file = dir / ("ours." + std::string(ext));
      g.SaveToFile(file);
      if (im) {
        test::ExpectSamePixels(g, test::DecodeWithImageMagick(file), "ImageMagick");
      }
      if (netpbm) {
        test::ExpectSamePixels(g, test::DecodeWithNetpbm("ppmtoppm", file), "netpbm");
        // pamfile names the form we meant to write.
        const std::string facts = dir / "facts.txt";
        // The assertion on the exit status stops the test before a missing or partial report is
        // read. Paths are quoted because the command passes through a shell.
        ASSERT_EQ(std::system(("pamfile " + test::ShellQuote(file) + " > " +
                               test::ShellQuote(facts) + " 2>/dev/null")
                                  .c_str()),
                  0);
        const std::string text = test::ReadFileText(facts);
        const std::string kind = std::string(ext) == "pbm"   ? "PBM"
                                 : std::string(ext) == "pgm" ? "PGM"
                                                             : "PPM";
        EXPECT_NE(text.find(kind + (binary ? " raw" : " plain")), std::string::npos) << text;
        EXPECT_NE(text.find("29 by 7"), std::string::npos) << text;
      }
    }
}

// Uses plain TEST because nothing here changes FileOptions, so no reset is needed. An absent
// corpus folder skips the test, and the summary is printed even when it passes.
TEST(PnmCorpusTest, EveryFileLoadsAsImageMagickDecodesIt) {
  const fs::path root = test::CorpusFolder("pnm");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  // Two-byte samples included: ImageMagick scales them as we do.
  const test::TCorpusTable expected = {};
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("pnm").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;
}

}  // namespace
}  // namespace orv
