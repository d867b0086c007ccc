/*
 * The tests pin down how a picture object stores, sizes, clears, colours, copies and announces
 * changes, mostly by driving it through setters and then comparing raw storage bytes or counted
 * events. Each test builds its own objects, so no state passes between tests. Storage checks go
 * around the accessors where they can, by computing byte positions from the block start, so that a
 * matching mistake in reading and writing cannot hide. Event checks usually attach a counting
 * handler after the setup, which keeps the setup's own notifications out of the count. Where the
 * exception text matters, a try block with FAIL after the call replaces EXPECT_THROW.
 */
#include "engine/pixel_graphic.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/exceptions.h"
#include "engine/palettes.h"

namespace orv {
namespace {

// The storage tests that loop over this list must hold for any pixel width, so a value written in
// them has to fit the narrowest format or be masked first.
constexpr TBitCount kAllBitCounts[] = {TBitCount::bc1, TBitCount::bc4, TBitCount::bc8,
                                       TBitCount::bc24};

// Raw storage row of image row y, counted from the start of the block (rows are bottom-up).
const uint8_t* StorageRow(const TPixelGraphic& g, int y) {
  // Computed from height and row stride rather than through ScanLine, so the layout tests have an
  // independent reference. In a picture 3 rows high, row 0 starts 2 strides into the block and row
  // 2 starts at its first byte.
  return g.Bits() + (g.Height() - 1 - y) * g.RowBytes();
}

TEST(PixelGraphicTest, DefaultsAfterConstruction) {
  // Later tests lean on these defaults: a fresh object takes colours directly because it is
  // 24-bit, and it returns the background outside the picture instead of raising.
  TPixelGraphic g;
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Width(), 0);
  EXPECT_EQ(g.Height(), 0);
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);
  EXPECT_EQ(g.BackGroundValue(), 0u);
  EXPECT_TRUE(g.Dither());
  EXPECT_EQ(g.DitherErrorLimit(), 32);
  EXPECT_TRUE(g.DitherErrorLimitAuto());
  EXPECT_TRUE(g.DitherErrorLimitSoft());
  EXPECT_TRUE(g.UseColorCache());
  EXPECT_FALSE(g.FastLoad());
  EXPECT_FALSE(g.PaletteIsGray());
  // The gamma is a long double, while the macro compares doubles, so it is narrowed before the
  // comparison.
  EXPECT_DOUBLE_EQ(static_cast<double>(g.ImageGamma()), 1.8);
  EXPECT_EQ(g.ImageSize(), 0);
  EXPECT_EQ(g.PaletteCount(), 0);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pTrueColor);
  EXPECT_TRUE(g.RGBWeighting());
  EXPECT_TRUE(g.RotateInterpolation());
  EXPECT_EQ(g.StretchMode(), TStretchMode::smPrecise);
  EXPECT_FALSE(g.Transparent());
  EXPECT_EQ(g.TransparentColor(), 0u);
  EXPECT_EQ(g.ReadWarningAction(), TPGWarningAction::pgwaOKCancelBox);
  EXPECT_FALSE(g.RaiseOnOutOfRange());
  EXPECT_EQ(g.SaveColorResWarningAction(), TPGWarningAction::pgwaOKCancelBox);
}

TEST(PixelGraphicTest, BitCountFromNumAcceptsOnlyTheFourFormats) {
  EXPECT_EQ(BitCountFromNum(1), TBitCount::bc1);
  EXPECT_EQ(BitCountFromNum(4), TBitCount::bc4);
  EXPECT_EQ(BitCountFromNum(8), TBitCount::bc8);
  EXPECT_EQ(BitCountFromNum(24), TBitCount::bc24);
  // Besides zero and a negative number, the list has 2, 16 and 32, which are plausible depths that
  // still have no format here.
  for (int n : {0, 2, 16, 32, -1}) {
    try {
      BitCountFromNum(n);
      FAIL() << n;
    } catch (const EPGInvalidBitCountNum& e) {
      EXPECT_STREQ(e.what(), "Invalid value for BitCountNum");
    }
  }
}

// --- Storage layout ---

