/*
 * Checks how EXIF facts are read from raw blocks and from picture files, and how the orientation
 * among them turns a picture upright. The block tests build their input in memory from a spec and
 * parse it directly. The orientation test compares each turned pixel with a small reference
 * mapping. The file tests write pictures to a temporary folder, with outside tools for TIFF, WebP
 * and HEIF, then read the facts back and load the picture with and without turning. FileOptions is
 * shared global state, so tests that load files reset it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/exif_fixture.h"
#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "formats/exif_facts.h"
#include "formats/file_options.h"
#include "formats/photo_orientation.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The values are picked so that a wrong choice shows: the model already begins with the make, and
// the two dates differ, so DateTaken tells which one was used. The f-number 28/10 must come out as
// f/2.8.
test::TExifSpec FullSpec(bool bigEndian) {
  test::TExifSpec s;
  s.bigEndian = bigEndian;
  s.orientation = 6;
  s.make = "Canon";
  s.model = "Canon EOS 5D";
  s.dateTime = "2024:05:01 18:00:00";
  s.dateOriginal = "2024:05:01 12:30:00";
  s.exposureNum = 1, s.exposureDen = 125;
  s.fNumberNum = 28, s.fNumberDen = 10;
  s.iso = 100;
  s.focalNum = 35, s.focalDen = 1;
  return s;
}

TEST(ExifFactsTest, ReadsTheFactsOfABlockInEitherByteOrder) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "Motorola" : "Intel");
    const std::vector<uint8_t> block = test::ExifBlock(FullSpec(big));
    // With the "Exif" prefix of JPEG and WebP files, and without it.
    for (const size_t skip : {size_t{0}, size_t{6}}) {
      // Skipping 0 bytes keeps the 6-byte prefix and skipping 6 drops it, so offsets inside the
      // block must count from the byte order mark in both cases.
      const TExifFacts f = ExifFactsFromBlock(std::span(block).subspan(skip));
      EXPECT_EQ(f.Orientation, 6);
      EXPECT_EQ(f.Turn(), 6);
      EXPECT_EQ(f.Camera, "Canon EOS 5D");  // the make is not said twice
      EXPECT_EQ(f.DateTaken, "2024:05:01 12:30:00");
      EXPECT_EQ(f.Exposure, "1/125 s, f/2.8, ISO 100");
      EXPECT_EQ(f.FocalLength, "35 mm");
    }
  }
}

// Each case fills a few fields and checks the text made from them. An exposure of 5/2 is written
// as "2.5 s", whereas 1/125 stays a fraction. For the model "A\tB  " the tab becomes a blank and
// the trailing blanks are dropped, leaving "A B".
TEST(ExifFactsTest, PartialFactsAndTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(test::TExifSpec&)> set;
    std::function<void(const TExifFacts&)> check;
  } cases[] = {
      {"make and model joined", [](test::TExifSpec& s) { s.make = "NIKON", s.model = "D750"; },
       [](const TExifFacts& f) { EXPECT_EQ(f.Camera, "NIKON D750"); }},
      {"long exposure in seconds", [](test::TExifSpec& s) { s.exposureNum = 5, s.exposureDen = 2; },
       [](const TExifFacts& f) { EXPECT_EQ(f.Exposure, "2.5 s"); }},
      {"date without an original date", [](test::TExifSpec& s) { s.dateTime = "2020:01:02 03:04:05"; },
       [](const TExifFacts& f) { EXPECT_EQ(f.DateTaken, "2020:01:02 03:04:05"); }},
      {"orientation 1 asks for nothing", [](test::TExifSpec& s) { s.orientation = 1; },
       [](const TExifFacts& f) {
         EXPECT_EQ(f.Orientation, 1);
         EXPECT_EQ(f.Turn(), 1);
         // A stated 1 counts as a fact although it needs no turn. The 9 of the next case lies
         // outside 1 to 8 and is read as 0, the same as no orientation at all.
         EXPECT_FALSE(f.Empty());
       }},
      {"orientation 9 is no orientation", [](test::TExifSpec& s) { s.orientation = 9; },
       [](const TExifFacts& f) {
         EXPECT_EQ(f.Orientation, 0);
         EXPECT_TRUE(f.Empty());
       }},
      {"a zero denominator is no value",
       [](test::TExifSpec& s) { s.exposureNum = 1, s.exposureDen = 0, s.focalNum = 3, s.focalDen = 0; },
       [](const TExifFacts& f) { EXPECT_TRUE(f.Empty()); }},
      {"control characters in texts become blanks", [](test::TExifSpec& s) { s.model = "A\tB  "; },
       [](const TExifFacts& f) { EXPECT_EQ(f.Camera, "A B"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new spec for each case, so nothing set by an earlier one can make Empty() false.
    test::TExifSpec spec;
    c.set(spec);
    c.check(ExifFactsFromBlock(test::ExifBlock(spec)));
  }
}

// Blocks cut anywhere, or pointing outside themselves or back at themselves, give what they can
// and never read past their end (the sanitizers watch).
TEST(ExifFactsTest, BrokenBlocksGiveNoFactsOrWhatTheyHold) {
  const std::vector<uint8_t> block = test::ExifBlock(FullSpec(false));
  // The range includes both ends: n = 0 is an empty block and n = size the whole one. The results
  // are dropped because only the reading itself is under test here.
  for (size_t n = 0; n <= block.size(); ++n)
    (void)ExifFactsFromBlock(std::span(block).first(n));

  std::vector<uint8_t> garbage = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_TRUE(ExifFactsFromBlock(garbage).Empty());  // 65535 entries claimed, none there
  // The byte order mark must be II or MM; with anything else the offsets cannot be read, so there
  // are no facts.
  garbage = {'X', 'X', 42, 0, 8, 0, 0, 0};
  EXPECT_TRUE(ExifFactsFromBlock(garbage).Empty());

  // The EXIF directory pointer aimed at the first directory itself.
  test::TExifSpec loop;
  loop.orientation = 3;
  loop.iso = 200;
  std::vector<uint8_t> looped = test::ExifBlock(loop);
  // Entries: orientation, EXIF pointer; the pointer's value is the last 4 bytes of entry 2.
  const size_t pointerValue = 6 + 8 + 2 + 12 + 8;
  // Offset 8 is where the first directory starts, right after the 8-byte header. The low byte
  // comes first, as in the Intel order, so 8, 0 makes the pointer lead back there.
  looped[pointerValue] = 8, looped[pointerValue + 1] = 0;
  const TExifFacts f = ExifFactsFromBlock(looped);
  EXPECT_EQ(f.Orientation, 3);
  // The ISO value sits in the EXIF directory, which the changed pointer no longer reaches, so 200
  // must not appear. The orientation is in the first directory and survives.
  EXPECT_EQ(f.Exposure, "");
}

// What the pixel at (x, y) of the upright picture is in a stored picture of w x h, for each
// orientation, as the EXIF standard describes it.
struct TStoredAt {
  int x, y;
};
// Here w and h are the stored size. For 5 to 8 the upright picture is h wide and w high, so x runs
// below h and y below w. With orientation 6 and a 5 x 3 picture, upright (0, 0) comes from stored
// (0, 2), the bottom left corner, and upright (2, 4) from stored (4, 0).
TStoredAt StoredPixel(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
  }
}

TEST(PhotoOrientationTest, EachOrientationComesOutUpright) {
  for (const TBitCount bits : {TBitCount::bc24, TBitCount::bc8, TBitCount::bc1}) {
    TPixelGraphic stored;
    // Unequal sides make a missing swap of width and height visible.
    test::FillPattern(stored, 5, 3, bits,
                      bits == TBitCount::bc1 ? TPaletteIdent::pBlackWhite : TPaletteIdent::pGray256);
    // 0 and 9 are no orientations and must leave the picture as it is, like 1.
    for (int o = 0; o <= 9; ++o) {
      SCOPED_TRACE("orientation " + std::to_string(o) + ", " +
                   std::to_string(static_cast<int>(bits)) + " bits");
      TPixelGraphic g;
      g.Assign(&stored);
      ApplyOrientation(g, o);
      const bool turned = o >= 5 && o <= 8;
      // The size is asserted before the pixel loop because StoredPixel gives coordinates inside
      // the stored picture only if the sides are right.
      ASSERT_EQ(g.Width(), turned ? 3 : 5);
      ASSERT_EQ(g.Height(), turned ? 5 : 3);
      EXPECT_EQ(g.BitCount(), bits);
      for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
          const TStoredAt s = StoredPixel(o, x, y, 5, 3);
          ASSERT_EQ(g.Pixels(x, y), stored.Pixels(s.x, s.y)) << x << "," << y;
        }
    }
  }
}

class ExifFilesTest : public ::testing::Test {
 protected:
  // Reset before and after, so that options left by another test don't change a result here, nor
  // the other way round.
  void SetUp() override { FileOptions = TFileOptions{}; }
  void TearDown() override { FileOptions = TFileOptions{}; }

  // A 32 x 16 picture of two flat halves, red and blue, saved as a JPEG with the given block.
  std::string Jpeg(const std::string& name, const std::vector<uint8_t>& block) {
    TPixelGraphic g;
    g.SetSize(32, 16, TBitCount::bc24);
    // The colours meet at x = 16, a multiple of the 8-pixel JPEG block, so no block holds both.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        g.SetPixels(x, y, x < 16 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    TMemoryStream jpeg;
    g.SaveToStreamAs(jpeg, "jpg");
    const std::string path = dir_ / name;
    test::WriteFileBytes(path, block.empty() ? jpeg.Data() : test::WithExif(jpeg.Data(), block));
    return path;
  }

  static bool Run(const std::string& command) {
    // The command goes through the shell, so callers must quote paths. Only exit status 0 counts
    // as success, and the output is discarded.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  test::TTempDir dir_{"exif"};
};

TEST_F(ExifFilesTest, JpegFilesGiveTheirFactsAndTurnWhenAsked) {
  const std::string plain = Jpeg("plain.jpg", {});
  EXPECT_TRUE(ReadExifFacts(plain).Empty());
  const std::string photo = Jpeg("photo.jpg", test::ExifBlock(FullSpec(true)));
  const TExifFacts f = ReadExifFacts(photo);
  EXPECT_EQ(f.Orientation, 6);
  EXPECT_EQ(f.Camera, "Canon EOS 5D");
  // For a JPEG the facts only report the turn; the pixels are still as stored, so ExifTurn gives 6
  // and the caller decides.
  EXPECT_FALSE(f.OrientationApplied);
  EXPECT_EQ(ExifTurn(photo), 6);

  TPixelGraphic literal, upright;
  LoadPicture(literal, photo, 0, false);
  LoadPicture(upright, photo, 0, true);
  EXPECT_EQ(literal.Width(), 32);
  ASSERT_EQ(upright.Width(), 16);
  ASSERT_EQ(upright.Height(), 32);
  // Turned clockwise, the red left half is on top.
  EXPECT_GT(GetRValue(upright.Pixels(8, 4)), 200);
  EXPECT_GT(GetBValue(upright.Pixels(8, 28)), 200);

  // Missing files and files of other formats have no facts and load as they are.
  EXPECT_TRUE(ReadExifFacts(dir_ / "missing.jpg").Empty());
  TPixelGraphic png;
  png.SetSize(4, 2, TBitCount::bc24);
  png.SaveToFile(dir_ / "a.png");
  EXPECT_TRUE(ReadExifFacts(dir_ / "a.png").Empty());
  // Turning is asked for, but without an orientation the width stays 4.
  LoadPicture(png, dir_ / "a.png", 0, true);
  EXPECT_EQ(png.Width(), 4);
}

TEST_F(ExifFilesTest, TiffWebPAndHeifFilesGiveTheirFacts) {
  const bool im = test::HaveTool("convert-im6.q16");
  if (im) {
    SCOPED_TRACE("TIFF");
    const std::string tif = dir_ / "turned.tif";
    // RightTop is ImageMagick's name for orientation 6. The option sets the tag without moving
    // pixels, so the 6 x 4 picture must load 4 wide.
    ASSERT_TRUE(Run("convert-im6.q16 -size 6x4 xc:red -orient RightTop " + test::ShellQuote(tif)));
    EXPECT_EQ(ReadExifFacts(tif).Orientation, 6);
    TPixelGraphic g;
    LoadPicture(g, tif, 0, true);
    EXPECT_EQ(g.Width(), 4);
  }
  const std::string exif = dir_ / "facts.exif";
  {
    // webpmux takes the block without the "Exif" prefix.
    const std::vector<uint8_t> block = test::ExifBlock(FullSpec(false));
    test::WriteFileBytes(exif, std::vector<uint8_t>(block.begin() + 6, block.end()));
  }
  // Each format is checked only where its tools are installed; otherwise its part is passed over
  // without failing.
  if (im && test::HaveTool("cwebp") && test::HaveTool("webpmux")) {
    SCOPED_TRACE("WebP");
    const std::string png = dir_ / "w.png", plain = dir_ / "plain.webp", webp = dir_ / "w.webp";
    ASSERT_TRUE(Run("convert-im6.q16 -size 6x4 xc:red -depth 8 " + test::ShellQuote(png)));
    ASSERT_TRUE(Run("cwebp -quiet " + test::ShellQuote(png) + " -o " + test::ShellQuote(plain)));
    ASSERT_TRUE(Run("webpmux -set exif " + test::ShellQuote(exif) + " " + test::ShellQuote(plain) +
                    " -o " + test::ShellQuote(webp)));
    const TExifFacts f = ReadExifFacts(webp);
    EXPECT_EQ(f.Orientation, 6);
    EXPECT_EQ(f.Exposure, "1/125 s, f/2.8, ISO 100");
    EXPECT_TRUE(ReadExifFacts(plain).Empty());
  }
  if (test::HaveTool("heif-enc")) {
    SCOPED_TRACE("HEIF");
    // heif-enc keeps a JPEG's EXIF facts and turns the picture itself as they say.
    const std::string jpeg = Jpeg("h.jpg", test::ExifBlock(FullSpec(false)));
    const std::string heic = dir_ / "h.heic";
    ASSERT_TRUE(Run("heif-enc -q 50 " + test::ShellQuote(jpeg) + " -o " + test::ShellQuote(heic)));
    const TExifFacts f = ReadExifFacts(heic);
    EXPECT_EQ(f.Camera, "Canon EOS 5D");
    EXPECT_TRUE(f.OrientationApplied);
    // The decoded picture is already upright, so Turn() answers 1 whatever the block says; turning
    // by the stored value would turn it twice.
    EXPECT_EQ(f.Turn(), 1);
    EXPECT_EQ(ExifTurn(heic), 1);
  }
}

// Real phone and camera files of the corpus turn upright exactly as ImageMagick turns them; every
// JPEG and TIFF of the corpus, broken ones too, gives its facts or none without failing.
TEST(ExifCorpusTest, RealPhotosTurnAsImageMagickTurnsThem) {
  const fs::path root = test::CorpusFolder("jpeg");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  // This test has no fixture to reset the options, so it does so itself.
  FileOptions = TFileOptions{};
  for (const auto& [name, orientation] :
       {std::pair{"hopper_orientation_6.jpg", 6}, std::pair{"portrait_2.jpg", 2}}) {
    SCOPED_TRACE(name);
    const std::string file = (root / name).string();
    EXPECT_EQ(ReadExifFacts(file).Orientation, orientation);
    // The orientation is checked even without ImageMagick; only the pixel comparison needs it.
    if (!test::HaveImageMagick()) continue;
    TPixelGraphic g;
    LoadPicture(g, file, 0, true);
    test::ExpectSamePixels(g, test::DecodeWithImageMagick(file), "ImageMagick");
  }
  for (const char* format : {"jpeg", "tiff", "png"})
    for (const fs::path& file : test::CorpusFiles(test::CorpusFolder(format))) {
      const TExifFacts f = ReadExifFacts(file.string());
      // 0 passes too, since many files have no orientation. An exception from ReadExifFacts would
      // fail the test.
      EXPECT_LE(f.Orientation, 8) << file;
    }
}

TEST(OrientationTextTest, NamesEachOrientation) {
  EXPECT_EQ(OrientationText(1), "1 (upright)");
  EXPECT_EQ(OrientationText(6), "6 (shown turned 90° clockwise)");
  EXPECT_EQ(OrientationText(0), "");
  EXPECT_EQ(OrientationText(9), "");
}

}  // namespace
}  // namespace orv
