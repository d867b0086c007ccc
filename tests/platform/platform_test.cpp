/*
 * Checks the Qt side of the graphics code against TPixelGraphic itself: conversion to QImage,
 * cached and mirrored drawing, painting on a canvas, bitmap and clipboard exchange, printing and
 * screen depth. Tests build small pictures with Fill or MakeCase, push them through one function
 * and compare the outcome with g.Pixels, the raw storage or a hand-worked table. The clipboard,
 * the forced screen depth and the QApplication made in main are shared by the whole process, so
 * the clipboard tests first probe whether the clipboard works, and the forced depth is reset after
 * use.
 */
#include <gtest/gtest.h>

#include <utility>

#include <QThreadPool>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTransform>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_exit.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/dib.h"
#include "formats/file_options.h"
#include "platform/pg_draw.h"
#include "platform/screen_depth.h"

namespace orv {
namespace {

// Copies the raw bytes, so a comparison also covers how pixels are packed. The const reference
// matters: it selects the const Bits(), while the non-const one counts as a change to the picture.
std::vector<uint8_t> StorageOf(const TPixelGraphic& g) {
  return {g.Bits(), g.Bits() + g.ImageSize()};
}

// qRgb sets alpha to 255, which is what QImage::pixel returns for opaque images, so both sides
// compare as whole values.
QRgb AsQRgb(TColor c) {
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An image with a scattered pattern of valid pixel values; 24-bit pixels get distinct colours.
void Fill(TPixelGraphic& g, int w, int h, TBitCount bits, TPaletteIdent kind) {
  g.SetSize(w, h, bits);
  if (kind != TPaletteIdent::pTrueColor) g.SetPaletteIdent(kind);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps, which scatters neighbouring pixels. For x = 1, y = 0, v is
      // 0x9E3779B1: a 24-bit pixel becomes 0x3779B1, an index into 256 entries becomes 177 and one
      // into 16 becomes 1.
      const uint32_t v = x * 2654435761u + y * 40503u;
      // The modulo uses the real palette size, so indices stay valid when a palette has fewer
      // entries than its bit depth allows, such as pSpecial252.
      g.SetPixelIndex(
          x, y,
          bits == TBitCount::bc24 ? (v & 0xFFFFFF) : v % static_cast<uint32_t>(g.PaletteCount()));
    }
  }
}

// A two-colour palette that is neither black nor white, so a wrong table shows.
void SetRedBlue(TPixelGraphic& g) {
  g.SetPaletteCount(2);
  g.SetPaletteColor(0, RGB(200, 0, 0));
  g.SetPaletteColor(1, RGB(0, 0, 200));
}

// One picture to build with MakeCase. A kind of pUnknown asks for the red and blue palette instead
// of a predefined one.
struct FormatCase {
  TBitCount bits;
  TPaletteIdent kind;
  int w, h;
};

// Odd widths everywhere: they exercise the packed tails and the row padding.
const FormatCase kFormats[] = {
    {TBitCount::bc1, TPaletteIdent::pBlackWhite, 13, 3},
    {TBitCount::bc1, TPaletteIdent::pUnknown, 9, 2},
    {TBitCount::bc4, TPaletteIdent::pSys16, 7, 5},
    {TBitCount::bc4, TPaletteIdent::pGray16, 1, 1},
    {TBitCount::bc8, TPaletteIdent::pSpecial252, 9, 4},
    {TBitCount::bc8, TPaletteIdent::pGray256, 3, 3},
    {TBitCount::bc24, TPaletteIdent::pTrueColor, 5, 6},
    {TBitCount::bc24, TPaletteIdent::pTrueColor, 1, 7},
};

// Builds the picture a case describes. The pUnknown pattern moves from row to row: at width 5 the
// rows are 10010, 01001 and 00100, so a mirrored, flipped or shifted result differs from the
// original.
void MakeCase(TPixelGraphic& g, const FormatCase& c) {
  if (c.kind == TPaletteIdent::pUnknown) {
    g.SetSize(c.w, c.h, c.bits);
    SetRedBlue(g);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        g.SetPixelIndex(x, y, (x + 2 * y) % 3 == 0 ? 1 : 0);
  } else {
    Fill(g, c.w, c.h, c.bits, c.kind);
  }
}

// Gives the trace text for a failing case, for example "4 bit 7x5".
std::string Describe(const FormatCase& c) {
  return std::to_string(BitsOf(c.bits)) + " bit " + std::to_string(c.w) + "x" + std::to_string(c.h);
}

// --- ToQImage ---

TEST(ToQImageTest, ShowsThePixelsOfEveryFormatTopRowFirst) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(Describe(c));
    TPixelGraphic g;
    MakeCase(g, c);
    const QImage image = ToQImage(g);
    ASSERT_EQ(image.size(), QSize(c.w, c.h));
    // The 1-bit and 4-bit pictures are also expected as Indexed8, so their packed pixels have to
    // be widened to one byte each.
    EXPECT_EQ(image.format(),
              c.bits == TBitCount::bc24 ? QImage::Format_RGB888 : QImage::Format_Indexed8);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(image.pixel(x, y), AsQRgb(g.Pixels(x, y))) << x << "," << y;
  }
}