TEST(PixelGraphicLayoutTest, RowBytesAndImageSize) {
  struct Case {
    int width, height;
    TBitCount bits;
    int64_t rowBytes;
  };
  // A row is rounded up to a multiple of 4 bytes. At 1 bit, 32 pixels fill 4 bytes exactly and the
  // 33rd starts another 4; at 24 bits, 3 pixels take 9 bytes and are padded to 12, and 5 take 15
  // and are padded to 16.
  const Case cases[] = {
      {3, 1, TBitCount::bc1, 4},   {32, 2, TBitCount::bc1, 4},  {33, 2, TBitCount::bc1, 8},
      {1, 3, TBitCount::bc4, 4},   {8, 1, TBitCount::bc4, 4},   {9, 1, TBitCount::bc4, 8},
      {4, 5, TBitCount::bc8, 4},   {5, 5, TBitCount::bc8, 8},   {3, 1, TBitCount::bc24, 12},
      {4, 2, TBitCount::bc24, 12}, {5, 7, TBitCount::bc24, 16}, {1, 1, TBitCount::bc24, 4},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    g.SetSize(c.width, c.height, c.bits);
    EXPECT_EQ(g.RowBytes(), c.rowBytes) << c.width << " " << BitsOf(c.bits);
    EXPECT_EQ(g.ImageSize(), c.rowBytes * c.height);
    EXPECT_EQ(g.BitCountNum(), BitsOf(c.bits));
    EXPECT_FALSE(g.Empty());
    EXPECT_EQ(g.InfoHeader().biSizeImage, static_cast<uint32_t>(g.ImageSize()));
    EXPECT_EQ(g.InfoHeader().biHeight, c.height);  // positive: bottom-up
  }
}

TEST(PixelGraphicLayoutTest, RowsAreBottomUpAndNewStorageIsZero) {
  for (TBitCount b : kAllBitCounts) {
    TPixelGraphic g;
    g.SetSize(5, 3, b);
    // The loop runs over ImageSize, so it covers the padding as well as the pixels. At 24 bits a
    // row of 5 pixels has 15 colour bytes and 1 padding byte.
    for (int64_t i = 0; i < g.ImageSize(); ++i)
      ASSERT_EQ(g.Bits()[i], 0);
    EXPECT_EQ(g.ScanLine(0), g.Bits() + 2 * g.RowBytes());
    EXPECT_EQ(g.ScanLine(2), g.Bits());
  }
}

TEST(PixelGraphicLayoutTest, PixelPackingPerFormat) {
  // 1 bit: pixel x is bit 7 - x mod 8 of byte x / 8.
  TPixelGraphic g1;
  g1.SetSize(10, 2, TBitCount::bc1);
  // Pixel 0 is bit 7 of byte 0, giving 0x80. Pixel 9 is bit 7 - 1 = 6 of byte 1, giving 0x40, and
  // pixel 3 of the next row is bit 4, giving 0x10.
  g1.SetPixelIndex(0, 0, 1);
  g1.SetPixelIndex(9, 0, 1);
  g1.SetPixelIndex(3, 1, 1);
  EXPECT_EQ(StorageRow(g1, 0)[0], 0x80);
  EXPECT_EQ(StorageRow(g1, 0)[1], 0x40);
  EXPECT_EQ(StorageRow(g1, 1)[0], 0x10);

  // 4 bits: even x in the high nibble, odd x in the low one; only the low 4 bits are stored.
  TPixelGraphic g4;
  g4.SetSize(3, 1, TBitCount::bc4);
  g4.SetPixelIndex(0, 0, 0xA);
  g4.SetPixelIndex(1, 0, 0x5);
  // 0x1C does not fit 4 bits, so its low nibble 0xC is what gets stored. Since x = 2 is even, it
  // lands in the high half of byte 1, which becomes 0xC0.
  g4.SetPixelIndex(2, 0, 0x1C);
  EXPECT_EQ(StorageRow(g4, 0)[0], 0xA5);
  EXPECT_EQ(StorageRow(g4, 0)[1], 0xC0);
  EXPECT_EQ(g4.PixelIndex(2, 0), 0xCu);

  // 8 bits: one byte each.
  TPixelGraphic g8;
  g8.SetSize(3, 2, TBitCount::bc8);
  g8.SetPixelIndex(2, 1, 200);
  EXPECT_EQ(StorageRow(g8, 1)[2], 200);

  // 24 bits: blue, green, red.
  TPixelGraphic g24;
  g24.SetSize(2, 2, TBitCount::bc24);
  g24.SetPixels(1, 0, RGB(10, 20, 30));
  // Pixel 1 starts 3 bytes into the row. The bytes are read one by one because red, green, blue
  // 10, 20, 30 must appear in storage as 30, 20, 10.
  const uint8_t* p = StorageRow(g24, 0) + 3;
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(g24.Pixels(1, 0), RGB(10, 20, 30));
  // At 24 bits there is no index to translate, so the index and the colour of a pixel are the same
  // number.
  EXPECT_EQ(g24.PixelIndex(1, 0), RGB(10, 20, 30));
}

TEST(PixelGraphicLayoutTest, OneBitWritesOnlyValueOneSetsTheBit) {
  TPixelGraphic g;
  g.SetSize(8, 1, TBitCount::bc1);
  for (int x = 0; x < 8; ++x)
    g.SetPixelIndex(x, 0, 1);
  // An odd value such as 3 would set the bit if just its lowest bit were looked at. The rule
  // compares the whole value with 1.
  g.SetPixelIndex(2, 0, 3);  // not 1: clears
  g.SetPixelIndex(5, 0, 0xFFFFFFFF);
  // Starting from 0xFF, clearing pixel 2 removes bit 5 (0x20) and clearing pixel 5 removes bit 2
  // (0x04), which leaves 0xDB.
  EXPECT_EQ(StorageRow(g, 0)[0], 0xDB);
  EXPECT_EQ(g.PixelIndex(2, 0), 0u);
  EXPECT_EQ(g.PixelIndex(3, 0), 1u);
}

