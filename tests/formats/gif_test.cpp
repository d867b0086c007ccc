// The GIF reader: frames at their own size, LZW with its code growth, interlace, the block walk
// and the header facts; every corpus file against ImageMagick's first frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/gif_fixture.h"
#include "common/peer_decode.h"
#include "common/test_util.h"
#include "common/warning_scope.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/format_registry.h"
#include "formats/gif_codec.h"

namespace orv {
namespace {

using namespace test::gif;

TFileFormatReader& Reader() {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "gif") return *r;
  throw std::logic_error("no GIF reader");
}

std::string ReadError(const Bytes& file, TPixelGraphic& g, int index = 0) {
  TReadOnlyMemoryStream stream(file);
  try {
    Reader().Read(stream, g, index);
  } catch (const EPixelGraphic& e) {
    return e.what();
  }
  return "";
}

TGraphicInfo Info(const Bytes& file, int index = 0) {
  TReadOnlyMemoryStream stream(file);
  return Reader().GetInfo(stream, index);
}

void ExpectFrame(const TPixelGraphic& g, const TFrame& f, int seed) {
  ASSERT_EQ(g.Width(), f.width);
  ASSERT_EQ(g.Height(), f.height);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const int index = f.pixels[static_cast<size_t>(y * f.width + x)];
      ASSERT_EQ(g.PixelIndex(x, y), static_cast<uint32_t>(index)) << x << "," << y;
      ASSERT_EQ(g.Pixels(x, y), TableColor(index, seed)) << x << "," << y;
    }
}

TEST(GifTest, FramesAtTheirOwnSizeAndTheHeaderFacts) {
  TGifSpec spec;
  spec.globalBits = 3;
  spec.frames = {Pattern(7, 5, 3), Pattern(9, 4, 3), Pattern(13, 11, 1, 1),
                 Pattern(30, 20, 8, 8, true), Pattern(3, 9, 3)};
  const Bytes file = MakeGif(spec);
  EXPECT_EQ(Info(file).GraphicCount, 5);
  TPixelGraphic g;
  EXPECT_EQ(ReadError(file, g, 2), "");
  EXPECT_EQ(g.BitCount(), TBitCount::bc1);
  ExpectFrame(g, spec.frames[2], 9);
  EXPECT_EQ(ReadError(file, g, 1), "");
  EXPECT_EQ(g.BitCount(), TBitCount::bc4);  // 3 bits of table: 4-bit storage, 8 entries
  EXPECT_EQ(g.PaletteCount(), 8);
  ExpectFrame(g, spec.frames[1], 0);
  EXPECT_EQ(ReadError(file, g, 3), "");
  EXPECT_EQ(g.BitCount(), TBitCount::bc8);
  ExpectFrame(g, spec.frames[3], 9);
  // A frame without a table after a wider local one gets that many entries, black beyond the
  // global table.
  EXPECT_EQ(ReadError(file, g, 4), "");
  EXPECT_EQ(g.BitCount(), TBitCount::bc8);
  EXPECT_EQ(g.PaletteCount(), 256);
  EXPECT_EQ(g.PaletteColors(7), TableColor(7, 0));
  EXPECT_EQ(g.PaletteColors(12), 0u);
  ExpectFrame(g, spec.frames[4], 0);

  for (int bad : {5, -1}) {
    EXPECT_EQ(ReadError(file, g, bad), "Index out of bounds") << bad;
    EXPECT_THROW(Info(file, bad), EPixelGraphic);
  }
  const TGraphicInfo info = Info(file, 1);
  EXPECT_EQ(info.Width, 9);
  EXPECT_EQ(info.Height, 4);
  EXPECT_EQ(info.SubType, "89a");
  EXPECT_EQ(info.Options, "Interlaced");
  EXPECT_EQ(info.Colors, "256");  // the last frame's table
  EXPECT_EQ(info.BitsPerPixel, 8);

  TGifSpec old;
  old.version = "87a";
  old.frames = {Pattern(4, 4, 2)};
  EXPECT_EQ(Info(MakeGif(old)).SubType, "87a");
  EXPECT_EQ(Info(MakeGif(old)).Options, "Non-interlaced");
  EXPECT_EQ(Info(MakeGif(old)).Colors, "4");
}