TEST(ToQImageTest, EmptyImageGivesNullImage) {
  TPixelGraphic g;
  EXPECT_TRUE(ToQImage(g).isNull());
  // A picture with a height but no width counts as empty too.
  g.SetSize(0, 4, TBitCount::bc8);
  EXPECT_TRUE(ToQImage(g).isNull());
}

// Edits entry 5 after the predefined palette is chosen and points a pixel at it. The image must
// show the current colour table, not the standard colours that belong to the ident.
TEST(ToQImageTest, IndicesBeyondThePaletteShowTheDibTable) {
  TPixelGraphic g;
  g.SetSize(3, 1, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pSys16);
  g.SetPaletteColor(5, RGB(1, 2, 3));
  g.SetPixelIndex(0, 0, 5);
  EXPECT_EQ(ToQImage(g).pixel(0, 0), qRgb(1, 2, 3));
}

// --- The draw cache ---

// Pixel (x, y) of the picture as the cache's image holds it, whatever its row order.
QRgb CachedPixel(TPGDrawCache& cache, const TPixelGraphic& g, int x, int y) {
  // Get comes before StoredOrder because it may convert the picture and so change the order. In
  // stored order the rows run bottom up: row 1 of a picture 4 high is then image row 2.
  const QImage& image = cache.Get(g);
  return image.pixel(x, cache.StoredOrder() ? g.Height() - 1 - y : y);
}

// Uses QImage::cacheKey as the witness: the key stays the same while the image is reused and
// differs once a new image is made or its contents are altered.
TEST(DrawCacheTest, ConvertsAgainOnlyAfterAChange) {
  TPixelGraphic g;
  Fill(g, 6, 4, TBitCount::bc8, TPaletteIdent::pGray256);
  TPGDrawCache cache;
  const qint64 first = cache.Get(g).cacheKey();
  EXPECT_EQ(cache.Get(g).cacheKey(), first);

  // Painting through the cache, as repeated repaints and scrolls do, reuses the conversion.
  QImage target(8, 8, QImage::Format_RGB32);
  {
    QPainter p(&target);
    Draw(p, {0, 0, 6, 4}, g, &cache);
    Draw(p, {2, 2, 8, 6}, g, &cache);
  }
  EXPECT_EQ(cache.Get(g).cacheKey(), first);

  // The lambdas capture nothing, so they convert to plain function pointers and can stand in a
  // constant table.
  struct Change {
    const char* what;
    void (*apply)(TPixelGraphic&);
  };
  // The order matters, as the changes build on each other. SetPixels gives pixel (1, 1) the grey
  // of entry 77, and SetPaletteColor later recolours that entry, so the pixel ends as (9, 8, 7).
  // Writing byte 0 touches only a pixel in column 0.
  const Change changes[] = {
      {"SetPixels", [](TPixelGraphic& x) { x.SetPixels(1, 1, RGB(77, 77, 77)); }},
      {"Changed", [](TPixelGraphic& x) { x.Changed(); }},
      {"SetPaletteColor", [](TPixelGraphic& x) { x.SetPaletteColor(77, RGB(9, 8, 7)); }},
      {"Bits", [](TPixelGraphic& x) { x.Bits()[0] = 3; }},
  };
  // Each key is compared with the one just before it, so every single change has to cause its own
  // refresh.
  qint64 previous = first;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply(g);
    const QImage& now = cache.Get(g);
    EXPECT_NE(now.cacheKey(), previous);
    EXPECT_EQ(CachedPixel(cache, g, 1, 1), AsQRgb(g.Pixels(1, 1)));
    previous = now.cacheKey();
  }
  EXPECT_EQ(CachedPixel(cache, g, 1, 1), qRgb(9, 8, 7));
  // Palette and true-colour pictures are drawn straight from their storage; 4-bit ones are not.
  EXPECT_TRUE(cache.StoredOrder());
  // Equal addresses prove that the image wraps the picture's own memory instead of a copy. Both
  // reads use const access; a non-const Bits() would mark the picture as changed, and a non-const
  // bits() could detach the image.
  EXPECT_EQ(cache.Get(g).constBits(), std::as_const(g).Bits());
  // The same picture and cache go on with another depth, so the cache has to replace its image and
  // switch its row order as well.
  Fill(g, 6, 4, TBitCount::bc4, TPaletteIdent::pSys16);
  EXPECT_EQ(CachedPixel(cache, g, 1, 1), AsQRgb(g.Pixels(1, 1)));
  EXPECT_FALSE(cache.StoredOrder());
}