TEST(PixelGraphicLayoutTest, NeighboursSurviveWrites) {
  // Writing every pixel of an odd-width row leaves the others and the row padding alone.
  for (TBitCount b : kAllBitCounts) {
    TPixelGraphic g;
    g.SetSize(7, 3, b);
    // The mask cuts the test values to what a format can hold. Pixel (1, 0) gets 38, which becomes
    // 0 at 1 bit and 6 at 4 bits, so the value read back can be compared exactly.
    const uint32_t mask = b == TBitCount::bc24 ? 0xFFFFFF : (1u << BitsOf(b)) - 1;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        g.SetPixelIndex(x, y, (x * 37u + y * 11u + 1u) & mask);
    // Reading starts after the whole picture has been written, so a write that spilled into a
    // neighbour stored earlier shows up here.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(g.PixelIndex(x, y), (x * 37u + y * 11u + 1u) & mask) << BitsOf(b);
  }
}

// --- SetSize ---

TEST(PixelGraphicSizeTest, NegativeSizesRaiseAndChangeNothing) {
  TPixelGraphic g;
  g.SetSize(4, 4, TBitCount::bc8);
  struct Case {
    int w, h;
    const char* message;
  };
  // Each case breaks one dimension and keeps the other valid, so the message tells which check
  // fired.
  for (const Case& c : {Case{-1, 4, "Negative width"}, Case{4, -1, "Negative height"}}) {
    try {
      g.SetSize(c.w, c.h, TBitCount::bc8);
      FAIL();
    } catch (const EPGInvalidSize& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The sizes are checked before anything is released: the 4 x 4 picture survives a refused
    // call. An oversized request behaves differently and empties the picture.
    EXPECT_EQ(g.Width(), 4);
    EXPECT_EQ(g.Height(), 4);
    EXPECT_FALSE(g.Empty());
  }
}

TEST(PixelGraphicSizeTest, ZeroSideGivesEmptyImageAndStillNotifies) {
  TPixelGraphic g;
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  g.SetSize(0, 5, TBitCount::bc8);
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Bits(), nullptr);
  EXPECT_EQ(g.ScanLine(0), nullptr);
  // The nonzero side is kept although there is no storage, so a height above zero does not prove
  // that there are rows to read. Empty is the test to use before touching Bits or ScanLine, which
  // give null here.
  EXPECT_EQ(g.Height(), 5);
  EXPECT_EQ(g.ImageSize(), 0);
  EXPECT_EQ(changes, 1);
}

TEST(PixelGraphicSizeTest, UnchangedSizeClearsInPlace) {
  TPixelGraphic g;
  g.SetSize(3, 3, TBitCount::bc24);
  g.SetBackGroundColor(RGB(1, 2, 3));
  g.SetPixels(1, 1, RGB(200, 100, 50));
  // The address is kept to show that asking for the same shape reuses the block instead of
  // allocating a new one.
  const uint8_t* before = g.Bits();
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  g.SetSize(3, 3, TBitCount::bc24);
  EXPECT_EQ(g.Bits(), before);
  // Reused storage is filled with the background value, whereas freshly allocated storage starts
  // as zeros.
  EXPECT_EQ(g.Pixels(1, 1), RGB(1, 2, 3));
  EXPECT_EQ(changes, 1);
}

TEST(PixelGraphicSizeTest, SettersCallSetSizeOnlyOnChange) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc8);
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  // Setting the current value must not reach SetSize, because an unchanged size there clears the
  // picture and notifies.
  g.SetWidth(2);
  g.SetHeight(2);
  g.SetBitCount(TBitCount::bc8);
  EXPECT_EQ(changes, 0);
  g.SetWidth(5);
  g.SetHeight(6);
  g.SetBitCount(TBitCount::bc4);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(g.Width(), 5);
  EXPECT_EQ(g.Height(), 6);
  EXPECT_EQ(g.BitCount(), TBitCount::bc4);
  // After the three changes a row holds 5 pixels of 4 bits, 20 bits in total, which round up to 4
  // bytes.
  EXPECT_EQ(g.RowBytes(), 4);
}

