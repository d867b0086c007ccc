/*
 * Builds small PCX files in memory and checks the registered PCX reader against them: pixels,
 * palettes, header facts, refusals and progress calls. A PcxSpec describes a file, and MakePcx
 * turns it into bytes by writing the header, run-length coding each plain line and adding the
 * optional palette at the end. Read, Info and ReadError feed such bytes to the reader through a
 * memory stream, and the tests compare the result with the spec's own pixel function or with a
 * fixed message. Faulty files are made by patching or cutting the finished bytes. The last two
 * tests use outside decoders or a folder of existing files, and skip themselves when these are
 * absent.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/pcx_codec.h"
#include "engine/palettes.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A PCX file made to order. Pixels come from `pixel(x, y)`: an index, or a colour for 24 bits.
struct PcxSpec {
  uint8_t version = 5;
  uint8_t bitsPerPixel = 8;
  uint8_t planes = 1;
  int width = 5;
  int height = 3;
  int bytesPerLine = 0;  // 0: the least the width needs, rounded up to even as writers do
  uint16_t paletteInfo = 1;
  uint8_t reserved = 0;
  // Sixteen colours of three bytes, red, green, blue, so colour i starts at 3 * i. It is copied
  // into the header whatever the depth.
  std::array<uint8_t, 48> colorMap{};
  // The default gives 0 to 18 on the 5 x 3 picture with no value twice, so a pixel put in the
  // wrong place shows up. At lower depths only the low bits are stored; a test that compares
  // pixels there needs a function that stays in range.
  std::function<uint32_t(int, int)> pixel = [](int x, int y) { return uint32_t(x + 7 * y); };
  std::vector<TColor> endPalette;  // written with its 0C marker when not empty
};

// Bytes of one plane in one line, not of the whole line. A bytesPerLine that is set is returned
// unchecked, which lets tests ask for odd or too short lines. Otherwise bits are rounded up to
// whole 16-bit words: 13 pixels of 1 bit give (13 + 15) / 16 * 2 = 2 bytes, 5 pixels of 8 bits
// give 55 / 16 * 2 = 6.
int LineBytes(const PcxSpec& s) {
  if (s.bytesPerLine != 0) return s.bytesPerLine;
  const int bits = s.width * s.bitsPerPixel;
  return (bits + 15) / 16 * 2;
}

// The decoded bytes of line y: the planes one after another.
Bytes PlainLine(const PcxSpec& s, int y) {
  const size_t bpl = static_cast<size_t>(LineBytes(s));
  Bytes line(bpl * s.planes, 0);
  for (int x = 0; x < s.width; ++x) {
    const uint32_t v = s.pixel(x, y);
    const size_t ux = static_cast<size_t>(x);
    // Without this stop a short line would spill into the next plane or past the end of the
    // buffer. With 8 bits and 4 bytes per line, x = 4 is the first pixel dropped.
    if (ux * s.bitsPerPixel / 8 >= bpl) break;  // lines shorter than the width lose the rest
    // The colour is split over three planes: all reds of the line come first, then all greens,
    // then all blues.
    if (s.bitsPerPixel == 8 && s.planes == 3) {
      line[ux] = static_cast<uint8_t>(GetRValue(v));
      line[bpl + ux] = static_cast<uint8_t>(GetGValue(v));
      line[2 * bpl + ux] = static_cast<uint8_t>(GetBValue(v));
    } else if (s.bitsPerPixel == 8) {
      line[ux] = static_cast<uint8_t>(v);
    } else if (s.bitsPerPixel == 1) {
      // Bit p of the index goes to plane p, leftmost pixel in the highest bit. Pixel 9 with index
      // 5 sets mask 40 in the second byte of planes 0 and 2.
      for (size_t p = 0; p < s.planes; ++p)
        if ((v >> p) & 1) line[p * bpl + ux / 8] |= static_cast<uint8_t>(0x80 >> (ux % 8));
    } else if (s.bitsPerPixel == 2) {
      // Four pixels share a byte, the leftmost in the top two bits: pixel 5 lands in byte 1,
      // shifted left by 4.
      line[ux / 4] |= static_cast<uint8_t>((v & 3) << (6 - 2 * (ux % 4)));
    }
  }
  // Bytes past the width stay zero and are still part of the line, so they are encoded too.
  return line;
}

// Run-length coding of one line: runs of up to 63, and values of C0 and above always as a pair.
void EncodeLine(const Bytes& line, Bytes& out) {
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    // The count has to fit in the six bits below C0, hence the limit of 63. As the buffer holds
    // all planes of a line, a run may pass from one plane into the next, but never into the next
    // line.
    while (i + n < line.size() && n < 63 && line[i + n] == line[i])
      ++n;
    // A byte with both top bits set would be taken for a count, so even a single C7 is written as
    // C1 C7. A lone smaller value is written bare.
    if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
    out.push_back(line[i]);
    i += n;
  }
}

// Makes only the 128 header bytes, which is enough for Info and for the signature check. The
// window's minimum at offsets 4 and 6 stays zero, so the maximum is the size less one.
Bytes Header(const PcxSpec& s) {
  Bytes d(128, 0);
  // Stores 16 bits with the low byte first, as PCX does on every machine, without relying on the
  // host's byte order.
  auto word = [&](size_t at, int v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  d[0] = 0x0A;
  d[1] = s.version;
  d[2] = 1;
  d[3] = s.bitsPerPixel;
  word(8, s.width - 1);
  word(10, s.height - 1);
  word(12, 72);
  word(14, 72);
  std::memcpy(&d[16], s.colorMap.data(), 48);
  d[64] = s.reserved;
  d[65] = s.planes;
  word(66, LineBytes(s));
  word(68, s.paletteInfo);
  return d;
}

// The palette block is always 769 bytes, the marker and 256 colours of three bytes; a shorter
// endPalette is filled up with black. Tests that patch the marker count back from the end by this
// size.
Bytes MakePcx(const PcxSpec& s) {
  Bytes d = Header(s);
  for (int y = 0; y < s.height; ++y)
    EncodeLine(PlainLine(s, y), d);
  if (!s.endPalette.empty()) {
    d.push_back(0x0C);
    for (size_t i = 0; i < 256; ++i) {
      const TColor c = i < s.endPalette.size() ? s.endPalette[i] : 0;
      d.push_back(GetRValue(c));
      d.push_back(GetGValue(c));
      d.push_back(GetBValue(c));
    }
  }
  return d;
}

// Red, green and blue differ in most entries, so swapped channels are noticed. Entry 100 is (100,
// 155, 188), as 700 & FF is 188.
std::vector<TColor> RampPalette() {
  std::vector<TColor> p(256);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = RGB(i, 255 - i, (i * 7) & 0xFF);
  return p;
}

// Finds the reader by extension. The reference is used after the loop, so the registry has to keep
// its readers alive.
TFileFormatReader& Reader() {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "pcx") return *r;
  throw std::logic_error("no PCX reader");
}

void Read(const Bytes& data, TPixelGraphic& g, int index = 0) {
  // The braces matter: with round brackets this would declare a function s taking a parameter
  // named data. The stream is given a copy, so the caller's bytes can be used again.
  TMemoryStream s{Bytes(data)};
  Reader().Read(s, g, index);
}

TGraphicInfo Info(const Bytes& data, int index = 0) {
  TMemoryStream s{Bytes(data)};
  return Reader().GetInfo(s, index);
}

// Catches only the PCX exception. Any other type leaves the function and fails the test, so a
// matching message also proves the exception's type.
std::string ReadError(const Bytes& data, int index = 0) {
  TPixelGraphic g;
  try {
    Read(data, g, index);
  } catch (const EPGPCXFileFormatReader& e) {
    return e.what();
  }
  return "no error";
}

TEST(PcxTest, EveryPlaneAndDepthLayoutLoads) {
  PcxSpec ega;
  ega.bitsPerPixel = 1;
  ega.planes = 4;
  ega.width = 13;
  ega.pixel = [](int x, int y) { return uint32_t((x + 3 * y) & 15); };
  for (int i = 0; i < 16; ++i) {
    ega.colorMap[3 * i] = static_cast<uint8_t>(16 * i);
    ega.colorMap[3 * i + 1] = static_cast<uint8_t>(255 - 16 * i);
    ega.colorMap[3 * i + 2] = static_cast<uint8_t>(i);
  }
  PcxSpec mono;
  mono.bitsPerPixel = 1;
  mono.width = 19;  // three bytes, the last one partly used
  mono.pixel = [](int x, int y) { return uint32_t((x * x + y) % 3 == 0); };
  mono.colorMap[3] = 200;  // ignored: 1-bit files are always black and white
  PcxSpec eight;
  eight.width = 7;
  // The columns x = 5 and 6 give 200 to 202 and 240 to 242, which are above BF.
  eight.pixel = [](int x, int y) { return uint32_t(x * 40 + y); };  // values from C0 up need pairs
  eight.endPalette = RampPalette();
  PcxSpec oddStride = eight;
  oddStride.bytesPerLine = 9;  // wider than the picture, and odd
  PcxSpec trueColor;
  trueColor.planes = 3;
  trueColor.width = 6;
  trueColor.pixel = [](int x, int y) { return RGB(40 * x, 200 - 60 * y, 0xC0 + x + y); };

  const struct {
    const char* name;
    PcxSpec spec;
    TBitCount bits;
  } cases[] = {
      {"1 bit", mono, TBitCount::bc1},
      {"four 1-bit planes", ega, TBitCount::bc4},
      {"8 bit", eight, TBitCount::bc8},
      {"8 bit, odd stride", oddStride, TBitCount::bc8},
      {"three 8-bit planes", trueColor, TBitCount::bc24},
  };
  // The ASSERT checks leave the whole test, so the first failing case keeps the later ones from
  // running; the trace tells which case it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    // Set beforehand so that the later comparison with ScreenGamma is about what reading leaves
    // behind in a graphic that already had a gamma.
    g.SetImageGamma(1.0L);
    Read(MakePcx(c.spec), g);
    ASSERT_EQ(g.BitCount(), c.bits);
    ASSERT_EQ(g.Width(), c.spec.width);
    ASSERT_EQ(g.Height(), c.spec.height);
    EXPECT_EQ(g.ImageGamma(), FileOptions.ScreenGamma);
    // For 24 bits the pixel function returns a colour, and PixelIndex is expected to return that
    // same colour.
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x)
        ASSERT_EQ(g.PixelIndex(x, y), c.spec.pixel(x, y)) << x << "," << y;
    if (c.bits == TBitCount::bc1) {
      EXPECT_EQ(g.PaletteColors(0), RGB(0, 0, 0));
      EXPECT_EQ(g.PaletteColors(1), RGB(255, 255, 255));
      // The bits past the width in the last used byte are cleared.
      EXPECT_EQ(g.ScanLine(0)[2] & 0x1F, 0);
    }
    if (c.bits == TBitCount::bc4) {
      // Entry 5 of the map was filled with 16 * 5 = 80, 255 - 80 = 175 and 5.
      EXPECT_EQ(g.PaletteColors(5), RGB(80, 175, 5));
    }
    if (c.bits == TBitCount::bc8) {
      ASSERT_EQ(g.PaletteCount(), 256);
      EXPECT_EQ(g.PaletteColors(100), RampPalette()[100]);
    }
  }
}

TEST(PcxTest, VersionThreeSixteenColorFilesUseTheSystemColors) {
  PcxSpec s;
  s.version = 3;
  s.bitsPerPixel = 1;
  s.planes = 4;
  // Fills the file's own map with one grey, so a reader that used it would not match the system
  // colours.
  s.colorMap.fill(77);
  TPixelGraphic g;
  Read(MakePcx(s), g);
  TPixelGraphic sys;
  sys.SetSize(1, 1, TBitCount::bc4);
  sys.SetPaletteIdent(TPaletteIdent::pSys16);
  ASSERT_EQ(g.PaletteCount(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(g.PaletteColors(i), sys.PaletteColors(i)) << i;
}

TEST(PcxTest, RunsStopAtTheEndOfTheirLine) {
  PcxSpec s;
  s.width = 4;
  s.height = 2;
  s.endPalette = RampPalette();
  Bytes d = Header(s);
  // Written by hand because EncodeLine never makes a run that passes the end of its line. The
  // second line decodes as 5, 5 from the pair, 6 bare, and C7 from a run of one.
  const Bytes data = {0xCA, 9,                  // a run of 10 on a line of 4: six are lost
                      0xC2, 5, 6, 0xC1, 0xC7};  // the next line starts afresh
  d.insert(d.end(), data.begin(), data.end());
  d.push_back(0x0C);
  d.resize(d.size() + 768, 0);
  TPixelGraphic g;
  Read(d, g);
  const uint32_t expected[2][4] = {{9, 9, 9, 9}, {5, 5, 6, 0xC7}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(g.PixelIndex(x, y), expected[y][x]) << x << "," << y;
}

TEST(PcxTest, OnlyPlausibleHeadersAreClaimed) {
  const Bytes good = Header(PcxSpec{});
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    bool claimed;
  };
  const Case cases[] = {
      {"as made", 0, 0x0A, true},
      {"version 0", 1, 0, true},
      {"version 1", 1, 1, false},
      {"version 6", 1, 6, false},
      {"no run-length coding", 2, 0, false},
      {"3 bits per pixel", 3, 3, false},
      {"window ends left of its start", 4, 0xFF, false},
      {"window ends above its start", 6, 0xFF, false},
      {"other marker", 0, 0x0B, false},
  };
  // Each case changes one byte in a fresh copy of the good header. The window there ends at x = 4
  // and y = 2, so a minimum of 255 lies beyond it.
  for (const Case& c : cases) {
    Bytes header = good;
    header[c.at] = c.value;
    TSignature signature{};
    std::copy_n(header.begin(), signature.size(), signature.begin());
    EXPECT_EQ(Reader().IsSignature(signature), c.claimed)
        << c.what;
  }
}

TEST(PcxTest, FaultsAreRefusedWithThePcxException) {
  PcxSpec good;
  good.endPalette = RampPalette();
  // Applies one change to a copy of the good spec, so that the change alone accounts for the
  // refusal.
  auto with = [&](const std::function<void(PcxSpec&)>& change) {
    PcxSpec s = good;
    change(s);
    return MakePcx(s);
  };
  Bytes noMarker = MakePcx(good);
  // The marker is the first of the last 769 bytes; the 768 colour bytes after it stay as they
  // were.
  noMarker[noMarker.size() - 769] = 0x0B;
  PcxSpec trueColor = good;
  trueColor.planes = 3;
  trueColor.endPalette.clear();
  Bytes truncated = MakePcx(trueColor);
  // Leaves the 128 header bytes and two bytes of pixel data.
  truncated.erase(truncated.begin() + 130, truncated.end());  // the pixels end early
  PcxSpec huge;                                               // 65535 x 65535 in 200 bytes
  huge.bitsPerPixel = 8;
  huge.planes = 3;
  Bytes hugeFile = Header(huge);
  hugeFile[8] = 0xFE;  // 65535 wide, as many lines of 196605 bytes
  hugeFile[9] = hugeFile[10] = hugeFile[11] = 0xFF;
  hugeFile[66] = hugeFile[67] = 0xFF;
  // The 72 filler bytes form pairs C1 C1, which decode to just 36 bytes, far short of even the
  // first line.
  hugeFile.resize(200, 0xC1);
  Bytes reversed = MakePcx(good);
  reversed[4] = 10;  // x min past x max

  const struct {
    const char* name;
    Bytes file;
    int index;
    const char* message;
  } cases[] = {
      {"grey palette information", with([](PcxSpec& s) { s.paletteInfo = 2; }), 0,
       "PCX: Unknown subformat"},
      {"reserved byte set", with([](PcxSpec& s) { s.reserved = 1; }), 0, "PCX: Unknown subformat"},
      {"2-bit CGA", with([](PcxSpec& s) { s.bitsPerPixel = 2; }), 0, "PCX: Unknown subformat"},
      {"4 planes of 8 bits", with([](PcxSpec& s) { s.planes = 4; }), 0, "PCX: Unknown subformat"},
      {"lines shorter than the width", with([](PcxSpec& s) { s.bytesPerLine = 4; }), 0,
       "PCX: Unknown subformat"},
      {"1-bit lines shorter than the width", with([](PcxSpec& s) {
         // 17 pixels of 1 bit need three bytes, one more than the two given here.
         s.bitsPerPixel = 1;
         s.width = 17;
         s.bytesPerLine = 2;
       }),
       0, "PCX: Unknown subformat"},
      {"x min past x max", reversed, 0, "PCX: Unknown subformat"},
      {"no 0C marker before the palette", noMarker, 0, "PCX: Unknown subformat"},
      {"too short for a palette", Header(good), 0, "PCX: Unknown subformat"},
      {"pixels end early", truncated, 0, "PCX: Unexpected end of file"},
      {"header ends early", Bytes{0x0A, 5, 1, 8}, 0, "PCX: Unexpected end of file"},
      {"huge picture in a tiny file", hugeFile, 0, "PCX: Unexpected end of file"},
      {"second image", MakePcx(good), 1, "PCX: Index invalid"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadError(c.file, c.index), c.message) << c.name;
}

TEST(PcxTest, HeaderInformation) {
  auto spec = [](uint8_t version, uint8_t bits, uint8_t planes) {
    PcxSpec s;
    s.version = version;
    s.bitsPerPixel = bits;
    s.planes = planes;
    s.width = 640;
    s.height = 200;
    return s;
  };
  // The depth is bits per pixel times planes, so four 1-bit planes give 4 bits and 16 colours.
  // Version 4 has no description, yet its other facts are still reported.
  const struct {
    PcxSpec spec;
    const char* subType;
    int bits;
    const char* colors;
  } cases[] = {
      {spec(0, 1, 1), "Version 2.5 (0)", 1, "2"},
      {spec(2, 2, 1), "Version 2.8 (2) with Palette", 2, "4"},  // described, though not read
      {spec(3, 1, 4), "Version 2.8 (3) without Palette", 4, "16"},
      {spec(5, 8, 1), "Version 3.0 (5)", 8, "256"},
      {spec(5, 8, 3), "Version 3.0 (5)", 24, "16.7M"},
      {spec(4, 8, 1), "", 8, "256"},
  };
  for (const auto& c : cases) {
    const TGraphicInfo info = Info(Header(c.spec));
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.BitsPerPixel, c.bits) << c.subType;
    EXPECT_EQ(info.Colors, c.colors) << c.subType;
    EXPECT_EQ(info.Width, 640);
    EXPECT_EQ(info.Height, 200);
    EXPECT_EQ(info.GraphicCount, 1);
    EXPECT_TRUE(info.Options.empty());
  }
  // This palette information is refused when only information is asked for, not just when pixels
  // are read.
  PcxSpec grey = spec(5, 8, 1);
  grey.paletteInfo = 2;
  EXPECT_THROW(Info(Header(grey)), EPGPCXFileFormatReader);
  try {
    // GetInfo words its index error differently from Read, which says "Index invalid".
    Info(Header(spec(5, 8, 1)), 1);
    FAIL();
  } catch (const EPGPCXFileFormatReader& e) {
    EXPECT_STREQ(e.what(), "PCX: Invalid value for Index");
  }

  // Through the registry, chosen by the 0A byte whatever the name.
  test::TTempDir dir("pcx");
  PcxSpec s = spec(5, 8, 3);
  s.width = 3;
  test::WriteFileBytes(dir / "picture.dat", MakePcx(s));
  TFileInfo fileInfo;
  ASSERT_TRUE(GetFileInfo(dir / "picture.dat", 0, fileInfo));
  EXPECT_EQ(fileInfo.Type, "Paintbrush");
  TPixelGraphic g;
  g.LoadFromFile(dir / "picture.dat");
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);
}

TEST(PcxTest, ProgressPerRowAndAbort) {
  PcxSpec s;
  s.planes = 3;
  s.height = 6;
  s.pixel = [](int, int) { return RGB(1, 2, 3); };
  TPixelGraphic g;
  int starts = 0, ends = 0;
  std::vector<int> steps;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    EXPECT_EQ(max, 6);
    steps.push_back(step);
    // Aborting at step 2 still leaves row 2 decoded; row 3 is the first to stay black, and the end
    // of progress is reported once all the same.
    abort = step == 2;
  };
  Read(MakePcx(s), g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(g.Pixels(0, 2), RGB(1, 2, 3));
  EXPECT_EQ(g.Pixels(0, 3), RGB(0, 0, 0));  // not read after the abort

  // A failure inside the pixels still ends the progress.
  Bytes d = MakePcx(s);
  // Each line takes nine bytes: C5 1 0 C5 2 0 C5 3 0. Losing four cuts into the last line only, so
  // five rows are complete before the failure.
  d.resize(d.size() - 4);
  starts = ends = 0;
  // The earlier callback would abort at step 2 and the damaged last line would never be reached.
  g.OnProgress = nullptr;
  EXPECT_THROW(Read(d, g), EPGPCXFileFormatReader);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

// ImageMagick and netpbm decode our hand-made files of every kind we read as we do.
TEST(PcxPeerTest, PeersDecodeOurFixturesAlike) {
  const bool im = test::HaveTool("convert-im6.q16"), netpbm = test::HaveTool("pcxtoppm");
  // One of the two tools is enough; the checks for the other are left out in the loop.
  if (!im && !netpbm) GTEST_SKIP() << "neither ImageMagick nor netpbm installed";
  PcxSpec mono;
  mono.bitsPerPixel = 1;
  mono.width = 21;
  mono.height = 4;
  mono.pixel = [](int x, int y) { return uint32_t((x + y) % 3 == 0); };
  mono.colorMap[3] = mono.colorMap[4] = mono.colorMap[5] = 255;  // peers may read the map
  PcxSpec ega;
  ega.bitsPerPixel = 1;
  ega.planes = 4;
  ega.width = 11;
  ega.pixel = [](int x, int y) { return uint32_t((x * 5 + y) & 15); };
  for (size_t i = 0; i < 48; ++i)
    ega.colorMap[i] = static_cast<uint8_t>(i * 5);
  PcxSpec eight;
  eight.width = 9;
  eight.bytesPerLine = 11;
  eight.endPalette = RampPalette();
  PcxSpec trueColor;
  trueColor.planes = 3;
  trueColor.width = 7;
  trueColor.pixel = [](int x, int y) { return RGB(30 * x, 250 - 50 * y, 0xC3); };

  test::TTempDir dir("pcx_peer");
  for (const PcxSpec* s : {&mono, &ega, &eight, &trueColor}) {
    const std::string file = dir / "fixture.pcx";
    // All fixtures share one name, so each write replaces the previous file; it must be decoded by
    // the peers before the next round.
    test::WriteFileBytes(file, MakePcx(*s));
    TPixelGraphic g;
    g.LoadFromFile(file);
    SCOPED_TRACE(BitsOf(g.BitCount()));
    // ImageMagick 6 draws the set bits of 1-bit PCX files black; the format has them white.
    if (im && g.BitCount() != TBitCount::bc1) {
      test::ExpectSamePixels(g, test::DecodeWithImageMagick(file), "ImageMagick");
    }
    if (netpbm) {
      test::ExpectSamePixels(g, test::DecodeWithNetpbm("pcxtoppm", file), "netpbm");
    }
  }
}

TEST(PcxCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrIsRefused) {
  const fs::path root = test::CorpusFolder("pcx");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string paletteInfo = "palette information other than 1 (colour) is not read";
  const std::string cga = "2 bits per pixel (CGA) are not read";
  // Exceptions by file name, each with its reason. Reading a further layout or palette value in
  // the codec means changing the entries here that expect a refusal.
  const test::TCorpusTable expected = {
      {"CGA_BW.PCX", test::Refused(paletteInfo)},  // holds 0
      {"pil184.pcx", test::Refused(paletteInfo)},  // holds 0
      {"tiny.pcx", test::Refused(paletteInfo)},    // holds 1910
      {"CGA_FSD.PCX", test::Refused(cga)},
      {"CGA_RGBI.PCX", test::Refused(cga)},
      {"CGA_TST1.PCX", test::Refused(cga)},
      {"test-bpp4.pcx", test::Refused("4 bits per pixel in one plane are not read (1 bit in 4 "
                                      "planes is)")},
      // ImageMagick 6 draws the set bits of 1-bit files black (see PeersDecodeOurFixturesAlike).
      {"test-bpp1.pcx", test::EqualWith("-negate", "1-bit pictures have their set bits white")},
  };
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  // Printed on success too, so the log shows what the walk covered.
  std::printf("%s\n", report.Summary("pcx").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;
}

}  // namespace
}  // namespace orv