// Both pictures have the same size and format, so the cache can't tell them apart by shape. The
// second is never filled and is expected to be black.
TEST(DrawCacheTest, AnotherImageIsConvertedForItself) {
  TPixelGraphic a, b;
  Fill(a, 4, 4, TBitCount::bc24, TPaletteIdent::pTrueColor);
  b.SetSize(4, 4, TBitCount::bc24);
  TPGDrawCache cache;
  EXPECT_EQ(CachedPixel(cache, a, 2, 1), AsQRgb(a.Pixels(2, 1)));
  EXPECT_EQ(CachedPixel(cache, b, 2, 1), qRgb(0, 0, 0));
}

// --- Draw ---

constexpr QRgb kUntouched = 0xFFFF00FFu;

// The colour Draw must put at target pixel (x, y): the covered span of a reversed edge pair is
// right + 1 .. left, with image column 0 at left.
QRgb Expected(const TPixelGraphic& g, const TDrawRect& r, int x, int y) {
  // Maps a target coordinate to a source one, or to -1 outside the span. From 6 to 1 with size 5,
  // p = 6 gives 0, p = 2 gives 4 and p = 1 gives -1. From 10 to 0, p = 1 has offset 9 and gives 9
  // * 5 / 10 = 4. An empty span has length 0, so every p gives -1.
  auto source = [](int p, int from, int to, int size) -> int {
    const int span = to - from;
    const int offset = span > 0 ? p - from : from - p;
    const int length = span > 0 ? span : -span;
    if (offset < 0 || offset >= length) return -1;
    return offset * size / length;
  };
  const int u = source(x, r.left, r.right, g.Width());
  const int v = source(y, r.top, r.bottom, g.Height());
  return u < 0 || v < 0 ? kUntouched : AsQRgb(g.Pixels(u, v));
}