TEST(PixelGraphicSizeTest, OversizedImagesAreRefusedAndLeaveTheImageEmpty) {
  struct Case {
    int w, h;
    TBitCount bits;
  };
  // A single long side is enough to exceed the limit. At 1 bit a width of 1 still takes a 4-byte
  // row, so INT_MAX rows need about 8.6 billion bytes.
  const Case cases[] = {
      {INT_MAX, INT_MAX, TBitCount::bc24},  // would overflow 32- and 64-bit products alike
      {100000, 100000, TBitCount::bc8},
      {INT_MAX, 1, TBitCount::bc24},
      {1, INT_MAX, TBitCount::bc1},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    g.SetSize(10, 10, TBitCount::bc24);
    int changes = 0;
    g.OnChange = [&](TPixelGraphic&) { ++changes; };
    // Unlike a negative size, this failure discards the old 10 x 10 picture. The one notification
    // lets a listener learn of that although the call ends in an exception.
    EXPECT_THROW(g.SetSize(c.w, c.h, c.bits), EPGInvalidSize);
    EXPECT_TRUE(g.Empty());
    EXPECT_EQ(g.Width(), 0);
    EXPECT_EQ(g.Height(), 0);
    EXPECT_EQ(g.ImageSize(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(g.PixelIndex(0, 0), 0u);  // out of range now, not a wild read
  }
  TPixelGraphic g;
  try {
    g.SetSize(100000, 100000, TBitCount::bc8);
  } catch (const EPGInvalidSize& e) {
    EXPECT_STREQ(e.what(), "Image size 100000 x 100000 x 8 bit out of range");
  }
  // The limit itself is allowed: width 0 rows of any length take no storage.
  g.SetSize(INT_MAX, 0, TBitCount::bc24);
  EXPECT_TRUE(g.Empty());
}

TEST(PixelGraphicSizeTest, TrueColorSizingSetsTrueColorKind) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc8);
  // A palette sized by hand has no predefined kind, hence pUnknown. Going to 24 bits then drops
  // its entries and resets the kind.
  g.SetPaletteCount(4);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pUnknown);
  g.SetSize(2, 2, TBitCount::bc24);
  EXPECT_EQ(g.PaletteCount(), 0);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pTrueColor);
}

// --- Out-of-range access ---

TEST(PixelGraphicRangeTest, OutsideReadsGiveBackgroundAndWritesDoNothing) {
  // The points lie one step beyond each side of the 4 x 3 picture, plus extreme values. Without a
  // check, (-1, 0) would hit the last pixel of row 1, which lies just below row 0 in storage, and
  // (4, 0) would fall past the end of the block.
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}};
  TPixelGraphic g;
  g.SetSize(4, 3, TBitCount::bc8);
  g.SetPaletteCount(8);
  g.SetPaletteColor(5, RGB(9, 8, 7));
  // The background is an index here. Outside the picture PixelIndex returns the raw 5, while
  // Pixels returns the colour of entry 5.
  g.SetBackGroundValue(5);
  // A copy of the whole block, padding included, shows afterwards that none of the outside writes
  // landed anywhere.
  std::vector<uint8_t> before(g.Bits(), g.Bits() + g.ImageSize());
  for (auto [x, y] : outside) {
    EXPECT_EQ(g.PixelIndex(x, y), 5u);
    EXPECT_EQ(g.Pixels(x, y), RGB(9, 8, 7));
    g.SetPixelIndex(x, y, 1);
    g.SetPixels(x, y, RGB(1, 1, 1));
  }
  EXPECT_EQ(std::vector<uint8_t>(g.Bits(), g.Bits() + g.ImageSize()), before);

  g.SetRaiseOnOutOfRange(true);
  for (auto [x, y] : outside) {
    // FAIL returns from the lambda alone, so one accessor that does not raise is reported and the
    // remaining ones are still checked.
    auto expectRaise = [](auto&& f) {
      try {
        f();
        FAIL();
      } catch (const EPGXYIndexOutOfRange& e) {
        EXPECT_STREQ(e.what(), "X, Y index out of range");
      }
    };
    expectRaise([&] { g.PixelIndex(x, y); });
    expectRaise([&] { g.Pixels(x, y); });
    expectRaise([&] { g.SetPixelIndex(x, y, 1); });
    expectRaise([&] { g.SetPixels(x, y, 0); });
  }
  // Row access obeys the same switch as pixel access. Valid rows are 0 to 2, so 3 is the first one
  // past the end.
  EXPECT_THROW(g.ScanLine(3), EPGXYIndexOutOfRange);
  EXPECT_THROW(g.ScanLine(-1), EPGXYIndexOutOfRange);
}

TEST(PixelGraphicRangeTest, AFillValueBeyondThePaletteIsReadRawOutside) {
  // As a view does it: the fill colour is set while the image is true colour, then a palette
  // picture of two colours arrives.
  TPixelGraphic g;
  // A new object is 24-bit, so the colour is stored unchanged as the background value. Changing
  // the format later does not convert it, and as an index it lies far beyond two entries.
  g.SetBackGroundColor(RGB(200, 200, 200));
  g.SetSize(4, 3, TBitCount::bc1);
  EXPECT_EQ(g.Pixels(-1, 0), RGB(200, 200, 200));  // no palette yet
  g.SetPaletteCount(2);
  EXPECT_EQ(g.Pixels(-1, 0), RGB(200, 200, 200));
  g.SetSize(4, 3, TBitCount::bc8);
  g.SetPaletteCount(8);
  // Index 200 has no entry among 8. For an outside read the number itself is returned as the
  // colour, while a pixel inside the picture with such an index raises EPGInvalidPaletteIndex.
  g.SetBackGroundValue(200);
  EXPECT_EQ(g.Pixels(4, 0), 200u);
  g.SetRaiseOnOutOfRange(true);
  // The range switch wins over the background: once it is on, the fill value is not consulted.
  EXPECT_THROW(g.Pixels(4, 0), EPGXYIndexOutOfRange);
}

