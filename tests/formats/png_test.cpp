/*
 * Tests the PNG reader and writer from two sides, so that an error mirrored in both cannot cancel
 * out. Hand-built chunk lists become files for the reader, including broken ones, while files from
 * the writer are taken apart and unfiltered by separate helpers before the reader sees them. The
 * helpers mostly call the registered reader and writer directly; tests that load through the image
 * object also exercise gamma correction. Tests change the global FileOptions, which the fixture
 * saves and restores around each of its tests. The closing corpus test compares real files with
 * ImageMagick, using options computed for each file.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/peer_decode.h"
#include "common/warning_scope.h"
#include "engine/exceptions.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/png_codec.h"
#include "formats/warnings.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- A small PNG builder, for files our writer cannot make ---

struct Chunk {
  // Four characters by convention. BuildPng copies them unchecked, and the length field counts
  // none of them.
  std::string type;
  // The payload alone; BuildPng adds the length, the type and the checksum around it.
  Bytes data;
  // Makes BuildPng store a checksum that cannot match, while the rest of the chunk stays well
  // formed.
  bool badCrc = false;
};

// Appends the high byte first: 0x01020304 becomes 01 02 03 04. The shift is signed because the
// loop ends when it drops to -8.
void PutU32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

// The inverse of PutU32. The caller must make sure that four bytes can be read at p.
uint32_t GetU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// An array and not a string literal, so it has no terminating zero and its begin and end span
// exactly the eight bytes.
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Lays out each chunk as length, type, data and checksum. Neither the order nor the presence of
// chunks is checked, which is what lets the error tests build files without pixels, without a
// palette or without an end chunk.
Bytes BuildPng(const std::vector<Chunk>& chunks) {
  Bytes out(std::begin(kSignature), std::end(kSignature));
  for (const Chunk& c : chunks) {
    PutU32(out, static_cast<uint32_t>(c.data.size()));
    // The checksum covers type and data but not the length, so it has to start here. An index is
    // kept because the inserts below may move the buffer.
    const size_t typeAt = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt)));
    // Flipping one bit is enough to guarantee a mismatch, whatever the data.
    if (c.badCrc) crc ^= 1;
    PutU32(out, crc);
  }
  return out;
}

// The payload is 13 bytes long: depth sits at offset 8, colour type at 9 and interlace at 12, the
// offsets the writer tests look at. Values are not validated, so a test can ask for width 0 or
// depth 3.
Chunk IHDR(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0) {
  Chunk c{"IHDR", {}};
  PutU32(c.data, w);
  PutU32(c.data, h);
  c.data.insert(c.data.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0,
                               static_cast<uint8_t>(interlace)});
  return c;
}

// Deflates complete scanlines, filter bytes included, into one chunk. To spread the stream over
// several chunks, a test has to cut the data of this one itself.
Chunk IDAT(const Bytes& raw) {
  // An upper bound for the buffer. compress() overwrites it with the length really used, and the
  // resize below cuts the unused tail, which would otherwise count as image data.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Chunk c{"IDAT", Bytes(size)};
  EXPECT_EQ(compress(c.data.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  c.data.resize(size);
  return c;
}

Chunk IEND() {
  return {"IEND", {}};
}

// The value is the gamma times 100000. 45455 stands for 0.45455, which the reader is expected to
// turn into an image gamma of 1 / 0.45455 = 2.2.
Chunk Gama(uint32_t value) {
  Chunk c{"gAMA", {}};
  PutU32(c.data, value);
  return c;
}

// Writes red, green, blue for each entry through the accessor macros, so the byte order inside
// TColor does not matter.
Chunk Plte(const std::vector<TColor>& colors) {
  Chunk c{"PLTE", {}};
  for (TColor col : colors)
    c.data.insert(c.data.end(), {GetRValue(col), GetGValue(col), GetBValue(col)});
  return c;
}

// For chunks without a helper of their own, and for payloads that are wrong on purpose.
Chunk Raw(std::string type, Bytes data) {
  return {std::move(type), std::move(data)};
}

// High byte first: 0x1234 becomes 12 34. The samples in bKGD and tRNS of grey and RGB files take
// two bytes each even when the pixels have 8 bits or fewer.
Bytes U16s(std::initializer_list<unsigned> values) {
  Bytes b;
  for (unsigned v : values)
    b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return b;
}

// Sample c of pixel (x, y), at the file's bit depth.
using SampleFn = std::function<unsigned(int x, int y, int c)>;

// Rows with filter byte 0, the pixels packed as the file stores them; Adam7 passes when
// interlaced (a pass without pixels has no rows at all).
Bytes Scanlines(int w, int h, int depth, int channels, const SampleFn& sample, bool interlaced) {
  // The first column and row of a pass, then the distance to its next column and row.
  struct Pass {
    int x0, y0, dx, dy;
  };
  // The seven passes in file order. A 1x1 image has pixels in the first alone, since each of the
  // others starts at column or row 1 or later.
  static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  // A plain image is treated as a single pass that visits each pixel, so both layouts share the
  // loop below.
  static const Pass kWhole[] = {{0, 0, 1, 1}};
  const Pass* passes = interlaced ? kAdam7 : kWhole;
  const int passCount = interlaced ? 7 : 1;
  Bytes out;
  for (int p = 0; p < passCount; ++p) {
    const Pass& ps = passes[p];
    // Without this, a pass that starts right of a narrow image would still emit a filter byte for
    // each of its rows, and the passes after it would be read out of step.
    if (ps.x0 >= w || ps.y0 >= h) continue;
    for (int y = ps.y0; y < h; y += ps.dy) {
      // Filter type 0: the bytes that follow are the samples themselves, with no prediction to
      // undo.
      out.push_back(0);
      // Both start afresh in each row, because a row begins on a byte boundary.
      unsigned acc = 0;
      int bits = 0;
      for (int x = ps.x0; x < w; x += ps.dx) {
        for (int c = 0; c < channels; ++c) {
          const unsigned v = sample(x, y, c);
          if (depth == 16) {
            out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
          } else {
            // The first pixel ends up in the high bits: at depth 2 the samples 1, 2, 3, 0 give 01
            // 10 11 00, or 0x6C. The mask keeps a too large sample from spilling into its
            // neighbours.
            acc = (acc << depth) | (v & ((1u << depth) - 1));
            bits += depth;
            // The test for equality suffices because the depths 1, 2, 4 and 8 all divide 8, so the
            // count cannot jump past it.
            if (bits == 8) {
              out.push_back(static_cast<uint8_t>(acc));
              acc = 0;
              bits = 0;
            }
          }
        }
      }
      // Moves a partly filled last byte to the high end. Five 1-bit pixels are shifted left by 3
      // and leave three zero padding bits.
      if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    }
  }
  return out;
}

// Grey and palette files have one sample per pixel, grey with alpha two, RGB three. RGB with alpha
// (6) falls into the default, as would an invalid type.
int ChannelsOf(int colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// A complete file: IHDR, the extra chunks, the pixels, IEND.
Bytes MakePng(int w, int h, int depth, int colorType, const SampleFn& sample,
              std::vector<Chunk> extra = {}, bool interlaced = false) {
  std::vector<Chunk> chunks{IHDR(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth,
                                 colorType, interlaced ? 1 : 0)};
  // The extra chunks go in as given, between header and pixels. The caller is responsible for an
  // order that PNG accepts, such as PLTE before tRNS.
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(IDAT(Scanlines(w, h, depth, ChannelsOf(colorType), sample, interlaced)));
  chunks.push_back(IEND());
  return BuildPng(chunks);
}

// --- Reading the files our writer makes, independently of our reader ---

std::map<std::string, std::vector<Bytes>> ChunksOf(const Bytes& file) {
  // Groups the payloads by type. The order between different types is lost, but chunks of one type
  // stay in file order, which DecodeRows needs to join the IDAT data. Checksums are skipped and
  // not compared.
  std::map<std::string, std::vector<Bytes>> chunks;
  EXPECT_GE(file.size(), 8u);
  EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), file.begin()));
  size_t at = 8;
  // 12 bytes is the smallest possible chunk: four each for length, type and checksum, with no
  // data.
  while (at + 12 <= file.size()) {
    const uint32_t len = GetU32(&file[at]);
    const std::string type(file.begin() + static_cast<long>(at) + 4,
                           file.begin() + static_cast<long>(at) + 8);
    chunks[type].emplace_back(file.begin() + static_cast<long>(at) + 8,
                              file.begin() + static_cast<long>(at + 8 + len));
    at += 12 + len;
  }
  // Holds if the last chunk ends exactly at the end of the file; stray bytes after it would leave
  // a difference.
  EXPECT_EQ(at, file.size());
  return chunks;
}

// Predicts from left (a), above (b) and above left (c). Ties go to a, then b, and a decoder must
// keep that order to match the encoder. For a=10, b=20, c=15 the estimate is 15, the distances are
// 5, 5 and 0, and c is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The unfiltered rows of a non-interlaced file.
std::vector<Bytes> DecodeRows(const Bytes& file) {
  // Joins the IDAT data, inflates it in one go and undoes the row filters. The interlace flag is
  // not looked at, so the caller must pass a file without passes.
  auto chunks = ChunksOf(file);
  const Bytes& ihdr = chunks["IHDR"].at(0);
  const uint32_t w = GetU32(&ihdr[0]), h = GetU32(&ihdr[4]);
  // Header offset 8 holds the depth and 9 the colour type: an 8-bit RGB file gives 8 * 3 = 24.
  const int bitsPerPixel = ihdr[8] * ChannelsOf(ihdr[9]);
  // Rounds up to whole bytes: 17 pixels of 1 bit take (17 + 7) / 8 = 3 bytes.
  const size_t rowBytes = (size_t{w} * static_cast<size_t>(bitsPerPixel) + 7) / 8;
  // How far back the left neighbour lies for the filters. Below 8 bits per pixel the division
  // gives 0, and PNG then uses the previous byte, hence the minimum of 1.
  const size_t bpp = static_cast<size_t>(std::max(1, bitsPerPixel / 8));
  Bytes z;
  for (const Bytes& d : chunks["IDAT"])
    z.insert(z.end(), d.begin(), d.end());
  // One more byte per row for the filter type: three rows of 5 RGB pixels inflate to (15 + 1) * 3
  // = 48 bytes.
  uLongf size = static_cast<uLongf>((rowBytes + 1) * h);
  Bytes raw(size);
  EXPECT_EQ(uncompress(raw.data(), &size, z.data(), static_cast<uLong>(z.size())), Z_OK);
  std::vector<Bytes> rows;
  // The filters treat the row above the first one as zeros.
  Bytes prev(rowBytes, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t filter = raw[y * (rowBytes + 1)];
    Bytes row(raw.begin() + static_cast<long>(y * (rowBytes + 1) + 1),
              raw.begin() + static_cast<long>((y + 1) * (rowBytes + 1)));
    for (size_t i = 0; i < rowBytes; ++i) {
      // The left neighbour comes from the row being rebuilt, so it is already unfiltered when it
      // is needed. That is why the loop must run from left to right and work in place. Bytes
      // before the first pixel count as 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      // Filter types 1 to 4 are left, above, average and Paeth; 0 adds nothing. The average uses
      // int, so a + b does not wrap before it is halved.
      const int add = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? Paeth(a, b, c)
                                    : 0;
      // The cast wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
      row[i] = static_cast<uint8_t>(row[i] + add);
    }
    rows.push_back(row);
    prev = row;
  }
  return rows;
}

// --- Engine access ---

TFileFormatReader& PngReader() {
  // Searches by class name, so the tests get this one reader no matter which others are
  // registered. It throws when there is none, so callers never have to deal with a null.
  for (const auto& r : FileFormatReaders())
    if (r->ClassName() == "TPNGFileFormatReader") return *r;
  throw std::runtime_error("no PNG reader registered");
}

TFileFormatWriter& PngWriter() {
  TFileFormatWriter* w = FindWriter("png");
  if (w == nullptr) throw std::runtime_error("no PNG writer registered");
  return *w;
}

// Calls the reader directly. The pixels therefore arrive as the file stores them, with the file's
// gamma recorded in the image; LoadFromStream would correct them to the screen's gamma.
void Read(const Bytes& file, TPixelGraphic& g) {
  TReadOnlyMemoryStream s(file);
  PngReader().Read(s, g, 0);
}

TGraphicInfo Info(const Bytes& file) {
  TReadOnlyMemoryStream s(file);
  return PngReader().GetInfo(s, 0);
}

// The image is not const because writing fires its progress callbacks.
Bytes Write(TPixelGraphic& g) {
  TMemoryStream s;
  PngWriter().Write(s, g);
  return s.Data();
}

// The message of the PNG exception `f` raises; a failure when it raises nothing or another kind.
std::string PngError(const std::function<void()>& f) {
  // A wrong or missing exception records a failure and yields an empty string, so a comparison
  // with the expected message fails as well. Something thrown that is not a std::exception passes
  // through to the test framework.
  try {
    f();
  } catch (const EPGPNGFileFormatReaderWriter& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception: " << e.what();
    return {};
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // For a string shorter than the prefix, compare() looks at what is there and reports a
  // difference, so no length check is needed.
  return s.compare(0, prefix.size(), prefix) == 0;
}

class PngTest : public ::testing::Test {
 protected:
  // FileOptions is global. The copy is put back in TearDown, which also runs when an assertion
  // ends a test early, so no option set here reaches the next test.
  void SetUp() override { saved_ = FileOptions; }
  void TearDown() override { FileOptions = saved_; }
  TFileOptions saved_;
};

// --- Registration ---

TEST_F(PngTest, RegisteredAsSignatureReaderAndVisibleWriterOfAllResolutions) {
  TFileFormatReader& r = PngReader();
  EXPECT_EQ(r.Extension(), "png");
  EXPECT_EQ(r.Description(), "Portable Network Graphics");
  EXPECT_TRUE(r.CheckSignature());
  EXPECT_TRUE(r.Visible());

  const Bytes file = MakePng(1, 1, 8, 0, [](int, int, int) { return 7u; });
  TReadOnlyMemoryStream s(file);
  EXPECT_EQ(FindReader(s, ""), &r);
  // Detection has to leave the stream at its start, since whoever found the reader goes on to read
  // the signature from the same stream.
  EXPECT_EQ(s.Position(), 0);

  // One byte off in the eight-byte signature is not a PNG.
  for (size_t i = 0; i < 8; ++i) {
    // A fresh header for each round, so that exactly one byte is wrong and each of the eight is
    // proven to be compared.
    TSignature header{};
    std::copy(std::begin(kSignature), std::end(kSignature), header.begin());
    header[i] ^= 0x20;
    EXPECT_FALSE(r.IsSignature(header)) << "byte " << i;
  }

  TFileFormatWriter& w = PngWriter();
  EXPECT_EQ(w.ClassName(), "TPNGFileFormatWriter");
  EXPECT_EQ(w.Description(), "Portable Network Graphics");
  EXPECT_TRUE(w.Visible());
  for (int c = 0; c < 8; ++c)
    EXPECT_TRUE(w.CanWriteResolutions().Contains(static_cast<TPGColorResolution>(c))) << c;
}

// --- Writing ---

void FillPattern(TPixelGraphic& g, int w, int h, TBitCount bits) {
  // Sets size and bit count, then fills in an index pattern that depends on both coordinates, so
  // shifted or swapped rows and columns show up. It does not set a palette.
  g.SetSize(w, h, bits);
  // Keeps the value within the bit count: 1 bit gives mask 1. Both factors are odd, so a 1-bit
  // image becomes the checkerboard (x + y) & 1. At 4 bits the pattern is (x + 7 * y) & 15, for
  // example 17 & 15 = 1 at (3, 2).
  const uint32_t mask = bits == TBitCount::bc24 ? 0xFFFFFF : (1u << BitsOf(bits)) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, (static_cast<uint32_t>(x) * 2654435761u + y * 40503u) & mask);
}

// For each colour resolution, checks a written file three ways: the header and palette chunks, the
// rows as decoded by DecodeRows, and the image our reader gets back from it.
TEST_F(PngTest, WrittenFilesHaveTheFormOfTheirColourResolutionAndRoundTrip) {
  struct Case {
    const char* name;
    TBitCount bits;
    TPaletteIdent kind;          // pNone: a palette of its own (below)
    std::vector<TColor> colors;  // the palette when kind is pNone
    // What the header of the written file must state. 256 greys are expected as grey (0) without a
    // palette, whereas black and white and 16 greys are expected as palette files (3).
    int depth, colorType;
    bool plte;
  };
  const Case cases[] = {
      {"black and white", TBitCount::bc1, TPaletteIdent::pBlackWhite, {}, 1, 3, true},
      {"2 colours",
       TBitCount::bc1,
       TPaletteIdent::pNone,
       {RGB(9, 80, 200), RGB(250, 3, 7)},
       1,
       3,
       true},
      {"16 greys", TBitCount::bc4, TPaletteIdent::pGray16, {}, 4, 3, true},
      {"16 system colours", TBitCount::bc4, TPaletteIdent::pSys16, {}, 4, 3, true},
      {"256 greys", TBitCount::bc8, TPaletteIdent::pGray256, {}, 8, 0, false},
      {"216 colours", TBitCount::bc8, TPaletteIdent::pSpecial216, {}, 8, 3, true},
      {"5 colours in 8 bits",
       TBitCount::bc8,
       TPaletteIdent::pNone,
       {RGB(1, 2, 3), RGB(40, 50, 60), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
       8,
       3,
       true},
      {"true colour", TBitCount::bc24, TPaletteIdent::pTrueColor, {}, 8, 2, false},
  };
  // Odd widths put pixels into the padding bits of the last byte of a row; 90000 x 3 is large
  // enough for true colour and grey to be deflated with run-length matches only.
  for (const Case& c : cases) {
    for (int w : {1, 5, 17, 90000}) {
      SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w));
      TPixelGraphic g;
      g.SetSize(w, 3, c.bits);
      if (c.kind == TPaletteIdent::pNone) {
        g.SetPaletteCount(static_cast<int>(c.colors.size()));
        for (size_t i = 0; i < c.colors.size(); ++i)
          g.SetPaletteColor(static_cast<int>(i), c.colors[i]);
      } else if (c.bits != TBitCount::bc24) {
        g.SetPaletteIdent(c.kind);
      }
      FillPattern(g, w, 3, c.bits);
      // Indices past the palette's end are an error to the library.
      if (c.bits != TBitCount::bc24)
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < w; ++x)
            g.SetPixelIndex(x, y, g.PixelIndex(x, y) % static_cast<uint32_t>(g.PaletteCount()));

      const Bytes file = Write(g);
      auto chunks = ChunksOf(file);
      const Bytes& ihdr = chunks["IHDR"].at(0);
      EXPECT_EQ(GetU32(&ihdr[0]), static_cast<uint32_t>(w));
      EXPECT_EQ(GetU32(&ihdr[4]), 3u);
      EXPECT_EQ(ihdr[8], c.depth);
      EXPECT_EQ(ihdr[9], c.colorType);
      EXPECT_EQ(ihdr[12], 0) << "never interlaced";
      // An assertion that stops here, because the palette is indexed below.
      ASSERT_EQ(chunks.count("PLTE"), c.plte ? 1u : 0u);
      if (c.plte) {
        const Bytes& plte = chunks["PLTE"].at(0);
        // The stored palette has as many entries as the image's: five colours in an 8-bit image
        // take 15 bytes and are not padded to 256 entries.
        ASSERT_EQ(plte.size(), 3u * static_cast<size_t>(g.PaletteCount()));
        for (int i = 0; i < g.PaletteCount(); ++i) {
          const TColor col = g.PaletteColors(i);
          EXPECT_EQ(RGB(plte[3 * i], plte[3 * i + 1], plte[3 * i + 2]), col) << "entry " << i;
        }
      }
      // The rows as the file holds them, decoded without our reader: red first for RGB.
      const std::vector<Bytes> rows = DecodeRows(file);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < w; ++x) {
          const Bytes& row = rows[static_cast<size_t>(y)];
          uint32_t v;
          if (c.bits == TBitCount::bc24) {
            v = RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            ASSERT_EQ(v, g.Pixels(x, y)) << x << "," << y;
          } else {
            const int d = c.depth, bit = x * d;
            // Picks one sample out of its byte, leftmost pixel in the high bits. At depth 4, pixel
            // 2 starts at bit 8, so it is row[1] shifted right by 8 - 4 - 0 = 4; pixel 3 starts at
            // bit 12 and needs no shift.
            v = (row[bit / 8] >> (8 - d - bit % 8)) & ((1u << d) - 1);
            ASSERT_EQ(v, g.PixelIndex(x, y)) << x << "," << y;
          }
        }
      }

      TPixelGraphic back;
      Read(file, back);
      ASSERT_EQ(back.Width(), w);
      ASSERT_EQ(back.Height(), 3);
      // The image must come back in the resolution it was written from, not just with equal
      // colours.
      ASSERT_EQ(back.BitCount(), c.bits);
      if (c.bits != TBitCount::bc24) {
        ASSERT_EQ(back.PaletteCount(), g.PaletteCount());
        for (int i = 0; i < g.PaletteCount(); ++i)
          EXPECT_EQ(back.PaletteColors(i), g.PaletteColors(i)) << "entry " << i;
      }
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back.PixelIndex(x, y), g.PixelIndex(x, y)) << x << "," << y;
    }
  }
}

TEST_F(PngTest, SavingThroughTheListsKeepsBlackWhiteAsPaletteAndGreysAsGrey) {
  TPixelGraphic bw;
  bw.SetSize(9, 2, TBitCount::bc1);
  bw.SetPaletteIdent(TPaletteIdent::pBlackWhite);
  bw.SetPixelIndex(8, 1, 1);
  TMemoryStream s1;
  // Goes through the image's own save method, which picks the writer by name, instead of the
  // helper that calls the writer directly.
  bw.SaveToStreamAs(s1, "png");
  auto c1 = ChunksOf(s1.Data());
  EXPECT_EQ(c1["IHDR"].at(0)[8], 1);
  EXPECT_EQ(c1["IHDR"].at(0)[9], 3);
  EXPECT_EQ(c1["PLTE"].at(0), (Bytes{0, 0, 0, 255, 255, 255}));

  TPixelGraphic grey;
  grey.SetSize(3, 3, TBitCount::bc8);
  grey.SetPaletteIdent(TPaletteIdent::pGray256);
  grey.SetPixelIndex(1, 1, 200);
  TMemoryStream s2;
  grey.SaveToStreamAs(s2, "png");
  auto c2 = ChunksOf(s2.Data());
  EXPECT_EQ(c2["IHDR"].at(0)[8], 8);
  EXPECT_EQ(c2["IHDR"].at(0)[9], 0);
  EXPECT_EQ(c2.count("PLTE"), 0u);

  TPixelGraphic back;
  // Saving left the position behind the last byte, so the stream is rewound before loading.
  s2.SetPosition(0);
  back.LoadFromStream(s2);
  // The file has no PLTE, so the grey palette has to be recognised from the header alone.
  EXPECT_EQ(back.PaletteIdent(), TPaletteIdent::pGray256);
  EXPECT_EQ(back.PixelIndex(1, 1), 200u);
}

TEST_F(PngTest, WriterStoresTheImageGammaOnlyWhenAsked) {
  struct Case {
    bool writeGamma;
    long double imageGamma;
    // The chunk stores the reciprocal, rounded: 100000 / 1.8 = 55555.6 gives 55556, and 100000 /
    // 2.2 = 45454.5 gives 45455.
    int expected;  // gAMA value x 100000; 0 = no chunk
  };
  const Case cases[] = {
      {true, 1.8L, 55556}, {true, 2.2L, 45455}, {true, 1.0L, 100000}, {false, 1.8L, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.writeGamma << " " << static_cast<double>(c.imageGamma));
    FileOptions.WriteGamma = c.writeGamma;
    TPixelGraphic g;
    FillPattern(g, 4, 4, TBitCount::bc24);
    g.SetImageGamma(c.imageGamma);
    auto chunks = ChunksOf(Write(g));
    if (c.expected == 0) {
      EXPECT_EQ(chunks.count("gAMA"), 0u);
    } else {
      ASSERT_EQ(chunks.count("gAMA"), 1u);
      EXPECT_EQ(static_cast<int>(GetU32(chunks["gAMA"][0].data())), c.expected);
    }
  }
}

TEST_F(PngTest, WriterReportsEveryRowAndIgnoresAbort) {
  TPixelGraphic g;
  FillPattern(g, 6, 5, TBitCount::bc8);
  // Must come after FillPattern, which sets the bit count the palette belongs to.
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  std::vector<std::pair<int, int>> steps;
  int starts = 0, ends = 0;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    steps.emplace_back(step, max);
    // Asks for an abort at each step. The steps and the pixels checked below show that the writer
    // carries on to the last row.
    abort = true;
  };
  const Bytes file = Write(g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // The writer's maximum is the last row's index, 4 for five rows. The reader reports the row
  // count instead, so its last step stays one below its maximum.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  TPixelGraphic back;
  Read(file, back);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(back.PixelIndex(x, y), g.PixelIndex(x, y));
}

// A stream that takes `room` bytes and then fails, like a full disk.
class FullStream : public TMemoryStream {
 public:
  explicit FullStream(size_t room) : room_(room) {}
  void Write(const void* buffer, size_t count) override {
    // A write that does not fit is refused whole, with nothing stored. Checking before the
    // subtraction also keeps the unsigned counter from wrapping.
    if (count > room_) throw EPGStreamError("disk full");
    room_ -= count;
    TMemoryStream::Write(buffer, count);
  }

 private:
  size_t room_;
};

TEST_F(PngTest, WriteFailuresRaiseThePngException) {
  TPixelGraphic g;
  FillPattern(g, 40, 40, TBitCount::bc24);
  // Lets the failure hit at different stages. 8 bytes hold just the signature; signature and
  // header take 8 + 25 = 33, so 40 runs out inside the next chunk.
  for (size_t room : {size_t{0}, size_t{8}, size_t{40}, size_t{100}}) {
    FullStream s(room);
    // The stream's own message must survive behind the PNG prefix, although the exception type
    // changes.
    EXPECT_EQ(PngError([&] { PngWriter().Write(s, g); }), "PNG: disk full") << room;
  }
  // An image that was never given a size has nothing to write, which must also surface as the PNG
  // exception.
  TPixelGraphic empty;
  EXPECT_TRUE(StartsWith(PngError([&] { Write(empty); }), "PNG: "));
}

// --- Reading: pixel formats ---

TEST_F(PngTest, GreyDepthsPickTheirFormatAndGreyPalette) {
  struct Case {
    int depth;
    TBitCount bits;
    TPaletteIdent kind;
  };
  const Case cases[] = {
      {1, TBitCount::bc1, TPaletteIdent::pBlackWhite}, {2, TBitCount::bc4, TPaletteIdent::pGray4},
      {4, TBitCount::bc4, TPaletteIdent::pGray16},     {8, TBitCount::bc8, TPaletteIdent::pGray256},
      {16, TBitCount::bc8, TPaletteIdent::pGray256},
  };
  for (const Case& c : cases) {
    for (int w : {1, 3, 4, 5, 13}) {
      SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << w);
      // The highest sample at this depth, which doubles as a mask: 3 at depth 2, 0xFFFF at depth
      // 16.
      const unsigned top = c.depth == 16 ? 0xFFFF : (1u << c.depth) - 1;
      auto sample = [&](int x, int y, int) {
        return static_cast<unsigned>(x * 7 + y * 3) * 2311u & top;
      };
      TPixelGraphic g;
      Read(MakePng(w, 4, c.depth, 0, sample), g);
      ASSERT_EQ(g.BitCount(), c.bits);
      EXPECT_EQ(g.PaletteIdent(), c.kind);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < w; ++x) {
          // 16-bit samples lose their low byte without rounding, so 0x12FF counts as 0x12.
          const unsigned expected = c.depth == 16 ? sample(x, y, 0) >> 8 : sample(x, y, 0);
          ASSERT_EQ(g.PixelIndex(x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(PngTest, TwoBitFilesSpreadToOneSamplePerNibble) {
  // Width 9 puts the last sample alone in the third byte of the packed row.
  const int w = 9, h = 3;
  // Uses all four sample values and shifts by two from row to row, so neither a swap within a byte
  // nor a row offset goes unnoticed.
  auto sample = [](int x, int y, int) { return static_cast<unsigned>(x + 2 * y) % 4; };

  TPixelGraphic grey;
  Read(MakePng(w, h, 2, 0, sample), grey);
  ASSERT_EQ(grey.BitCount(), TBitCount::bc4);
  EXPECT_EQ(grey.PaletteIdent(), TPaletteIdent::pGray4);
  // The palette keeps the file's four levels although a 4-bit image could address 16.
  ASSERT_EQ(grey.PaletteCount(), 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(grey.PixelIndex(x, y), sample(x, y, 0));

  const std::vector<TColor> colors{RGB(255, 0, 0), RGB(0, 128, 0), RGB(1, 2, 3), RGB(9, 9, 250)};
  TPixelGraphic pal;
  Read(MakePng(w, h, 2, 3, sample, {Plte(colors)}), pal);
  ASSERT_EQ(pal.BitCount(), TBitCount::bc4);
  // A palette file keeps its four entries too, in stored order, and the indices are widened
  // without being changed.
  ASSERT_EQ(pal.PaletteCount(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pal.PaletteColors(i), colors[static_cast<size_t>(i)]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(pal.PixelIndex(x, y), sample(x, y, 0));
}

TEST_F(PngTest, PaletteFilesKeepTheirPaletteAsStored) {
  const std::vector<TColor> colors{RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 0, 0)};
  for (int depth : {1, 4, 8}) {
    SCOPED_TRACE(depth);
    // One bit can address two entries, so the third colour is left out at depth 1. Black comes
    // last in the full list to show that entries are not sorted.
    const std::vector<TColor> used(colors.begin(), colors.begin() + (depth == 1 ? 2 : 3));
    auto sample = [&](int x, int y, int) { return static_cast<unsigned>(x + y) % used.size(); };
    TPixelGraphic g;
    Read(MakePng(7, 2, depth, 3, sample, {Plte(used)}), g);
    EXPECT_EQ(g.BitCount(), depth == 1   ? TBitCount::bc1
                            : depth == 4 ? TBitCount::bc4
                                         : TBitCount::bc8);
    ASSERT_EQ(g.PaletteCount(), static_cast<int>(used.size()));
    for (size_t i = 0; i < used.size(); ++i)
      EXPECT_EQ(g.PaletteColors(static_cast<int>(i)), used[i]);
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(g.PixelIndex(x, 1), sample(x, 1, 0));
  }
}

TEST_F(PngTest, ColourFilesBecomeTrueColourWithHighBytesOf16BitSamples) {
  // Distinct channels catch a red/blue swap; 16-bit low bytes must not leak into the result.
  auto sample8 = [](int x, int y, int c) {
    return static_cast<unsigned>(x * 30 + y * 5 + c * 70) & 0xFF;
  };
  // The shift binds tighter than the or: the 8-bit value 0x46 becomes 0x46A5, whose high byte must
  // come back as 0x46.
  auto sample16 = [&](int x, int y, int c) { return sample8(x, y, c) << 8 | 0xA5; };
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    TPixelGraphic g;
    // The two lambdas have different types, so both arms are wrapped in SampleFn to give the
    // conditional a common one.
    Read(MakePng(5, 3, depth, 2, depth == 8 ? SampleFn(sample8) : SampleFn(sample16)), g);
    ASSERT_EQ(g.BitCount(), TBitCount::bc24);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(g.Pixels(x, y), RGB(sample8(x, y, 0), sample8(x, y, 1), sample8(x, y, 2)));
  }
  const TGraphicInfo info = Info(MakePng(5, 3, 16, 2, sample16));
  // The header query describes the file and not the loaded image: 3 samples of 16 bits are 48,
  // although the image has 24 bits per pixel.
  EXPECT_EQ(info.BitsPerPixel, 48);
  EXPECT_EQ(info.Colors, "?");
}

TEST_F(PngTest, InterlacedFilesReadLikeTheirProgressiveTwins) {
  struct Case {
    int w, h, depth, colorType;
  };
  // 1x1 and 3x2 leave some of the seven passes empty.
  const Case cases[] = {{13, 11, 8, 2}, {1, 1, 8, 2}, {3, 2, 8, 0},
                        {10, 9, 2, 0},  {9, 7, 1, 0}, {12, 5, 16, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << " depth " << c.depth << " type " << c.colorType);
    const unsigned mask = c.depth == 16 ? 0xFFFF : (1u << c.depth) - 1;
    auto sample = [&](int x, int y, int ch) {
      // Full alpha keeps the background out of the result, so the comparison is about pixel
      // placement.
      if (c.colorType == 6 && ch == 3) return mask;  // opaque
      return static_cast<unsigned>(x * 37 + y * 11 + ch * 101) * 977u & mask;
    };
    // The same samples are stored both ways. Comparing the two images needs no knowledge of how
    // the reader converts the depth.
    TPixelGraphic flat, laced;
    Read(MakePng(c.w, c.h, c.depth, c.colorType, sample), flat);
    Read(MakePng(c.w, c.h, c.depth, c.colorType, sample, {}, true), laced);
    ASSERT_EQ(laced.BitCount(), flat.BitCount());
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(laced.PixelIndex(x, y), flat.PixelIndex(x, y));
  }
}

// --- Reading: transparency ---

TEST_F(PngTest, AlphaIsComposedOverTheFileBackgroundOrTheImageBackground) {
  const TColor imageBg = RGB(10, 200, 90);
  // In a grey file the image's background comes out as the mean of its channels, 300 / 3 = 100.
  // The 2-bit case expects 85 instead, the nearest of its four levels 0, 85, 170 and 255.
  const uint8_t imageGrey = (10 + 200 + 90) / 3;
  struct Case {
    const char* name;
    Bytes file;
    TColor fileBg;          // the bKGD colour: pixel (0, 0) and the image's background
    TColor opaque;          // pixel (1, 0), whichever background
    TColor transparentOff;  // pixel (0, 0) composed over imageBg
  };
  // Pixel 0 is fully transparent but stores grey 0x33, which must not show; pixel 1 is opaque.
  auto greyAlpha = [](int x, int, int c) {
    return c == 0 ? (x == 0 ? 0x33u : 0x77u) : x == 0 ? 0u : 255u;
  };
  auto rgba8 = [](int x, int, int c) {
    return c == 3 ? (x == 0 ? 0u : 255u) : static_cast<unsigned>(x == 0 ? 1 + c : 9 - c);
  };
  // The opaque pixel holds 0xAB00, 0xBC11 and 0xCD22, so the expected high bytes are AB, BC and
  // CD.
  auto rgba16 = [](int x, int, int c) {
    return c == 3   ? (x == 0 ? 0u : 0xFFFFu)
           : x == 0 ? 0x0102u
                    : 0xAB00u + static_cast<unsigned>(c) * 0x1111u;
  };
  // Pixel 0 equals the colour key 50, 50, 50 and so is transparent. Pixel 1 differs from it in
  // each channel.
  auto rgbKey = [](int x, int, int c) { return x == 0 ? 50u : 60u + static_cast<unsigned>(c); };
  // Sample 0 is the key and 3 is white. The file's background sample 2 scales to 2 * 85 = 170.
  auto grey2Key = [](int x, int, int) { return x == 0 ? 0u : 3u; };
  const Case cases[] = {
      {"grey alpha 8", MakePng(2, 1, 8, 4, greyAlpha, {Raw("bKGD", U16s({0x40}))}), Gray(0x40),
       Gray(0x77), Gray(imageGrey)},
      {"rgba 8", MakePng(2, 1, 8, 6, rgba8, {Raw("bKGD", U16s({0x12, 0x56, 0x9A}))}),
       RGB(0x12, 0x56, 0x9A), RGB(9, 8, 7), imageBg},
      // 16-bit backgrounds come down to their high bytes like the pixels.
      {"rgba 16", MakePng(2, 1, 16, 6, rgba16, {Raw("bKGD", U16s({0x1234, 0x5678, 0x9ABC}))}),
       RGB(0x12, 0x56, 0x9A), RGB(0xAB, 0xBC, 0xCD), imageBg},
      {"rgb 8 with colour key",
       MakePng(2, 1, 8, 2, rgbKey,
               {Raw("bKGD", U16s({0xF0, 0x0F, 0x80})), Raw("tRNS", U16s({50, 50, 50}))}),
       RGB(0xF0, 0x0F, 0x80), RGB(60, 61, 62), imageBg},
      // Background and key are samples at the file's depth: grey 2 of 0..3.
      {"grey 2 with key",
       MakePng(2, 1, 2, 0, grey2Key, {Raw("bKGD", U16s({2})), Raw("tRNS", U16s({0}))}), Gray(170),
       Gray(255), Gray(85)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // With the option on, the file's background wins over the one set below and also replaces it
      // in the image.
      FileOptions.PNGUseBackground = true;
      TPixelGraphic g;
      g.SetBackGroundColor(imageBg);
      Read(c.file, g);
      EXPECT_EQ(g.Pixels(0, 0), c.fileBg);
      EXPECT_EQ(g.Pixels(1, 0), c.opaque);
      EXPECT_EQ(g.BackGroundColor(), c.fileBg);
    }
    {
      // With the option off, the bKGD chunk is ignored and the pixels are composed over the
      // image's own background.
      FileOptions.PNGUseBackground = false;
      TPixelGraphic g;
      g.SetBackGroundColor(imageBg);
      Read(c.file, g);
      EXPECT_EQ(g.Pixels(0, 0), c.transparentOff);
      EXPECT_EQ(g.Pixels(1, 0), c.opaque);
      // The image's background is required to stay exactly as set for true colour alone; the grey
      // cases end up as indexed images.
      if (g.BitCount() == TBitCount::bc24) {
        EXPECT_EQ(g.BackGroundColor(), imageBg);
      }
    }
  }
}

TEST_F(PngTest, AlphaWithoutBackgroundChunkUsesTheImageBackgroundAndBlends) {
  // alpha 0, 128 and 255 over the image's background; no gAMA, so the blend is linear in the
  // stored values.
  auto rgba = [](int x, int, int c) {
    return c == 3 ? (x == 0 ? 0u : x == 1 ? 128u : 255u) : 200u;
  };
  TPixelGraphic g;
  g.SetBackGroundColor(RGB(0, 100, 250));
  Read(MakePng(3, 1, 8, 6, rgba), g);
  EXPECT_EQ(g.Pixels(0, 0), RGB(0, 100, 250));
  const TColor half = g.Pixels(1, 0);
  // At alpha 128 the channels work out to about 100.4, 150.2 and 224.9. The tolerance of 1 leaves
  // the way of rounding open.
  EXPECT_NEAR(GetRValue(half), 200 * 128 / 255.0, 1);
  EXPECT_NEAR(GetGValue(half), (200 * 128 + 100 * 127) / 255.0, 1);
  EXPECT_NEAR(GetBValue(half), (200 * 128 + 250 * 127) / 255.0, 1);
  EXPECT_EQ(g.Pixels(2, 0), RGB(200, 200, 200));
  EXPECT_EQ(g.BackGroundColor(), RGB(0, 100, 250));
}

TEST_F(PngTest, TransparentPaletteEntriesKeepTheirStoredColours) {
  const std::vector<TColor> colors{RGB(10, 20, 30), RGB(200, 100, 50)};
  auto sample = [](int x, int, int) { return static_cast<unsigned>(x % 2); };
  for (bool withBkgd : {false, true}) {
    SCOPED_TRACE(withBkgd);
    // The tRNS chunk is shorter than the palette: its single 0 makes entry 0 transparent, and
    // entries without a value are opaque.
    std::vector<Chunk> extra{Plte(colors), Raw("tRNS", {0})};
    // In a palette file the background is one byte, an index into the palette.
    if (withBkgd) extra.push_back(Raw("bKGD", {1}));
    TPixelGraphic g;
    // White is in neither palette entry, so composing over it would change entry 0 and be noticed.
    g.SetBackGroundColor(RGB(255, 255, 255));
    Read(MakePng(4, 2, 8, 3, sample, extra), g);
    ASSERT_EQ(g.PaletteCount(), 2);
    EXPECT_EQ(g.PaletteColors(0), colors[0]);
    EXPECT_EQ(g.PaletteColors(1), colors[1]);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(g.PixelIndex(x, 0), sample(x, 0, 0));
    // The file's background names palette entry 1.
    if (withBkgd) {
      EXPECT_EQ(g.BackGroundColor(), colors[1]);
    }
  }
}

// --- Reading: gamma ---

TEST_F(PngTest, FileGammaBecomesTheImageGamma) {
  // Set apart from the gammas of the two chunks, so the case without a chunk shows that the
  // screen's value was taken.
  FileOptions.ScreenGamma = 2.0L;
  auto sample = [](int, int, int) { return 128u; };
  struct Case {
    std::vector<Chunk> extra;
    long double expected;
  };
  const Case cases[] = {
      {{Gama(45455)}, 2.2L}, {{Gama(100000)}, 1.0L}, {{}, 2.0L},  // no chunk: the screen's
  };
  for (const Case& c : cases) {
    TPixelGraphic g;
    // No case expects this value; it proves that reading overwrites whatever the image had before.
    g.SetImageGamma(5.0L);
    Read(MakePng(1, 1, 8, 0, sample, c.extra), g);
    EXPECT_NEAR(static_cast<double>(g.ImageGamma()), static_cast<double>(c.expected), 1e-3);
  }
}

TEST_F(PngTest, LoadingAFileOfGamma045DarkensItTowardsTheScreen) {
  TPixelGraphic g;
  TMemoryStream s(MakePng(1, 1, 8, 0, [](int, int, int) { return 128u; }, {Gama(45455)}));
  g.LoadFromStream(s);
  // The exponent is the file's gamma over the screen's, 2.2 / 1.8 = 1.22, which takes 128 down to
  // about 110. The screen gamma is left at its default here, which the test takes to be 1.8.
  const double expected = 255 * std::pow(128 / 255.0, 2.2 / 1.8);
  EXPECT_NEAR(GetRValue(g.Pixels(0, 0)), expected, 1);
  // After the correction the image carries the screen's gamma; a second correction from the file's
  // value would darken it again.
  EXPECT_NEAR(static_cast<double>(g.ImageGamma()), 1.8, 1e-9);
}

// An sRGB chunk makes the library act as if gAMA and cHRM were there; neither a gamma
// correction nor the chunk list may believe it.
TEST_F(PngTest, OnlyAGamaChunkOfTheFileCorrectsAndOnlyChunksInTheFileAreNamed) {
  FileOptions.ScreenGamma = 1.8L;
  auto grey = [](int, int, int) { return 128u; };
  const Chunk srgb = Raw("sRGB", {0});
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    long double imageGamma;
    const char* options;
  };
  const Case cases[] = {
      {"sRGB only", {srgb}, 1.8L, ""},
      {"gAMA only", {Gama(100000)}, 1.0L, "(gama)"},
      {"sRGB and gAMA", {srgb, Gama(45455)}, 2.2L, "(gama)"},
      {"none", {}, 1.8L, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakePng(1, 1, 8, 0, grey, c.chunks);
    TPixelGraphic g;
    // Turns a library warning into an exception, so the case also fails if one of these chunk
    // combinations draws a warning.
    g.SetReadWarningAction(TPGWarningAction::pgwaRaise);
    Read(file, g);
    EXPECT_NEAR(static_cast<double>(g.ImageGamma()), static_cast<double>(c.imageGamma), 1e-3);
    EXPECT_EQ(Info(file).Options, c.options);
    // Loaded the way the program loads: mid-grey stays mid-grey unless the file says otherwise.
    TMemoryStream stream{Bytes(file)};
    TPixelGraphic loaded;
    loaded.LoadFromStream(stream);
    // An exact comparison is fine because both sides come from the same literal. The cases with
    // another gamma are checked above through the image's gamma alone.
    if (c.imageGamma == 1.8L) {
      EXPECT_EQ(GetRValue(loaded.Pixels(0, 0)), 128);
    }
  }
}

// --- Header information ---

TEST_F(PngTest, InfoDescribesTheHeader) {
  auto zero = [](int, int, int) { return 0u; };
  const std::vector<TColor> four{0, RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)};
  // These payloads need their exact lengths of 7, 9, 9 and 32 bytes. The library warns about a
  // chunk of the wrong length, and the header query raises on warnings.
  const Bytes time{0x07, 0xD0, 1, 2, 3, 4, 5};
  const Bytes offs{0, 0, 0, 1, 0, 0, 0, 2, 0};
  const Bytes phys{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};
  // Built in a lambda that is called at once, so the result can be const although it is assembled
  // step by step.
  const Bytes chrm = [] {
    Bytes b;
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
      PutU32(b, v);
    return b;
  }();
  struct Case {
    const char* name;
    Bytes file;
    std::string subType, options;
    // Depth times samples per pixel, with alpha counted: 8-bit grey with alpha gives 16, 16-bit
    // RGB with alpha 64.
    int bitsPerPixel;
    // The number of values those bits can hold, with a question mark when alpha is among them, and
    // a bare question mark at 48 bits and above.
    std::string colors;
  };
  // In the last case the order is shuffled within PNG's own rules: gAMA, cHRM and sBIT stay before
  // PLTE, while hIST, bKGD and tRNS follow it. hIST has one entry for each of the four palette
  // colours.
  const Case cases[] = {
      {"grey 8", MakePng(3, 2, 8, 0, zero), "GrayScale", "", 8, "256"},
      {"grey 1", MakePng(3, 2, 1, 0, zero), "GrayScale", "", 1, "2"},
      {"grey 2", MakePng(3, 2, 2, 0, zero), "GrayScale", "", 2, "4"},
      {"grey alpha 8", MakePng(3, 2, 8, 4, zero), "GrayScale, alpha", "", 16, "64K?"},
      {"grey alpha 16", MakePng(3, 2, 16, 4, zero), "GrayScale, alpha", "", 32, "16.7M?"},
      {"palette 4", MakePng(3, 2, 4, 3, zero, {Plte(four)}), "palette", "(plte)", 4, "16"},
      {"rgb interlaced", MakePng(3, 2, 8, 2, zero, {}, true), "RGB, interlaced", "", 24, "16.7M"},
      {"rgba interlaced", MakePng(3, 2, 8, 6, zero, {}, true), "RGB, alpha, interlaced", "", 32,
       "16.7M?"},
      {"rgba 16", MakePng(3, 2, 16, 6, zero), "RGB, alpha", "", 64, "?"},
      {"offs only", MakePng(3, 2, 8, 2, zero, {Raw("oFFs", offs)}), "RGB", "(offs)", 24, "16.7M"},
      // Written in another order than the one the names come in.
      {"every chunk",
       MakePng(3, 2, 2, 3, zero,
               {Raw("tIME", time), Raw("pHYs", phys), Raw("oFFs", offs), Gama(45455),
                Raw("cHRM", chrm), Raw("sBIT", {8, 8, 8}), Plte(four),
                Raw("hIST", U16s({1, 2, 3, 4})), Raw("bKGD", {2}), Raw("tRNS", {0})}),
       "palette", "(gama, sbit, chrm, plte, trns, bkgd, hist, phys, offs, time)", 2, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TGraphicInfo info = Info(c.file);
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.Options, c.options);
    EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(info.Colors, c.colors);
    EXPECT_EQ(info.Width, 3);
    EXPECT_EQ(info.Height, 2);
    EXPECT_EQ(info.GraphicCount, 1);
  }
}

TEST_F(PngTest, FileInfoNamesTheFormat) {
  // The process id keeps test runs in parallel from sharing, and deleting, each other's file.
  const fs::path name =
      fs::temp_directory_path() / ("orv_png_info_" + std::to_string(::getpid()) + ".png");
  const Bytes file = MakePng(4, 6, 8, 2, [](int, int, int) { return 1u; }, {Gama(45455)});
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file is closed before it is opened for reading.
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TFileInfo info;
  EXPECT_TRUE(GetFileInfo(name.string(), 0, info));
  EXPECT_EQ(info.Type, "Portable Network Graphics");
  EXPECT_EQ(info.Info.Options, "(gama)");
  EXPECT_EQ(info.Info.Width, 4);
  EXPECT_EQ(info.Info.Height, 6);
  fs::remove(name);
}

// --- Warnings ---

// A file whose gAMA chunk fails its checksum: the library warns and drops the chunk.
Bytes FileWithBadAncillaryCrc() {
  std::vector<Chunk> chunks{IHDR(2, 2, 8, 0)};
  Chunk g = Gama(45455);
  // The damage is confined to a chunk that a decoder can do without. In IHDR or IDAT the same
  // fault is an error and not a warning.
  g.badCrc = true;
  chunks.push_back(g);
  chunks.push_back(IDAT(Scanlines(
      2, 2, 8, 1, [](int x, int y, int) { return static_cast<unsigned>(x + 10 * y); }, false)));
  chunks.push_back(IEND());
  return BuildPng(chunks);
}

TEST_F(PngTest, WarningsFollowTheImagesWarningAction) {
  struct Call {
    std::string caption, text;
    bool withCancel;
  };
  struct Case {
    TPGWarningAction action;
    // What the installed handler returns. It makes a difference in the OK/Cancel cases, where
    // false means cancel.
    bool answer;
    bool loads;
    // Whether the handler is called at all. Ignoring and raising must both manage without it.
    bool asks;
    bool withCancel;
  };
  const Case cases[] = {
      {TPGWarningAction::pgwaIgnore, false, true, false, false},
      {TPGWarningAction::pgwaOKBox, true, true, true, false},
      {TPGWarningAction::pgwaOKCancelBox, true, true, true, true},
      {TPGWarningAction::pgwaOKCancelBox, false, false, true, true},
      {TPGWarningAction::pgwaRaise, true, false, false, false},
  };
  const Bytes file = FileWithBadAncillaryCrc();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.action) << " answer " << c.answer);
    std::vector<Call> calls;
    // The lambda refers to the call list and the case, both of which are declared before the scope
    // and so outlive it.
    WarningHandlerScope scope(
        [&](const std::string& caption, const std::string& text, bool cancel) {
          calls.push_back({caption, text, cancel});
          return c.answer;
        });
    TPixelGraphic g;
    g.SetReadWarningAction(c.action);
    if (c.loads) {
      Read(file, g);
      // 1 + 10 * 1 = 11, the last pixel, which shows that reading went on past the dropped chunk.
      EXPECT_EQ(g.PixelIndex(1, 1), 11u);
      EXPECT_NEAR(static_cast<double>(g.ImageGamma()), 1.8, 1e-9) << "the bad chunk is dropped";
    } else {
      const std::string message = PngError([&] { Read(file, g); });
      // Raising passes on the library's warning text, while a cancelled question gives a fixed
      // message of its own.
      if (c.action == TPGWarningAction::pgwaRaise)
        EXPECT_EQ(message, "PNG: gAMA: CRC error");
      else
        EXPECT_EQ(message, "PNG: Operation aborted on user request");
    }
    ASSERT_EQ(calls.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(calls[0].caption, "PNG Warning");
      EXPECT_EQ(calls[0].text, "gAMA: CRC error");
      EXPECT_EQ(calls[0].withCancel, c.withCancel);
    }
  }
}

TEST_F(PngTest, InfoRaisesOnWarningsWithoutAsking) {
  // The handler would agree to go on, so the exception shows that it was never consulted.
  int asked = 0;
  WarningHandlerScope scope([&](const std::string&, const std::string&, bool) {
    ++asked;
    return true;
  });
  EXPECT_EQ(PngError([] { Info(FileWithBadAncillaryCrc()); }), "PNG: gAMA: CRC error");
  EXPECT_EQ(asked, 0);
}

TEST_F(PngTest, AHandlerThatThrowsIsHeardAsItThrew) {
  WarningHandlerScope scope([](const std::string&, const std::string&, bool) -> bool {
    // An exception that is not a PNG one. It has to cross the decoding library and arrive with its
    // type and text intact, so PngError cannot be used for this check.
    throw std::logic_error("handler gave up");
  });
  TPixelGraphic g;
  g.SetReadWarningAction(TPGWarningAction::pgwaOKBox);
  try {
    Read(FileWithBadAncillaryCrc(), g);
    ADD_FAILURE() << "nothing raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "handler gave up");
  }
}

// --- Errors ---

TEST_F(PngTest, ImageIndexOtherThanZeroIsRefused) {
  const Bytes file = MakePng(2, 2, 8, 0, [](int, int, int) { return 1u; });
  TPixelGraphic g;
  for (int index : {1, -1}) {
    // A fresh stream for each call, so the index is the one thing wrong and an advanced position
    // cannot cause the error.
    TReadOnlyMemoryStream s1(file), s2(file);
    EXPECT_EQ(PngError([&] { PngReader().Read(s1, g, index); }), "PNG: Index invalid");
    EXPECT_EQ(PngError([&] { PngReader().GetInfo(s2, index); }), "PNG: Invalid value for Index");
  }
}

TEST_F(PngTest, BrokenFilesRaiseThePngException) {
  auto sample = [](int x, int y, int c) { return static_cast<unsigned>(x * 3 + y * 5 + c); };
  const Bytes good = MakePng(16, 16, 8, 2, sample, {Gama(45455)});

  // A checksum fault in a chunk the image cannot do without is fatal, whatever the warning action.
  Chunk badIhdr = IHDR(16, 16, 8, 2);
  badIhdr.badCrc = true;
  Chunk badIdat = IDAT(Scanlines(16, 16, 8, 3, sample, false));
  badIdat.badCrc = true;
  // 0x5A cannot begin a zlib stream: its low four bits are 10, where deflate requires 8. The chunk
  // around it gets a correct checksum, so the failure comes from inflating.
  Bytes garbageIdat(40, 0x5A);
  struct Case {
    const char* name;
    Bytes file;
    std::string message;  // empty: any "PNG: " message
  };
  std::vector<Case> cases = {
      {"IHDR checksum", BuildPng({badIhdr, IDAT(Scanlines(16, 16, 8, 3, sample, false)), IEND()}),
       "PNG: IHDR: CRC error"},
      {"IDAT checksum", BuildPng({IHDR(16, 16, 8, 2), badIdat, IEND()}), "PNG: IDAT: CRC error"},
      {"IDAT not deflate", BuildPng({IHDR(16, 16, 8, 2), Raw("IDAT", garbageIdat), IEND()}), ""},
      {"zero width", BuildPng({IHDR(0, 16, 8, 2), IEND()}), ""},
      {"bad depth", BuildPng({IHDR(4, 4, 3, 0), IEND()}), ""},
      {"palette without PLTE", MakePng(4, 4, 8, 3, [](int, int, int) { return 0u; }), ""},
      {"signature only", Bytes(std::begin(kSignature), std::end(kSignature)),
       "PNG: Unexpected end of file"},
  };
  // A text chunk that claims 2 GB in a file of a few dozen bytes: refused before the library
  // reserves and clears that much.
  Bytes claim = BuildPng({IHDR(32, 32, 4, 0)});
  // The length is 0x7A000000, about 2.05 billion, still below PNG's limit of 2^31 - 1. It
  // therefore cannot be refused as malformed, only by comparing it with the 47 bytes that the file
  // has.
  claim.insert(claim.end(), {0x7A, 0, 0, 0, 'i', 'T', 'X', 't', 'T', 'i', 't', 'l', 'e', 0});
  cases.push_back({"a chunk longer than the file", claim, "PNG: Unexpected end of file"});
  Bytes garbage(std::begin(kSignature), std::end(kSignature));
  for (int i = 0; i < 200; ++i)
    garbage.push_back(static_cast<uint8_t>(i * 97 + 13));
  cases.push_back({"garbage after the signature", garbage, ""});
  // Cut anywhere: in the header, inside the pixel data, before IEND.
  for (size_t cut : {size_t{12}, size_t{20}, size_t{33}, size_t{50}, good.size() / 2,
                     good.size() - 13, good.size() - 1}) {
    // IHDR ends at byte 33, gAMA at 49, and IEND takes the last 12. So the cuts fall after IHDR's
    // length, in its data, between two chunks, in IDAT's length, in the pixel data, one byte short
    // of IDAT's checksum, and in IEND's checksum.
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut)),
                     "PNG: Unexpected end of file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    const std::string read = PngError([&] { Read(c.file, g); });
    EXPECT_TRUE(StartsWith(read, "PNG: ")) << read;
    if (!c.message.empty()) {
      EXPECT_EQ(read, c.message);
    }
  }
  // Headers alone are enough for the header query.
  EXPECT_EQ(Info(Bytes(good.begin(), good.end() - 12)).Width, 16);
  // The header query stops where the image data begins, so the bad checksum of the IDAT chunk is
  // not noticed.
  EXPECT_EQ(Info(BuildPng({IHDR(16, 16, 8, 2), badIdat})).Width, 16);
  EXPECT_EQ(PngError([&] { Info(BuildPng({badIhdr})); }), "PNG: IHDR: CRC error");
}

TEST_F(PngTest, AFailedReadLeavesTheImageSizedAndPartlyFilled) {
  // Noise does not compress, and small IDAT chunks let the first rows arrive before the cut.
  auto sample = [](int x, int y, int) {
    // Takes the top 8 bits of a wrapped 32-bit product, so the result fits a sample without a
    // mask.
    return (static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 24;
  };
  const Chunk whole = IDAT(Scanlines(64, 64, 8, 1, sample, false));
  std::vector<Chunk> chunks{IHDR(64, 64, 8, 0)};
  // Cuts one deflate stream into pieces of 256 bytes, each with its own length and checksum from
  // BuildPng. The last piece is shorter, hence the minimum.
  for (size_t at = 0; at < whole.data.size(); at += 256)
    chunks.push_back(Raw("IDAT", Bytes(whole.data.begin() + static_cast<long>(at),
                                       whole.data.begin() + static_cast<long>(std::min(
                                                                at + 256, whole.data.size())))));
  chunks.push_back(IEND());
  const Bytes good = BuildPng(chunks);
  const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  TPixelGraphic g;
  EXPECT_EQ(PngError([&] { Read(cut, g); }), "PNG: Unexpected end of file");
  // The error must not reset the image: its size remains, and the rows decoded before the cut keep
  // their pixels.
  EXPECT_EQ(g.Width(), 64);
  EXPECT_EQ(g.Height(), 64);
  for (int x = 0; x < 64; ++x)
    ASSERT_EQ(g.PixelIndex(x, 0), sample(x, 0, 0)) << x;
}

// A stream whose reads fail outright, like a vanished network share.
class FailingStream : public TReadOnlyMemoryStream {
 public:
  // failAfter is the number of bytes that can be asked for before the stream gives out.
  FailingStream(const Bytes& data, size_t failAfter)
      : TReadOnlyMemoryStream(data), failAfter_(failAfter) {}
  size_t Read(void* buffer, size_t count) override {
    // Throws instead of returning a short count, which a reader could take for the end of the
    // file.
    if (count > failAfter_) throw EPGStreamError("device gone");
    // Charges what was asked for, even if the base class delivers less.
    failAfter_ -= count;
    return TReadOnlyMemoryStream::Read(buffer, count);
  }

 private:
  size_t failAfter_;
};

TEST_F(PngTest, StreamFailuresRaiseThePngException) {
  const Bytes file = MakePng(8, 8, 8, 2, [](int x, int, int) { return static_cast<unsigned>(x); });
  // Fails on the first read, after the signature, and after signature and header (33 bytes) inside
  // the next chunk.
  for (size_t after : {size_t{0}, size_t{8}, size_t{40}}) {
    FailingStream s(file, after);
    TPixelGraphic g;
    // As when writing, the stream's text is kept behind the PNG prefix.
    EXPECT_EQ(PngError([&] { PngReader().Read(s, g, 0); }), "PNG: device gone") << after;
  }
}

// --- Progress ---

struct ProgressLog {
  int starts = 0, ends = 0;
  std::vector<std::pair<int, int>> steps;
  // The callbacks hold a pointer to this log, so it must stay in place and outlive their use; the
  // tests declare it before the image. Steps count from 0, so the default of -1 never aborts.
  void Attach(TPixelGraphic& g, int abortAt = -1) {
    g.OnProgressStart = [this](TPixelGraphic&) { ++starts; };
    g.OnProgressEnd = [this](TPixelGraphic&) { ++ends; };
    g.OnProgress = [this, abortAt](TPixelGraphic&, int step, int max, bool& abort) {
      steps.emplace_back(step, max);
      // Assigned at each step, so the flag is cleared as well as set.
      abort = step == abortAt;
    };
  }
};

TEST_F(PngTest, ProgressCountsRowsOfEveryPass) {
  auto sample = [](int x, int y, int) { return static_cast<unsigned>(x + y); };
  {
    ProgressLog log;
    TPixelGraphic g;
    log.Attach(g);
    Read(MakePng(5, 3, 8, 0, sample), g);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.ends, 1);
    // The maximum is the row count, so the last step reported is 2 of 3.
    EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
  }
  {
    ProgressLog log;
    TPixelGraphic g;
    log.Attach(g);
    Read(MakePng(5, 3, 8, 0, sample, {}, true), g);
    // Seven passes of 3 rows. Each pass counts the full image height, even the one that has no
    // pixels at this size, so the numbers rise evenly from 0 to 20.
    ASSERT_EQ(log.steps.size(), 21u);
    for (int i = 0; i < 21; ++i)
      EXPECT_EQ(log.steps[static_cast<size_t>(i)], std::make_pair(i, 21));
  }
}

TEST_F(PngTest, AbortStopsReadingQuietly) {
  auto sample = [](int, int, int) { return 0x80u; };
  const Bytes file = MakePng(4, 6, 8, 0, sample);
  // Without its IEND the file would fail at the end chunks, which an abort never reads.
  const Bytes noEnd(file.begin(), file.end() - 12);
  ProgressLog log;
  TPixelGraphic g;
  // Aborts at step 2, the third call.
  log.Attach(g, 2);
  Read(noEnd, g);
  EXPECT_EQ(log.steps.size(), 3u);
  EXPECT_EQ(log.ends, 1);
  EXPECT_EQ(g.Height(), 6);
  // A step is reported after its row has been stored: row 2 is there, and row 3 still holds the
  // zeros of the new image.
  EXPECT_EQ(g.PixelIndex(0, 2), 0x80u);
  EXPECT_EQ(g.PixelIndex(0, 3), 0u);

  // An abort in the first pass of an interlaced file ends every pass.
  ProgressLog laced;
  TPixelGraphic h;
  laced.Attach(h, 1);
  Read(MakePng(4, 6, 8, 0, sample, {}, true), h);
  // Steps 0 and 1 and nothing from a later pass, so the abort leaves the loop over the passes too.
  EXPECT_EQ(laced.steps.size(), 2u);

  // A 2-bit file stays unexpanded when aborted; the expansion would misread partial rows.
  ProgressLog two;
  TPixelGraphic t;
  two.Attach(t, 0);
  Read(MakePng(4, 2, 2, 0, [](int, int, int) { return 3u; }), t);
  // After expansion each sample would take four bits and this byte would be 0x33.
  EXPECT_EQ(t.ScanLine(0)[0], 0xFF);  // four 2-bit samples, as read
}

TEST_F(PngTest, AProgressHandlerThatThrowsEndsTheReadAndItsProgress) {
  ProgressLog log;
  TPixelGraphic g;
  log.Attach(g);
  // Replaces just the step callback; the counters for start and end stay attached.
  g.OnProgress = [](TPixelGraphic&, int step, int, bool&) {
    if (step == 1) throw std::runtime_error("stop");
  };
  // The handler's exception must arrive with its own type and not as a PNG error.
  EXPECT_THROW(Read(MakePng(3, 3, 8, 2, [](int, int, int) { return 1u; }), g), std::runtime_error);
  EXPECT_EQ(log.starts, 1);
  // The end callback fires on the way out, so whatever the start callback opened can be closed.
  EXPECT_EQ(log.ends, 1);
}

// --- Real-world files ---

// What a PNG file says about its samples before its image data.
struct PngFacts {
  // Remains 0 if no IHDR of the right length is found.
  int depth = 0;
  bool transparent = false;  // an alpha channel or a tRNS chunk
  double gamma = 0;          // of its own gAMA chunk; 0 without one
};

// Walks the chunk headers without using our reader or the library, so that mistakes in those do
// not colour the comparison.
PngFacts FactsOf(const fs::path& file) {
  const Bytes d = test::ReadFileBytes(file);
  auto u32 = [&](size_t at) {
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
  };
  PngFacts facts;
  for (size_t at = 8; at + 12 <= d.size();) {
    const uint32_t length = u32(at);
    const std::string type(d.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           d.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // Stops at the image data, or at a chunk that claims to reach past the end of the file, before
    // any of its data is read.
    if (type == "IDAT" || at + 12 + length > d.size()) break;
    if (type == "IHDR" && length == 13) {
      // The data starts 8 bytes into the chunk, so 16 and 17 are offsets 8 and 9 of the header:
      // depth and colour type.
      facts.depth = d[at + 16];
      // Bit 4 of the colour type marks an alpha channel, as in types 4 and 6.
      facts.transparent = (d[at + 17] & 4) != 0;
    }
    if (type == "tRNS") facts.transparent = true;
    // Kept as stored, so 45455 becomes 0.45455 and not its reciprocal 2.2.
    if (type == "gAMA" && length == 4) facts.gamma = u32(at + 8) / 1e5;
    at += 12 + length;
  }
  return facts;
}

// ImageMagick's options for showing `file` as a load of ours does. ImageMagick is to leave the
// samples as they are, and to show transparency over the background our reader composes with
// (`flatten`) or not at all. That background is its colour before the gamma correction (which
// changes palette entries, but not the background of a true-colour picture), at 16 bits the
// 8-bit value x 256 as the reader hands it to libpng. Then, as our reader does, 16-bit samples
// keep their high byte (ImageMagick would round), composed 8-bit ones are rounded as libpng
// rounds them, and the gamma is corrected from the file's gAMA to the screen's, rounding.
std::string PeerOptions(const fs::path& file, bool flatten) {
  const PngFacts facts = FactsOf(file);
  std::string text = "-set colorspace sRGB";
  char part[160];
  if (!flatten) {
    text += " -alpha off";
  } else {
    // The picture is loaded once without correction just to learn the background. The options are
    // put back right after the load because the exponent below and later loads depend on them, and
    // the corpus test has no fixture to restore them.
    const TFileOptions saved = FileOptions;
    FileOptions.GammaCorrectionOnRead = false;
    TPixelGraphic uncorrected;
    // A warning here must not put up a question; the load under test deals with it in its own way.
    uncorrected.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    uncorrected.LoadFromFile(file.string());
    FileOptions = saved;
    const TColor bg = uncorrected.BackGroundColor();
    text += " -background '#";
    for (const int c : {GetRValue(bg), GetGValue(bg), GetBValue(bg)}) {
      // Channels 12, 56 and 9a become #12569a at 8 bits and #120056009a00 at 16.
      std::snprintf(part, sizeof part, facts.depth == 16 ? "%02x00" : "%02x", c);
      text += part;
    }
    text += "' -flatten";
  }
  // For a file gamma of 0.45455 and a screen gamma of 1.8 this is 1 / 0.81819 = 1.222. Without a
  // gAMA chunk nothing is corrected.
  double exponent =
      facts.gamma > 0 ? 1 / (facts.gamma * static_cast<double>(FileOptions.ScreenGamma)) : 1;
  // A small deviation counts as none: 0.55 * 1.8 = 0.99 gives 1.01 and is taken as 1.
  if (std::fabs(exponent - 1) <= 0.05) exponent = 1;
  // -fx is slow on large pictures; leave it out where it changes nothing.
  if (exponent == 1 && facts.depth != 16 && !(flatten && facts.transparent)) return text;
  // In -fx, u runs from 0 to 1. For 16 bits u * 65535 / 256 with floor keeps the high byte, and
  // the 1e-6 stops a value such as 0x1200 from dropping to 17 when the product falls a hair below
  // 18. Adding 0.5 before floor rounds the corrected value.
  std::snprintf(part, sizeof part, " -fx 'floor(255 * pow(%s / 255, %.9g) + 0.5) / 255'",
                facts.depth == 16 ? "floor(u * 65535 / 256 + 1e-6)" : "floor(u * 255 + 0.5)",
                exponent);
  return text + part;
}

// Every valid PNG of the shared corpus loads with the pixels ImageMagick decodes, brought to the
// screen gamma as a load does, or is one of the files below, each with the reason it differs or
// is refused; the broken ones fail cleanly.
TEST(PngCorpusTest, EveryFileLoadsOrFailsCleanlyAndMatchesImageMagick) {
  const fs::path root = test::CorpusFolder("png");
  // The corpus is optional, so its absence skips the test and does not fail it.
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  // A palette picture stays one: its transparent entries keep the colours the file stores, where
  // ImageMagick shows the background.
  const std::string keptEntries = "transparent palette entries keep their stored colours";
  // A file listed here is expected to differ, with the reason given.
  const test::TCorpusTable expected = {
      {"tbbn3p08.png", test::Differs(keptEntries)},
      {"tbgn3p08.png", test::Differs(keptEntries)},
      {"tbyn3p08.png", test::Differs(keptEntries)},
      {"tp1n3p08.png", test::Differs(keptEntries)},
  };
  // The options are worked out anew for each file, since they depend on its depth, gamma and
  // background.
  const test::TCorpusReport report = test::WalkCorpus(
      root, expected,
      [](const fs::path& file, const TPixelGraphic&) { return PeerOptions(file, true); });
  // Printed even on success, so the log shows how much was compared.
  std::printf("%s\n", report.Summary("png").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  // That is the only difference: without its transparency, ImageMagick shows the same picture.
  if (!test::HaveImageMagick()) return;
  // A second look at the listed files, so that the exemption cannot hide another difference in the
  // same pictures.
  for (const auto& [name, expectation] : expected) {
    if (expectation.reason != keptEntries) continue;
    SCOPED_TRACE(name);
    TPixelGraphic g;
    g.LoadFromFile((root / name).string());
    // With alpha switched off ImageMagick shows the stored palette colours too, so here the pixels
    // have to agree.
    test::ExpectSamePixels(
        g, test::DecodeWithImageMagick((root / name).string(), 0, PeerOptions(root / name, false)),
        "ImageMagick");
  }
}

}  // namespace
}  // namespace orv