TEST(DrawTest, StretchesAndMirrorsIntoTheRectangle) {
  struct Case {
    const char* what;
    TBitCount bits;
    TPaletteIdent kind;
    TDrawRect rect;
  };
  // A tile at [l, r) x [t, b) drawn mirrored is {r - 1, t, l - 1, b}: the same pixels.
  const Case cases[] = {
      {"same size", TBitCount::bc24, TPaletteIdent::pTrueColor, {2, 3, 7, 6}},
      {"twice the size", TBitCount::bc24, TPaletteIdent::pTrueColor, {1, 1, 11, 7}},
      {"left-right", TBitCount::bc24, TPaletteIdent::pTrueColor, {6, 3, 1, 6}},
      {"upside down", TBitCount::bc24, TPaletteIdent::pTrueColor, {2, 5, 7, 2}},
      {"both, doubled", TBitCount::bc24, TPaletteIdent::pTrueColor, {10, 6, 0, 0}},
      {"palette, left-right", TBitCount::bc8, TPaletteIdent::pSpecial252, {6, 3, 1, 6}},
      {"1 bit, upside down, tripled", TBitCount::bc1, TPaletteIdent::pUnknown, {0, 8, 15, -1}},
      {"4 bit, doubled", TBitCount::bc4, TPaletteIdent::pSys16, {0, 0, 10, 6}},
      {"zero width", TBitCount::bc24, TPaletteIdent::pTrueColor, {3, 3, 3, 6}},
      {"partly outside", TBitCount::bc24, TPaletteIdent::pTrueColor, {-2, -1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelGraphic g;
    MakeCase(g, {c.bits, c.kind, 5, 3});
    QImage target(16, 12, QImage::Format_RGB32);
    // The marker colour is opaque because an RGB32 image reads back with full alpha. Comparing the
    // whole target then also catches pixels drawn outside the rectangle.
    target.fill(kUntouched);
    {
      QPainter p(&target);
      Draw(p, c.rect, g);
      EXPECT_TRUE(p.transform().isIdentity());  // the painter's state is left as it was
    }
    for (int y = 0; y < target.height(); ++y)
      for (int x = 0; x < target.width(); ++x)
        ASSERT_EQ(target.pixel(x, y), Expected(g, c.rect, x, y)) << x << "," << y;
  }
}

TEST(DrawTest, EmptyImageDrawsNothing) {
  TPixelGraphic g;
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(kUntouched);
  {
    QPainter p(&target);
    Draw(p, {0, 0, 4, 4}, g);
  }
  EXPECT_EQ(target.pixel(1, 1), kUntouched);
}

// --- Canvas ---

TEST(CanvasTest, FillsARectangleIn24Bits) {
  TPixelGraphic g;
  Fill(g, 7, 5, TBitCount::bc24, TPaletteIdent::pTrueColor);
  TPixelGraphic before;
  before.Assign(&g);
  int changes = 0;
  // The handler is attached after Fill, so only the canvas's own notification is counted: one for
  // the whole painting, not one per pixel.
  g.OnChange = [&](TPixelGraphic&) { ++changes; };
  {
    TPGCanvas canvas(g);
    canvas.Painter().fillRect(QRect(1, 2, 3, 2), QColor(10, 20, 30));
  }  // released by the destructor
  EXPECT_EQ(changes, 1);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // QRect takes a position and a size, so (1, 2, 3, 2) covers columns 1 to 3 and rows 2 and 3.
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      ASSERT_EQ(g.Pixels(x, y), inside ? RGB(10, 20, 30) : before.Pixels(x, y)) << x << "," << y;
    }
  }
}

// Painted pixels must take the palette entry that matches the colour, while the others keep their
// exact index. Looking up every pixel again by colour could turn index 7 into 0, since both
// entries are black.
TEST(CanvasTest, StoresTheNearestEntryInPaletteImages) {
  TPixelGraphic g;
  g.SetSize(6, 4, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  // Entry 7 shows black like entry 0: pixels the painter leaves alone keep index 7.
  g.SetPaletteColor(7, RGB(0, 0, 0));
  // Only column 0 holds index 7, and no pixel under the rectangle starts as 100, so an index of
  // 100 there can only come from painting.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      g.SetPixelIndex(x, y, x == 0 ? 7 : 40 * y + x);
  TPixelGraphic before;
  before.Assign(&g);

  TPGCanvas canvas(g);
  canvas.Painter().fillRect(QRect(2, 1, 3, 2), QColor(100, 100, 100));
  // Released by hand, so the picture can be checked while the canvas still exists; its destructor
  // runs later, after both releases.
  canvas.Release();
  canvas.Release();  // a second release changes nothing
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      ASSERT_EQ(g.PixelIndex(x, y), inside ? 100u : before.PixelIndex(x, y)) << x << "," << y;
    }
  }
}

TEST(CanvasTest, EmptyImageHasAnInactivePainter) {
  TPixelGraphic g;
  TPGCanvas canvas(g);
  // Code that paints through a canvas can't count on an active painter: a picture without pixels
  // has nothing to paint on. Release must still be harmless then.
  EXPECT_FALSE(canvas.Painter().isActive());
  canvas.Release();
  EXPECT_TRUE(g.Empty());
}

// --- Exchange with QImage ---