TEST(PixelGraphicRangeTest, EmptyImageReadsBackground) {
  TPixelGraphic g;
  g.SetBackGroundColor(RGB(4, 5, 6));
  // An empty picture has no valid coordinates, so even (0, 0) counts as outside and gives the
  // background.
  EXPECT_EQ(g.Pixels(0, 0), RGB(4, 5, 6));
  g.SetPixels(0, 0, 0);  // nothing to write into, nothing happens
}

// --- Clear and background ---

TEST(PixelGraphicClearTest, ClearFillsEveryPixelWithTheBackground) {
  struct Case {
    TBitCount bits;
    uint32_t background, expected;
  };
  // The expected value is what the format can store of the background: 0x1B keeps its low nibble
  // 0xB at 4 bits, and 3 becomes 0 at 1 bit because it is not 1.
  const Case cases[] = {
      {TBitCount::bc1, 1, 1},
      {TBitCount::bc1, 3, 0},  // only 1 sets a bit
      {TBitCount::bc4, 0x1B, 0xB},
      {TBitCount::bc8, 77, 77},
      {TBitCount::bc24, RGB(1, 2, 3), RGB(1, 2, 3)},
      {TBitCount::bc24, 0, 0},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    // At 1 and 4 bits, 13 pixels end in the middle of a byte, so the fill has to be right in a
    // partly used last byte too.
    g.SetSize(13, 4, c.bits);
    // A nonzero pixel is stored first, so the cases that expect 0 prove that Clear wrote something
    // and did not merely find new, zeroed storage.
    g.SetPixelIndex(3, 2, 1);
    g.SetBackGroundValue(c.background);
    int changes = 0;
    g.OnChange = [&](TPixelGraphic&) { ++changes; };
    g.Clear();
    EXPECT_EQ(changes, 1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(g.PixelIndex(x, y), c.expected) << BitsOf(c.bits) << " " << x << "," << y;
  }
}

TEST(PixelGraphicClearTest, BackgroundColorIsConvertedForPaletteImages) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  g.SetBackGroundColor(RGB(90, 90, 90));
  // The colour is looked up in the palette and its index is stored. In the 256-step gray palette,
  // gray 90 sits at index 90, and reading the colour back goes through that entry.
  EXPECT_EQ(g.BackGroundValue(), 90u);
  EXPECT_EQ(g.BackGroundColor(), RGB(90, 90, 90));

  TPixelGraphic t;
  t.SetBackGroundColor(RGB(7, 8, 9));
  EXPECT_EQ(t.BackGroundValue(), RGB(7, 8, 9));
  EXPECT_EQ(t.BackGroundColor(), RGB(7, 8, 9));
}

TEST(PixelGraphicClearTest, StoringColorsIntoPaletteImageWithoutPaletteFails) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc8);
  g.SetPaletteCount(2);
  // Going from two entries to none leaves the kind pNone. With nothing to match a colour against,
  // storing a pixel and setting the background both raise.
  g.SetPaletteCount(0);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pNone);
  EXPECT_THROW(g.SetPixels(0, 0, RGB(1, 2, 3)), EPGNoPalette);
  EXPECT_THROW(g.SetBackGroundColor(RGB(1, 2, 3)), EPGNoPalette);
}

// --- Palette ---

TEST(PixelGraphicPaletteTest, SetPaletteCountResizesWithBlackAndSetsKind) {
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc8);
  g.SetPaletteCount(3);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pUnknown);
  EXPECT_EQ(g.InfoHeader().biClrUsed, 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(g.PaletteColors(i), 0u);
  // A colour placed before growing shows that resizing keeps existing entries and appends black
  // ones, so entries 3 and 4 are new.
  g.SetPaletteColor(2, RGB(1, 2, 3));
  g.SetPaletteCount(5);
  EXPECT_EQ(g.PaletteColors(2), RGB(1, 2, 3));
  EXPECT_EQ(g.PaletteColors(4), 0u);
  g.SetPaletteCount(0);
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pNone);
}

