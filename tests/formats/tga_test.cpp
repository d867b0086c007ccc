/*
 * Checks the TGA reader and writer against files assembled byte by byte, against each other and
 * against outside decoders. A test fills in a TgaSpec, MakeTga turns it into file bytes, and Read
 * hands those straight to the registered reader. Expected defines a small reference picture and
 * FileOrder stores it for a given origin, so one set of colours serves several layouts. The later
 * tests compare written files with exact bytes, load them back, and let ImageMagick and netpbm
 * decode them; these peer checks and the corpus walk are skipped when the tools or the files are
 * absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/tga_codec.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A TGA file made to order; `data` is the pixel section as stored (raw or packets).
struct TgaSpec {
  // The defaults describe an uncompressed 24-bit picture of 3 x 2 pixels stored from the bottom
  // left, so a test sets only the fields it is about. The ID length is stored in one byte, which
  // limits the text to 255 characters.
  std::string id;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  // mapLength counts entries, not bytes. mapFirst is the palette index of the first stored entry;
  // lower indexes are not in the file.
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapEntrySize = 0;
  Bytes map;  // the stored map
  uint16_t width = 3, height = 2;
  uint8_t depth = 24;
  // Bit 16 means columns run right to left and bit 32 means rows run top-down; 0 starts at the
  // bottom left.
  uint8_t descriptor = 0;
  Bytes data;
};

// Writes the 18-byte header, then the ID, the map and the pixels. Nothing is checked for
// consistency, and the fault tests rely on this: a spec may announce a map of 60000 entries and
// supply none.
Bytes MakeTga(const TgaSpec& s) {
  Bytes d;
  // Header words are stored low byte first, so 640 (0x0280) becomes 0x80, 0x02.
  auto u16 = [&](unsigned v) {
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  };
  d.push_back(static_cast<uint8_t>(s.id.size()));
  d.push_back(s.mapType);
  d.push_back(s.imageType);
  u16(s.mapFirst);
  u16(s.mapLength);
  d.push_back(s.mapEntrySize);
  // These two words are the X and Y position of the image on the screen.
  u16(0);
  u16(0);
  u16(s.width);
  u16(s.height);
  d.push_back(s.depth);
  d.push_back(s.descriptor);
  d.insert(d.end(), s.id.begin(), s.id.end());
  d.insert(d.end(), s.map.begin(), s.map.end());
  d.insert(d.end(), s.data.begin(), s.data.end());
  return d;
}

// Takes the reader from the global list, which keeps ownership, so the tests run the registered
// instance. The exception makes a missing registration obvious.
TFileFormatReader& Reader() {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "tga") return *r;
  throw std::logic_error("no TGA reader");
}

void Read(const Bytes& data, TPixelGraphic& g, int index = 0) {
  // The stream gets its own copy, so one byte vector can serve several reads. Calling the reader
  // directly skips the choice of format, and its own exceptions arrive unchanged.
  TMemoryStream s{Bytes(data)};
  Reader().Read(s, g, index);
}

// The picture every origin case stores: pixel (x, y) of a 3 x 2 image.
TColor Expected(int x, int y) {
  // Blue runs from 0xC0 to 0xC5 and differs for each of the six pixels, so a swapped row or column
  // is noticed. Pixel (2, 1), for example, is RGB(12, 21, 0xC5).
  return RGB(10 + x, 20 + y, 0xC0 + x + 3 * y);
}

// Its pixels in file order for an origin: rows bottom-up unless top-down, columns right-to-left
// when asked, each pixel in `bytes` from `encode`.
Bytes FileOrder(uint8_t descriptor, const std::function<Bytes(TColor)>& encode) {
  Bytes d;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // With descriptor 0 the first stored pixel is (0, 1), the bottom left; with 48 it is (2, 0),
      // the top right.
      const int y = (descriptor & 32) != 0 ? r : 1 - r;
      const int x = (descriptor & 16) != 0 ? 2 - c : c;
      const Bytes p = encode(Expected(x, y));
      d.insert(d.end(), p.begin(), p.end());
    }
  return d;
}

Bytes Bgr(TColor c) {
  // TGA stores blue first.
  return {GetBValue(c), GetGValue(c), GetRValue(c)};
}
Bytes Bgra(TColor c) {
  // The fourth byte is neither 0 nor 255, so a reader that mixed it into a colour would give a
  // wrong pixel.
  return {GetBValue(c), GetGValue(c), GetRValue(c), 0x80};
}

// As raw packets of one pixel each: the longest way to say it, still a valid run-length file.
Bytes AsPackets(const Bytes& raw, size_t pixelBytes) {
  // The size of raw must be a multiple of pixelBytes, or the last copy would run past its end. The
  // 18 bytes of a 24-bit test picture become 24, one header byte for each of six pixels.
  Bytes d;
  for (size_t i = 0; i < raw.size(); i += pixelBytes) {
    // A clear top bit marks a raw packet and the low seven bits hold the count less one, so 0
    // means one literal pixel.
    d.push_back(0);
    d.insert(d.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
             raw.begin() + static_cast<std::ptrdiff_t>(i + pixelBytes));
  }
  return d;
}

// A picture with 256 distinct palette entries (8 bits) or a pattern of colours (24 bits).
void ColorPicture(TPixelGraphic& g, int w, int h, TBitCount bits) {
  test::FillPattern(g, w, h, bits, TPaletteIdent::pGray256);
  if (bits != TBitCount::bc8) return;
  // Red alone makes each entry unique, and the other channels take it away from grey, so swapped
  // channels show up. Entry 100 is RGB(100, 155, 188), since 700 & 0xFF is 188.
  for (int i = 0; i < 256; ++i)
    g.SetPaletteColor(i, RGB(i, 255 - i, (i * 7) & 0xFF));
}

TEST(TgaTest, AllFourOriginsLoadUpright) {
  for (uint8_t descriptor : {0, 16, 32, 48})
    for (bool runLength : {false, true})
      for (uint8_t depth : {24, 32}) {
        SCOPED_TRACE(std::to_string(descriptor) + (runLength ? " RLE " : " raw ") +
                     std::to_string(depth));
        TgaSpec s;
        s.descriptor = descriptor;
        s.depth = depth;
        // Adding 8 to an uncompressed image type gives its run-length form: 2 and 10 for true
        // colour, 3 and 11 for grey.
        s.imageType = runLength ? 10 : 2;
        const size_t bpp = depth / 8u;
        const Bytes raw = FileOrder(descriptor, depth == 24 ? Bgr : Bgra);
        s.data = runLength ? AsPackets(raw, bpp) : raw;
        TPixelGraphic g;
        Read(MakeTga(s), g);
        // 32-bit files load as 24-bit graphics too; the fourth byte of each pixel is dropped.
        ASSERT_EQ(g.BitCount(), TBitCount::bc24);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 3; ++x)
            EXPECT_EQ(g.Pixels(x, y), Expected(x, y)) << x << "," << y;
      }
}

TEST(TgaTest, ColorMapsGreyAndSixteenBitPixels) {
  // An 8-bit picture whose indexes are 0, 1, 2 / 2, 1, 0 from the top.
  const Bytes indexes = {2, 1, 0, 0, 1, 2};  // bottom row first
  // Makes a colour-mapped spec whose pixels are the shared indexes; a caller that starts the map
  // elsewhere has to replace the data to match.
  auto mapped = [&](uint8_t entrySize, Bytes map, uint16_t first, uint16_t length) {
    TgaSpec s;
    s.mapType = 1;
    s.imageType = 1;
    s.mapEntrySize = entrySize;
    s.map = std::move(map);
    s.mapFirst = first;
    s.mapLength = length;
    s.depth = 8;
    s.data = indexes;
    return s;
  };
  const TColor red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  // Entries are stored blue first, so 0, 0, 255 is red. The 16-bit map below holds 0x7C00, 0x83E0
  // and 0x001F; a full five-bit channel of 31 shifted up by three gives 248, which is why its
  // expected colours stop short of 255.
  const Bytes map24 = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  // 16-bit entries: 0 rrrrr ggggg bbbbb, low byte first; the top bit is ignored.
  const Bytes map16 = {0x00, 0x7C, 0xE0, 0x83, 0x1F, 0x00};
  // A map stored from index 2 on: the pixels use indexes 2 to 4, and 0 and 1 stay black.
  TgaSpec offset = mapped(24, map24, 2, 3);
  // The same picture as before with 2 added to each index, matching the map's first entry.
  offset.data = {4, 3, 2, 2, 3, 4};
  TgaSpec grey;
  grey.imageType = 3;
  grey.depth = 8;
  grey.data = indexes;
  TgaSpec greyRle = grey;
  // In a packet header a set top bit means a run, and the low seven bits are the count less one,
  // so 0x81 repeats the next pixel twice. The packets decode to 2, 2, 1 for the bottom row and 1,
  // 0, 2 for the top row.
  greyRle.imageType = 11;
  // Bottom row: a run of two, then a run of two that crosses the row end: its second pixel
  // starts the top row, followed by a raw packet and a run of one.
  greyRle.data = {0x81, 2, 0x81, 1, 0x00, 0, 0x80, 2};
  TgaSpec withId = mapped(32, Bytes{0, 0, 255, 1, 0, 255, 0, 1, 255, 0, 0, 1}, 0, 3);
  withId.id = "made by hand";
  TgaSpec trueColorWithMap;  // a map a true-colour picture does not use is stepped over
  trueColorWithMap.mapType = 1;
  trueColorWithMap.mapLength = 2;
  trueColorWithMap.mapEntrySize = 24;
  // Two entries of three bytes. If they were not skipped, the 0xEE bytes would be taken for pixels
  // and shift the whole picture.
  trueColorWithMap.map = Bytes(6, 0xEE);
  trueColorWithMap.data = FileOrder(0, Bgr);
  TgaSpec sixteen;
  sixteen.depth = 16;
  // Packs five bits a channel and sets the top bit, which must not affect the colour. Expected(0,
  // 0) is RGB(10, 20, 0xC0), so the channels are 1, 2 and 24 and the word is 0x8458, stored as
  // 0x58, 0x84. It loads as RGB(8, 16, 0xC0).
  sixteen.data = FileOrder(0, [](TColor c) {
    const unsigned w =
        0x8000u | (GetRValue(c) >> 3 << 10) | (GetGValue(c) >> 3 << 5) | (GetBValue(c) >> 3);
    return Bytes{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  });

  const struct {
    const char* name;
    TgaSpec spec;
    std::vector<TColor> top, bottom;
  } cases[] = {
      {"24-bit map", mapped(24, map24, 0, 3), {red, green, blue}, {blue, green, red}},
      {"16-bit map",
       mapped(16, map16, 0, 3),
       {RGB(248, 0, 0), RGB(0, 248, 0), RGB(0, 0, 248)},
       {RGB(0, 0, 248), RGB(0, 248, 0), RGB(248, 0, 0)}},
      {"map from its third entry", offset, {red, green, blue}, {blue, green, red}},
      {"32-bit map and an ID field", withId, {red, green, blue}, {blue, green, red}},
      {"grey",
       grey,
       {RGB(0, 0, 0), RGB(1, 1, 1), RGB(2, 2, 2)},
       {RGB(2, 2, 2), RGB(1, 1, 1), RGB(0, 0, 0)}},
      {"grey, run-length",
       greyRle,
       {RGB(1, 1, 1), RGB(0, 0, 0), RGB(2, 2, 2)},
       {RGB(2, 2, 2), RGB(2, 2, 2), RGB(1, 1, 1)}},
      {"true colour beside a map",
       trueColorWithMap,
       {Expected(0, 0), Expected(1, 0), Expected(2, 0)},
       {Expected(0, 1), Expected(1, 1), Expected(2, 1)}},
      {"16-bit pixels",
       sixteen,
       {RGB(8, 16, 0xC0), RGB(8, 16, 0xC0), RGB(8, 16, 0xC0)},
       {RGB(8, 16, 0xC0), RGB(8, 16, 0xC0), RGB(8, 16, 0xC0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    Read(MakeTga(c.spec), g);
    ASSERT_EQ(g.Width(), 3);
    ASSERT_EQ(g.Height(), 2);
    if (c.spec.depth == 8) {
      ASSERT_EQ(g.BitCount(), TBitCount::bc8);
      // Without a colour map the stored byte is the grey level itself, so the graphic needs the
      // standard grey palette for index and brightness to agree.
      if (c.spec.mapType != 1) {
        EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray256);
      }
    }
    for (int x = 0; x < 3; ++x) {
      if (c.spec.depth == 16) {  // five bits a channel, shifted up by three
        // Masking with 0xF8 has the same effect as shifting down and up by three: 20 becomes 16.
        EXPECT_EQ(g.Pixels(x, 0),
                  RGB(GetRValue(Expected(x, 0)) & 0xF8, GetGValue(Expected(x, 0)) & 0xF8,
                      GetBValue(Expected(x, 0)) & 0xF8));
        continue;
      }
      EXPECT_EQ(g.Pixels(x, 0), c.top[static_cast<size_t>(x)]) << x;
      EXPECT_EQ(g.Pixels(x, 1), c.bottom[static_cast<size_t>(x)]) << x;
    }
  }
  // A map longer than a palette holds gives its first 256 entries.
  TgaSpec longMap = mapped(24, Bytes(3 * 300, 7), 0, 300);
  // The map announces and holds 300 entries. The surplus 44 must still be read past, because the
  // pixels follow them.
  TPixelGraphic g;
  Read(MakeTga(longMap), g);
  EXPECT_EQ(g.PaletteCount(), 256);
}

TEST(TgaTest, FaultsAreRefusedWithTheTgaException) {
  TgaSpec good;
  good.data = FileOrder(0, Bgr);
  // Each fault starts from a copy of the same valid file and changes only what the case needs, so
  // the refusal can be put down to that change.
  auto with = [&](const std::function<void(TgaSpec&)>& change) {
    TgaSpec s = good;
    change(s);
    return MakeTga(s);
  };
  Bytes truncated = MakeTga(good);
  truncated.pop_back();
  Bytes idTruncated = with([](TgaSpec& s) {
    // Without pixel data the ID is the last thing in the file, so the bytes removed below come
    // from the ID and not from the pixels.
    s.data.clear();
    s.id = "abc";
  });
  idTruncated.pop_back();  // two of the three ID bytes are missing
  idTruncated.pop_back();
  const Bytes rleTruncated = with([](TgaSpec& s) {
    s.imageType = 10;
    s.data = {0x84, 1, 2, 3};  // a run of five: the last pixel has no packet
  });
  const struct {
    const char* name;
    Bytes file;
    int index;
    const char* message;
  } cases[] = {
      {"15-bit pixels", with([](TgaSpec& s) { s.depth = 15; }), 0, "TGA: Not supported subformat"},
      {"15-bit colour map", with([](TgaSpec& s) {
         // Map and pixel data are complete for these settings, so the entry size is the only
         // reason left to refuse the file.
         s.imageType = 1;
         s.mapType = 1;
         s.mapLength = 2;
         s.mapEntrySize = 15;
         s.map = Bytes(4, 0);
         s.depth = 8;
         s.data = Bytes(6, 1);
       }),
       0, "TGA: Not supported subformat"},
      {"grey with alpha", with([](TgaSpec& s) {
         // Six 16-bit pixels need 12 bytes and 18 are present, so the refusal comes from the
         // format and not from a short file.
         s.imageType = 3;
         s.depth = 16;
       }),
       0, "TGA: Not supported subformat"},
      {"raw pixels end early", truncated, 0, "TGA: Unexpected end of file"},
      {"packets end early", rleTruncated, 0, "TGA: Unexpected end of file"},
      {"map ends early", with([](TgaSpec& s) {
         // Image type 2 does not use a map, yet it has to be stepped over. 60000 entries of three
         // bytes reach far beyond the 18 bytes that follow the header.
         s.mapType = 1;
         s.mapLength = 60000;
         s.mapEntrySize = 24;
       }),
       0, "TGA: Unexpected end of file"},
      {"ID field ends early", idTruncated, 0, "TGA: Unexpected end of file"},
      {"header ends early", Bytes{0, 0, 2, 0, 0}, 0, "TGA: Unexpected end of file"},
      {"huge picture in a tiny file", with([](TgaSpec& s) {
         // More than four thousand million pixels from 18 bytes of packets. A packet yields at
         // most 128 pixels, so the file cannot be complete, and the case expects the ordinary
         // end-of-file error.
         s.width = s.height = 65535;
         s.imageType = 10;
       }),
       0, "TGA: Unexpected end of file"},
      {"no rows", with([](TgaSpec& s) {
         // An empty picture is reported as an unsupported format, not as a short file, which is
         // why the pixel data is removed as well.
         s.height = 0;
         s.data.clear();
       }),
       0, "TGA: Not supported subformat"},
      {"no columns", with([](TgaSpec& s) {
         s.width = 0;
         s.data.clear();
       }),
       0, "TGA: Not supported subformat"},
      {"second image", MakeTga(good), 1, "TGA: Index invalid"},
  };
  for (const auto& c : cases) {
    TPixelGraphic g;
    try {
      Read(c.file, g, c.index);
      // ADD_FAILURE records the case and lets the loop go on to the others, where FAIL would leave
      // the test.
      ADD_FAILURE() << c.name;
    } catch (const EPGTGAFileFormatReader& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST(TgaTest, HeaderInformation) {
  const struct {
    uint8_t type, depth;
    const char* subType;
    const char* options;
    const char* colors;
  } cases[] = {
      {1, 8, "Uncompressed", "Color-mapped", "256"},
      {2, 16, "Uncompressed", "True-color", "65536"},
      {3, 8, "Uncompressed", "\"Black-and-white\"", "256"},
      {9, 15, "Run-length encoded", "Color-mapped", "32768"},
      {10, 24, "Run-length encoded", "True-color", "16.7M"},
      {11, 32, "Run-length encoded", "\"Black-and-white\"", "16.7M ?"},
  };
  for (const auto& c : cases) {
    // The spec has no pixels and no map, so GetInfo must manage with the header alone. It also
    // describes files that Read refuses, such as those with 15-bit pixels.
    TgaSpec s;
    s.imageType = c.type;
    s.depth = c.depth;
    s.width = 640;
    s.height = 480;
    TMemoryStream stream{MakeTga(s)};
    const TGraphicInfo info = Reader().GetInfo(stream, 0);
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.Options, c.options);
    EXPECT_EQ(info.Colors, c.colors);
    EXPECT_EQ(info.BitsPerPixel, c.depth);
    EXPECT_EQ(info.Width, 640);
    EXPECT_EQ(info.Height, 480);
    EXPECT_EQ(info.GraphicCount, 1);
  }
  // The explicit uint8_t gives all three tuples one type, which the braced list needs for its
  // deduction. GetInfo words its index error differently from Read, which says "Index invalid".
  for (const auto& [type, index, message] :
       {std::tuple{uint8_t{0}, 0, "TGA: Invalid value for ImageType"},
        std::tuple{uint8_t{32}, 0, "TGA: Invalid value for ImageType"},
        std::tuple{uint8_t{2}, 1, "TGA: Invalid value for Index"}}) {
    TgaSpec s;
    s.imageType = type;
    TMemoryStream stream{MakeTga(s)};
    try {
      Reader().GetInfo(stream, index);
      ADD_FAILURE() << message;
    } catch (const EPGTGAFileFormatReader& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(TgaTest, ChosenByExtensionOnly) {
  TgaSpec s;
  s.data = FileOrder(0, Bgr);
  const Bytes file = MakeTga(s);
  TMemoryStream stream{Bytes(file)};
  TPixelGraphic g;
  // A TGA header has no signature to recognise, so a valid file without a name is still unknown.
  EXPECT_THROW(g.LoadFromStream(stream), EPGUnknownFileFormat);
  test::TTempDir dir("tga_ext");
  test::WriteFileBytes(dir / "picture.TGA", file);
  g.LoadFromFile(dir / "picture.TGA");
  EXPECT_EQ(g.Pixels(2, 1), Expected(2, 1));
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(dir / "picture.TGA", 0, info));
  EXPECT_EQ(info.Type, "Truevision Targa");
  test::WriteFileBytes(dir / "text.tga", {'h', 'i'});
  // The extension picks the TGA reader, and two bytes are too few for a header. The error is
  // therefore the reader's own and not the one for an unknown format.
  EXPECT_THROW(g.LoadFromFile(dir / "text.tga"), EPGTGAFileFormatReader);
}

TEST(TgaTest, ATenByteIdIsNotTakenForPcx) {
  // The ID length 10 is also the PCX marker byte; a colour-mapped TGA even has run-length
  // coding's 1 where PCX keeps it.
  test::TTempDir dir("tga_id10");
  TgaSpec trueColor;
  trueColor.id = "0123456789";
  trueColor.data = FileOrder(0, Bgr);
  TgaSpec mapped = trueColor;
  mapped.mapType = 1;
  // This is the third byte of the file, the one PCX uses for its encoding. Signatures are tried
  // before extensions, so the load works only if the PCX check looks beyond these bytes.
  mapped.imageType = 1;
  mapped.mapLength = 2;
  mapped.mapEntrySize = 24;
  mapped.map = {0, 0, 0, 255, 255, 255};
  mapped.depth = 8;
  mapped.data = {0, 1, 0, 1, 0, 1};
  // Both specs are written under the same name, the second replacing the first.
  for (const TgaSpec* s : {&trueColor, &mapped}) {
    test::WriteFileBytes(dir / "id10.tga", MakeTga(*s));
    TPixelGraphic g;
    g.LoadFromFile(dir / "id10.tga");
    EXPECT_EQ(g.Width(), 3);
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(dir / "id10.tga", 0, info));
    EXPECT_EQ(info.Type, "Truevision Targa");
  }
}

TEST(TgaTest, WrittenFilesHaveTheExactLayout) {
  TPixelGraphic color;
  color.SetSize(2, 2, TBitCount::bc24);
  color.SetPixels(0, 0, RGB(1, 2, 3));  // top left
  color.SetPixels(1, 1, RGB(4, 5, 6));  // bottom right
  TMemoryStream s;
  color.SaveToStreamAs(s, "tga");
  // An 18-byte header and 12 bytes of pixels. Each row of two pixels takes 6 bytes, where a BMP
  // row would be padded to 8. Pixels that were not set are expected to be black.
  const Bytes expected24 = {0, 0, 2, 0, 0,  0, 0, 0, 0, 0, 0, 0,
                            2, 0, 2, 0, 24, 0, 0, 0, 0, 6, 5, 4,  // bottom row first, no padding
                            3, 2, 1, 0, 0,  0};
  EXPECT_EQ(s.Data(), expected24);

  TPixelGraphic mapped;
  mapped.SetSize(3, 1, TBitCount::bc8);
  mapped.SetPaletteCount(2);
  mapped.SetPaletteColor(0, RGB(10, 20, 30));
  mapped.SetPaletteColor(1, RGB(40, 50, 60));
  mapped.SetPixelIndex(1, 0, 1);
  TMemoryStream m;
  // Calling the writer directly avoids the colour resolution step of a normal save, so the
  // two-entry palette reaches it unchanged.
  FindWriter("tga")->Write(m, mapped);
  // 27 bytes: the header, two map entries of three bytes stored blue first, and one index for each
  // of the three pixels.
  const Bytes expected8 = {0, 1, 1, 0, 0,  2,  0,  24, 0,  0,  0, 0, 3, 0,
                           1, 0, 8, 0, 30, 20, 10, 60, 50, 40, 0, 1, 0};
  EXPECT_EQ(m.Data(), expected8);
}

TEST(TgaTest, SavingConvertsAndRoundTrips) {
  test::TTempDir dir("tga_save");
  // 256 greys are not a TGA resolution: an optimised palette in a colour-mapped file.
  TPixelGraphic grey;
  test::FillPattern(grey, 9, 4, TBitCount::bc8, TPaletteIdent::pGray256);
  // Without this the save would ask about the conversion before going on.
  grey.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  grey.SaveToFile(dir / "grey.tga");
  const Bytes file = test::ReadFileBytes(dir / "grey.tga");
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(file[1], 1);   // colour map
  EXPECT_EQ(file[2], 1);   // colour-mapped, uncompressed
  EXPECT_EQ(file[7], 24);  // 24-bit entries
  EXPECT_EQ(file[16], 8);
  TPixelGraphic back;
  back.LoadFromFile(dir / "grey.tga");
  // Colours are compared, not indexes, because the converted palette may order its entries
  // differently.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(back.Pixels(x, y), grey.Pixels(x, y)) << x << "," << y;

  for (TBitCount bits : {TBitCount::bc8, TBitCount::bc24}) {
    TPixelGraphic g;
    // An odd width shows any row padding that was added by mistake, since it would displace each
    // following row.
    ColorPicture(g, 33, 7, bits);
    g.SaveToFile(dir / "round.tga");
    TPixelGraphic r;
    r.LoadFromFile(dir / "round.tga");
    ASSERT_EQ(r.BitCount(), bits);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 33; ++x)
        ASSERT_EQ(r.Pixels(x, y), g.Pixels(x, y)) << x << "," << y;
  }

  // Sizes a header cannot hold are refused rather than cut.
  TPixelGraphic wide;
  // The header holds sizes in 16 bits, so the largest is 65535. Cut to 16 bits, 70000 would turn
  // into 4464 and the file would describe a different picture.
  wide.SetSize(70000, 1, TBitCount::bc24);
  TMemoryStream s;
  try {
    FindWriter("tga")->Write(s, wide);
    FAIL();
  } catch (const EPGTGAFileFormatWriter& e) {
    EXPECT_STREQ(e.what(), "TGA: Invalid value for Width");
  }
}

// ImageMagick and netpbm read the files we write with the same pixels.
TEST(TgaPeerTest, PeersReadOurFiles) {
  const bool im = test::HaveTool("convert-im6.q16"), netpbm = test::HaveTool("tgatoppm");
  // One of the two tools is enough to run the test; each is checked separately below.
  if (!im && !netpbm) GTEST_SKIP() << "neither ImageMagick nor netpbm installed";
  test::TTempDir dir("tga_peer");
  for (TBitCount bits : {TBitCount::bc8, TBitCount::bc24}) {
    SCOPED_TRACE(BitsOf(bits));
    TPixelGraphic g;
    ColorPicture(g, 31, 9, bits);
    const std::string file = dir / "ours.tga";
    g.SaveToFile(file);
    if (im) {
      test::ExpectSamePixels(g, test::DecodeWithImageMagick(file), "ImageMagick");
    }
    if (netpbm) {
      test::ExpectSamePixels(g, test::DecodeWithNetpbm("tgatoppm", file), "netpbm");
    }
  }
}

TEST(TgaCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrIsRefused) {
  const fs::path root = test::CorpusFolder("tga");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string greyAlpha = "16-bit grey with alpha is not read";
  // Five-bit channels are widened by shifting, where ImageMagick scales them; so its picture
  // with the low three bits cleared is ours (-alpha off keeps -fx to the colours).
  const std::string fiveBits = "-alpha off -fx 'floor(u * 255 / 8 + 1e-6) * 8 / 255'";
  // For a five-bit value of 17, scaling gives 17 * 255 / 31, about 140, and shifting gives 136.
  // The expression turns 140 into floor(17.5) * 8 = 136. The tiny addend keeps exact multiples of
  // 8 from falling one step lower through floating-point rounding.
  const std::string shifted = "5-bit channels widened by shifting, not scaled";
  const test::TCorpusTable expected = {
      {"la.tga", test::Refused(greyAlpha)},
      {"200x32_la_bl_raw.tga", test::Refused(greyAlpha)},
      {"200x32_la_tl_rle.tga", test::Refused(greyAlpha)},
      {"b5-cmap.tga", test::Refused("15-bit colour-map entries are not read (16, 24, 32 are)")},
      {"b5-attrib.tga", test::EqualWith(fiveBits, shifted)},
      {"b5-noattrib.tga", test::EqualWith(fiveBits, shifted)},
      {"ccm8.tga", test::EqualWith(fiveBits, shifted)},
      {"p_16.tga", test::EqualWith(fiveBits, shifted)},
      {"rgba16.tga", test::EqualWith(fiveBits, shifted)},
      {"ucm8.tga", test::EqualWith(fiveBits, shifted)},
      {"utc16.tga", test::EqualWith(fiveBits, shifted)},
  };
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  // Printed on success as well, so the log shows what the walk covered even when there are no
  // problems.
  std::printf("%s\n", report.Summary("tga").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;
}

}  // namespace
}  // namespace orv
