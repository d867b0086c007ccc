// The HEIF reader against libheif's own tools: heif-enc makes HEIC and AVIF files from PNG files
// of ours, heif-convert decodes them to PNG files that our PNG reader composes over the same
// background. Both sides run libheif's decoder and its conversion to interleaved 8-bit RGB(A),
// and compose with libpng's rounding, so 8-bit pictures must be equal (bound 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/encoder_sources.h"
#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/heif_codec.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Odd sizes: 4:2:0 coding pads them and the file crops back (a 'clap' box).
constexpr int kWidth = 37, kHeight = 23;
constexpr TColor kBackground = RGB(20, 200, 90);

uint8_t AlphaAt(int x, int y) {
  return static_cast<uint8_t>((x * 16 + y * 41) % 256);
}

// A colour pattern varied by `seed`, as a PPM file, or a PAM file with alpha.
void WriteSource(const std::string& path, bool alpha, int seed) {
  test::WritePatternSource(path, kWidth, kHeight, seed,
                           alpha ? std::function<uint8_t(int, int)>(AlphaAt) : nullptr);
}

void ReadHEIF(const std::string& path, int index, TColor background, TPixelGraphic& g) {
  g.SetBackGroundColor(background);
  g.LoadFromFile(path, index);
}

std::string ReadError(const std::vector<uint8_t>& bytes, int index = 0) {
  TReadOnlyMemoryStream stream(bytes);
  TPixelGraphic g;
  g.SetReadWarningAction(TPGWarningAction::pgwaRaise);
  try {
    test::ReaderFor("heic").Read(stream, g, index);
  } catch (const EPGHEIFFileFormatReader& e) {
    return e.what();
  }
  return "";
}

std::string InfoError(const std::vector<uint8_t>& bytes, int index = 0) {
  TReadOnlyMemoryStream stream(bytes);
  try {
    test::ReaderFor("heic").GetInfo(stream, index);
  } catch (const EPGHEIFFileFormatReader& e) {
    return e.what();
  }
  return "";
}

class HEIFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("heif-enc") || !test::HaveTool("heif-convert"))
      GTEST_SKIP() << "heif-enc or heif-convert missing";
    // heif-enc takes PNG and JPEG files; 8-bit RGB PNG files come from our own writer.
    for (int seed : {0, 1}) {
      const std::string ppm = dir_ / ("source" + std::to_string(seed) + ".ppm");
      WriteSource(ppm, false, seed);
      TPixelGraphic g;
      g.LoadFromFile(ppm);
      g.SaveToFile(dir_ / ("source" + std::to_string(seed) + ".png"));
    }
  }
  std::string Encode(const std::string& name, const std::string& options,
                     const std::vector<std::string>& sources) {
    std::string command = "heif-enc -q 80 " + options;
    for (const std::string& s : sources)
      command += " " + ShellQuote(dir_ / s);
    const std::string out = dir_ / name;
    EXPECT_TRUE(test::RunTool(command + " -o " + ShellQuote(out))) << command;
    return out;
  }
  test::TTempDir dir_{"heif"};
};