TEST(PixelGraphicPaletteTest, PaletteLengthIsBoundedByTheFormat) {
  struct Case {
    TBitCount bits;
    int asked, expected;
  };
  // The bound is 2 to the power of the bit count, and 256 for 24-bit pictures. Requests beyond it
  // are cut without an error, and a negative count becomes 0.
  const Case cases[] = {
      {TBitCount::bc1, 3, 2},  {TBitCount::bc4, 17, 16},    {TBitCount::bc8, 300, 256},
      {TBitCount::bc8, -4, 0}, {TBitCount::bc24, 999, 256},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    g.SetSize(2, 2, c.bits);
    g.SetPaletteCount(c.asked);
    EXPECT_EQ(g.PaletteCount(), c.expected) << BitsOf(c.bits);
    EXPECT_LE(g.DibColorTable().size(), 256u);
  }
  // A predefined palette that does not fit the format is refused rather than cut.
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc4);
  // 256 grays cannot fit 16 entries. The refusal comes before the palette is touched, so the count
  // stays 0.
  EXPECT_THROW(g.SetPaletteIdent(TPaletteIdent::pGray256), EPGInvalidPaletteIndex);
  EXPECT_EQ(g.PaletteCount(), 0);
}

TEST(PixelGraphicPaletteTest, BitCountChangesCutOrKeepThePalette) {
  TPixelGraphic g;
  g.SetSize(4, 4, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  g.SetBitCount(TBitCount::bc1);
  EXPECT_EQ(g.PaletteCount(), 2);
  EXPECT_EQ(g.PaletteColors(1), Gray(1));

  // Growing keeps the two entries; the colour table repeats entry 0 after them.
  g.SetPaletteColor(0, RGB(10, 20, 30));
  g.SetBitCount(TBitCount::bc8);
  EXPECT_EQ(g.PaletteCount(), 2);
  // The colour table has the full length of the format, not of the palette. The size is asserted
  // because the lines below index it up to 255.
  ASSERT_EQ(g.DibColorTable().size(), 256u);
  EXPECT_EQ(g.DibColorTable()[0], ColorToRGBQuad(RGB(10, 20, 30)));
  EXPECT_EQ(g.DibColorTable()[1], ColorToRGBQuad(Gray(1)));
  for (size_t i = 2; i < 256; ++i)
    ASSERT_EQ(g.DibColorTable()[i], g.DibColorTable()[0]);
  // After a format change the header counts the whole 256-entry table although the palette has 2
  // entries. After SetPaletteCount(3) it counts 3.
  EXPECT_EQ(g.InfoHeader().biClrUsed, 256u);

  // An empty palette gives a black colour table.
  TPixelGraphic e;
  e.SetSize(1, 1, TBitCount::bc4);
  ASSERT_EQ(e.DibColorTable().size(), 16u);
  for (uint32_t q : e.DibColorTable())
    EXPECT_EQ(q, 0u);

  // Even an empty image never holds more entries than its format.
  TPixelGraphic z;
  // The fresh picture is 24-bit, so 256 entries are accepted. Narrowing it to 1 bit must cut them
  // to 2 even though there are no pixels to convert.
  z.SetPaletteCount(256);
  z.SetBitCount(TBitCount::bc1);
  EXPECT_EQ(z.PaletteCount(), 2);
}

TEST(PixelGraphicPaletteTest, TrueColorTreatsIndexesAsColors) {
  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc24);
  // Reading is an identity here with no range check, but there is no entry to write to, so the
  // setter raises.
  EXPECT_EQ(g.PaletteColors(7), 7u);
  try {
    g.SetPaletteColor(0, 0);
    FAIL();
  } catch (const EPGNoPalette& e) {
    EXPECT_STREQ(e.what(), "No palette");
  }
}

TEST(PixelGraphicPaletteTest, PaletteIndexChecks) {
  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc8);
  g.SetPaletteCount(4);
  // With 4 entries, 4 is the first invalid index. 255 is a legal 8-bit pixel value and still no
  // legal palette index.
  for (int i : {-1, 4, 255}) {
    try {
      g.PaletteColors(i);
      FAIL();
    } catch (const EPGInvalidPaletteIndex& e) {
      EXPECT_STREQ(e.what(), "Invalid palette index");
    }
    EXPECT_THROW(g.SetPaletteColor(i, 0), EPGInvalidPaletteIndex);
  }
  g.SetPaletteCount(0);
  // With an empty palette the error type changes: index 0 is reported as a missing palette, not as
  // a bad index.
  EXPECT_THROW(g.SetPaletteColor(0, 0), EPGNoPalette);
  // A pixel whose index lies past the palette has no colour.
  g.SetPaletteCount(2);
  // Storing an index does not compare it with the palette length. The 9 is accepted, and the
  // failure comes when it is turned into a colour.
  g.SetPixelIndex(0, 0, 9);
  EXPECT_THROW(g.Pixels(0, 0), EPGInvalidPaletteIndex);
}