TEST(GifTest, InterlacedFramesEqualTheirTwins) {
  for (int h : {1, 2, 3, 5, 8, 9, 17}) {
    TGifSpec a, b;
    a.globalBits = b.globalBits = 4;
    a.frames = {Pattern(6, h, 4)};
    b.frames = {Pattern(6, h, 4, 0, true)};
    TPixelGraphic ga, gb;
    ASSERT_EQ(ReadError(MakeGif(a), ga), "");
    ASSERT_EQ(ReadError(MakeGif(b), gb), "");
    EXPECT_EQ(test::StorageOf(ga), test::StorageOf(gb)) << h;
  }
}

// Real encoders' codes: growing code sizes, strings from the table, the code not yet in it.
TEST(GifTest, TableCodesGrowingSizesAndTheCodeNotYetMade) {
  // 4-colour picture, minimum code size 2: clear(4), then a run that makes every kind of code.
  TBitWriter w;
  // pixels: 0 0 0 0 0 0 1 1 1 1 ... encoded by hand with the standard rules
  const std::vector<int> codes = {4, 0, 6, 6, 1, 9, 9, 5};
  // code sizes: 3 bits until next reaches 8 (after 2 entries are added past 6), then 4
  int size = 3, next = 6;
  bool first = true;
  for (int code : codes) {
    w.Put(code, size);
    if (code == 4) {
      size = 3, next = 6, first = true;
      continue;
    }
    if (code == 5) break;
    if (!first && next < 4096) {
      ++next;
      if (next >= (1 << size) && size < 12) ++size;
    }
    first = false;
  }
  Bytes file = {'G', 'I', 'F', '8', '9', 'a', 9, 0, 1, 0, 0x81, 0, 0};
  Table(file, 2, 0);
  file.insert(file.end(), {',', 0, 0, 0, 0, 9, 0, 1, 0, 0, 2});
  const Bytes blocks = w.SubBlocks();
  file.insert(file.end(), blocks.begin(), blocks.end());
  file.push_back(';');
  // 0 | 00 (6 = 0+0) | 00 (6) | 1 | 11 (9 = 1+1, not yet made) | 11 (9)
  TPixelGraphic g;
  ASSERT_EQ(ReadError(file, g), "");
  std::string row;
  for (int x = 0; x < 9; ++x)
    row += std::to_string(g.PixelIndex(x, 0));
  EXPECT_EQ(row, "000001111");
}

TEST(GifTest, DataCutShortAndBlocksThatEndTheWalk) {
  TGifSpec spec;
  spec.globalBits = 2;
  spec.frames = {Pattern(8, 6, 2)};
  Bytes file = MakeGif(spec);
  // Without its end code and cut inside the data: the rows decoded so far, and a warning.
  const Bytes data = LiteralData(Pattern(8, 6, 2).pixels, 2, false);
  Bytes cut(file.begin(), file.begin() + 13 + 12 + 10);
  cut.insert(cut.end(), data.begin(), data.begin() + 10);
  std::vector<std::string> warnings;
  {
    WarningHandlerScope scope([&](const std::string&, const std::string& text, bool) {
      warnings.push_back(text);
      return true;
    });
    TPixelGraphic g;
    EXPECT_EQ(ReadError(cut, g), "");
    EXPECT_EQ(g.Width(), 8);
    EXPECT_EQ(g.PixelIndex(1, 0), 3u);  // the first row arrived
    EXPECT_EQ(g.PixelIndex(7, 5), 0u);  // the last did not
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"GIF: Unexpected end of file"});

  // An extension label we do not know before the first frame ends the walk: no frame.
  TGifSpec unknown = spec;
  unknown.beforeFrames = {'!', 0x99, 1, 0, 0};
  TPixelGraphic g;
  EXPECT_EQ(ReadError(MakeGif(unknown), g), "Index out of bounds");
  EXPECT_THROW(Info(MakeGif(unknown)), EPixelGraphic);
  // Comments, applications (NETSCAPE loops) and plain text are walked over.
  TGifSpec known = spec;
  known.beforeFrames = {'!', 0xFE, 3,   'a', 'b', 'c', 0,   '!', 0xFF, 11, 'N', 'E', 'T',
                        'S', 'C',  'A', 'P', 'E', '2', '.', '0', 3,    1,  0,   0,   0,
                        '!', 0xF9, 4,   1,   10,  0,   2,   0,   '!',  1,  12,  0,   0,
                        0,   0,    0,   0,   0,   0,   0,   0,   0,    0,  0};
  EXPECT_EQ(ReadError(MakeGif(known), g), "");
  ExpectFrame(g, spec.frames[0], 0);

  Bytes notGif = file;
  notGif[0] = 'J';
  EXPECT_EQ(ReadError(notGif, g), "Not a proper GIF file");
  try {
    Info(notGif);
    ADD_FAILURE();
  } catch (const EPixelGraphic& e) {
    EXPECT_STREQ(e.what(), "Not a proper GIF file");
  }
}