TEST_F(HEIFTest, PicturesEqualLibheifsOwnDecodeAndTheirFacts) {
  // Alpha and 16-bit sources come from ImageMagick (our PNG writer stores neither).
  const bool magick = test::HaveImageMagick();
  if (magick) {
    WriteSource(dir_ / "alpha.pam", true, 0);
    ASSERT_TRUE(test::RunTool("convert-im6.q16 " + ShellQuote(dir_ / "alpha.pam") +
                        " PNG32:" + ShellQuote(dir_ / "alpha.png")));
    ASSERT_TRUE(test::RunTool("convert-im6.q16 " + ShellQuote(dir_ / "source0.png") +
                        " -depth 16 PNG48:" + ShellQuote(dir_ / "deep.png")));
  }
  const struct {
    const char* name;
    const char* options;
    std::vector<std::string> sources;
    bool needsMagick;
    const char* subType;
    const char* infoOptions;
    int bound;
  } cases[] = {
      {"photo.heic", "", {"source0.png"}, false, "HEIC", "", 0},
      {"photo.avif", "", {"source0.png"}, false, "AVIF", "", 0},
      {"forced.heif", "-A", {"source0.png"}, false, "AVIF", "", 0},
      {"two.heic", "", {"source0.png", "source1.png"}, false, "HEIC", "", 0},
      {"two.avif", "", {"source0.png", "source1.png"}, false, "AVIF", "", 0},
      {"alpha.heic", "", {"alpha.png"}, true, "HEIC", "Alpha", 0},
      {"alpha.avif", "", {"alpha.png"}, true, "AVIF", "Alpha", 0},
      // 10-bit samples reach 8 bits once in libheif and once through heif-convert's 16-bit PNG
      // and our PNG reader's 16-to-8 step; each drops the low bits on its own, which can differ
      // by one step.
      {"deep.heic", "-b 10", {"deep.png"}, true, "HEIC", "10 bit", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsMagick && !magick) continue;
    const std::string file = Encode(c.name, c.options, c.sources);
    const int images = static_cast<int>(c.sources.size());
    const std::string reference = dir_ / (std::string(c.name) + ".png");
    ASSERT_TRUE(test::RunTool("heif-convert " + ShellQuote(file) + " " + ShellQuote(reference)));
    for (int index = 0; index < images; ++index) {
      SCOPED_TRACE(index);
      // heif-convert numbers the images of a file with several from 1, primary first.
      const std::string ref =
          images == 1 ? reference
                      : dir_ / (std::string(c.name) + "-" + std::to_string(index + 1) + ".png");
      TPixelGraphic ours, theirs;
      ReadHEIF(file, index, kBackground, ours);
      test::ReadPNGOver(ref, kBackground, theirs);
      EXPECT_EQ(ours.BitCount(), TBitCount::bc24);
      EXPECT_LE(test::MaxDifference(ours, theirs), c.bound);
      EXPECT_GE(test::MaxDifference(ours, theirs), 0);

      TFileInfo info;
      ASSERT_TRUE(GetFileInfo(file, index, info));
      EXPECT_EQ(info.Info.Width, kWidth);
      EXPECT_EQ(info.Info.Height, kHeight);
      EXPECT_EQ(info.Info.BitsPerPixel, 24);
      EXPECT_EQ(info.Info.Colors, "16.7M");
      EXPECT_EQ(info.Info.GraphicCount, images);
      EXPECT_EQ(info.Info.SubType, c.subType);
      EXPECT_EQ(info.Info.Options, c.infoOptions);
    }
    if (images > 1) {
      // The images differ, so the index really chose.
      TPixelGraphic first, second;
      ReadHEIF(file, 0, kBackground, first);
      ReadHEIF(file, 1, kBackground, second);
      EXPECT_GT(test::MaxDifference(first, second), 20);
    }
    EXPECT_EQ(ReadError(test::ReadFileBytes(file), images), "HEIF: Index out of range");
    EXPECT_EQ(InfoError(test::ReadFileBytes(file), -1), "HEIF: Index out of range");
  }
}

TEST_F(HEIFTest, ChosenByItsSignatureWhateverItsName) {
  for (const char* name : {"photo.heic", "photo.avif"}) {
    SCOPED_TRACE(name);
    const std::string file = Encode(name, "", {"source0.png"});
    const std::string named = dir_ / (std::string(name) + ".jpg");
    fs::copy_file(file, named);
    TPixelGraphic byName, bySignature;
    ReadHEIF(file, 0, kBackground, byName);
    ReadHEIF(named, 0, kBackground, bySignature);
    EXPECT_EQ(test::MaxDifference(byName, bySignature), 0);
  }
  // Only the major brand counts: an MP4 video is not taken.
  const auto header = [](const char* brand) {
    TSignature h{};
    h[3] = 0x18;
    std::memcpy(h.data() + 4, "ftyp", 4);
    std::memcpy(h.data() + 8, brand, 4);
    return h;
  };
  EXPECT_FALSE(test::ReaderFor("heic").IsSignature(header("isom")));
  EXPECT_TRUE(test::ReaderFor("avif").IsSignature(header("mif1")));
  EXPECT_TRUE(test::ReaderFor("heic").IsSignature(header("avif")));
}

TEST_F(HEIFTest, DamagedFilesFailWithTheReadersException) {
  const std::vector<uint8_t> heic = test::ReadFileBytes(Encode("photo.heic", "", {"source0.png"}));
  const std::vector<uint8_t> avif = test::ReadFileBytes(Encode("photo.avif", "", {"source0.png"}));
  auto cut = [](std::vector<uint8_t> b, size_t size) {
    b.resize(size);
    return b;
  };
  // The 'meta' box claims more bytes than its file.
  auto bigMeta = [](std::vector<uint8_t> b) {
    const uint32_t ftyp = b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
    EXPECT_EQ(std::memcmp(&b[ftyp + 4], "meta", 4), 0);
    b[ftyp] = 0x7F;
    return b;
  };
  // libheif checks at open that every item's data lies within the file, so a cut file fails
  // for its header facts too.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header only", cut(heic, 40)},
      {"heic cut short", cut(heic, heic.size() * 8 / 10)},
      {"avif cut short", cut(avif, avif.size() * 8 / 10)},
      {"meta too long", bigMeta(heic)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string read = ReadError(c.bytes);
    EXPECT_EQ(read.rfind("HEIF: ", 0), 0u) << read;
    EXPECT_NE(read.back(), '\n');
    const std::string info = InfoError(c.bytes);
    EXPECT_EQ(info.rfind("HEIF: ", 0), 0u) << info;
  }
  const std::string cutShort = ReadError(cut(heic, heic.size() * 8 / 10));
  EXPECT_EQ(cutShort.rfind("HEIF: Invalid input: Unexpected end of file", 0), 0u) << cutShort;
}

}  // namespace
}  // namespace orv