TEST(PixelGraphicPaletteTest, SetPaletteColorWritesTableWithoutNotifying) {
  TPixelGraphic g;
  g.SetSize(2, 1, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pGray16);
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  // Neither writing a pixel nor changing an entry notifies, so a caller who wants listeners to
  // know must call Changed.
  g.SetPixelIndex(1, 0, 3);
  g.SetPaletteColor(3, RGB(200, 0, 0));
  EXPECT_EQ(changes, 0);
  // One changed entry means the palette no longer matches the predefined gray one, so the kind has
  // to be given up.
  EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pUnknown);
  EXPECT_EQ(g.DibColorTable()[3], ColorToRGBQuad(RGB(200, 0, 0)));
  // The pixel still stores index 3. Its colour changes because the lookup goes through the edited
  // entry.
  EXPECT_EQ(g.Pixels(1, 0), RGB(200, 0, 0));
}

TEST(PixelGraphicPaletteTest, CopyPaletteFromIdentifies) {
  TPixelGraphic src;
  src.SetSize(1, 1, TBitCount::bc8);
  src.SetPaletteIdent(TPaletteIdent::pSpecial216);
  TPixelGraphic dst;
  dst.SetSize(1, 1, TBitCount::bc8);
  dst.CopyPaletteFrom(src);
  // The kind arrives together with the entries, so the target is not left as pUnknown. Index 215
  // is the last of 216.
  EXPECT_EQ(dst.PaletteIdent(), TPaletteIdent::pSpecial216);
  EXPECT_EQ(dst.PaletteCount(), 216);
  EXPECT_EQ(dst.PaletteColors(215), RGB(255, 255, 255));
}

// --- Notification ---

TEST(PixelGraphicNotifyTest, UpdatesHoldChangeNotification) {
  TPixelGraphic g;
  int changes = 0;
  g.OnChange = [&](TPixelGraphic& sender) {
    EXPECT_EQ(&sender, &g);
    ++changes;
  };
  g.BeginUpdate();
  // Holds nest, so the first EndUpdate below must stay silent. The resize and the explicit Changed
  // made meanwhile are merged into one notification by the outer one.
  g.BeginUpdate();
  g.SetSize(2, 2, TBitCount::bc24);
  g.Changed();
  g.EndUpdate();
  EXPECT_EQ(changes, 0);
  g.EndUpdate();
  EXPECT_EQ(changes, 1);
  g.EndUpdate();  // unbalanced: no underflow, just a notification
  EXPECT_EQ(changes, 2);
  // A later change is announced at once, which shows that the surplus EndUpdate left no hold
  // behind.
  g.SetSize(3, 3, TBitCount::bc24);
  EXPECT_EQ(changes, 3);
}

TEST(PixelGraphicNotifyTest, UseColorCacheChangeNotifies) {
  TPixelGraphic g;
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  // The cache is on by default, so this call changes nothing and stays silent. Turning it off is a
  // real change and notifies, while RGB weighting changes without a notification.
  g.SetUseColorCache(true);
  EXPECT_EQ(changes, 0);
  g.SetUseColorCache(false);
  EXPECT_EQ(changes, 1);
  g.SetRGBWeighting(false);
  EXPECT_EQ(changes, 1);
}

TEST(PixelGraphicNotifyTest, ProgressHelpersFireEvents) {
  TPixelGraphic g;
  std::vector<std::string> log;
  g.OnProgressStart = [&](TPixelGraphic&) { log.push_back("start"); };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    log.push_back(std::to_string(step) + "/" + std::to_string(max));
    // The handler answers through the reference, and Progress returns that answer: false at step
    // 0, true at step 1. An abort does not fire the end event by itself, so the caller still has
    // to call ProgressEnd.
    abort = step == 1;
  };
  g.OnProgressEnd = [&](TPixelGraphic&) { log.push_back("end"); };
  g.ProgressStart();
  EXPECT_FALSE(g.Progress(0, 2));
  EXPECT_TRUE(g.Progress(1, 2));
  g.ProgressEnd();
  EXPECT_EQ(log, (std::vector<std::string>{"start", "0/2", "1/2", "end"}));
}

// --- Assign ---