TEST(GifTest, RefusalsAndAbort) {
  TGifSpec spec;
  spec.frames = {Pattern(8, 6, 2)};
  Bytes file = MakeGif(spec);
  const size_t codeSizeAt = 13 + 12 + 10;
  ASSERT_EQ(file[codeSizeAt], 2);
  TPixelGraphic g;
  file[codeSizeAt] = 12;  // a table of 4096 literals leaves no room for codes
  EXPECT_EQ(ReadError(file, g), "GIF: Unknown subformat");
  file[codeSizeAt] = 2;
  file[13 + 12 + 5] = 0;  // width 0
  file[13 + 12 + 6] = 0;
  EXPECT_EQ(ReadError(file, g), "GIF: Unknown subformat");
  // 16000 x 16000 from a few hundred bytes: refused before any storage is made.
  TGifSpec huge;
  huge.globalBits = 8;
  huge.frames = {Pattern(16, 16, 8)};
  Bytes big = MakeGif(huge);
  big[13 + 768 + 5] = 0x80, big[13 + 768 + 6] = 0x3E, big[13 + 768 + 7] = 0x80,
                 big[13 + 768 + 8] = 0x3E;
  EXPECT_EQ(ReadError(big, g), "GIF: Unexpected end of file");
  EXPECT_LE(g.ImageSize(), 64 << 20);

  // Abort after the second row: the rest stays as it was made.
  TGifSpec tall;
  tall.frames = {Pattern(5, 9, 2)};
  int rowsSeen = 0;
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    EXPECT_EQ(max, 8);
    rowsSeen = step;
    abort = step == 2;
  };
  EXPECT_EQ(ReadError(MakeGif(tall), g), "");
  EXPECT_EQ(rowsSeen, 2);
  EXPECT_EQ(g.PixelIndex(4, 1), tall.frames[0].pixels[9]);
  EXPECT_EQ(g.PixelIndex(4, 2), 0u);
}

TEST(GifCorpusTest, FirstFramesEqualImageMagicks) {
  const auto root = test::CorpusFolder("gif");
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  const test::TCorpusTable expected = {};
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("gif").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  // The frame count of every file we describe equals ImageMagick's.
  if (!test::HaveImageMagick()) return;
  for (const auto& path : test::CorpusFiles(root)) {
    if (path.parent_path().filename() == "bad") continue;
    TGraphicInfo info;
    try {
      TFileStream stream(path.string(), TFileMode::fmOpenRead);
      info = Reader().GetInfo(stream, 0);
    } catch (const EPixelGraphic&) {
      continue;
    }
    const std::string command =
        "identify-im6.q16 -format '%n\\n' " + test::ShellQuote(path.string()) + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int frames = -1;
    if (std::fscanf(pipe, "%d", &frames) != 1) frames = -1;
    pclose(pipe);
    if (frames < 0) continue;  // ImageMagick cannot read it
    EXPECT_EQ(info.GraphicCount, frames) << path.filename();
  }
}

}  // namespace
}  // namespace orv
