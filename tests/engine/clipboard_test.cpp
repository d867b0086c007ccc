/*
 * Checks that an image survives a trip through a packed DIB, one block of bytes holding a header,
 * an optional colour table and the pixel bits, and that bad input is refused.
 * SaveToClipboardFormat yields a format number and a byte vector, and LoadFromClipboardFormat
 * takes that pair back. The tests go from full round trips to the byte offsets inside the block,
 * then to refused formats and damaged blocks, where the number of OnChange calls matters as well
 * as the exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/dib.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

using test::U32At;

using test::StorageOf;
constexpr auto Fill = test::FillPattern;

TEST(ClipboardTest, RoundTripsEveryFormat) {
  struct Case {
    TBitCount bits;
    TPaletteIdent kind;
    int w, h;
  };
  // Widths such as 13 pixels at 1 bit or 7 pixels at 4 bits end in the middle of a byte, so
  // incomplete last bytes are part of the round trip.
  const Case cases[] = {
      {TBitCount::bc1, TPaletteIdent::pBlackWhite, 13, 3},
      {TBitCount::bc4, TPaletteIdent::pSys16, 7, 5},
      {TBitCount::bc4, TPaletteIdent::pGray16, 1, 1},
      {TBitCount::bc8, TPaletteIdent::pSpecial252, 9, 4},
      {TBitCount::bc8, TPaletteIdent::pGray256, 3, 3},
      {TBitCount::bc24, TPaletteIdent::pTrueColor, 5, 6},
  };
  for (const Case& c : cases) {
    TPixelGraphic src;
    Fill(src, c.w, c.h, c.bits, c.kind);
    uint16_t format = 0;
    std::vector<uint8_t> data;
    src.SaveToClipboardFormat(format, data);
    EXPECT_EQ(format, CF_DIB);

    TPixelGraphic dst;
    // Set away from 1.8 beforehand, so that the last check of the loop proves that loading
    // replaces the gamma.
    dst.SetImageGamma(1.0L);
    int changes = 0;
    dst.OnChange = [&](TPixelGraphic&) { ++changes; };
    dst.LoadFromClipboardFormat(format, data);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dst.Width(), c.w);
    EXPECT_EQ(dst.Height(), c.h);
    EXPECT_EQ(dst.BitCount(), c.bits);
    EXPECT_EQ(StorageOf(dst), StorageOf(src));
    EXPECT_EQ(dst.PaletteIdent(), c.kind);  // identified after loading
    EXPECT_TRUE(std::equal(dst.Palette().begin(), dst.Palette().end(), src.Palette().begin(),
                           src.Palette().end()));
    EXPECT_DOUBLE_EQ(static_cast<double>(dst.ImageGamma()), 1.8);
  }
}

TEST(ClipboardTest, PackedDibLayout) {
  TPixelGraphic g;
  Fill(g, 3, 2, TBitCount::bc4, TPaletteIdent::pGray16);
  g.SetPaletteCount(5);
  g.SetPaletteColor(4, RGB(1, 2, 3));
  uint16_t format;
  std::vector<uint8_t> d;
  g.SaveToClipboardFormat(format, d);
  // 40 header bytes plus five 4-byte colours put the pixels at offset 60, where the memcmp below
  // reads them. ASSERT ends the test on a wrong size before the fixed offsets are used.
  ASSERT_EQ(d.size(), 40u + 5 * 4 + g.ImageSize());
  EXPECT_EQ(U32At(d, 0), 40u);
  EXPECT_EQ(U32At(d, 4), 3u);
  EXPECT_EQ(U32At(d, 8), 2u);  // positive: bottom-up
  EXPECT_EQ(d[12] | d[13] << 8, 1);
  EXPECT_EQ(d[14] | d[15] << 8, 4);
  EXPECT_EQ(U32At(d, 16), 0u);
  EXPECT_EQ(U32At(d, 20), static_cast<uint32_t>(g.ImageSize()));
  EXPECT_EQ(U32At(d, 32), 5u);                   // colours used = palette length
  EXPECT_EQ(U32At(d, 40 + 4 * 4), 0x00010203u);  // blue, green, red, 0
  EXPECT_EQ(0, std::memcmp(d.data() + 60, g.Bits(), static_cast<size_t>(g.ImageSize())));

  TPixelGraphic t;
  Fill(t, 2, 2, TBitCount::bc24, TPaletteIdent::pTrueColor);
  t.SaveToClipboardFormat(format, d);
  EXPECT_EQ(d.size(), 40u + t.ImageSize());  // no colour table
  EXPECT_EQ(U32At(d, 32), 0u);
}

TEST(ClipboardTest, OtherFormatsAndEmptyDataAreRefused) {
  TPixelGraphic src;
  Fill(src, 2, 2, TBitCount::bc24, TPaletteIdent::pTrueColor);
  uint16_t format;
  std::vector<uint8_t> data;
  src.SaveToClipboardFormat(format, data);
  TPixelGraphic g;
  for (uint16_t f : {CF_BITMAP, uint16_t{0}, uint16_t{17}}) {
    try {
      g.LoadFromClipboardFormat(f, data);
      FAIL() << f;
    } catch (const EPGUnknownClipboardFormat& e) {
      EXPECT_STREQ(e.what(), "Unknown clipboard format");
    }
  }
  // Empty data is reported as an unknown format even under CF_DIB, whereas a damaged block raises
  // EPGBMPFileFormatReader.
  EXPECT_THROW(g.LoadFromClipboardFormat(CF_DIB, {}), EPGUnknownClipboardFormat);
}

TEST(ClipboardTest, BrokenBlocksFailCleanlyAndStillNotifyOnce) {
  // Announces a 40-byte header but ends after six bytes, inside the width field.
  const std::vector<uint8_t> tooShort = {40, 0, 0, 0, 3, 0};
  const std::vector<uint8_t> wrongHeader = {41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& block : {tooShort, wrongHeader}) {
    TPixelGraphic g;
    int changes = 0;
    g.OnChange = [&](TPixelGraphic&) { ++changes; };
    EXPECT_THROW(g.LoadFromClipboardFormat(CF_DIB, block), EPGBMPFileFormatReader);
    // The change is announced once although the load has thrown.
    EXPECT_EQ(changes, 1);
  }
}

}  // namespace
}  // namespace orv