TEST(PixelGraphicAssignTest, CopiesPixelsPaletteAndSettingsButNotEvents) {
  TPixelGraphic src;
  src.SetSize(5, 3, TBitCount::bc4);
  src.SetPaletteIdent(TPaletteIdent::pGray16);
  // The indexes run from 0 to 14, so each pixel has its own value and still fits 4 bits. A shifted
  // or swapped copy would therefore differ.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      src.SetPixelIndex(x, y, static_cast<uint32_t>(x + 5 * y));
  src.SetBackGroundValue(7);
  // The settings below are given values other than their defaults, since a setting left out of the
  // copy would otherwise look correct in the new object.
  src.SetDither(false);
  src.SetDitherErrorLimit(9);
  src.SetDitherErrorLimitAuto(false);
  src.SetDitherErrorLimitSoft(false);
  src.SetUseColorCache(false);
  src.SetImageGamma(2.2L);
  src.SetRGBWeighting(false);
  src.SetRotateInterpolation(false);
  src.SetStretchMode(TStretchMode::smFast);
  src.SetReadWarningAction(TPGWarningAction::pgwaRaise);
  src.SetTransparent(true);
  src.SetTransparentColor(RGB(1, 2, 3));
  src.SetRaiseOnOutOfRange(true);
  src.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  src.SetFastLoad(true);
  bool srcEventFired = false;
  // Attached after the setup, so it could fire only if Assign altered or notified its source.
  src.OnChange = [&](TPixelGraphic&) { srcEventFired = true; };

  TPixelGraphic dst;
  int changes = 0;
  dst.OnChange = [&](TPixelGraphic&) { ++changes; };
  dst.Assign(&src);
  EXPECT_EQ(changes, 1);  // one notification for the whole copy
  EXPECT_FALSE(srcEventFired);
  EXPECT_EQ(dst.Width(), 5);
  EXPECT_EQ(dst.Height(), 3);
  EXPECT_EQ(dst.BitCount(), TBitCount::bc4);
  EXPECT_EQ(std::vector<uint8_t>(dst.Bits(), dst.Bits() + dst.ImageSize()),
            std::vector<uint8_t>(src.Bits(), src.Bits() + src.ImageSize()));
  EXPECT_EQ(dst.PaletteIdent(), TPaletteIdent::pGray16);
  EXPECT_TRUE(dst.PaletteIsGray());
  EXPECT_EQ(dst.BackGroundValue(), 7u);
  EXPECT_FALSE(dst.Dither());
  EXPECT_EQ(dst.DitherErrorLimit(), 9);
  EXPECT_FALSE(dst.DitherErrorLimitAuto());
  EXPECT_FALSE(dst.DitherErrorLimitSoft());
  EXPECT_FALSE(dst.UseColorCache());
  EXPECT_EQ(dst.ImageGamma(), 2.2L);
  EXPECT_FALSE(dst.RGBWeighting());
  EXPECT_FALSE(dst.RotateInterpolation());
  EXPECT_EQ(dst.StretchMode(), TStretchMode::smFast);
  EXPECT_EQ(dst.ReadWarningAction(), TPGWarningAction::pgwaRaise);
  EXPECT_TRUE(dst.Transparent());
  EXPECT_EQ(dst.TransparentColor(), RGB(1, 2, 3));
  EXPECT_TRUE(dst.RaiseOnOutOfRange());
  EXPECT_EQ(dst.SaveColorResWarningAction(), TPGWarningAction::pgwaIgnore);
  EXPECT_FALSE(dst.FastLoad());  // a per-use request, not part of the picture
  EXPECT_FALSE(static_cast<bool>(dst.OnProgress));
}

TEST(PixelGraphicAssignTest, CopiesIntoAnImageOfTheSameShape) {
  // Same size and format: the target is cleared first and must still end up as the copy.
  TPixelGraphic src, dst;
  for (TPixelGraphic* g : {&src, &dst})
    g->SetSize(3, 2, TBitCount::bc24);
  src.SetPixels(2, 1, RGB(9, 9, 9));
  // Sizing the target to its own shape fills it with this gray. The black pixel checked at the end
  // proves that the source bytes replaced the fill.
  dst.SetBackGroundColor(RGB(50, 50, 50));
  dst.Assign(&src);
  EXPECT_EQ(dst.Pixels(2, 1), RGB(9, 9, 9));
  EXPECT_EQ(dst.Pixels(0, 0), 0u);
}

TEST(PixelGraphicAssignTest, NullEmptiesAndSelfIsHarmless) {
  TPixelGraphic g;
  g.SetSize(3, 3, TBitCount::bc24);
  g.SetPixels(1, 1, RGB(5, 6, 7));
  // The normal route would clear the shared storage before copying from it, so assigning an object
  // to itself must leave the pixels as they are.
  g.Assign(&g);
  EXPECT_EQ(g.Pixels(1, 1), RGB(5, 6, 7));
  // The format is moved away from 24 bits first, so that the return to the default under a null
  // source is visible.
  g.SetBitCount(TBitCount::bc8);
  g.Assign(nullptr);
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Width(), 0);
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);
}

TEST(PixelGraphicAssignTest, UpdateGuardEndsUpdateWhenAnOperationFails) {
  TPixelGraphic g;
  int changes = 0;
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  try {
    // The guard starts an update and ends it in its destructor, which runs while the exception
    // leaves the block. The one notification therefore comes from the guard, although the refused
    // SetSize changed nothing.
    TPGUpdateGuard guard(g);
    g.SetSize(-1, 1, TBitCount::bc8);
  } catch (const EPGInvalidSize&) {
  }
  EXPECT_EQ(changes, 1);
  g.SetSize(1, 1, TBitCount::bc8);
  EXPECT_EQ(changes, 2);  // not held any more
}

}  // namespace
}  // namespace orv
