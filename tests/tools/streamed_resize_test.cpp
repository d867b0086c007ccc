#include "tools/streamed_resize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/file_options.h"
#include "tools/convert_steps.h"

namespace orv {
namespace {

// A JPEG with detail in every direction, so that any difference in resampling shows.
void WriteJpeg(const std::string& file, int width, int height, TBitCount bits = TBitCount::bc24) {
  TPixelGraphic g;
  g.SetSize(width, height, TBitCount::bc24);
  std::mt19937 random(static_cast<uint32_t>(width * 31 + height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      g.SetPixels(x, y, static_cast<TColor>((x * 13 + y * 7) & 0xFF) |
                            static_cast<TColor>(random() & 0xFF) << 8 |
                            static_cast<TColor>((x * y) & 0xFF) << 16);
  if (bits == TBitCount::bc8) {
    TPixelGraphic grey;
    grey.SetSize(width, height, TBitCount::bc8);
    grey.SetPaletteIdent(TPaletteIdent::pGray256);
    grey.CopyFrom(g);
    grey.SaveToFile(file);
    return;
  }
  g.SaveToFile(file);
}

// The whole-picture path: load, then resample.
std::unique_ptr<TPixelGraphic> Whole(const std::string& file, int width, int height,
                                     TStretchMode mode) {
  TPixelGraphic source;
  source.SetReadWarningAction(TPGWarningAction::pgwaOKBox);
  source.LoadFromFile(file);
  auto target = std::make_unique<TPixelGraphic>();
  target->SetStretchMode(mode);
  target->SetSize(width, height, source.BitCount());
  target->CopyFrom(source);
  return target;
}

bool SamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
         a.ImageSize() == b.ImageSize() &&
         std::memcmp(a.Bits(), b.Bits(), static_cast<size_t>(a.ImageSize())) == 0;
}

// Every mode, shrinking and enlarging each axis, odd sizes and the same size: the streamed
// result equals the whole-picture one bit for bit.
TEST(StreamedResize, EqualsResamplingTheWholePicture) {
  test::TTempDir folder("streamed_resize");
  const std::string file = folder / "photo.jpg";
  WriteJpeg(file, 613, 401);
  const struct {
    int width, height;
  } sizes[] = {{100, 75}, {1, 1}, {613, 401}, {612, 402}, {1000, 300}, {307, 900}, {2, 401}};
  for (const TStretchMode mode :
       {TStretchMode::smFast, TStretchMode::smMedium, TStretchMode::smPrecise})
    for (const auto& s : sizes) {
      const auto streamed = StreamedJPEGResize(file, s.width, s.height, mode, true);
      ASSERT_NE(streamed, nullptr);
      EXPECT_TRUE(SamePixels(*streamed, *Whole(file, s.width, s.height, mode)))
          << static_cast<int>(mode) << ": " << s.width << " x " << s.height;
      EXPECT_TRUE(streamed->Dither());
    }
}

// Files the streamed path does not take are left to the whole-picture path; broken ones raise
// as reading them does, and a file cut short resamples the rows it has as the reader leaves them.
TEST(StreamedResize, OtherFilesAndBrokenOnes) {
  test::TTempDir folder("streamed_resize_other");
  WriteJpeg(folder / "grey.jpg", 50, 40, TBitCount::bc8);
  EXPECT_EQ(StreamedJPEGResize(folder / "grey.jpg", 10, 10, TStretchMode::smPrecise, true),
            nullptr);
  TPixelGraphic png;
  png.SetSize(20, 20, TBitCount::bc24);
  png.SaveToFile(folder / "picture.png");
  EXPECT_EQ(StreamedJPEGResize(folder / "picture.png", 10, 10, TStretchMode::smPrecise, true),
            nullptr);
  EXPECT_THROW(StreamedJPEGResize(folder / "missing.jpg", 10, 10, TStretchMode::smPrecise, true),
               EPixelGraphic);
  test::WriteFileBytes(folder / "header.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0, 3, 1});
  EXPECT_THROW(StreamedJPEGResize(folder / "header.jpg", 10, 10, TStretchMode::smPrecise, true),
               EPixelGraphic);

  WriteJpeg(folder / "full.jpg", 300, 200);
  std::vector<uint8_t> bytes = test::ReadFileBytes(folder / "full.jpg");
  bytes.resize(bytes.size() / 2);
  test::WriteFileBytes(folder / "half.jpg", bytes);
  std::unique_ptr<TPixelGraphic> whole;
  try {
    whole = Whole(folder / "half.jpg", 120, 80, TStretchMode::smPrecise);
  } catch (const EPixelGraphic&) {
  }
  if (whole) {
    const auto streamed =
        StreamedJPEGResize(folder / "half.jpg", 120, 80, TStretchMode::smPrecise, true);
    ASSERT_NE(streamed, nullptr);
    EXPECT_TRUE(SamePixels(*streamed, *whole));
  } else {
    EXPECT_THROW(StreamedJPEGResize(folder / "half.jpg", 120, 80, TStretchMode::smPrecise, true),
                 EPixelGraphic);
  }
}

// The batch conversion takes the streamed path for a JPEG made smaller, and the file it writes
// is the one the whole-picture path writes.
TEST(StreamedResize, ConvertWritesWhatTheWholePathWrites) {
  test::TTempDir folder("streamed_convert");
  WriteJpeg(folder / "photo.jpg", 640, 480);
  TImageSteps steps;
  steps.size = std::make_pair(200, 150);
  ConvertFile(folder / "photo.jpg", folder / "small.bmp", steps);
  Whole(folder / "photo.jpg", 200, 150, TStretchMode::smPrecise)->SaveToFile(folder / "whole.bmp");
  EXPECT_EQ(test::ReadFileBytes(folder / "small.bmp"), test::ReadFileBytes(folder / "whole.bmp"));
}

}  // namespace
}  // namespace orv