TEST(BitmapTest, RoundTripKeepsPixelsAndPalette) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(Describe(c));
    TPixelGraphic g;
    MakeCase(g, c);
    QImage bitmap;
    AssignToBitmap(g, bitmap);
    EXPECT_EQ(bitmap.format(), c.bits == TBitCount::bc24  ? QImage::Format_RGB888
                               : c.bits == TBitCount::bc1 ? QImage::Format_Mono
                                                          : QImage::Format_Indexed8);
    TPixelGraphic back;
    // Gives the target a gamma of its own first; the import must put the screen gamma in its
    // place.
    back.SetImageGamma(1.0L);
    int changes = 0;
    back.OnChange = [&](TPixelGraphic&) { ++changes; };
    AssignFromBitmap(back, bitmap);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(back.ImageGamma(), FileOptions.ScreenGamma);
    // QImage has no 4-bit format: 4-bit images come back as 8 bits with the same pixels.
    EXPECT_EQ(back.BitCount(), c.bits == TBitCount::bc4 ? TBitCount::bc8 : c.bits);
    // A QImage carries just a colour table, so the import has to recognise the ident from the
    // colours. This also holds for 4-bit pictures that come back with 8 bits.
    EXPECT_EQ(back.PaletteIdent(), g.PaletteIdent());
    EXPECT_TRUE(std::ranges::equal(back.Palette(), g.Palette()));
    // Bytes can be compared only at equal depth; 4-bit pictures are covered by the pixel loop
    // below.
    if (back.BitCount() == g.BitCount()) {
      EXPECT_EQ(StorageOf(back), StorageOf(g));
    }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(back.Pixels(x, y), g.Pixels(x, y)) << x << "," << y;
  }
}

// Formats without a colour table come in as 24 bits, Grayscale8 included, while MonoLSB stays at 1
// bit although its bit order within a byte is reversed from Format_Mono.
TEST(BitmapTest, OtherFormatsBecomeTrueColor) {
  struct Case {
    QImage::Format format;
    TBitCount expected;
  };
  const Case cases[] = {
      {QImage::Format_ARGB32, TBitCount::bc24},
      {QImage::Format_RGB32, TBitCount::bc24},
      {QImage::Format_Grayscale8, TBitCount::bc24},
      {QImage::Format_MonoLSB, TBitCount::bc1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    QImage source(11, 3, QImage::Format_RGB32);
    // A checkerboard of pure black and white survives conversion to each of these formats without
    // loss, so the result can be compared with the source image.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x)
        source.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage bitmap = source.convertToFormat(c.format);
    TPixelGraphic g;
    AssignFromBitmap(g, bitmap);
    EXPECT_EQ(g.BitCount(), c.expected);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x)
        ASSERT_EQ(AsQRgb(g.Pixels(x, y)), source.pixel(x, y)) << x << "," << y;
  }
}

TEST(BitmapTest, NullBitmapEmptiesTheImage) {
  TPixelGraphic g;
  // The picture gets pixels first, so that the import has something to remove.
  Fill(g, 3, 3, TBitCount::bc24, TPaletteIdent::pTrueColor);
  AssignFromBitmap(g, QImage());
  EXPECT_TRUE(g.Empty());
}

// --- Clipboard ---

bool ClipboardWorks() {
  // Puts a private type on the clipboard and reads it back, which replaces whatever was there. The
  // clipboard takes ownership of the probe, so it isn't deleted here.
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* probe = new QMimeData;
  probe->setData(QStringLiteral("application/x-orvella-probe"), "1");
  clipboard->setMimeData(probe);
  const QMimeData* now = clipboard->mimeData();
  return now != nullptr && now->hasFormat(QStringLiteral("application/x-orvella-probe"));
}

TEST(ClipboardTest, RoundTripsEveryFormat) {
  if (!ClipboardWorks()) GTEST_SKIP() << "no clipboard on this platform";
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(Describe(c));
    TPixelGraphic g;
    MakeCase(g, c);
    CopyToClipboard(g);

    // The clipboard owns this object; it is used only until the next copy replaces the contents.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasImage());
    const QByteArray bmp = mime->data(QString::fromLatin1(kClipboardBMPMime));
    // A BMP file header of 14 bytes and an info header of 40 make 54, the least a file can hold
    // here. The assertion also guards the fixed offsets read below.
    ASSERT_GE(bmp.size(), 54);
    const std::vector<uint8_t> bytes(bmp.begin(), bmp.end());
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Offset 2 holds the file size and offset 10 the start of the pixels, which must be the last
    // ImageSize() bytes. With 54 bytes of headers and 96 bytes of pixels, the fields read 150 and
    // 54.
    EXPECT_EQ(test::U32At(bytes, 2), bytes.size());
    EXPECT_EQ(test::U32At(bytes, 10), bytes.size() - static_cast<size_t>(g.ImageSize()));

    TPixelGraphic back;
    ASSERT_TRUE(PasteFromClipboard(back));
    // Here 4-bit pictures keep their depth, unlike in the QImage exchange, so pasting must prefer
    // the BMP data to the plain image offered beside it.
    EXPECT_EQ(back.BitCount(), c.bits);
    EXPECT_EQ(StorageOf(back), StorageOf(g));
    EXPECT_TRUE(std::ranges::equal(back.Palette(), g.Palette()));
  }
}

