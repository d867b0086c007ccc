// The WebP reader against libwebp's own tools: cwebp and img2webp make the files, dwebp decodes
// them to PNG files that our PNG reader composes over the same background. Both sides run the
// same libwebp decoder with its default (fancy) upsampling and compose with libpng's rounding,
// so the pictures must be equal: the bound is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "formats/webp_codec.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

constexpr int kWidth = 37, kHeight = 23;
constexpr TColor kBackground = RGB(20, 200, 90);

bool HaveWebPTools() {
  return test::HaveTool("cwebp") && test::HaveTool("dwebp") && test::HaveTool("img2webp") &&
         test::HaveTool("webpmux");
}

// Alpha of the source pictures: the border opaque (so an animation's first frame keeps the whole
// canvas), inside every value from fully transparent to opaque.
uint8_t AlphaAt(int x, int y) {
  if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) return 255;
  return static_cast<uint8_t>((x * 16 + y * 41) % 256);
}

// A colour pattern that differs between neighbours, varied by `seed`; a PAM file with alpha or a
// PPM without.
void WriteSource(const std::string& path, bool alpha, int seed) {
  test::WritePatternSource(path, kWidth, kHeight, seed,
                           alpha ? std::function<uint8_t(int, int)>(AlphaAt) : nullptr);
}

// dwebp's decoding of a still WebP file, composed over `background`.
bool Reference(const std::string& webp, TColor background, TPixelGraphic& g) {
  const std::string png = webp + ".ref.png";
  if (!test::RunTool("dwebp " + ShellQuote(webp) + " -o " + ShellQuote(png))) return false;
  test::ReadPNGOver(png, background, g);
  return true;
}

void LoadOver(const std::string& path, TColor background, TPixelGraphic& g) {
  g.SetBackGroundColor(background);
  g.LoadFromFile(path);
}

std::string ReadError(const std::vector<uint8_t>& bytes, TPGWarningAction action,
                      TPixelGraphic& g) {
  g.SetReadWarningAction(action);
  TReadOnlyMemoryStream stream(bytes);
  try {
    test::ReaderFor("webp").Read(stream, g, 0);
  } catch (const EPGWebPFileFormatReader& e) {
    return e.what();
  }
  return "";
}

std::string InfoError(const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream stream(bytes);
  try {
    test::ReaderFor("webp").GetInfo(stream, 0);
  } catch (const EPGWebPFileFormatReader& e) {
    return e.what();
  }
  return "";
}

TGraphicInfo Info(const std::string& path) {
  TFileInfo info;
  EXPECT_TRUE(GetFileInfo(path, 0, info)) << path;
  EXPECT_EQ(info.Type, "WebP");
  return info.Info;
}

class WebPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveWebPTools()) GTEST_SKIP() << "cwebp, dwebp, img2webp or webpmux missing";
    WriteSource(dir_ / "opaque.ppm", false, 0);
    WriteSource(dir_ / "alpha.pam", true, 0);
    WriteSource(dir_ / "second.ppm", false, 1);
  }
  // Encodes `source` with cwebp and `options`; the file's path.
  std::string Encode(const std::string& name, const std::string& source,
                     const std::string& options) {
    const std::string out = dir_ / name;
    EXPECT_TRUE(test::RunTool("cwebp -quiet " + options + " " + ShellQuote(dir_ / source) + " -o " +
                        ShellQuote(out)))
        << name;
    return out;
  }
  test::TTempDir dir_{"webp"};
};

TEST_F(WebPTest, StillPicturesEqualLibwebpsOwnDecodeAndTheirFacts) {
  const struct {
    const char* name;
    const char* source;
    const char* options;
    const char* subType;
    const char* infoOptions;
  } cases[] = {
      {"lossy.webp", "opaque.ppm", "-q 75", "Lossy", ""},
      {"lossless.webp", "opaque.ppm", "-lossless", "Lossless", ""},
      // Lossy colour with a lossless alpha plane.
      {"lossy_alpha.webp", "alpha.pam", "-q 75", "Lossy", "Alpha"},
      // -exact keeps the colour under transparent pixels, which composition must not show.
      {"lossless_alpha.webp", "alpha.pam", "-lossless -exact", "Lossless", "Alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Encode(c.name, c.source, c.options);
    TPixelGraphic ours, reference;
    LoadOver(file, kBackground, ours);
    ASSERT_TRUE(Reference(file, kBackground, reference));
    EXPECT_EQ(ours.BitCount(), TBitCount::bc24);
    EXPECT_EQ(test::MaxDifference(ours, reference), 0);
    if (std::string(c.infoOptions) == "Alpha") {
      // The fully transparent pixel shows the background, an opaque one the picture.
      int transparentX = 1, transparentY = 1;
      for (int y = 1; y < kHeight - 1; ++y)
        for (int x = 1; x < kWidth - 1; ++x)
          if (AlphaAt(x, y) == 0) transparentX = x, transparentY = y;
      ASSERT_EQ(AlphaAt(transparentX, transparentY), 0);
      EXPECT_EQ(ours.Pixels(transparentX, transparentY), kBackground);
    }
    const TGraphicInfo info = Info(file);
    EXPECT_EQ(info.Width, kWidth);
    EXPECT_EQ(info.Height, kHeight);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.Colors, "16.7M");
    EXPECT_EQ(info.GraphicCount, 1);
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.Options, c.infoOptions);
  }
}

