/*
 * Checks TIFF reading and writing from several sides. Reading tests describe an image as a layout,
 * turn it into file bytes with a small builder, and compare the decoded pixels with a formula that
 * also filled the strips, so no stored sample files are needed. Writing tests save a graphic,
 * parse the raw directory with a separate little parser, and read the file back. Further tests
 * hand written files to tiffinfo, tiff2rgba and ImageMagick, and run the reader over a corpus
 * directory. Behaviour is steered through the global FileOptions, so a test must set it before
 * reading or writing and leave it at its defaults afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/image_magick.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/palettes.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/tiff_codec.h"
#include "formats/warnings.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- Hand-made files ---

struct Field {
  // The count can be set apart from the values, so that a directory can claim more elements than
  // it stores, as the "array beyond the file" case does.
  Field(uint16_t t, uint16_t ty, std::vector<uint32_t> v, std::optional<uint32_t> n = std::nullopt)
      : tag(t), type(ty), values(std::move(v)), count(n) {}
  uint16_t tag;
  uint16_t type;
  // For type 5 a fraction takes two neighbours here, numerator then denominator, so {8, 1} is one
  // element of the field.
  std::vector<uint32_t> values;
  std::optional<uint32_t> count;  // the values' number unless given
};

// Gives the width at which one element of Field::values is stored. Types without a case here are
// stored as single bytes, which suits types 1 and 2, the BYTE and ASCII fields the tests use.
size_t TypeBytes(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 5:  // each value one half of a fraction
    case 9:
    case 11:
      return 4;
    default:
      return 1;
  }
}

// Lays out a file: header, data blocks and directories in the order they are added; values of
// more than 4 bytes follow their directory.
class TiffBuilder {
 public:
  // Writes the 8-byte header: two byte-order letters, the number 42 and the offset of the first
  // directory. That offset stays 0 until Ifd or SetFirst fills it in.
  explicit TiffBuilder(bool bigEndian = false) : order_{bigEndian} {
    bytes_ = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'),
              static_cast<uint8_t>(bigEndian ? 'M' : 'I'),
              0,
              0,
              0,
              0,
              0,
              0};
    order_.Put16(&bytes_[2], 42);
  }

  // Appends a block and returns the offset at which it starts. The offset is taken after the
  // padding, so it is even and can go straight into a strip offset or value field.
  uint32_t Data(const Bytes& d) {
    const uint32_t at = Align();
    bytes_.insert(bytes_.end(), d.begin(), d.end());
    return at;
  }

  // Appends a directory; the first one becomes the file's first.
  uint32_t Ifd(std::vector<Field> fields, uint32_t next = 0) {
    // TIFF wants entries in ascending tag order, so callers may list fields in whatever order
    // reads best. The sort isn't stable: two fields with the same tag would land in an unspecified
    // order, and a test that needs a duplicate has to patch the finished bytes instead.
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const uint32_t at = Align();
    // Reserves the whole directory at once: 2 bytes of count, 12 per entry, 4 for the next offset.
    // Nine fields take 2 + 108 + 4 = 114 bytes. Reserving first is what makes the longer values,
    // appended inside the loop, land behind the directory and not in the middle of it.
    bytes_.resize(at + 2 + 12 * fields.size() + 4);
    order_.Put16(&bytes_[at], static_cast<uint16_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      const size_t size = TypeBytes(f.type);
      // The values are encoded into a buffer of their own first, since their total size decides
      // whether they fit in the entry or need a block elsewhere.
      Bytes values(size * f.values.size());
      for (size_t v = 0; v < f.values.size(); ++v) {
        uint8_t* p = &values[size * v];
        if (size == 1)
          *p = static_cast<uint8_t>(f.values[v]);
        else if (size == 2)
          order_.Put16(p, static_cast<uint16_t>(f.values[v]));
        else
          order_.Put32(p, f.values[v]);
      }
      // The entry is addressed by index and not by a kept pointer, because the Data call further
      // down can reallocate bytes_.
      const size_t e = at + 2 + 12 * i;
      order_.Put16(&bytes_[e], f.tag);
      order_.Put16(&bytes_[e + 2], f.type);
      // A fraction counts as one element although it fills two values, so {72, 2} of type 5 gives
      // count 1.
      const uint32_t count = f.count.value_or(
          static_cast<uint32_t>(f.type == 5 ? f.values.size() / 2 : f.values.size()));
      order_.Put32(&bytes_[e + 4], count);
      // Up to 4 bytes sit left-aligned in the entry itself and the unused rest stays zero. Two
      // SHORT values fit, three need a block of their own.
      if (values.size() <= 4) {
        std::copy(values.begin(), values.end(),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(e + 8));
      } else {
        // Data has to finish before &bytes_[e + 8] is formed: it grows the vector, and an address
        // taken earlier could dangle.
        const uint32_t where = Data(values);
        order_.Put32(&bytes_[e + 8], where);
      }
    }
    order_.Put32(&bytes_[at + 2 + 12 * fields.size()], next);
    // Later directories leave the header alone. They become reachable only when a previous
    // directory is linked to them through `next` or SetNext.
    if (!haveFirst_) SetFirst(at);
    haveFirst_ = true;
    return at;
  }

  // Overwrites the header's first-directory offset at byte 4 without checking that a directory
  // lies there.
  void SetFirst(uint32_t at) { order_.Put32(&bytes_[4], at); }
  // Finds the link behind the last entry by reading the entry count back from the directory, so
  // `ifd` must be an offset that Ifd returned. With 9 entries the link sits at ifd + 110.
  void SetNext(uint32_t ifd, uint32_t next) {
    order_.Put32(&bytes_[ifd + 2 + 12 * order_.U16(&bytes_[ifd])], next);
  }
  const Bytes& bytes() const { return bytes_; }
  // Mutable access lets a test damage a finished file in place. References into the vector become
  // invalid once Data or Ifd is called again.
  Bytes& bytes() { return bytes_; }

 private:
  // TIFF places directories and value blocks on even offsets. A file of 11 bytes gets one zero
  // byte and the next block starts at 12.
  uint32_t Align() {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    return static_cast<uint32_t>(bytes_.size());
  }

  // Byte order for each multi-byte number the builder stores; it is fixed at construction, so one
  // file can't mix orders.
  tiff::TByteOrder order_;
  Bytes bytes_;
  bool haveFirst_ = false;
};

// PackBits as the test writes it: runs of three or more as run packets, the rest literal.
Bytes PackRow(const Bytes& row) {
  // Kept apart from the codec's own encoder, so that reading tests don't depend on the writer. The
  // packets differ too: a run of two goes out as literal bytes here, while PackBitsEncodeRow may
  // make it a run packet.
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    // A run stops at 128 bytes, the most one packet can repeat; a longer one continues in the next
    // turn of the outer loop.
    while (i + run < row.size() && row[i + run] == row[i] && run < 128)
      ++run;
    if (run >= 3) {
      // A run header is 257 minus the length: 3 equal bytes give 254, and 128 give 129. The value
      // 128, which means no operation, can't come out for runs of 3 to 128.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    while (i < row.size() && i - start < 128) {
      // Ends the literal where three equal bytes begin, so that they become a run packet. This
      // can't trigger on the first byte, because a run of three there was already taken above; the
      // literal therefore holds at least one byte.
      if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
    }
    // A literal header is the length minus one, so 5 bytes are announced by 4 and the full 128 by
    // 127.
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
               row.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

// The sample the test files hold at (x, y) for sample s, within `bits` bits.
uint32_t Sample(int x, int y, int s, int bits) {
  // A fixed formula stands in for stored pictures: whoever knows x, y and s can work out what the
  // file holds. For x 4, y 3, s 0 it is 148 + 33 + 0 + 2 = 183, which 8 bits keep whole and 4 bits
  // cut to 7. The depth must be below 32 for the mask shift.
  return static_cast<uint32_t>(x * 37 + y * 11 + s * 71 + (x * y) % 5) & ((1u << bits) - 1);
}

// The file row y with the samples above, packed most significant bits first.
Bytes RowOf(int width, int y, const std::vector<uint32_t>& bits) {
  // Takes the first sample's depth for the whole pixel, so the samples must share one depth and
  // `bits` must not be empty. Rows are rounded up to whole bytes: 13 pixels of 1 bit take 2 bytes,
  // 13 of 4 bits take 7.
  const int perPixel = static_cast<int>(bits.size()) * static_cast<int>(bits[0]);
  Bytes row(static_cast<size_t>((width * perPixel + 7) / 8), 0);
  int bit = 0;
  for (int x = 0; x < width; ++x)
    for (size_t s = 0; s < bits.size(); ++s) {
      const int b = static_cast<int>(bits[s]);
      const uint32_t v = Sample(x, y, static_cast<int>(s), b);
      // `bit` runs on across samples and pixels, so samples may share a byte. Bit 10, for
      // instance, goes to byte 1 under the mask 0x80 >> 2 = 0x20.
      for (int k = b - 1; k >= 0; --k, ++bit)
        if ((v >> k) & 1)
          row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  return row;
}

// Describes one image for AddImage. The defaults give a valid 5 x 4 grey image of 8 bits,
// uncompressed and in one strip, so a test states just what it wants to be different.
struct ImageLayout {
  bool bigEndian = false;
  uint32_t width = 5, height = 4;
  uint32_t photometric = 1;
  // One depth per sample; the number of entries also becomes the SamplesPerPixel field.
  std::vector<uint32_t> bits = {8};
  uint32_t compression = 1;
  uint32_t rowsPerStrip = 0;  // 0: one strip of every row
  // All reds, then all greens, then all blues, as TIFF orders them. Left empty, no ColorMap field
  // is written.
  std::vector<uint32_t> colorMap;
  // These change the directory alone. The strips still follow the members above, which is how a
  // test makes the directory contradict its data.
  std::vector<Field> extra;  // added, or replacing the field of the same tag
  // Applied after `extra`, so a tag named in both is left out.
  std::set<uint16_t> omit;
};

// The directory of an image whose strips hold RowOf's rows; returns its offset.
uint32_t AddImage(TiffBuilder& b, const ImageLayout& s, uint32_t next = 0) {
  // Turns 0 into the full height, which also keeps the strip loop below from stepping by zero.
  const uint32_t rps = s.rowsPerStrip == 0 ? s.height : s.rowsPerStrip;
  std::vector<uint32_t> offsets, counts;
  for (uint32_t first = 0; first < s.height; first += rps) {
    Bytes strip;
    for (uint32_t y = first; y < std::min(s.height, first + rps); ++y) {
      Bytes row = RowOf(static_cast<int>(s.width), static_cast<int>(y), s.bits);
      // Each row is packed on its own, because a PackBits packet must not cross from one row into
      // the next. Other compression numbers leave the rows as they are; the tests use those just
      // to have the reader refuse or describe them.
      if (s.compression == 32773) row = PackRow(row);
      strip.insert(strip.end(), row.begin(), row.end());
    }
    // Strip data goes into the file before the directory, since the directory needs the offsets
    // that Data returns.
    offsets.push_back(b.Data(strip));
    counts.push_back(static_cast<uint32_t>(strip.size()));
  }
  std::vector<Field> fields = {
      {256, 4, {s.width}},
      {257, 4, {s.height}},
      {258, 3, s.bits},
      {259, 3, {s.compression}},
      {262, 3, {s.photometric}},
      {273, 4, offsets},
      {277, 3, {static_cast<uint32_t>(s.bits.size())}},
      {278, 4, {rps}},
      {279, 4, counts},
  };
  if (!s.colorMap.empty()) fields.push_back({320, 3, s.colorMap});
  for (const Field& f : s.extra) {
    // Removing the old entry first keeps the tag unique, so the replacement doesn't compete with
    // the regular value.
    std::erase_if(fields, [&](const Field& g) { return g.tag == f.tag; });
    fields.push_back(f);
  }
  std::erase_if(fields, [&](const Field& f) { return s.omit.count(f.tag) != 0; });
  return b.Ifd(fields, next);
}

// A whole file with a single image. The bytes are returned by value, so they outlive the builder.
Bytes MakeTiff(const ImageLayout& s) {
  TiffBuilder b(s.bigEndian);
  AddImage(b, s);
  return b.bytes();
}

// A colour map of 2^bits entries whose 16-bit values carry junk in their low bytes.
std::vector<uint32_t> TestColorMap(int bits, size_t entries = 0) {
  // `entries` may exceed what the depth allows. Each colour block then grows to that length, which
  // moves the green and blue blocks along.
  const size_t n = entries != 0 ? entries : size_t{1} << bits;
  std::vector<uint32_t> map(3 * n);
  for (size_t i = 0; i < n; ++i) {
    // A reader has to take the high byte of each value. A low byte of 0xFF would push a rounding
    // reader one step too high, which the comparison with TestMapColor would show.
    map[i] = ((i * 7 + 3) & 0xFF) * 256 + 0x7F;
    map[n + i] = ((i * 13 + 5) & 0xFF) * 256;
    map[2 * n + i] = ((255 - i) & 0xFF) * 256 + 0xFF;
  }
  return map;
}

// The colour a correct reader gets from entry i of TestColorMap: index 2 gives RGB(17, 31, 253).
TColor TestMapColor(uint32_t i) {
  return RGB((i * 7 + 3) & 0xFF, (i * 13 + 5) & 0xFF, (255 - i) & 0xFF);
}

// Goes through the graphic's public loading call, and exceptions pass on to the test. ReadError
// instead calls the TIFF reader itself and turns its exception into text.
void Read(const Bytes& file, TPixelGraphic& g, int index = 0) {
  TReadOnlyMemoryStream s(file);
  g.LoadFromStreamAs(s, "", index);
}

// Picks a reader from the stream and asks it for header data without decoding a picture. When none
// is found it throws, so callers can treat that like other engine exceptions.
TGraphicInfo Info(const Bytes& file, int index = 0) {
  TReadOnlyMemoryStream s(file);
  TFileFormatReader* reader = FindReader(s, "");
  if (reader == nullptr) throw EPGUnknownFileFormat("none");
  return reader->GetInfo(s, index);
}

// The message a read raises; empty when it loads.
std::string ReadError(const Bytes& file, int index = 0,
                      TPGWarningAction action = TPGWarningAction::pgwaRaise) {
  // The reader itself: a bad number 42 would already keep FindReader from choosing it.
  TFileFormatReader* reader = nullptr;
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "tif") reader = r.get();
  TPixelGraphic g;
  // The action is set on the graphic because the graphic is what the reader is given, and it has
  // to be in place before Read starts.
  g.SetReadWarningAction(action);
  try {
    TReadOnlyMemoryStream s(file);
    reader->Read(s, g, index);
  } catch (const EPGTIFFileFormatReader& e) {
    return e.what();
  } catch (const EPixelGraphic& e) {
    // The prefix makes an exception of another engine type fail the text comparison even if its
    // wording happens to match.
    return std::string("other engine exception: ") + e.what();
  }
  return "";
}

// Gives each test default options and a temporary directory. FileOptions is global, so without the
// reset one test's settings would reach the next.
class TiffTest : public ::testing::Test {
 protected:
  void SetUp() override { FileOptions = TFileOptions{}; }
  void TearDown() override {
    FileOptions = TFileOptions{};
    // Handlers installed by a test capture its local variables by reference, so none may stay
    // installed once the test is over.
    SetPGWarningHandler({});
  }
  std::string Path(const std::string& name) { return dir_ / name; }
  test::TTempDir dir_{"tiff"};
};

// --- Reading ---

TEST_F(TiffTest, ReadsEveryPhotometricFormInStripsBothByteOrdersAndCompressions) {
  struct Case {
    const char* name;
    uint32_t photometric;
    std::vector<uint32_t> bits;
    TBitCount format;
    // The colour of the pixel whose file samples are s[0..].
    std::function<TColor(const uint32_t* s)> color;
  };
  const auto grey = [](uint32_t v) { return RGB(v, v, v); };
  // Each row pairs a file form with the memory format it should load into and a function from raw
  // samples to colour. Greys of 4 bits are spread by 17, so that 15 becomes 255. White-is-zero
  // forms subtract the sample from its maximum before spreading it.
  const Case cases[] = {
      {"1 bit black is zero",
       1,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return grey(s[0] * 255); }},
      {"1 bit white is zero",
       0,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return grey((1 - s[0]) * 255); }},
      {"1 bit palette shows black and white",
       3,
       {1},
       TBitCount::bc1,
       [&](const uint32_t* s) { return grey(s[0] * 255); }},
      {"4 bit black is zero",
       1,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return grey(s[0] * 17); }},
      {"4 bit white is zero",
       0,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return grey((15 - s[0]) * 17); }},
      {"4 bit palette",
       3,
       {4},
       TBitCount::bc4,
       [&](const uint32_t* s) { return TestMapColor(s[0]); }},
      {"8 bit black is zero",
       1,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return grey(s[0]); }},
      {"8 bit white is zero",
       0,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return grey(255 - s[0]); }},
      {"8 bit palette",
       3,
       {8},
       TBitCount::bc8,
       [&](const uint32_t* s) { return TestMapColor(s[0]); }},
      {"RGB",
       2,
       {8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) { return RGB(s[0], s[1], s[2]); }},
      {"RGB with an extra sample",
       2,
       {8, 8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) { return RGB(s[0], s[1], s[2]); }},
      {"CMYK",
       5,
       {8, 8, 8, 8},
       TBitCount::bc24,
       [&](const uint32_t* s) {
         // Ink and black are added and taken from 255, cut off at zero: ink 200 with black 100
         // gives 255 - 300, so 0. The signed cast matters, since the unsigned difference would
         // wrap to a huge number.
         const auto ch = [&](uint32_t ink) {
           return static_cast<uint32_t>(std::max(255 - static_cast<int>(ink + s[3]), 0));
         };
         return RGB(ch(s[0]), ch(s[1]), ch(s[2]));
       }},
  };
  // 12 forms times 2 byte orders, 2 compressions and 2 strip layouts make 96 files. With 2 rows
  // per strip the 5 rows fall into three strips, the last of them holding a single row.
  for (const Case& c : cases)
    for (bool big : {false, true})
      for (uint32_t compression : {1u, 32773u})
        for (uint32_t rowsPerStrip : {0u, 2u}) {
          SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II") +
                       (compression == 1 ? " uncompressed" : " PackBits") + " rows per strip " +
                       std::to_string(rowsPerStrip));
          ImageLayout s;
          s.bigEndian = big;
          s.width = 13;  // odd widths leave bits over in 1- and 4-bit rows
          s.height = 5;
          s.photometric = c.photometric;
          s.bits = c.bits;
          s.compression = compression;
          s.rowsPerStrip = rowsPerStrip;
          if (c.photometric == 3 && c.bits[0] > 1)
            s.colorMap = TestColorMap(static_cast<int>(c.bits[0]));
          // This map holds RGB(3, 5, 255) and RGB(10, 18, 254), yet the case expects plain black
          // and white, so a reader that used the map would fail here.
          if (c.photometric == 3 && c.bits[0] == 1) s.colorMap = TestColorMap(1);
          TPixelGraphic g;
          ASSERT_NO_THROW(Read(MakeTiff(s), g));
          ASSERT_EQ(g.Width(), 13);
          ASSERT_EQ(g.Height(), 5);
          EXPECT_EQ(g.BitCount(), c.format);
          // Stops at the first wrong pixel, so that a broken form reports one mismatch instead of
          // dozens.
          bool same = true;
          for (int y = 0; y < 5 && same; ++y)
            for (int x = 0; x < 13 && same; ++x) {
              // Four entries suffice because no case has more than four samples; the colour
              // functions read just those their form has.
              uint32_t samples[4];
              for (size_t k = 0; k < c.bits.size(); ++k)
                samples[k] = Sample(x, y, static_cast<int>(k), static_cast<int>(c.bits[k]));
              EXPECT_EQ(g.Pixels(x, y), c.color(samples)) << x << "," << y;
              same = g.Pixels(x, y) == c.color(samples);
            }
          if (c.format == TBitCount::bc1) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pBlackWhite);
            // 13 pixels use 5 bits of the second byte, which leaves the low 3.
            EXPECT_EQ(g.ScanLine(0)[1] & 0x07, 0);  // bits past the last pixel stay clear
          }
          if (c.format == TBitCount::bc4 && c.photometric != 3) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray16);
            // 13 pixels of 4 bits end in the high half of the seventh byte, so its low half must
            // be zero.
            EXPECT_EQ(g.ScanLine(0)[6] & 0x0F, 0);
          }
          if (c.format == TBitCount::bc8 && c.photometric != 3) {
            EXPECT_EQ(g.PaletteIdent(), TPaletteIdent::pGray256);
          }
        }
}

TEST_F(TiffTest, PackBitsPacketsOfEveryKind) {
  // One row of 8 bytes: a literal packet, a no-op packet, a run packet and a literal again.
  const Bytes row = {0x02, 0x10, 0x20, 0x30, 0x80, 0xFD, 0x44, 0x00, 0x55};
  TiffBuilder b;
  const uint32_t strip = b.Data(row);
  // The directory has no StripByteCounts (279), so the reader must find the end of the strip by
  // decoding as many bytes as the rows need.
  b.Ifd({{256, 4, {8}},
         {257, 4, {1}},
         {258, 3, {8}},
         {259, 3, {32773}},
         {262, 3, {1}},
         {273, 4, {strip}},
         {277, 3, {1}},
         {278, 4, {1}}});
  TPixelGraphic g;
  Read(b.bytes(), g);
  const uint8_t expected[8] = {0x10, 0x20, 0x30, 0x44, 0x44, 0x44, 0x44, 0x55};
  EXPECT_EQ(0, std::memcmp(g.ScanLine(0), expected, 8));
}

TEST_F(TiffTest, OddLayoutsThatAreStillRead) {
  // Two strips whose offsets are SHORT values inside the entry itself.
  {
    TiffBuilder b;
    const uint32_t s0 = b.Data({1, 2, 3, 4});
    const uint32_t s1 = b.Data({5, 6});
    // Both SHORT offsets together take 4 bytes and so stay in the entry. The first strip has two
    // rows, the second just the one left over from the height of 3.
    b.Ifd({{256, 4, {2}},
           {257, 4, {3}},
           {258, 3, {8}},
           {259, 3, {1}},
           {262, 3, {1}},
           {273, 3, {s0, s1}},
           {277, 3, {1}},
           {278, 3, {2}}});
    TPixelGraphic g;
    Read(b.bytes(), g);
    EXPECT_EQ(g.PixelIndex(0, 0), 1u);
    EXPECT_EQ(g.PixelIndex(1, 1), 4u);
    // Row 2 opens the second strip, so this pixel is wrong if the reader ignores the second offset
    // or runs on through the first strip.
    EXPECT_EQ(g.PixelIndex(1, 2), 6u);
  }
  // No RowsPerStrip with one strip: the strip holds every row. BYTE fields count as well.
  {
    ImageLayout s;
    s.omit = {278};
    s.extra = {{277, 1, {1}}, {262, 1, {1}}};
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));
  }
  // A tag given twice: the last entry counts.
  {
    ImageLayout s;
    TiffBuilder b;
    AddImage(b, s);
    Bytes& d = b.bytes();
    // Turn the Compression entry's tag into a second ImageWidth entry with the value 1.
    const uint32_t ifd = test::U32At(d, 4);
    // The count's low byte is enough here, as the directory has just 9 entries and the file is
    // little-endian.
    for (uint32_t e = 0; e < d[ifd]; ++e) {
      uint8_t* p = &d[ifd + 2 + 12 * e];
      if (p[0] == 0x03 && p[1] == 0x01) {  // 259
        p[0] = 0x00;                       // 256, after the first 256
        // The entry remains a SHORT with count 1, so this sets a width of 1, clearly different
        // from the real width of 5.
        p[8] = 1;
      }
    }
    // Entries must stay readable although out of order; the second width wins, and the now
    // missing compression is reported.
    EXPECT_EQ(Info(d).Width, 1);
    EXPECT_EQ(ReadError(d), "TIFF: Unsupported compression 0");
  }
  // A colour map longer than the bit depth allows keeps the first 16 entries of each block.
  {
    ImageLayout s;
    s.photometric = 3;
    s.bits = {4};
    // The field holds 900 values, so the green block starts at 300 and the blue at 600. A reader
    // that assumed 16 entries per block would take reds for the greens and blues.
    s.colorMap = TestColorMap(4, 300);
    TPixelGraphic g;
    Read(MakeTiff(s), g);
    EXPECT_EQ(g.PaletteCount(), 16);
    const size_t n = 300;
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(g.PaletteColors(i), RGB(s.colorMap[static_cast<size_t>(i)] / 256,
                                        s.colorMap[n + static_cast<size_t>(i)] / 256,
                                        s.colorMap[2 * n + static_cast<size_t>(i)] / 256));
  }
  // A file that starts inside a larger stream: offsets count from its header.
  {
    ImageLayout s;
    // Three filler bytes also make the header start at an odd position, so the even offsets in the
    // file turn into odd stream positions.
    Bytes file(3, 0xEE);
    const Bytes tiff = MakeTiff(s);
    file.insert(file.end(), tiff.begin(), tiff.end());
    TReadOnlyMemoryStream stream(file);
    stream.SetPosition(3);
    TPixelGraphic g;
    g.LoadFromStreamAs(stream, "", 0);
    // The formula gives 74 + 22 + 4 = 100 here. Offsets counted from the start of the stream would
    // miss by three bytes.
    EXPECT_EQ(g.PixelIndex(2, 2), Sample(2, 2, 0, 8));
  }
}

TEST_F(TiffTest, OneStripWithTooFewRowsActsOnTheReadWarning) {
  ImageLayout s;
  s.height = 4;
  // By the formula 4 rows at 1 per strip need 4 strips, while the directory lists one.
  s.extra = {{278, 4, {1}}};  // one strip of all 4 rows, but RowsPerStrip 1
  const Bytes file = MakeTiff(s);
  const std::string text = "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
  std::vector<std::string> asked;
  bool answer = true;
  // Stands in for the message box: it records what would be shown and returns the answer the test
  // has chosen. Both variables are captured by reference, so `answer` can change between reads.
  SetPGWarningHandler([&](const std::string& caption, const std::string& t, bool withCancel) {
    asked.push_back(caption + "|" + t + "|" + (withCancel ? "cancel" : "ok"));
    return answer;
  });
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaIgnore), "");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKBox), "");
  // Comparing the whole list shows that the question came once, under the right caption and
  // without a cancel choice.
  EXPECT_EQ(asked, std::vector<std::string>{"TIFF-Warning|" + text + "|ok"});
  answer = false;
  // With the answer now false, the cancellable question turns the warning into the same error that
  // pgwaRaise gives at once.
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaOKCancelBox), text);
  EXPECT_EQ(ReadError(file, 0, TPGWarningAction::pgwaRaise), text);

  TPixelGraphic g;
  g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  Read(file, g);
  EXPECT_EQ(g.PixelIndex(4, 3), Sample(4, 3, 0, 8));  // every row from the one strip

  // With two strips the mismatch is an error whatever the action.
  ImageLayout two;
  // The data really is two strips of 2 rows, but RowsPerStrip 1 calls for 4. Here no single strip
  // could be taken to hold the entire picture.
  two.height = 4;
  two.rowsPerStrip = 2;
  two.extra = {{278, 4, {1}}};
  EXPECT_EQ(ReadError(MakeTiff(two), 0, TPGWarningAction::pgwaIgnore), text);
}

TEST_F(TiffTest, ProgressRunsPerRowAndAnAbortStopsTheRead) {
  ImageLayout s;
  s.height = 6;
  s.rowsPerStrip = 2;
  std::vector<std::pair<int, int>> steps;
  int starts = 0, ends = 0;
  TPixelGraphic g;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool& abort) {
    steps.emplace_back(step, max);
    // Asks for an abort at the third step. The steps seen must then stop at 2, and the read must
    // return normally with its end event fired.
    abort = step == 2;
  };
  Read(MakeTiff(s), g);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
  // The row whose step asked for the abort is still delivered: 37 + 22 + 2 = 61. The row after it
  // keeps the cleared value.
  EXPECT_EQ(g.PixelIndex(1, 2), Sample(1, 2, 0, 8));
  EXPECT_EQ(g.PixelIndex(1, 3), 0u);  // not read

  // A failing read ends its progress too.
  TiffBuilder b;
  // Row 0 is a good literal of 2 bytes. Row 1 announces 6 bytes for a row of 2, so the failure
  // comes after progress has started.
  const uint32_t strip = b.Data({0x01, 1, 2, 0x05, 1, 2, 3, 4, 5, 6});  // row 1 overflows
  b.Ifd({{256, 4, {2}},
         {257, 4, {2}},
         {258, 3, {8}},
         {259, 3, {32773}},
         {262, 3, {1}},
         {273, 4, {strip}},
         {277, 3, {1}},
         {278, 4, {2}}});
  starts = ends = 0;
  TPixelGraphic h;
  // The copied handlers still refer to the same two counters, which is why those are reset first.
  h.OnProgressStart = g.OnProgressStart;
  h.OnProgressEnd = g.OnProgressEnd;
  EXPECT_THROW(Read(b.bytes(), h), EPGTIFFileFormatReader);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

// --- Header information ---

TEST_F(TiffTest, HeaderInformationTexts) {
  // Each case pairs a layout with the texts expected for it. The width and height are the same
  // throughout and are checked once in the loop.
  struct Case {
    ImageLayout layout;
    const char* subType;
    const char* options;
    int bits;
    const char* colors;
  };
  auto layout = [](bool big, uint32_t compression, uint32_t photometric,
                   std::vector<uint32_t> bits) {
    ImageLayout s;
    s.bigEndian = big;
    s.compression = compression;
    s.photometric = photometric;
    s.bits = std::move(bits);
    s.width = 7;
    s.height = 3;
    return s;
  };
  // The texts join byte order, compression and colour form. Compression 8 has no name, which
  // leaves an empty part between the commas, and gets no remark about being unsupported. Bits
  // count all samples, so an RGB file with a fourth sample reports 32 bits but still 16.7 M
  // colours.
  const Case cases[] = {
      {layout(false, 1, 1, {8}), "I, Uncompr., BlackIsZero", "", 8, "256"},
      {layout(true, 32773, 0, {1}), "M, PackBits, WhiteIsZero", "", 1, "2"},
      {layout(false, 1, 3, {4}), "I, Uncompr., RGB Palette", "", 4, "16"},
      {layout(false, 5, 2, {8, 8, 8}), "I, LZW, RGB", "(Unsupported compression)", 24, "16.7 M"},
      {layout(true, 2, 1, {1}), "M, CCITT 1D, BlackIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 3, 0, {1}), "I, Group 3 F., WhiteIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 4, 0, {1}), "I, Group 4 F., WhiteIsZero", "(Unsupported compression)", 1, "2"},
      {layout(false, 6, 2, {8, 8, 8}), "I, JPEG, RGB", "(Unsupported compression)", 24, "16.7 M"},
      {layout(false, 8, 5, {8, 8, 8, 8}), "I, , CMYK", "", 32, "16.7 M"},
      {layout(true, 1, 2, {8, 8, 8, 8}), "M, Uncompr., RGB", "", 32, "16.7 M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subType);
    const std::string name = Path("info.tif");
    // Goes through a real file, since GetFileInfo takes a name. Each case overwrites the file of
    // the one before.
    test::WriteFileBytes(name, MakeTiff(c.layout));
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(name, 0, info));
    EXPECT_EQ(info.Type, "Tagged Image File Format");
    EXPECT_EQ(info.Info.SubType, c.subType);
    EXPECT_EQ(info.Info.Options, c.options);
    EXPECT_EQ(info.Info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.Info.Colors, c.colors);
    EXPECT_EQ(info.Info.Width, 7);
    EXPECT_EQ(info.Info.Height, 3);
    EXPECT_EQ(info.Info.GraphicCount, 1);
  }
  // Information reads what Read refuses.
  EXPECT_EQ(ReadError(MakeTiff(layout(false, 5, 2, {8, 8, 8}))),
            "TIFF: Unsupported compression LZW");
}

// --- Several images ---

// A file of `count` grey images of widths 1, 2, 3, ..., chained in order.
Bytes ChainOf(int count, bool big = false) {
  // The widths make the images distinguishable: a test sees from the width alone which one was
  // read.
  TiffBuilder b(big);
  std::vector<uint32_t> ifds;
  for (int i = 0; i < count; ++i) {
    ImageLayout s;
    s.bigEndian = big;
    s.width = static_cast<uint32_t>(i + 1);
    ifds.push_back(AddImage(b, s));
  }
  // Linking is a second pass because a directory's offset is known only after it has been laid
  // out. The last link keeps the 0 that ends the chain.
  for (int i = 0; i + 1 < count; ++i)
    b.SetNext(ifds[static_cast<size_t>(i)], ifds[static_cast<size_t>(i) + 1]);
  return b.bytes();
}

TEST_F(TiffTest, CountsAndReadsImagesOfAChain) {
  const Bytes three = ChainOf(3, true);
  // Without counting a file holds one image.
  EXPECT_EQ(Info(three).GraphicCount, 1);
  // With counting off, a valid chain doesn't make later images reachable, not even by an explicit
  // index.
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");

  FileOptions.TIFFCountImages = true;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  for (int i = 0; i < 3; ++i) {
    TPixelGraphic g;
    Read(three, g, i);
    EXPECT_EQ(g.Width(), i + 1);
    EXPECT_EQ(Info(three, i).Width, i + 1);
  }
  EXPECT_EQ(ReadError(three, 3), "TIFF: Index invalid");
  // A negative index has to be refused as well, with the same message as one past the end.
  EXPECT_EQ(ReadError(three, -1), "TIFF: Index invalid");
  TFileInfo info;
  const std::string name = Path("three.tif");
  test::WriteFileBytes(name, three);
  EXPECT_TRUE(GetFileInfo(name, 2, info));
  EXPECT_EQ(info.Info.Width, 3);
  // An index past the end makes GetFileInfo return false instead of letting an exception out.
  EXPECT_FALSE(GetFileInfo(name, 3, info));

  // A chain longer than the limit counts as one image; one exactly as long counts fully.
  FileOptions.TIFFMaxImages = 3;
  EXPECT_EQ(Info(three).GraphicCount, 3);
  FileOptions.TIFFMaxImages = 2;
  // Over the limit the count falls back to 1 rather than to the limit, so image 1 becomes
  // unreachable although it exists.
  EXPECT_EQ(Info(three).GraphicCount, 1);
  EXPECT_EQ(ReadError(three, 1), "TIFF: Index invalid");
}

TEST_F(TiffTest, BrokenAndLoopingChainsCountAsOneImage) {
  FileOptions.TIFFCountImages = true;
  struct Case {
    const char* name;
    std::function<void(Bytes&, const std::vector<uint32_t>&)> damage;
  };
  // Offsets of the directories of ChainOf(3).
  const auto ifdsOf = [](const Bytes& d) {
    std::vector<uint32_t> ifds;
    std::set<uint32_t> seen;
    // Collects offsets until the link is 0 or leads to a directory already seen; the set is what
    // ends this walk on a looping chain. Counts and links are read as little-endian.
    for (uint32_t at = test::U32At(d, 4); at != 0 && seen.insert(at).second;) {
      ifds.push_back(at);
      at = test::U32At(d, at + 2 + 12 * (d[at] | d[at + 1] << 8));
    }
    return ifds;
  };
  const auto setNext = [](Bytes& d, uint32_t ifd, uint32_t next) {
    // Copies the number in the machine's own byte order, which on a little-endian host is the
    // order of the files ChainOf makes by default.
    std::memcpy(&d[ifd + 2 + 12 * (d[ifd] | d[ifd + 1] << 8)], &next, 4);
  };
  // Loops are closed at the end, to the start and in the middle. The link to size - 1 points
  // inside the file, but the 2-byte entry count no longer fits there.
  const Case cases[] = {
      {"loop to itself", [&](Bytes& d, const auto& i) { setNext(d, i[2], i[2]); }},
      {"loop to the first", [&](Bytes& d, const auto& i) { setNext(d, i[2], i[0]); }},
      {"loop inside", [&](Bytes& d, const auto& i) { setNext(d, i[1], i[1]); }},
      {"next beyond the file",
       [&](Bytes& d, const auto& i) { setNext(d, i[1], static_cast<uint32_t>(d.size())); }},
      {"next near the end",
       [&](Bytes& d, const auto& i) { setNext(d, i[1], static_cast<uint32_t>(d.size() - 1)); }},
      {"entries past the end",
       [&](Bytes& d, const auto& i) {
         // An entry count of 65535 would need 786,420 bytes of entries, far more than the file
         // has.
         d[i[2]] = 0xFF;
         d[i[2] + 1] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d = ChainOf(3);
    // The offsets are gathered before the damage is done, so they describe the intact chain.
    c.damage(d, ifdsOf(d));
    EXPECT_EQ(Info(d).GraphicCount, 1);
    TPixelGraphic g;
    // Damage further along the chain must not cost the first image: it still loads, while index 1
    // is refused.
    Read(d, g);
    EXPECT_EQ(g.Width(), 1);
    EXPECT_EQ(ReadError(d, 1), "TIFF: Index invalid");
  }
  // Without counting a loop is never followed.
  FileOptions.TIFFCountImages = false;
  Bytes d = ChainOf(2);
  setNext(d, ifdsOf(d)[1], ifdsOf(d)[0]);
  EXPECT_EQ(Info(d).GraphicCount, 1);
}

// --- Faults ---

TEST_F(TiffTest, FaultsFailWithTheirMessages) {
  // The file is a function, so each one is built inside the loop under its own trace name. The
  // message must match exactly, which also pins down which check fires first.
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    const char* message;
  };
  // Returns a recipe for a file with a changed layout. The change is copied into the inner lambda,
  // because the outer argument is gone by the time the recipe runs.
  const auto with = [](std::function<void(ImageLayout&)> change) {
    return [change] {
      ImageLayout s;
      change(s);
      return MakeTiff(s);
    };
  };
  // The counterpart for faults a layout can't express: it alters single bytes of the default file.
  const auto patched = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes d = MakeTiff(ImageLayout{});
      change(d);
      return d;
    };
  };
  // The value field of the entry with `tag` in the first directory of a little-endian file.
  const auto entry = [](Bytes& d, uint16_t tag) -> uint8_t* {
    // The pointer returned is the start of the 12-byte entry, where its tag lies. Callers
    // therefore write the value at p + 8.
    const uint32_t ifd = test::U32At(d, 4);
    for (uint32_t e = 0; e < d[ifd]; ++e) {
      uint8_t* p = &d[ifd + 2 + 12 * e];
      if ((p[0] | p[1] << 8) == tag) return p;
    }
    return nullptr;
  };
  // Single bytes do much damage in the patched cases: 0x40 in the top byte of the first offset
  // moves the directory beyond 1 GB, and 0x20 in the high byte of the entry count turns 9 entries
  // into 8201.
  const Case cases[] = {
      {"number not 42", patched([](Bytes& d) { d[2] = 43; }), "TIFF: Not a TIF file"},
      {"short header",
       [] {
         // Five bytes carry the letters and the 42 but end inside the first-directory offset.
         return Bytes{'I', 'I', 42, 0, 8};
       },
       "TIFF: Not a TIF file"},
      {"first directory beyond the file", patched([](Bytes& d) { d[7] = 0x40; }),
       "TIFF: Unexpected end of file"},
      {"entries beyond the file", patched([](Bytes& d) { d[test::U32At(d, 4) + 1] = 0x20; }),
       "TIFF: Unexpected end of file"},
      {"no compression", with([](ImageLayout& s) { s.omit = {259}; }),
       "TIFF: Unsupported compression 0"},
      {"CCITT", with([](ImageLayout& s) {
         // The depth fits the compression named, so that the compression alone is at fault; the
         // Group 3 and Group 4 cases do the same.
         s.compression = 2;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression CCITT 1D"},
      {"Group 3", with([](ImageLayout& s) {
         s.compression = 3;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression Group 3 Fax"},
      {"Group 4", with([](ImageLayout& s) {
         s.compression = 4;
         s.bits = {1};
       }),
       "TIFF: Unsupported compression Group 4 Fax"},
      {"LZW", with([](ImageLayout& s) { s.compression = 5; }), "TIFF: Unsupported compression LZW"},
      {"JPEG", with([](ImageLayout& s) { s.compression = 6; }),
       "TIFF: Unsupported compression JPEG"},
      {"Deflate", with([](ImageLayout& s) { s.compression = 8; }),
       "TIFF: Unsupported compression 8"},
      {"no samples per pixel", with([](ImageLayout& s) { s.omit = {277}; }),
       "TIFF: Invalid SamplesPerPixel"},
      {"two samples", with([](ImageLayout& s) {
         s.bits = {8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"no bits per sample", with([](ImageLayout& s) { s.omit = {258}; }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"bits for fewer samples", with([](ImageLayout& s) {
         // SamplesPerPixel says 3 while BitsPerSample still has its single value.
         s.extra = {{277, 3, {3}}};
       }),
       "TIFF: Invalid count of SamplesPerPixel"},
      {"16-bit grey", with([](ImageLayout& s) { s.bits = {16}; }), "TIFF: Invalid SamplesPerPixel"},
      {"2-bit grey", with([](ImageLayout& s) { s.bits = {2}; }), "TIFF: Invalid SamplesPerPixel"},
      {"RGB with 16 bits", with([](ImageLayout& s) {
         s.photometric = 2;
         s.bits = {16, 16, 16};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"grey with three samples", with([](ImageLayout& s) {
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"CMYK with three samples", with([](ImageLayout& s) {
         s.photometric = 5;
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"YCbCr", with([](ImageLayout& s) {
         s.photometric = 6;
         s.bits = {8, 8, 8};
       }),
       "TIFF: Invalid SamplesPerPixel"},
      {"planes", with([](ImageLayout& s) {
         s.extra = {{284, 3, {2}}};
       }),
       "TIFF: PlanarConfiguration invalid"},
      {"ASCII width", with([](ImageLayout& s) {
         s.extra = {{256, 2, {5}}};
       }),
       "TIFF: Unsupported field Type: 2"},
      {"RATIONAL strip offsets", with([](ImageLayout& s) {
         // One fraction, 8 over 1. Its count of 1 would match one strip, so the type is what gets
         // refused.
         s.extra = {{273, 5, {8, 1}}};
       }),
       "TIFF: Unsupported field Type: 5"},
      {"signed colour map", with([](ImageLayout& s) {
         // 768 values are the right number for 8 bits, 3 x 256; just the signed type 8 is wrong.
         s.photometric = 3;
         s.extra = {{320, 8, std::vector<uint32_t>(768, 0)}};
       }),
       "TIFF: Unsupported field Type: 8"},
      {"no rows per strip with two strips", with([](ImageLayout& s) {
         // Without RowsPerStrip one strip can be taken to hold every row. With two strips that
         // guess isn't possible.
         s.rowsPerStrip = 2;
         s.omit = {278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"no strips at all", with([](ImageLayout& s) {
         // No strip at all must not be mistaken for the one-strip case in which RowsPerStrip may
         // be left out.
         s.omit = {273, 278};
       }),
       "TIFF: Invalid RowsPerStrip"},
      {"strip count", with([](ImageLayout& s) {
         s.height = 5;
         s.rowsPerStrip = 2;
         // 5 rows in twos are three strips, but the field now says 3 rows per strip, and (5 + 3 -
         // 1) div 3 = 2.
         s.extra = {{278, 4, {3}}};
       }),
       "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip"},
      {"PackBits run past the row",
       [] {
         TiffBuilder b;
         // The first two packets fill row 0 with 2 + 4 = 6 bytes. 0xFA then asks for 257 - 250 = 7
         // bytes in row 1, and the message has to name that row.
         const uint32_t strip = b.Data({0x01, 1, 2, 0xFD, 9, 0xFA, 7});  // 2 + 4 fit, 7 do not
         b.Ifd({{256, 4, {6}},
                {257, 4, {2}},
                {258, 3, {8}},
                {259, 3, {32773}},
                {262, 3, {1}},
                {273, 4, {strip}},
                {277, 3, {1}},
                {278, 4, {2}}});
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 1"},
      {"PackBits literal past the row",
       [] {
         TiffBuilder b;
         // 0x06 announces 7 literal bytes for a row of 6.
         const uint32_t strip = b.Data({0x06, 1, 2, 3, 4, 5, 6, 7});
         b.Ifd({{256, 4, {6}},
                {257, 4, {1}},
                {258, 3, {8}},
                {259, 3, {32773}},
                {262, 3, {1}},
                {273, 4, {strip}},
                {277, 3, {1}},
                {278, 4, {1}}});
         return b.bytes();
       },
       "TIFF (PackBits): Invalid count of bytes in row 0"},
      {"PackBits data ends early",
       [] {
         TiffBuilder b;
         // The directory comes first here, so that the strip can be the very end of the file. Its
         // offset is worked out by hand: 8 for the header, 2 for the count, 96 for 8 entries and 4
         // for the link make 110. That holds because each value fits in its entry and 110 is even,
         // so nothing is inserted between.
         b.Ifd({{256, 4, {200}},
                {257, 4, {1}},
                {258, 3, {8}},
                {259, 3, {32773}},
                {262, 3, {1}},
                {273, 4, {8 + 2 + 8 * 12 + 4}},
                {277, 3, {1}},
                {278, 4, {1}}});
         // The row takes 200 bytes, so a packet of 128 is legal in itself; what stops the read is
         // the end of the data, not the row check.
         b.Data({0x7F, 1, 2, 3});  // a literal packet of 128 bytes with 3 left in the file
         return b.bytes();
       },
       "TIFF: Unexpected end of file"},
      {"strip offset beyond the file", patched([&](Bytes& d) {
         uint8_t* p = entry(d, 273);
         // Sets the low half of the offset to 0xFFF0, that is 65520, in a file of less than 200
         // bytes.
         p[8] = 0xF0;
         p[9] = 0xFF;
       }),
       "TIFF: Unexpected end of file"},
      {"strip running past the end", patched([&](Bytes& d) {
         uint8_t* p = entry(d, 273);
         // The strip starts inside the file but needs 5 x 4 = 20 bytes where 10 are left.
         const uint32_t at = static_cast<uint32_t>(d.size() - 10);
         std::memcpy(p + 8, &at, 4);
       }),
       "TIFF: Unexpected end of file"},
      {"array beyond the file", with([](ImageLayout& s) {
         s.rowsPerStrip = 1;
         // 0x40000000 values of 4 bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
         // The size check must work in wider numbers to see that the array doesn't fit.
         s.extra = {{273, 4, {8, 8, 8, 8}, 0x40000000u}};
       }),
       "TIFF: Unexpected end of file"},
      {"strips overlapping to claim more than the file holds",
       [] {
         // 4000 rows of 4000 bytes, every strip the same 4000 bytes of the file.
         TiffBuilder b;
         // Each strip by itself lies within the file, so checks per strip would pass. Together
         // they claim 16,000,000 bytes from a file of about 20,000, and the reader must notice the
         // sum.
         const uint32_t strip = b.Data(Bytes(4000, 7));
         b.Ifd({{256, 4, {4000}},
                {257, 4, {4000}},
                {258, 3, {8}},
                {259, 3, {1}},
                {262, 3, {1}},
                {273, 4, std::vector<uint32_t>(4000, strip)},
                {277, 3, {1}},
                {278, 4, {1}}});
         return b.bytes();
       },
       "TIFF: StripOffsets invalid"},
      {"a width no file can hold", with([](ImageLayout& s) {
         // Four rows of 100,000 bytes can't come from a file this small.
         s.extra = {{256, 4, {100000}}};
       }),
       "TIFF: Unexpected end of file"},
      {"an image beyond the size limit", with([](ImageLayout& s) {
         // The largest width that still fits an int. It passes the range check for the field and
         // has to be caught by the limit on the image size.
         s.extra = {{256, 4, {0x7FFFFFFF}}};
       }),
       "TIFF: Image size 2147483647 x 4 x 8 bit out of range"},
      {"a width beyond int", with([](ImageLayout& s) {
         // One more than the largest int, so a plain cast would make the width negative.
         s.extra = {{256, 4, {0x80000000u}}};
       }),
       "TIFF: ImageWidth invalid"},
      {"a height beyond int", with([](ImageLayout& s) {
         // RowsPerStrip is raised along with the height, so one strip remains the right number and
         // the height is the sole fault.
         s.extra = {{257, 4, {0xFFFFFFFFu}}, {278, 4, {0xFFFFFFFFu}}};
       }),
       "TIFF: ImageLength invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    EXPECT_EQ(ReadError(file), c.message);
  }
  // Information fails the same way on directory faults and never reads strips.
  EXPECT_ANY_THROW(Info(with([](ImageLayout& s) { s.omit = {277}; })()));
  // The strip offset points past the end, and the width is still reported, which shows that strips
  // aren't touched.
  EXPECT_EQ(Info(patched([&](Bytes& d) {
              uint8_t* p = entry(d, 273);
              p[8] = 0xF0;
              p[9] = 0xFF;
            })())
                .Width,
            5);
}

TEST_F(TiffTest, EveryCutOfAFileFailsCleanly) {
  ImageLayout s;
  // A palette image in two strips puts its offsets, byte counts and 1536-byte colour map behind
  // the directory, so the cuts also fall into value blocks and not just into pixels and entries.
  s.photometric = 3;
  s.colorMap = TestColorMap(8);
  s.rowsPerStrip = 2;
  s.compression = 32773;
  FileOptions.TIFFCountImages = true;
  const Bytes whole = MakeTiff(s);
  // Starts with the empty file and goes up one byte at a time to one byte short of the whole.
  for (size_t n = 0; n < whole.size(); ++n) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    TPixelGraphic g;
    TReadOnlyMemoryStream stream(cut);
    // Just engine exceptions are caught. A standard exception, such as one from an oversized
    // allocation, would escape and fail the test.
    try {
      g.LoadFromStreamAs(stream, "tif", 0);
    } catch (const EPixelGraphic&) {
      // each cut ends in an engine exception
    }
    TFileInfo info;
    try {
      // Directory parsing is tried on its own as well, with image counting switched on, so the
      // chain walk sees each cut too.
      Info(cut);
    } catch (const EPixelGraphic&) {
    }
  }
  TPixelGraphic g;
  // Shows that the uncut file is good, so the failures above come from the cutting and not from
  // the layout.
  Read(whole, g);
  EXPECT_EQ(g.Height(), 4);
}

// --- PackBits coding ---

TEST(TiffPackBitsTest, CodesRowsAsDescribed) {
  struct Case {
    Bytes row;
    Bytes code;
  };
  // A pair of equal bytes becomes a run packet (0xFF, two copies) when no literal stands next to
  // it, and joins the literal otherwise. So AA AA BB BB is two runs, while a following 01 turns
  // all five bytes into one literal with header 4. Three equal bytes are a run even before a
  // literal: 0xFE is 257 - 3. An empty row gives no packet.
  const Case cases[] = {
      {{0xAA, 0xAA, 0x01, 0x02}, {0x03, 0xAA, 0xAA, 0x01, 0x02}},
      {{0xAA, 0xAA, 0xAA, 0x01}, {0xFE, 0xAA, 0x00, 0x01}},
      {{0x01, 0xAA, 0xAA}, {0x02, 0x01, 0xAA, 0xAA}},
      {{0xAA, 0xAA, 0xBB, 0xBB}, {0xFF, 0xAA, 0xFF, 0xBB}},  // runs between runs stay runs
      {{0xAA, 0xAA, 0xBB, 0xBB, 0x01}, {0x04, 0xAA, 0xAA, 0xBB, 0xBB, 0x01}},  // a chain
      {{7}, {0x00, 7}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes out;
    tiff::PackBitsEncodeRow(c.row, out);
    EXPECT_EQ(out, c.code);
  }
  // Long runs and long literals split into packets of at most 128 bytes.
  Bytes run(300, 0x55);
  Bytes out;
  tiff::PackBitsEncodeRow(run, out);
  // The headers follow from 257 minus the length: 129 (0x81) for 128 copies and 213 (0xD5) for 44.
  EXPECT_EQ(out, (Bytes{0x81, 0x55, 0x81, 0x55, 0xD5, 0x55}));  // 128 + 128 + 44
  Bytes literal(200);
  for (size_t i = 0; i < literal.size(); ++i)
    literal[i] = static_cast<uint8_t>(i);
  out.clear();
  tiff::PackBitsEncodeRow(literal, out);
  // 200 bytes split into 128 and 72, with one header each. The second header stands at index 1 +
  // 128 = 129 and holds 72 - 1 = 71.
  ASSERT_EQ(out.size(), 202u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 71);
  // A run of 129: the last byte is a packet of its own.
  out.clear();
  tiff::PackBitsEncodeRow(Bytes(129, 9), out);
  // One leftover byte can't be a run, as the header would have to be 256, so it goes out as a
  // literal of length one.
  EXPECT_EQ(out, (Bytes{0x81, 9, 0x00, 9}));
}

// --- Writing ---

struct Written {
  // A minimal parser for files the writer made. It reads raw directory entries instead of using
  // the reader under test, so an error shared by reader and writer still shows. It looks at the
  // first directory alone and expects a well-formed file of at least 8 bytes.
  Bytes bytes;
  tiff::TByteOrder order;
  uint32_t ifd = 0;

  explicit Written(Bytes d) : bytes(std::move(d)) {
    // The byte order has to be settled before the next line, which already reads a number with it.
    order.bigEndian = bytes[0] == 'M';
    ifd = order.U32(&bytes[4]);
  }
  uint16_t EntryCount() const { return order.U16(&bytes[ifd]); }
  // type, count and the value field as a number (SHORT from its first two bytes).
  struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0, value = 0;
  };
  std::optional<Entry> Find(uint16_t tag) const {
    for (uint32_t i = 0; i < EntryCount(); ++i) {
      const uint8_t* p = &bytes[ifd + 2 + 12 * i];
      if (order.U16(p) != tag) continue;
      Entry e{tag, order.U16(p + 2), order.U32(p + 4), 0};
      // A single SHORT is left-aligned in its 4 bytes. In a big-endian file the value 5 read as a
      // LONG would come out as 5 x 65536. In other cases the number is a LONG value or the offset
      // of a value block.
      e.value = e.type == 3 && e.count == 1 ? order.U16(p + 8) : order.U32(p + 8);
      return e;
    }
    return std::nullopt;
  }
  // A missing tag throws from value() and so fails the test, instead of passing as 0.
  uint32_t Value(uint16_t tag) const { return Find(tag).value().value; }
  uint32_t U32(uint32_t at) const { return order.U32(&bytes[at]); }
  uint16_t U16(uint32_t at) const { return order.U16(&bytes[at]); }
  std::vector<uint32_t> Longs(uint16_t tag) const {
    const Entry e = Find(tag).value();
    // A single LONG is stored in the entry itself, while several lie in a block whose offset the
    // entry holds. Following the offset in both cases would read strip data as an address.
    if (e.count == 1) return {e.value};
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < e.count; ++i)
      v.push_back(U32(e.value + 4 * i));
    return v;
  }
};

Written WriteToMemory(TPixelGraphic& g) {
  TMemoryStream s;
  g.SaveToStreamAs(s, "tif");
  return Written(s.Data());
}

// The test images: one per colour resolution the writer takes.
struct SampleImage {
  const char* name;
  TBitCount bits;
  // The palette the sample is filled with; pUnknown asks MakeSample for one that matches no
  // predefined palette.
  TPaletteIdent kind;
};
const SampleImage kSamples[] = {
    {"black and white", TBitCount::bc1, TPaletteIdent::pBlackWhite},
    {"16 greys", TBitCount::bc4, TPaletteIdent::pGray16},
    {"16 system colours", TBitCount::bc4, TPaletteIdent::pSys16},
    {"16 colours", TBitCount::bc4, TPaletteIdent::pUnknown},
    {"256 greys", TBitCount::bc8, TPaletteIdent::pGray256},
    {"256 colours", TBitCount::bc8, TPaletteIdent::pSpecial216},
    {"true colour", TBitCount::bc24, TPaletteIdent::pTrueColor},
};

// Fills a test pattern, adjusts the palette where the sample calls for it, and leaves pixels,
// palette and palette kind consistent with each other.
void MakeSample(TPixelGraphic& g, const SampleImage& s, int w = 13, int h = 7) {
  test::FillPattern(g, w, h, s.bits,
                    s.kind == TPaletteIdent::pUnknown ? TPaletteIdent::pSys16 : s.kind);
  if (s.kind == TPaletteIdent::pUnknown) {
    g.SetPaletteColor(3, RGB(1, 2, 3));  // no longer a predefined palette
    g.SetPaletteCount(12);               // and shorter than the format allows
  }
  // Brings the indices into the palette after it may have been shortened: with 12 entries, index
  // 14 becomes 2. Otherwise some pixels would have no colour to compare.
  if (g.PaletteCount() > 0)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixelIndex(x, y, g.PixelIndex(x, y) % static_cast<uint32_t>(g.PaletteCount()));
  // Comes last, so that the stored kind describes the palette after the edits above.
  // ExpectPeerPixels later decides by that kind.
  g.IdentifyPalette();
}

// Compares colours and not indices, so a palette padded on writing doesn't count as a difference.
// A fatal failure here leaves this helper alone; the calling test goes on.
void ExpectSamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(a.Pixels(x, y), b.Pixels(x, y)) << x << "," << y;
}

TEST_F(TiffTest, RoundTripsEveryClassWithEveryOption) {
  for (const SampleImage& sample : kSamples)
    for (int options = 0; options < 16; ++options) {
      FileOptions = TFileOptions{};
      FileOptions.TIFFWriteCompression =
          options & 1 ? kTIFFCompressionPackBits : kTIFFCompressionNone;
      FileOptions.TIFFWriteMotorola = (options & 2) != 0;
      FileOptions.TIFFWriteWhiteIsZero = (options & 4) != 0;
      FileOptions.TIFFWriteCMYK = (options & 8) != 0;
      SCOPED_TRACE(std::string(sample.name) + " options " + std::to_string(options));
      TPixelGraphic g;
      // Options 0, 3, 6, 9, 12 and 15 use the large width. At 4 bits such a row is 500 bytes and
      // spans several PackBits packets, while 13 pixels stay within one.
      MakeSample(g, sample, options % 3 == 0 ? 1000 : 13, 7);
      const Written w = WriteToMemory(g);
      TPixelGraphic back;
      Read(w.bytes, back);
      EXPECT_EQ(back.BitCount(), g.BitCount());
      ExpectSamePixels(g, back);
      if (sample.bits != TBitCount::bc24) {
        // The colour map always has every entry the bits allow, black past the palette.
        EXPECT_EQ(back.PaletteCount(), ColorTableSizeOf(g.BitCount()));
        if (g.PaletteCount() == back.PaletteCount()) {
          EXPECT_EQ(back.PaletteIdent(), g.PaletteIdent());
        } else {
          // The 12-colour sample comes back with 16 entries, so its last one is filler and must be
          // black.
          EXPECT_EQ(back.PaletteColors(back.PaletteCount() - 1), 0u);
        }
      }

      // The directory as the options say.
      EXPECT_EQ(w.bytes[0], (options & 2) ? 'M' : 'I');
      EXPECT_EQ(w.U16(2), 42);
      EXPECT_EQ(w.ifd, 8u);
      const bool grey = sample.kind == TPaletteIdent::pBlackWhite ||
                        sample.kind == TPaletteIdent::pGray16 ||
                        sample.kind == TPaletteIdent::pGray256;
      // CMYK concerns true colour alone and white-is-zero greys alone; the other palettes are
      // written as form 3 whatever the options say.
      const uint32_t photometric = sample.bits == TBitCount::bc24 ? ((options & 8) ? 5 : 2)
                                   : grey                         ? ((options & 4) ? 0 : 1)
                                                                  : 3;
      EXPECT_EQ(w.Value(262), photometric);
      EXPECT_EQ(w.Value(259), (options & 1) ? 32773u : 1u);
      // A palette image has one field more, the colour map.
      EXPECT_EQ(w.EntryCount(), photometric == 3 ? 14 : 13);
      uint16_t previous = 0;
      for (uint32_t i = 0; i < w.EntryCount(); ++i) {  // ascending tags
        const uint16_t tag = w.U16(w.ifd + 2 + 12 * i);
        EXPECT_GT(tag, previous);
        previous = tag;
      }
      EXPECT_EQ(w.U32(w.ifd + 2 + 12 * w.EntryCount()), 0u);  // the last directory
      // Strips start at even offsets and their byte counts add up to what follows them.
      const auto offsets = w.Longs(273), counts = w.Longs(279);
      ASSERT_EQ(offsets.size(), counts.size());
      for (size_t s = 0; s < offsets.size(); ++s) {
        EXPECT_EQ(offsets[s] % 2, 0u);
        if (s + 1 < offsets.size()) {
          EXPECT_LE(offsets[s] + counts[s] + 1, offsets[s + 1]);
        }
      }
      // The last strip ends the file, so the directory and its value blocks come before the pixels
      // and nothing trails them.
      EXPECT_EQ(offsets.back() + counts.back(), w.bytes.size());
    }
}

TEST_F(TiffTest, WrittenSamplesAndFieldValues) {
  // White is zero stores inverted samples.
  {
    FileOptions.TIFFWriteWhiteIsZero = true;
    TPixelGraphic g;
    g.SetSize(3, 1, TBitCount::bc8);
    g.SetPaletteIdent(TPaletteIdent::pGray256);
    g.SetPixelIndex(0, 0, 0);
    g.SetPixelIndex(1, 0, 10);
    g.SetPixelIndex(2, 0, 255);
    const Written w = WriteToMemory(g);
    const uint32_t at = w.Value(273);
    // The samples 0, 10 and 255 are stored as 255, 245 and 0.
    EXPECT_EQ(w.bytes[at], 255);
    EXPECT_EQ(w.bytes[at + 1], 245);
    EXPECT_EQ(w.bytes[at + 2], 0);
    EXPECT_EQ(w.Value(262), 0u);
    // The blocks of this test share the global options, so each one switches its own option off
    // again before the next begins.
    FileOptions.TIFFWriteWhiteIsZero = false;
  }
  // CMYK: pure red is C 0, M 255, Y 255, K 0; grey is K only.
  {
    FileOptions.TIFFWriteCMYK = true;
    TPixelGraphic g;
    g.SetSize(2, 1, TBitCount::bc24);
    g.SetPixels(0, 0, RGB(255, 0, 0));
    g.SetPixels(1, 0, RGB(100, 100, 100));
    const Written w = WriteToMemory(g);
    const uint32_t at = w.Value(273);
    // Black is 255 minus the strongest channel, and the inks are what is still missing. For grey
    // 100 black is 155, and 255 - 100 - 155 leaves no ink.
    EXPECT_EQ(Bytes(w.bytes.begin() + at, w.bytes.begin() + at + 8),
              (Bytes{0, 255, 255, 0, 0, 0, 0, 155}));
    EXPECT_EQ(w.Value(277), 4u);
    // Four SHORT values take 8 bytes, so the entry holds an offset and the depths are read from
    // there.
    const auto bps = w.Find(258).value();
    EXPECT_EQ(bps.count, 4u);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(w.U16(bps.value + 2 * i), 8);
    TPixelGraphic back;
    Read(w.bytes, back);
    EXPECT_EQ(back.Pixels(0, 0), RGB(255, 0, 0));
    FileOptions.TIFFWriteCMYK = false;
  }
  // The colour map: entries x 256, zeros past the palette.
  {
    TPixelGraphic g;
    g.SetSize(2, 2, TBitCount::bc4);
    g.SetPaletteCount(3);
    g.SetPaletteColor(0, RGB(1, 2, 3));
    g.SetPaletteColor(1, RGB(255, 128, 0));
    g.SetPaletteColor(2, RGB(9, 9, 9));
    TMemoryStream s;
    // Calls the writer itself instead of SaveToStreamAs, so this graphic's palette of 3 entries
    // reaches it directly.
    FindWriter("tif")->Write(s, g);
    const Written w(s.Data());
    const auto map = w.Find(320).value();
    EXPECT_EQ(map.type, 3);
    // 3 blocks of 16 entries, although the palette has 3 colours: the size follows from the bit
    // depth.
    EXPECT_EQ(map.count, 48u);
    EXPECT_EQ(w.U16(map.value + 2 * 1), 255 * 256);
    // Reds take positions 0 to 15, greens 16 to 31, blues 32 to 47. So 16 + 1 is the green of
    // colour 1, and 32 + 0 the blue of colour 0.
    EXPECT_EQ(w.U16(map.value + 2 * (16 + 1)), 128 * 256);
    EXPECT_EQ(w.U16(map.value + 2 * (32 + 0)), 3 * 256);
    EXPECT_EQ(w.U16(map.value + 2 * 5), 0);
  }
  // Resolution and its unit.
  for (auto unit :
       {TTIFFResolutionUnit::None, TTIFFResolutionUnit::Inch, TTIFFResolutionUnit::Centimeter}) {
    FileOptions.TIFFWriteResolutionUnit = unit;
    FileOptions.TIFFWriteXResolution = {72, 2};
    FileOptions.TIFFWriteYResolution = {150, 1};
    TPixelGraphic g;
    g.SetSize(1, 1, TBitCount::bc24);
    const Written w = WriteToMemory(g);
    // TIFF numbers the units 1 for none, 2 for inch and 3 for centimetre, one more than the enum
    // values.
    EXPECT_EQ(w.Value(296), static_cast<uint32_t>(unit) + 1);
    const auto x = w.Find(282).value(), y = w.Find(283).value();
    EXPECT_EQ(x.type, 5);
    // A fraction needs 8 bytes and lies outside the entry. 72 over 2 is stored as given and not
    // reduced to 36 over 1.
    EXPECT_EQ(w.U32(x.value), 72u);
    EXPECT_EQ(w.U32(x.value + 4), 2u);
    EXPECT_EQ(w.U32(y.value), 150u);
    EXPECT_EQ(w.U32(y.value + 4), 1u);
  }
}

TEST_F(TiffTest, StripsHoldAtMost32767CodedBytes) {
  struct Case {
    uint16_t compression;
    uint32_t rowsPerStrip, strips;
  };
  // A row is 3000 bytes, and 32767 div 3000 gives 10 rows, so 100 rows make 10 strips. For
  // PackBits half as many rows per strip are expected, and so twice the strips.
  for (const Case& c : {Case{1, 10, 10}, Case{32773, 5, 20}}) {
    FileOptions.TIFFWriteCompression = c.compression;
    TPixelGraphic g;
    g.SetSize(1000, 100, TBitCount::bc24);
    const Written w = WriteToMemory(g);
    EXPECT_EQ(w.Value(278), c.rowsPerStrip);
    EXPECT_EQ(w.Find(273)->count, c.strips);
    EXPECT_EQ(w.Find(279)->count, c.strips);
  }
  // A row longer than a strip still gets one row per strip; a short image one strip.
  FileOptions.TIFFWriteCompression = kTIFFCompressionNone;
  TPixelGraphic wide;
  wide.SetSize(20000, 3, TBitCount::bc24);
  // One row is 60,000 bytes and exceeds the limit by itself. The count must not fall to 0 rows per
  // strip.
  EXPECT_EQ(WriteToMemory(wide).Value(278), 1u);
  TPixelGraphic small;
  small.SetSize(4, 3, TBitCount::bc8);
  small.SetPaletteIdent(TPaletteIdent::pGray256);
  const Written w = WriteToMemory(small);
  // The field names the image's real 3 rows and not the far larger number that would fit into a
  // strip.
  EXPECT_EQ(w.Value(278), 3u);
  EXPECT_EQ(w.Find(273)->count, 1u);
}

TEST_F(TiffTest, WriterFaultsAndFallbacks) {
  // A number the writer can't produce. It must raise an error instead of writing a file under a
  // wrong compression tag.
  FileOptions.TIFFWriteCompression = 5;
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc24);
  TMemoryStream s;
  try {
    g.SaveToStreamAs(s, "tif");
    FAIL();
  } catch (const EPGTIFFileFormatWriter& e) {
    EXPECT_STREQ(e.what(), "TIFF: Internal Error");
  }
  FileOptions.TIFFWriteCompression = kTIFFCompressionNone;
  TMemoryStream t;
  // WriteGraphic depends on the state BeginFile sets up, so calling it alone has to fail.
  EXPECT_THROW(FindWriter("tif")->WriteGraphic(t, g), EPGTIFFileFormatWriter);  // no BeginFile

  // A two-colour image that is not black and white goes out as 16 colours.
  TPixelGraphic two;
  two.SetSize(3, 2, TBitCount::bc1);
  two.SetPaletteCount(2);
  two.SetPaletteColor(0, RGB(200, 0, 0));
  two.SetPaletteColor(1, RGB(0, 0, 200));
  two.SetPixelIndex(1, 1, 1);
  // Saving in another colour resolution raises a warning; ignoring it lets the conversion go ahead
  // without a question.
  two.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  const std::string name = Path("two.tif");
  two.SaveToFile(name);
  TPixelGraphic back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.BitCount(), TBitCount::bc4);
  // Both colours must survive the step from 1 to 4 bits, which shows that indices and palette were
  // carried over together.
  EXPECT_EQ(back.Pixels(1, 1), RGB(0, 0, 200));
  EXPECT_EQ(back.Pixels(0, 0), RGB(200, 0, 0));

  // The hidden tiff writer writes the same files under the other extension.
  EXPECT_FALSE(FindWriter("tiff")->Visible());
  EXPECT_TRUE(FindWriter("tif")->Visible());
  back.SaveToFile(Path("again.tiff"));
  TPixelGraphic again;
  again.LoadFromFile(Path("again.tiff"));
  ExpectSamePixels(back, again);
}

TEST_F(TiffTest, WritesSeveralImagesIntoOneFile) {
  for (bool big : {false, true}) {
    FileOptions.TIFFWriteMotorola = big;
    FileOptions.TIFFWriteCompression = kTIFFCompressionPackBits;
    std::vector<std::unique_ptr<TPixelGraphic>> images;
    for (const SampleImage& sample : kSamples) {
      images.push_back(std::make_unique<TPixelGraphic>());
      // The size is taken after the push, so the widths run from 6 to 12. Each image thus has a
      // width of its own, and a swapped order would be noticed.
      MakeSample(*images.back(), sample, 5 + static_cast<int>(images.size()), 3);
    }
    TFileFormatWriter* writer = FindWriter("tif");
    TMemoryStream s;
    // The order is fixed: BeginFile once, WriteGraphic per image, then EndFile. All three calls
    // get the same stream.
    writer->BeginFile(s);
    for (auto& g : images)
      writer->WriteGraphic(s, *g);
    writer->EndFile(s);
    const Bytes file = s.Data();
    EXPECT_EQ(file[0], big ? 'M' : 'I');
    // Needed for the reads below, as without counting just index 0 is accepted.
    FileOptions.TIFFCountImages = true;
    EXPECT_EQ(Info(file).GraphicCount, static_cast<int>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
      TPixelGraphic back;
      Read(file, back, static_cast<int>(i));
      ExpectSamePixels(*images[i], back);
    }
    FileOptions.TIFFCountImages = false;
  }
}

// --- Real peers read what we write ---

struct PeerCase {
  const char* name;
  uint16_t compression;
  bool motorola, whiteIsZero, cmyk;
  const char* tiffinfoLine;  // a line tiffinfo prints for the file
};

const PeerCase kPeerCases[] = {
    {"uncompressed II", 1, false, false, false, "Compression Scheme: None"},
    {"PackBits II", 32773, false, false, false, "Compression Scheme: PackBits"},
    {"uncompressed MM", 1, true, false, false, "Compression Scheme: None"},
    {"PackBits MM", 32773, true, false, false, "Compression Scheme: PackBits"},
    {"white is zero", 32773, false, true, false, "min-is-white"},
    {"CMYK", 32773, true, false, true, "separated"},
};

// The pixels a peer decoded from a file we wrote from `g`. Colour maps hold each component
// x 256: libtiff takes the high byte back, ImageMagick divides by 257 and cuts the fraction, so
// palette colours read one lower there.
void ExpectPeerPixels(const TPixelGraphic& g, const std::vector<uint8_t>& rgb, bool magick) {
  const size_t w = static_cast<size_t>(g.Width()), h = static_cast<size_t>(g.Height());
  // Must hold before the loop, which indexes the buffer by width and height.
  ASSERT_EQ(rgb.size(), 3 * w * h);
  const TPaletteIdent kind = g.PaletteIdent();
  // Grey and black-and-white images are written without a colour map, so their values reach the
  // peer unchanged; so does true colour.
  const bool colorMap = g.BitCount() != TBitCount::bc24 && kind != TPaletteIdent::pBlackWhite &&
                        kind != TPaletteIdent::pGray16 && kind != TPaletteIdent::pGray256;
  // For a component of 200 the map holds 51200, and 51200 / 257 cut down is 199. A component of 0
  // stays 0.
  const auto peer = [&](uint32_t c) { return magick && colorMap ? c * 256 / 257 : c; };
  int differing = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const TColor c = g.Pixels(static_cast<int>(x), static_cast<int>(y));
      const uint8_t* p = &rgb[3 * (y * w + x)];
      // Wrong pixels are counted and reported once, so a bad file doesn't flood the log.
      if (peer(GetRValue(c)) != p[0] || peer(GetGValue(c)) != p[1] || peer(GetBValue(c)) != p[2])
        ++differing;
    }
  EXPECT_EQ(differing, 0) << (magick ? "ImageMagick" : "libtiff");
}

// Image `index` of a file as libtiff decodes it: tiff2rgba turns every image into plain RGB,
// which ImageMagick then hands over byte for byte.
std::optional<std::vector<uint8_t>> DecodeWithLibtiff(const std::string& file, int index,
                                                      const std::string& scratch) {
  const std::string cmd = "tiff2rgba -c none -n " + test::ShellQuote(file) + " " +
                          test::ShellQuote(scratch) + " 2>/dev/null";
  // The scratch file is overwritten by each call. A failing tool gives no value, which the caller
  // must check before using the pixels.
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return test::DecodeWithImageMagick(scratch, index);
}

// tiffinfo reads every directory and strip of a file without a complaint; returns its report.
std::string CheckWithTiffinfo(const std::string& file, const std::string& scratch) {
  // Errors and warnings go to the error stream; sending both streams to one file lets the text
  // searches below find them.
  const int rc = std::system(
      ("tiffinfo -D " + test::ShellQuote(file) + " >" + test::ShellQuote(scratch) + " 2>&1")
          .c_str());
  const std::string text = test::ReadFileText(scratch);
  EXPECT_EQ(rc, 0) << text;
  // The exit code alone isn't enough, so the report is also searched for complaints.
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  return text;
}

// A picture whose CMYK form has no black under coloured ink, so that every CMYK-to-RGB formula
// gives the colours back: each pixel is grey or has a channel at 255.
void PeerTrueColour(TPixelGraphic& g) {
  g.SetSize(37, 9, TBitCount::bc24);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 37; ++x) {
      // Runs through 0 to 255 and wraps, so that neighbouring pixels differ in both directions.
      const uint32_t v = static_cast<uint32_t>(x * 7 + y * 29) & 0xFF;
      switch ((x + y) % 4) {
        case 0:
          g.SetPixels(x, y, RGB(v, v, v));
          break;
        case 1:
          // With one channel at 255 the black part is 0. Formulas that add ink and black and
          // formulas that multiply them then agree.
          g.SetPixels(x, y, RGB(255, v, 255 - v));
          break;
        case 2:
          g.SetPixels(x, y, RGB(v / 2, 255, v));
          break;
        default:
          g.SetPixels(x, y, RGB(x < 18 ? v : v / 3, 255 - v, 255));
          break;
      }
    }
}

TEST_F(TiffTest, LibtiffAndImageMagickReadOurFiles) {
  const bool haveTiffinfo = test::HaveTool("tiffinfo");
  const bool haveLibtiff = test::HaveTool("tiff2rgba");
  const bool haveMagick = test::HaveImageMagick();
  // Skips only when both are missing. With one of them present the checks it allows still run.
  if (!haveTiffinfo && !haveMagick) GTEST_SKIP() << "neither tiffinfo nor ImageMagick";
  for (const PeerCase& c : kPeerCases)
    for (const SampleImage& sample : kSamples) {
      // CMYK applies to true colour and white-is-zero to greys, so other pairs would just repeat
      // earlier files. What remains is 4 x 7 + 3 + 1 = 32 files.
      if (c.cmyk && sample.bits != TBitCount::bc24) continue;
      if (c.whiteIsZero && sample.kind != TPaletteIdent::pBlackWhite &&
          sample.kind != TPaletteIdent::pGray16 && sample.kind != TPaletteIdent::pGray256)
        continue;
      SCOPED_TRACE(std::string(c.name) + ", " + sample.name);
      FileOptions = TFileOptions{};
      FileOptions.TIFFWriteCompression = c.compression;
      FileOptions.TIFFWriteMotorola = c.motorola;
      FileOptions.TIFFWriteWhiteIsZero = c.whiteIsZero;
      FileOptions.TIFFWriteCMYK = c.cmyk;
      TPixelGraphic g;
      if (sample.bits == TBitCount::bc24)
        PeerTrueColour(g);
      else
        MakeSample(g, sample, 37, 9);
      const std::string name = Path("peer.tif");
      g.SaveToFile(name);
      if (haveTiffinfo) {
        const std::string text = CheckWithTiffinfo(name, Path("tiffinfo.txt"));
        EXPECT_NE(text.find("Image Width: 37 Image Length: 9"), std::string::npos) << text;
        EXPECT_NE(text.find(c.tiffinfoLine), std::string::npos) << text;
      }
      // Needs both tools: tiff2rgba converts the file, and ImageMagick then reads the converted
      // one.
      if (haveMagick && haveLibtiff) {
        const auto rgb = DecodeWithLibtiff(name, 0, Path("rgb.tif"));
        ASSERT_TRUE(rgb.has_value());
        ExpectPeerPixels(g, *rgb, false);
      }
      // ImageMagick 6 leaves 4-bit white-is-zero samples uninverted; libtiff above reads them.
      if (haveMagick && !(c.whiteIsZero && sample.bits == TBitCount::bc4)) {
        const auto rgb = test::DecodeWithImageMagick(name);
        ASSERT_TRUE(rgb.has_value());
        ExpectPeerPixels(g, *rgb, true);
      }
    }
}

TEST_F(TiffTest, PeersReadEveryImageOfAMultiImageFile) {
  const bool haveTiffinfo = test::HaveTool("tiffinfo");
  const bool haveLibtiff = test::HaveTool("tiff2rgba");
  const bool haveMagick = test::HaveImageMagick();
  if (!haveTiffinfo && !haveMagick) GTEST_SKIP() << "neither tiffinfo nor ImageMagick";
  for (bool big : {false, true}) {
    FileOptions = TFileOptions{};
    FileOptions.TIFFWriteMotorola = big;
    FileOptions.TIFFWriteCompression = big ? kTIFFCompressionPackBits : kTIFFCompressionNone;
    std::vector<std::unique_ptr<TPixelGraphic>> images;
    for (const SampleImage& sample : kSamples) {
      images.push_back(std::make_unique<TPixelGraphic>());
      MakeSample(*images.back(), sample, 9 + static_cast<int>(images.size()), 4);
    }
    const std::string name = Path("pages.tif");
    {
      // The scope and the explicit Close make sure that the file is complete on disk before
      // another program opens it.
      TFileStream s(name, TFileMode::fmCreate);
      TFileFormatWriter* writer = FindWriter("tif");
      writer->BeginFile(s);
      for (auto& g : images)
        writer->WriteGraphic(s, *g);
      writer->EndFile(s);
      s.Close();
    }
    if (haveTiffinfo) {
      const std::string text = CheckWithTiffinfo(name, Path("tiffinfo.txt"));
      size_t directories = 0;
      // tiffinfo prints this heading once per directory, so the number of matches is the number of
      // images libtiff reached through the chain.
      for (size_t at = 0; (at = text.find("TIFF Directory at offset", at)) != std::string::npos;
           ++at)
        ++directories;
      EXPECT_EQ(directories, images.size()) << text;
    }
    // The condition drops the loop altogether without ImageMagick, since both comparisons below
    // depend on it.
    for (size_t i = 0; i < images.size() && haveMagick; ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      const auto rgb = test::DecodeWithImageMagick(name, static_cast<int>(i));
      ASSERT_TRUE(rgb.has_value());
      ExpectPeerPixels(*images[i], *rgb, true);
      if (!haveLibtiff) continue;
      const auto viaLibtiff = DecodeWithLibtiff(name, static_cast<int>(i), Path("rgb.tif"));
      ASSERT_TRUE(viaLibtiff.has_value());
      ExpectPeerPixels(*images[i], *viaLibtiff, false);
    }
  }
}

// --- Real-world files ---

// Every TIFF of the shared corpus loads with the pixels ImageMagick decodes, or fails with an
// engine exception. Differences the format rules call for (1-bit palette files shown black and
// white, CMYK converted without the product of ink and black, a fourth RGB sample ignored) are
// counted apart.
TEST(TiffCorpusTest, EveryFileLoadsAsImageMagickDecodesItOrFailsCleanly) {
  const fs::path root = fs::path(ORV_CORPUS_DIR) / "tiff";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  const bool compare = test::HaveImageMagick();
  const bool haveLibtiff = test::HaveTool("tiff2rgba");
  // The process number in the name keeps test runs at the same time from overwriting each other's
  // scratch file.
  const std::string scratch =
      (fs::temp_directory_path() / ("orv_tiff_corpus_" + std::to_string(::getpid()) + ".tif"))
          .string();
  std::vector<fs::path> files;
  // Each folder is listed without going into subfolders, which is why "bad" is named separately.
  for (const fs::path& dir : {root, root / "bad"}) {
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  // Directory listings come in no fixed order; sorting keeps reports comparable between runs.
  std::sort(files.begin(), files.end());
  int loaded = 0, refused = 0, equal = 0, equalToLibtiff = 0, byRule = 0, different = 0;
  std::string report;
  // The first pass does the comparing with counting off. The second asks for header information
  // alone, with counting on, so that chains in real files are followed too.
  for (const bool count : {false, true}) {
    FileOptions = TFileOptions{};
    FileOptions.TIFFCountImages = count;
    for (const fs::path& file : files) {
      TFileInfo info;
      // The result isn't checked, since damaged files may well have no information. Where it
      // succeeds, `info` is used further down to classify differences.
      GetFileInfo(file.string(), 0, info);  // must not crash or hang
      if (count) continue;                  // the second pass only walks the chains
      const std::string name = file.lexically_relative(root).string();
      TPixelGraphic g;
      // Files with questionable strip counts are still loaded and compared instead of being
      // stopped by a warning.
      g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
      try {
        g.LoadFromFile(file.string());
      } catch (const EPixelGraphic& e) {
        // A refusal is counted and listed but is no failure.
        ++refused;
        report += "  refused    " + name + ": " + e.what() + "\n";
        continue;
      }
      ++loaded;
      if (!compare) continue;
      const auto rgb = test::DecodeWithImageMagick(file.string());
      if (!rgb) {
        report += "  ImageMagick cannot read " + name + "\n";
        continue;
      }
      test::TPixelComparison cmp;
      try {
        cmp = test::ComparePixels(g, *rgb);
      } catch (const EPixelGraphic&) {
        // A picture with an index beyond its palette can't be compared, so it is marked as not
        // matching and goes on to the later checks.
        cmp.sizeMatches = false;
        report += "  (pixel outside the palette) ";
      }
      // Recognises the forms whose colours may differ by rule, by their header text and depth. An
      // RGB file with a fourth 8-bit sample shows up through its 32 bits.
      const bool ruleDifference = (info.Info.SubType.find("RGB Palette") != std::string::npos &&
                                   info.Info.BitsPerPixel == 1) ||
                                  info.Info.SubType.find("CMYK") != std::string::npos ||
                                  info.Info.BitsPerPixel == 32;
      // The order of the checks decides the class: equal to ImageMagick first, then equal to
      // libtiff, then excused by rule, and what is left is an unexplained difference.
      if (cmp.sizeMatches && cmp.maxDifference == 0) {
        ++equal;
        report += "  equal      " + name + "\n";
        continue;
      }
      // ImageMagick divides 16-bit colour map values by 257; libtiff takes their high byte,
      // as we do.
      if (haveLibtiff) {
        const auto viaLibtiff = DecodeWithLibtiff(file.string(), 0, scratch);
        if (viaLibtiff) {
          const test::TPixelComparison lib = test::ComparePixels(g, *viaLibtiff);
          if (lib.sizeMatches && lib.maxDifference == 0) {
            ++equalToLibtiff;
            report += "  libtiff    " + name + " (ImageMagick: " + std::to_string(cmp.differing) +
                      " pixels, max " + std::to_string(cmp.maxDifference) + ")\n";
            continue;
          }
        }
      }
      if (ruleDifference) {
        ++byRule;
        report += "  by rule    " + name + " (" + info.Info.SubType + ", " +
                  std::to_string(cmp.differing) + " pixels, max " +
                  std::to_string(cmp.maxDifference) + ")\n";
      } else {
        ++different;
        report += "  DIFFERENT  " + name + " (" + std::to_string(cmp.differing) + " pixels, max " +
                  std::to_string(cmp.maxDifference) + ")\n";
      }
    }
  }
  // These tests don't use the fixture, so they restore the defaults themselves.
  FileOptions = TFileOptions{};
  fs::remove(scratch);
  // Printed before the final checks, so that the list is there when one of them fails.
  std::printf("%s", report.c_str());
  std::printf(
      "TIFF corpus: %zu files, %d loaded (%d equal to ImageMagick, %d equal to libtiff, "
      "%d different as the format rules say, %d different), %d refused\n",
      files.size(), loaded, equal, equalToLibtiff, byRule, different, refused);
  // Just unexplained differences fail the test. The second check keeps a corpus in which nothing
  // loads from passing unnoticed.
  EXPECT_EQ(different, 0);
  EXPECT_GT(loaded, 0);
}

TEST(TiffCorpusTest, CountsTheImagesOfARealMultiPageFile) {
  const fs::path file = fs::path(ORV_CORPUS_DIR) / "tiff" / "multipage.tiff";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  FileOptions = TFileOptions{};
  FileOptions.TIFFCountImages = true;
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(file.string(), 0, info));
  EXPECT_EQ(info.Info.GraphicCount, 3);
  // The first two images share a width, so the third is the one that proves the index leads
  // further along the chain.
  const int widths[] = {10, 10, 20};
  for (int i = 0; i < 3; ++i) {
    TPixelGraphic g;
    g.LoadFromFile(file.string(), i);
    EXPECT_EQ(g.Width(), widths[i]);
  }
  FileOptions = TFileOptions{};
}

}  // namespace
}  // namespace orv