TEST(ClipboardTest, PastesAPlainImageOrAPackedDib) {
  if (!ClipboardWorks()) GTEST_SKIP() << "no clipboard on this platform";
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  // Offers only a generic image without BMP data, so pasting has to fall back to it.
  QGuiApplication::clipboard()->setImage(image);
  TPixelGraphic g;
  ASSERT_TRUE(PasteFromClipboard(g));
  EXPECT_EQ(g.Width(), 3);
  EXPECT_EQ(g.Pixels(2, 1), RGB(10, 200, 30));

  TPixelGraphic source;
  Fill(source, 5, 2, TBitCount::bc4, TPaletteIdent::pSys16);
  TMemoryStream dib;
  // A packed DIB begins directly with the info header. It goes under the same MIME type as a whole
  // BMP file, so pasting has to tell the two apart by content.
  WritePackedDIB(dib, source);
  auto* mime = new QMimeData;
  // This QByteArray constructor copies the bytes, so the clipboard data doesn't depend on the
  // stream's lifetime.
  mime->setData(QString::fromLatin1(kClipboardBMPMime),
                QByteArray(reinterpret_cast<const char*>(dib.Data().data()),
                           static_cast<qsizetype>(dib.Data().size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(PasteFromClipboard(g));
  EXPECT_EQ(StorageOf(g), StorageOf(source));
}

TEST(ClipboardTest, NoPictureGivesFalse) {
  if (!ClipboardWorks()) GTEST_SKIP() << "no clipboard on this platform";
  QGuiApplication::clipboard()->setText(QStringLiteral("words"));
  TPixelGraphic g;
  EXPECT_FALSE(PasteFromClipboard(g));
}

// --- Printing ---

TEST(PrintRectTest, Table) {
  struct Case {
    const char* what;
    int w, h, pw, ph, ax, ay;
    QRect expected;
  };
  // The picture fills one page dimension and is centred in the other. For 100x50 on 600x801 the
  // height is 300, the top is 501 / 2 = 250 and the bottom 801 - 250 = 551, so the odd row makes
  // the height 301. Halves round to the even number, hence 2.5 to 2 but 3.5 to 4.
  const Case cases[] = {
      {"wide image spans a portrait page's width", 100, 50, 600, 800, 1, 1, {0, 250, 600, 300}},
      {"tall image spans a landscape page's height", 50, 100, 800, 600, 1, 1, {250, 0, 300, 600}},
      {"page proportion exactly: spans the width", 3, 4, 600, 800, 1, 1, {0, 0, 600, 800}},
      {"odd leftover: bottom = PH - top", 100, 50, 600, 801, 1, 1, {0, 250, 600, 301}},
      {"height 2.5 rounds to 2", 4, 1, 10, 100, 1, 1, {0, 49, 10, 2}},
      {"height 3.5 rounds to 4", 4, 1, 14, 100, 1, 1, {0, 48, 14, 4}},
      {"width 2.5 rounds to 2", 1, 4, 100, 10, 1, 1, {49, 0, 2, 10}},
      // Pixels twice as tall as wide: a 4:1 picture across 1000 columns needs 125 rows.
      {"non-square pixels", 400, 100, 1000, 500, 1, 2, {0, 187, 1000, 126}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintRect(c.w, c.h, c.pw, c.ph, c.ax, c.ay), c.expected);
  }
}

// The last number is two to the power of the bit depth; no palette is set up for it here.
TEST(PrintTest, JobTitleNamesSizeAndColours) {
  struct Case {
    TBitCount bits;
    const char* expected;
  };
  const Case cases[] = {
      {TBitCount::bc1, "Orvella Graphic 100x50x2"},
      {TBitCount::bc4, "Orvella Graphic 100x50x16"},
      {TBitCount::bc8, "Orvella Graphic 100x50x256"},
      {TBitCount::bc24, "Orvella Graphic 100x50x16777216"},
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    g.SetSize(100, 50, c.bits);
    EXPECT_EQ(PrintJobTitle(g, QStringLiteral("Orvella")), QString::fromLatin1(c.expected));
  }
}

// The size of the first page, from the PDF's media box.
QSizeF PdfPageSize(const std::string& fileName) {
  // Searches the raw file for the first media box and subtracts its corners: "[0 0 842 595" gives
  // 842 by 595, a landscape page. A missing or incomplete box gives a default QSizeF, which
  // callers detect with isEmpty().
  const std::string text = test::ReadFileText(fileName);
  const size_t at = text.find("/MediaBox [");
  if (at == std::string::npos) return {};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (std::sscanf(text.c_str() + at, "/MediaBox [%lf %lf %lf %lf", &x0, &y0, &x1, &y1) != 4)
    return {};
  return {x1 - x0, y1 - y0};
}

TEST(PrintTest, AutoOrientationPrintsAndRestoresTheOrientation) {
  struct Case {
    int w, h;
    QPageLayout::Orientation before;
    bool autoOrientation;
    bool landscapePage;
  };
  // Automatic orientation turns the page to suit a wide or tall picture. A square one leaves the
  // page as it was, and with the option off even a wide picture stays on a portrait page.
  const Case cases[] = {
      {100, 50, QPageLayout::Portrait, true, true},
      {50, 100, QPageLayout::Landscape, true, false},
      {100, 50, QPageLayout::Portrait, false, false},
      {60, 60, QPageLayout::Landscape, true, true},
  };
  test::TTempDir dir("print");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    TPixelGraphic g;
    Fill(g, c.w, c.h, TBitCount::bc24, TPaletteIdent::pTrueColor);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string file = dir / ("page" + std::to_string(n++) + ".pdf");
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setPageOrientation(c.before);

    ASSERT_TRUE(Print(g, printer, false, c.autoOrientation, nullptr, QStringLiteral("Orvella")));
    // Since Print puts the old orientation back, the one actually used for the page can be seen
    // only in the PDF.
    EXPECT_EQ(printer.pageLayout().orientation(), c.before);
    EXPECT_EQ(printer.docName(), PrintJobTitle(g, QStringLiteral("Orvella")));
    // The printer object still exists here, so Print itself must have finished the file before
    // returning.
    const QSizeF page = PdfPageSize(file);
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.width() > page.height(), c.landscapePage);
  }
}

TEST(PrintTest, FailureAndEmptyImageRestoreTheOrientation) {
  TPixelGraphic g;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QStringLiteral("/nonexistent-orvella-folder/out.pdf"));
  printer.setPageOrientation(QPageLayout::Portrait);
  EXPECT_FALSE(Print(g, printer, false, true, nullptr, QStringLiteral("Orvella")));

  // A wide picture on a portrait page calls for a turn, so a failed job that skipped the restore
  // would leave the printer in landscape. The output folder doesn't exist, so the job can't start.
  Fill(g, 100, 50, TBitCount::bc8, TPaletteIdent::pGray256);
  EXPECT_FALSE(Print(g, printer, false, true, nullptr, QStringLiteral("Orvella")));
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

// --- Screen depth ---

TEST(ScreenDepthTest, ForcedDepthWins) {
  struct Case {
    int forced;
    int expected;
  };
  const Case cases[] = {{8, 8}, {4, 4}, {24, 24}, {32, 24}};
  for (const Case& c : cases) {
    ForceScreenColorDepth(c.forced);
    EXPECT_EQ(ScreenColorDepth(), c.expected) << c.forced;
  }
  // The forced depth outlives the test, so 0 lifts it again and the real screen is asked.
  ForceScreenColorDepth(0);
  // The offscreen screen reports 32 bits, which counts as 24.
  EXPECT_EQ(ScreenColorDepth(), 24);
}

TEST(ScreenDepthTest, EnvironmentForcesTheDepthAtFirstUse) {
  // A fresh process, so the variable is read before anything else asked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the program anew for the child, so a depth forced earlier in this
  // process has no effect there. The child reports its result through the exit code.
  EXPECT_EXIT(
      {
        setenv("ORVELLA_SCREEN_DEPTH", "8", 1);
        std::exit(ScreenColorDepth() == 8 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orv

// The platform variable has to be set before QApplication is constructed, because Qt picks its
// platform plugin at that point.
int main(int argc, char** argv) {
  // No display needed: the tests draw into images, print to PDF and use Qt's own clipboard.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    // The inner block destroys the application before EndTestProgram runs, while result, declared
    // outside, carries the outcome past it.
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
    // Worker threads still ending while the leak check stops the process can make it fail.
    QThreadPool::globalInstance()->waitForDone();
  }
  return orv::test::EndTestProgram(result);
}