TEST_F(WebPTest, AnimationShowsItsFirstFrameOverTheBackground) {
  const std::string anim = dir_ / "anim.webp";
  ASSERT_TRUE(test::RunTool("img2webp -loop 0 -lossless " + ShellQuote(dir_ / "alpha.pam") + " -d 100 " +
                      ShellQuote(dir_ / "second.ppm") + " -o " + ShellQuote(anim)));
  TPixelGraphic ours;
  LoadOver(anim, kBackground, ours);
  // The first frame covers the whole canvas (its border is opaque), so the canvas after it is
  // that frame alone, as webpmux extracts and dwebp decodes it.
  TPixelGraphic first, second;
  for (auto [n, target] : {std::pair{1, &first}, std::pair{2, &second}}) {
    const std::string frame = dir_ / ("frame" + std::to_string(n) + ".webp");
    ASSERT_TRUE(test::RunTool("webpmux -get frame " + std::to_string(n) + " " + ShellQuote(anim) +
                        " -o " + ShellQuote(frame)));
    ASSERT_TRUE(Reference(frame, kBackground, *target));
  }
  EXPECT_EQ(test::MaxDifference(ours, first), 0);
  EXPECT_GT(test::MaxDifference(ours, second), 0);  // not the last frame

  const TGraphicInfo info = Info(anim);
  EXPECT_EQ(info.SubType, "Animated");
  EXPECT_EQ(info.Options, "Alpha, 2 frames");
  EXPECT_EQ(info.GraphicCount, 1);
  EXPECT_EQ(info.Width, kWidth);
  EXPECT_EQ(info.Height, kHeight);
}

TEST_F(WebPTest, ChosenByItsSignatureWhateverItsName) {
  const std::string file = Encode("lossless.webp", "opaque.ppm", "-lossless");
  const std::string named = dir_ / "picture.jpg";
  fs::copy_file(file, named);
  TPixelGraphic byName, bySignature;
  LoadOver(file, kBackground, byName);
  LoadOver(named, kBackground, bySignature);
  EXPECT_EQ(test::MaxDifference(byName, bySignature), 0);

  TSignature header{};
  EXPECT_TRUE(test::ReaderFor("webp").IsSignature([] {
    TSignature h{};
    std::memcpy(h.data(), "RIFF\x10\0\0\0WEBPVP8 ", 16);
    return h;
  }()));
  std::memcpy(header.data(), "RIFF\x10\0\0\0WAVEfmt ", 16);
  EXPECT_FALSE(test::ReaderFor("webp").IsSignature(header));
}

TEST_F(WebPTest, DamagedFilesFailWithTheReadersException) {
  const std::vector<uint8_t> lossy =
      test::ReadFileBytes(Encode("lossy.webp", "opaque.ppm", "-q 75"));
  const std::vector<uint8_t> lossless =
      test::ReadFileBytes(Encode("lossless.webp", "opaque.ppm", "-lossless"));
  const std::string anim = dir_ / "anim.webp";
  ASSERT_TRUE(test::RunTool("img2webp -loop 0 " + ShellQuote(dir_ / "opaque.ppm") + " " +
                      ShellQuote(dir_ / "second.ppm") + " -o " + ShellQuote(anim)));
  const std::vector<uint8_t> animated = test::ReadFileBytes(anim);

  auto cut = [](std::vector<uint8_t> b, size_t size) {
    b.resize(size);
    return b;
  };
  // A lossy file's frame starts with the start code 9D 01 2A after the 3-byte frame tag.
  std::vector<uint8_t> badStartCode = lossy;
  ASSERT_EQ(badStartCode[23], 0x9D);
  badStartCode[23] = 0;
  // A lossless header that claims 16383 x 16383 pixels, with almost no data behind it: refused
  // before any storage is made.
  std::vector<uint8_t> huge(44, 0);
  std::memcpy(huge.data(), "RIFF\x24\0\0\0WEBPVP8L\x18\0\0\0\x2F", 21);
  const uint32_t bits = 16382u | 16382u << 14;
  for (int i = 0; i < 4; ++i)
    huge[21 + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));

  const std::string end = "WebP: Unexpected end of file";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string readError, infoError;
  } cases[] = {
      {"header only", cut(lossy, 20), end, end},
      {"lossy cut short", cut(lossy, lossy.size() * 6 / 10), end, ""},
      {"lossless cut short", cut(lossless, lossless.size() / 2), end, ""},
      {"bad start code", badStartCode, "WebP: Bitstream invalid", "WebP: Bitstream invalid"},
      {"animation cut short", cut(animated, animated.size() - 10), end, ""},
      {"huge claim", huge, end, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    EXPECT_EQ(ReadError(c.bytes, TPGWarningAction::pgwaRaise, g), c.readError);
    EXPECT_EQ(InfoError(c.bytes), c.infoError);
  }

  // Told to go on, a cut file keeps the rows that came before the cut.
  TPixelGraphic partial, whole;
  EXPECT_EQ(ReadError(cut(lossy, lossy.size() * 6 / 10), TPGWarningAction::pgwaIgnore, partial),
            "");
  ASSERT_TRUE(Reference(dir_ / "lossy.webp", 0, whole));
  ASSERT_EQ(partial.Width(), kWidth);
  for (int x = 0; x < kWidth; ++x)
    EXPECT_EQ(partial.Pixels(x, 0), whole.Pixels(x, 0)) << x;

  TPixelGraphic g;
  TReadOnlyMemoryStream stream(lossy);
  EXPECT_THROW(test::ReaderFor("webp").Read(stream, g, 1), EPGWebPFileFormatReader);
}

}  // namespace
}  // namespace orv
