// The WMF and EMF readers and the metafile player, on metafiles written here record by record
// and on the real-world corpus, with libwmf's wmf2gd as the peer for Windows metafiles.
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/format_registry.h"
#include "fuzz/fuzz_input.h"
#include "platform/metafile_dc.h"
#include "platform/metafile_formats.h"
#include "platform/metafile_player.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
const std::string kInvalidMetafile = "Invalid Metafile";

// Writes the low byte first, as metafiles store words. The value is an int so that negative
// coordinates can be passed: -100 keeps its two's complement form and comes out as 9C FF.
void Put16(Bytes& d, int v) {
  d.push_back(static_cast<uint8_t>(v));
  d.push_back(static_cast<uint8_t>(v >> 8));
}
// Low word first, so that together with Put16 the four bytes come out least significant first.
void Put32(Bytes& d, uint32_t v) {
  Put16(d, static_cast<int>(v & 0xFFFF));
  Put16(d, static_cast<int>(v >> 16));
}

// EMF fields are passed about as 32-bit integers, so a float for a world transform goes in by its
// bit pattern, not by its rounded value.
int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Bytes as the 32-bit fields of an EMF record (zero-padded to whole words).
std::vector<int32_t> Fields(Bytes bytes) {
  // Rounds up to a multiple of four: the 56 bytes of TwoByTwoDIB stay 56 and give 14 fields, while
  // 57 would become 60. The copy takes the bytes in the machine's order, which matches what Put32
  // writes on a little-endian host.
  bytes.resize((bytes.size() + 3) / 4 * 4, 0);
  std::vector<int32_t> fields(bytes.size() / 4);
  std::memcpy(fields.data(), bytes.data(), bytes.size());
  return fields;
}

// A 2 x 2 true-colour DIB: red and white on the top row, blue and green below (stored
// bottom-up, as DIBs are).
Bytes TwoByTwoDIB() {
  Bytes d;
  // Header size 40, then width 2 and height 2. The positive height is what makes the rows
  // bottom-up, so the blue and green row has to come first in the pixel data.
  for (uint32_t v : {40u, 2u, 2u})
    Put32(d, v);
  Put16(d, 1);
  Put16(d, 24);
  // No compression, then 16 bytes of pixels: a row is 2 x 3 = 6 bytes, padded to 8 because DIB
  // rows end on a 4-byte boundary, times two rows. Each pixel is stored blue, green, red.
  for (uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u})
    Put32(d, v);
  d.insert(d.end(), {255, 0, 0, 0, 255, 0, 0, 0});      // blue, green
  d.insert(d.end(), {0, 0, 255, 255, 255, 255, 0, 0});  // red, white
  return d;
}

// --- A Windows metafile written record by record ---

struct TBox {
  // With these defaults the picture is 100 x 100 pixels, so the drawing tests can use record
  // coordinates as pixel positions.
  int left = 0, top = 0, right = 100, bottom = 100;
  int unitsPerInch = 96;  // one unit a pixel on the offscreen screen
};

// Methods append whole records to records_ and return the builder for chaining; Build puts the
// headers and the end record round them without changing the builder, so one set of records can be
// built several times with different headers. objects_ is the index the next created object will
// get. That holds because the builder has no method that deletes an object, so no earlier slot
// becomes free for reuse.
class TWmf {
 public:
  // Parameters as 16-bit words in the order the file stores them (last argument first).
  TWmf& Add(uint16_t function, const std::vector<int>& words) {
    Bytes params;
    for (int w : words)
      Put16(params, w);
    return AddBytes(function, params);
  }
  TWmf& AddBytes(uint16_t function, Bytes params) {
    // Record sizes are counted in 16-bit words, so an odd byte count gets a zero at the end before
    // the size is worked out.
    if (params.size() % 2) params.push_back(0);
    // The size includes its own two words and the function word. A rectangle with 4 parameter
    // words is written as 3 + 4 = 7.
    Put32(records_, static_cast<uint32_t>(3 + params.size() / 2));
    Put16(records_, function);
    records_.insert(records_.end(), params.begin(), params.end());
    return *this;
  }
  // Origin first, then extent. Each pair goes in y before x because the file stores arguments last
  // to first. A negative height gives a window with y up.
  TWmf& Window(int x, int y, int w, int h) { return Add(0x020B, {y, x}).Add(0x020C, {h, w}); }
  TWmf& Brush(TColor c) {
    // Solid style, the colour as low and high word, no hatch. Red, 0x0000FF, becomes the words
    // 0x00FF and 0; blue, 0xFF0000, becomes 0 and 0x00FF.
    Add(0x02FC, {0, static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16), 0});
    // Selects the object just created by its index and moves the counter on. Each creating method
    // must do this exactly once, or later selections would pick the wrong object.
    return Add(0x012D, {objects_++});
  }
  // A logical palette, selected and realised.
  TWmf& Palette(const std::vector<TColor>& colors) {
    // The LOGPALETTE layout: version, entry count, then four bytes an entry with the flags zero. A
    // palette has its own select record, 0x0234, but takes its index from the same object table as
    // brushes, pens and fonts.
    Bytes params;
    Put16(params, 0x300);
    Put16(params, static_cast<int>(colors.size()));
    for (TColor c : colors)
      params.insert(params.end(), {GetRValue(c), GetGValue(c), GetBValue(c), 0});
    AddBytes(0x00F7, params);
    return Add(0x0234, {objects_++}).Add(0x0035, {});
  }
  TWmf& NullPen() {
    // Style 5 is PS_NULL; the width and colour words are there to fill out the record. Tests
    // select this pen when an outline would get in the way of what they probe.
    Add(0x02FA, {5, 0, 0, 0, 0});
    return Add(0x012D, {objects_++});
  }
  TWmf& Rect(int l, int t, int r, int b) { return Add(0x041B, {b, r, t, l}); }
  TWmf& Ellipse(int l, int t, int r, int b) { return Add(0x0418, {b, r, t, l}); }
  TWmf& Polygon(const std::vector<std::pair<int, int>>& points) {
    // The count comes first and the points follow as x, y in reading order. Unlike the scalar
    // arguments of the other records, an array of points is not reversed.
    std::vector<int> words{static_cast<int>(points.size())};
    for (auto [x, y] : points)
      words.insert(words.end(), {x, y});
    return Add(0x0324, words);
  }
  // A font of character height `height`, then the text with its top left at (x, y).
  TWmf& Text(int x, int y, const std::string& text, int height) {
    Bytes font;
    // Height, width, escapement, orientation and weight. The height is negative because that asks
    // for a character height; a positive one would mean the cell height, which includes the
    // internal leading.
    for (int w : {-height, 0, 0, 0, 400})
      Put16(font, w);
    font.insert(font.end(), {0, 0, 0, 0, 0, 0, 0, 0x20});
    for (char c : std::string("DejaVu Sans"))
      font.push_back(static_cast<uint8_t>(c));
    // The fixed part of the font record is 5 words and 8 single bytes, 18 in all, and the face
    // name has 32 bytes. Growing to 50 pads the name with zeros, which also terminates it.
    font.resize(18 + 32, 0);
    AddBytes(0x02FB, font);
    Add(0x012D, {objects_++});
    Bytes params;
    Put16(params, static_cast<int>(text.size()));
    params.insert(params.end(), text.begin(), text.end());
    // The position is read after the string's padding to a whole word, so an odd text needs its
    // zero here. Padding at the end of the record alone would leave y and x one byte off.
    if (params.size() % 2) params.push_back(0);
    Put16(params, y);
    Put16(params, x);
    return AddBytes(0x0521, params);
  }
  // A record that says it is longer than what follows it.
  TWmf& Overlong(uint32_t words) {
    // Writes only the size and the function, with no parameters. Whatever is added afterwards, and
    // the end record, falls inside the length this record claims.
    Put32(records_, words);
    Put16(records_, 0x041B);
    return *this;
  }
  // Passing std::nullopt leaves out the 22-byte placeable header and starts the file with the
  // standard one.
  Bytes Build(std::optional<TBox> placeable = TBox{}) const {
    Bytes d;
    if (placeable) {
      const auto h = MakePlaceableHeader(
          static_cast<int16_t>(placeable->left), static_cast<int16_t>(placeable->top),
          static_cast<int16_t>(placeable->right), static_cast<int16_t>(placeable->bottom),
          static_cast<uint16_t>(placeable->unitsPerInch));
      d.assign(h.begin(), h.end());
    }
    // The file size in words: 9 for the standard header, the records, and 3 for the end record. A
    // metafile with a single rectangle has 9 + 7 + 3 = 19. The placeable header is not counted.
    const uint32_t words = static_cast<uint32_t>(9 + records_.size() / 2 + 3);
    for (int w : {1, 9, 0x300})
      Put16(d, w);
    Put32(d, words);
    // At least one object, even when none is created: the readers do not recognise a standard
    // header that announces zero objects.
    Put16(d, std::max(objects_, 1));
    // The field for the largest record is a fixed 64 words, not measured from the records added.
    Put32(d, 64);
    Put16(d, 0);
    d.insert(d.end(), records_.begin(), records_.end());
    // The end record: three words long, function 0, no parameters.
    Put32(d, 3);
    Put16(d, 0);
    return d;
  }

 private:
  Bytes records_;
  int objects_ = 0;
};

// --- An enhanced metafile written record by record ---

struct TEmfFrame {
  // 2540 hundredths of a millimetre are one inch, so the default frame loads at 96 x 96 pixels.
  int left = 0, top = 0, right = 2540, bottom = 2540;  // hundredths of a millimetre
  int deviceX = 400, deviceY = 400;                    // the reference device: 4 pixels a mm
  int mmX = 100, mmY = 100;
  int headerSize = 88;
};

// The enhanced counterpart of TWmf. Record sizes are in bytes here, and objects carry an explicit
// handle instead of taking the next free slot. count_ and handles_ are kept only for the header,
// which Build writes once the records are known.
class TEmf {
 public:
  TEmf& Add(uint32_t type, const std::vector<int32_t>& fields) {
    Put32(records_, type);
    // The size covers the type and the size field itself: a rectangle with four fields has 8 + 16
    // = 24 bytes.
    Put32(records_, static_cast<uint32_t>(8 + 4 * fields.size()));
    for (int32_t f : fields)
      Put32(records_, static_cast<uint32_t>(f));
    ++count_;
    return *this;
  }
  TEmf& Brush(TColor c) {
    // Counts up before use, so the first handle is 1. Handle 0 is reserved for the metafile
    // itself.
    const int handle = ++handles_;
    return Add(39, {handle, 0, static_cast<int32_t>(c), 0}).Add(37, {handle});
  }
  TEmf& Rect(int l, int t, int r, int b) { return Add(43, {l, t, r, b}); }

  Bytes Build(const TEmfFrame& f = {}, const std::vector<TColor>& palette = {}) const {
    Bytes d;
    // Five fixed fields of 4 bytes plus the palette entries, which lie between the fourth field
    // and the closing copy of the size.
    const size_t eofSize = 20 + 4 * palette.size();
    const uint32_t total = static_cast<uint32_t>(f.headerSize + records_.size() + eofSize);
    // Record type and header size, the bounds left as zeros, then the frame. These ten fields take
    // 40 bytes, which puts the signature at offset 40.
    for (int32_t v : {1, f.headerSize, 0, 0, 0, 0, f.left, f.top, f.right, f.bottom})
      Put32(d, static_cast<uint32_t>(v));
    Put32(d, 0x464D4520);
    Put32(d, 0x10000);
    Put32(d, total);
    // The header and the end record count as records, hence the 2.
    Put32(d, static_cast<uint32_t>(count_ + 2));
    // One more than the handles given out, for the reserved handle 0.
    Put16(d, handles_ + 1);
    Put16(d, 0);
    Put32(d, 0);
    Put32(d, 0);
    Put32(d, static_cast<uint32_t>(palette.size()));
    for (int32_t v : {f.deviceX, f.deviceY, f.mmX, f.mmY})
      Put32(d, static_cast<uint32_t>(v));
    // The fields above come to exactly 88 bytes, so the default changes nothing here. A larger
    // headerSize is filled up with zeros; a smaller one would cut fields off.
    d.resize(static_cast<size_t>(f.headerSize), 0);
    d.insert(d.end(), records_.begin(), records_.end());
    Put32(d, 14);
    Put32(d, static_cast<uint32_t>(eofSize));
    Put32(d, static_cast<uint32_t>(palette.size()));
    // The entries start 16 bytes into the record, after the type, size, count and this offset.
    // Without a palette the offset is zero.
    Put32(d, palette.empty() ? 0 : 16);
    for (TColor c : palette)
      Put32(d, c);
    // The size is repeated as the last field, so that the record can also be found from the end of
    // the file.
    Put32(d, static_cast<uint32_t>(eofSize));
    return d;
  }

 private:
  Bytes records_;
  int count_ = 0;
  int handles_ = 0;
};

// --- Reading ---

class MetafileTest : public testing::Test {
 protected:
  // Runs before each test in the same process, so registering has to be repeatable without adding
  // the readers again.
  void SetUp() override { RegisterMetafileFormats(); }
};

// The result may be null, which the signature test expects for headers that no reader takes.
TFileFormatReader* ReaderFor(const Bytes& data) {
  TReadOnlyMemoryStream stream(data);
  return FindReader(stream, "");
}

// Picks the reader by name and not by content, so a test can hand it data that the signature check
// would refuse.
TFileFormatReader& Reader(const std::string& extension) {
  TFileFormatReader* r = fuzz::ReaderForExtension(extension);
  EXPECT_NE(r, nullptr) << extension;
  return *r;
}

// The picture through the registry, as a program loads it.
void Load(TPixelGraphic& g, const Bytes& data) {
  TReadOnlyMemoryStream stream(data);
  g.LoadFromStream(stream);
}

// Exceptions of the reader pass through; the test of unloadable files relies on catching them from
// here.
TGraphicInfo Info(const Bytes& data, const std::string& extension) {
  TReadOnlyMemoryStream stream(data);
  return Reader(extension).GetInfo(stream, 0);
}

// The box around every pixel that is not white; empty when there is none.
QRect InkBox(const TPixelGraphic& g) {
  // Starts as a null rectangle and grows by uniting it with a 1 x 1 box for each inked pixel.
  // QRect's right and bottom are inclusive, so a box round the pixels 10 to 19 has right() equal
  // to 19, not 20.
  QRect box;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (g.Pixels(x, y) != kWhite) box |= QRect(x, y, 1, 1);
  return box;
}

// --- Recognising the formats ---

TEST_F(MetafileTest, SignaturesChooseTheMetafileReaders) {
  // Only the header fields that recognition depends on, then zeros up to 40 bytes. The sizes of 18
  // and 19 words in the cases sit on either side of the smallest one accepted.
  auto standard = [](int type, int headerWords, int version, uint32_t size, int objects) {
    Bytes d;
    for (int w : {type, headerWords, version})
      Put16(d, w);
    Put32(d, size);
    Put16(d, objects);
    d.resize(40, 0);
    return d;
  };
  // The signature at offset 40 stays zero, yet the 88 and 108 byte headers must be recognised:
  // choosing the reader goes by record type and header size, and a bad signature shows up only
  // when the file is read.
  auto emfHeader = [](uint32_t type, uint32_t size) {
    Bytes d;
    Put32(d, type);
    Put32(d, size);
    d.resize(120, 0);
    return d;
  };
  struct Case {
    const char* what;
    Bytes data;
    const char* reader;  // null: neither metafile reader
  };
  const std::vector<Case> cases = {
      {"placeable key", TWmf().Build(), "tWMFFileFormatReader"},
      {"standard header, memory type", standard(1, 9, 0x300, 19, 1), "tWMFFileFormatReader"},
      {"standard header, type 0", standard(0, 9, 0x300, 19, 1), "tWMFFileFormatReader"},
      {"disk type 2 is not taken", standard(2, 9, 0x300, 19, 1), nullptr},
      {"header of 8 words", standard(1, 8, 0x300, 19, 1), nullptr},
      {"version 0", standard(1, 9, 0, 19, 1), nullptr},
      {"18 words in all", standard(1, 9, 0x300, 18, 1), nullptr},
      {"no objects", standard(1, 9, 0x300, 19, 0), nullptr},
      {"EMF header of 88 bytes", emfHeader(1, 88), "tEMFFileFormatReader"},
      // Headers with a description (or the newer fields) are longer than 100 bytes.
      {"EMF header of 108 bytes", emfHeader(1, 108), "tEMFFileFormatReader"},
      {"EMF header of 80 bytes", emfHeader(1, 80), nullptr},
      {"EMF header size not in words", emfHeader(1, 90), nullptr},
      {"EMF record type 2", emfHeader(2, 88), nullptr},
  };
  for (const Case& c : cases) {
    const TFileFormatReader* r = ReaderFor(c.data);
    if (c.reader) {
      ASSERT_NE(r, nullptr) << c.what;
      EXPECT_EQ(r->ClassName(), c.reader) << c.what;
    } else {
      // Some other registered format may claim the bytes, so a refusal means just that neither
      // metafile reader was chosen.
      EXPECT_TRUE(r == nullptr || (r->Extension() != "wmf" && r->Extension() != "emf")) << c.what;
    }
  }
}

TEST_F(MetafileTest, RegistrationAddsEachReaderOnce) {
  // SetUp has already registered the readers, so this is at least the second call. The counts of
  // exactly one below show that it added nothing.
  RegisterMetafileFormats();
  int wmf = 0, emf = 0;
  for (const auto& r : FileFormatReaders()) {
    wmf += r->Extension() == "wmf";
    emf += r->Extension() == "emf";
    if (r->Extension() == "wmf") {
      EXPECT_EQ(r->Description(), "Windows Metafile");
    }
    if (r->Extension() == "emf") {
      EXPECT_EQ(r->Description(), "Enhanced Metafile");
    }
  }
  EXPECT_EQ(wmf, 1);
  EXPECT_EQ(emf, 1);
  EXPECT_NE(DefaultOpenFilter().find("*.wmf"), std::string::npos);
  EXPECT_NE(DefaultOpenFilter().find("*.emf"), std::string::npos);
}

// --- Headers, sizes and header facts ---

TEST_F(MetafileTest, PlaceableChecksumIsTheXorOfTheFirstTenWords) {
  // A negative left edge brings a word with its high bits set into the sum.
  const auto h = MakePlaceableHeader(-10, 20, 300, 400, 1440);
  uint16_t sum = 0;
  // Bytes 0 to 19 are the ten words covered; the checksum itself follows at 20. Each word is put
  // together low byte first.
  for (size_t i = 0; i < 20; i += 2)
    sum ^= static_cast<uint16_t>(h[i] | h[i + 1] << 8);
  EXPECT_EQ(h[20] | h[21] << 8, sum);
  EXPECT_EQ(PlaceableChecksum(h), sum);
  // Key D7 CD C6 9A, handle 0, the box, the units, reserved 0.
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 4), (Bytes{0xD7, 0xCD, 0xC6, 0x9A}));
  // The units lie at offset 14: 4 bytes of key, 2 of handle and 8 for the box come before them.
  EXPECT_EQ(h[14] | h[15] << 8, 1440);
}

// What the reader makes of a metafile's header: the size in pixels on the 96-dpi offscreen
// screen and the header facts.
TEST_F(MetafileTest, HeaderFactsAndSizes) {
  Bytes wrongChecksum = TWmf().Rect(0, 0, 10, 10).Build(TBox{0, 0, 1000, 500, 96});
  // Offset 20 is the low byte of the stored checksum. Flipping one bit makes it wrong whatever its
  // value was.
  wrongChecksum[20] ^= 0x01;
  // Left and right are both 10, so the box has no width although it has a height of 190.
  Bytes emptyBox = TWmf().Build(TBox{10, 10, 10, 200, 96});
  Bytes notAMetafile = TWmf().Build();
  notAMetafile[22 + 2] = 8;  // the standard header's length

  struct Case {
    const char* what;
    Bytes data;
    std::string extension;
    int width, height;
    std::string subType;
  };
  // Sizes are units divided by units per inch, times 96: 1440 / 1440 gives 96 pixels and 720 /
  // 1440 gives 48. Only the extent counts, so -500 to 500 is 1000 wide. For EMF the frame is
  // divided by 2540: 5180 - 100 = 5080 gives 192 pixels and 2640 - 100 = 2540 gives 96.
  const std::vector<Case> cases = {
      {"placeable box in its units", TWmf().Build(TBox{0, 0, 1440, 720, 1440}), "wmf", 96, 48,
       "Placeable, Aldus header"},
      {"box with an origin", TWmf().Build(TBox{-500, -250, 500, 250, 96}), "wmf", 1000, 500,
       "Placeable, Aldus header"},
      // Without a placeable header the picture gets the made one: 100 x 50 less one each way.
      {"no placeable header", TWmf().Brush(kRed).Rect(0, 0, 9, 9).Build(std::nullopt), "wmf", 99,
       49, "No header"},
      // A wrong checksum does not load as it is; the made header takes the place of the file's,
      // which still counts as having had one.
      {"wrong checksum", wrongChecksum, "wmf", 99, 49, "Placeable, Aldus header"},
      {"empty box", emptyBox, "wmf", 99, 49, "Placeable, Aldus header"},
      {"EMF frame of an inch", TEmf().Build(), "emf", 96, 96, ""},
      {"EMF frame of 2 x 1 inches",
       TEmf().Build(TEmfFrame{100, 100, 5180, 2640, 400, 400, 100, 100, 88}), "emf", 192, 96, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(ReaderFor(c.data), nullptr);
    const TGraphicInfo info = Info(c.data, c.extension);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.Colors, "16.7M");
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.GraphicCount, 1);
    EXPECT_EQ(info.Options, "");
    // The same data is loaded through the registry as well, since the size GetInfo announces has
    // to be the size of the picture that is then made.
    TPixelGraphic g;
    Load(g, c.data);
    EXPECT_EQ(g.Width(), c.width);
    EXPECT_EQ(g.Height(), c.height);
    EXPECT_EQ(g.BitCount(), TBitCount::bc24);
  }
}

// The two ways into a reader report failure differently: GetInfo throws the engine's exception
// with a fixed message, while Read returns without one and leaves the picture as it was.
TEST_F(MetafileTest, UnloadableMetafilesAreInvalidAndReadEmpty) {
  Bytes badHeader = TWmf().Build();
  // Byte 24 is the second word of the standard header, just after the 22 bytes of the placeable
  // one: its length in words, normally 9.
  badHeader[22 + 2] = 8;
  Bytes noFrame = TEmf().Build(TEmfFrame{0, 0, 0, 0, 400, 400, 100, 100, 88});
  Bytes badSignature = TEmf().Build();
  // Offset 40 is the first byte of the EMF signature, after 8 bytes of type and size and 16 each
  // for bounds and frame.
  badSignature[40] = 'X';
  const std::vector<std::pair<Bytes, std::string>> cases = {{badHeader, "wmf"},
                                                            {noFrame, "emf"},
                                                            {badSignature, "emf"},
                                                            {Bytes(10, 0), "wmf"},
                                                            {Bytes(), "emf"}};
  for (const auto& [data, extension] : cases) {
    SCOPED_TRACE(extension + " of " + std::to_string(data.size()) + " bytes");
    try {
      Info(data, extension);
      ADD_FAILURE() << "no exception";
    } catch (const EPixelGraphic& e) {
      EXPECT_EQ(e.what(), kInvalidMetafile);
    }
    TPixelGraphic g;
    // Gives the picture a size beforehand; on an empty one a reader that cleared the image could
    // not be told from one that left it alone.
    g.SetSize(5, 5, TBitCount::bc24);
    TReadOnlyMemoryStream stream(data);
    EXPECT_NO_THROW(Reader(extension).Read(stream, g, 0));
    EXPECT_EQ(g.Width(), 5) << "the reader leaves the image alone";
  }
}

// The longer side is brought down to 130 and the other follows in proportion: 1000 x 500 becomes
// 130 x 65, and 96 x 960 becomes 13 x 130. A picture that already fits, such as 100 x 40, is not
// enlarged.
TEST_F(MetafileTest, FastLoadFitsTheSizeInto130Pixels) {
  const Bytes wide = TWmf().Build(TBox{0, 0, 1000, 500, 96});
  const Bytes tall = TEmf().Build(TEmfFrame{0, 0, 2540, 25400, 400, 400, 100, 100, 88});
  const Bytes small = TWmf().Build(TBox{0, 0, 100, 40, 96});
  const std::vector<std::tuple<const char*, Bytes, int, int>> cases = {
      {"1000 x 500", wide, 130, 65}, {"96 x 960", tall, 13, 130}, {"100 x 40", small, 100, 40}};
  for (const auto& [what, data, w, h] : cases) {
    TPixelGraphic g;
    g.SetFastLoad(true);
    Load(g, data);
    EXPECT_EQ(g.Width(), w) << what;
    EXPECT_EQ(g.Height(), h) << what;
  }
  // 3 x 130 / 1000 is 0.39, which would round to nothing; a side must not fall below one pixel.
  EXPECT_EQ(FitMetafileSize(QSize(1000, 3), 130), QSize(130, 1));
}

TEST_F(MetafileTest, PicturesAboveTheSizeLimitAreRefused) {
  // 32767 units at one unit per inch would be 3 million pixels wide.
  const Bytes huge = TWmf().Build(TBox{0, 0, 32767, 100, 1});
  // An EMF frame of 1000 x 1,000,000 pixels (hundredths of a millimetre at 96 dpi).
  const Bytes tall = TEmf().Build(TEmfFrame{0, 0, 26458, 26458333, 400, 400, 100, 100, 88});
  for (const Bytes& data : {huge, tall}) {
    TPixelGraphic g;
    try {
      Load(g, data);
      ADD_FAILURE() << "loaded at " << g.Width() << " x " << g.Height();
    } catch (const EPGInvalidSize& e) {
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
    // A refused load must leave no half-made picture behind.
    EXPECT_TRUE(g.Empty());
    // Thumbnails of the same files are fine.
    TPixelGraphic thumb;
    // Fast loading shrinks the size to fit 130 pixels, so the limit is not reached even though the
    // full size is far above it.
    thumb.SetFastLoad(true);
    Load(thumb, data);
    EXPECT_LE(std::max(thumb.Width(), thumb.Height()), 130);
  }
}

// --- Drawing ---

TEST_F(MetafileTest, UndrawnAreasAreWhite) {
  TPixelGraphic g;
  Load(g, TWmf().Brush(kBlack).Rect(40, 40, 60, 60).Build());
  EXPECT_EQ(g.BitCount(), TBitCount::bc24);
  // Two corners and two points diagonally off the square, which covers only 40 to 60 each way.
  for (auto [x, y] : {std::pair{0, 0}, {99, 99}, {20, 80}, {80, 20}})
    EXPECT_EQ(g.Pixels(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(g.Pixels(50, 50), kBlack);
}

// Shapes land where their coordinates say: one picture unit is one pixel here.
TEST_F(MetafileTest, ShapesAreDrawnInPlace) {
  struct Case {
    const char* what;
    Bytes data;
    std::vector<std::pair<int, int>> inside, outside;
  };
  // The probes keep a few pixels away from the edges, because no null pen is selected and the
  // outline may be drawn there. In the mapped window 200 units cover 100 pixels, so -50 to 50
  // lands on 25 to 75. With y up, logical 90 and 60 become 100 - 90 = 10 and 100 - 60 = 40. In the
  // EMF a device pixel is about 0.945 picture pixels, so 100 to 300 lands on 94.5 to 283.5.
  const std::vector<Case> cases = {
      {"rectangle",
       TWmf().Brush(kRed).Rect(20, 30, 60, 70).Build(),
       {{22, 32}, {57, 67}},
       {{17, 50}, {63, 50}, {40, 27}, {40, 73}}},
      {"ellipse",
       TWmf().Brush(kRed).Ellipse(20, 20, 80, 60).Build(),
       {{50, 40}, {23, 40}, {50, 23}},
       {{22, 22}, {78, 58}, {50, 17}}},
      {"polygon",
       TWmf().Brush(kRed).Polygon({{10, 90}, {50, 10}, {90, 90}}).Build(),
       {{50, 50}, {15, 87}, {85, 87}},
       {{20, 40}, {80, 40}, {50, 95}}},
      {"window mapped onto the picture",
       TWmf().Window(-100, -100, 200, 200).Brush(kRed).Rect(-50, -50, 50, 50).Build(),
       {{27, 27}, {72, 72}},
       {{22, 50}, {78, 50}}},
      {"window with y up",
       TWmf().Window(0, 100, 100, -100).Brush(kRed).Rect(10, 90, 30, 60).Build(),
       {{12, 12}, {27, 37}},
       {{12, 45}, {12, 7}}},
      {"EMF rectangle in device pixels",
       TEmf()
           .Brush(kRed)
           .Rect(100, 100, 300, 300)
           .Build(TEmfFrame{0, 0, 10000, 10000, 400, 400, 100, 100, 88}),
       {{98, 98}, {280, 280}},
       {{90, 90}, {288, 288}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelGraphic g;
    Load(g, c.data);
    for (auto [x, y] : c.inside)
      EXPECT_EQ(g.Pixels(x, y), kRed) << "inside at " << x << "," << y;
    for (auto [x, y] : c.outside)
      EXPECT_EQ(g.Pixels(x, y), kWhite) << "outside at " << x << "," << y;
  }
}

TEST_F(MetafileTest, TextIsDrawnAtItsReferencePoint) {
  TPixelGraphic g;
  Load(g, TWmf().Text(20, 30, "HH", 40).Build(TBox{0, 0, 200, 100, 96}));
  const QRect ink = InkBox(g);
  ASSERT_FALSE(ink.isEmpty());
  // Top-left alignment: the capitals start at the point and stay within the character height.
  EXPECT_GE(ink.left(), 20);
  // The slack of 8 pixels leaves room for the blank margin to the left of the first letter.
  EXPECT_LE(ink.left(), 28);
  EXPECT_GE(ink.top(), 30);
  EXPECT_LE(ink.bottom(), 30 + 40);
  EXPECT_GE(ink.height(), 20);
  EXPECT_GE(ink.width(), 40);
}

// One rectangle of 200 x 200 reference-device pixels at (100, 100), written in every mapping
// mode. The reference device has 4 pixels a millimetre; the frame is 100 mm square, drawn at
// 378 pixels, so the rectangle covers about 94.5 to 283.5.
TEST_F(MetafileTest, MappingModesPlaceTheSameRectangle) {
  struct Case {
    const char* what;
    int mode;
    std::vector<std::pair<uint32_t, std::vector<int32_t>>> setup;
    std::array<int, 4> box;
  };
  // 100 device pixels are 25 mm or 0.984 inch, which gives 250 tenths of a millimetre, 98
  // hundredths of an inch or 1417 twips; y is negative because these modes point up. Anisotropic
  // scales by 400/1000 across and 400/2000 down, so 250 and 500 both reach 100. Isotropic uses the
  // smaller scale, 0.2, for both axes, so 500 reaches 100. An origin of -50 turns 50 into 100, and
  // the world transform gives 25 x 2 + 50 = 100.
  const std::vector<Case> cases = {
      {"MM_TEXT", 1, {}, {100, 100, 300, 300}},
      {"MM_LOMETRIC", 2, {}, {250, -250, 750, -750}},
      {"MM_HIMETRIC", 3, {}, {2500, -2500, 7500, -7500}},
      {"MM_LOENGLISH", 4, {}, {98, -98, 295, -295}},
      {"MM_HIENGLISH", 5, {}, {984, -984, 2953, -2953}},
      {"MM_TWIPS", 6, {}, {1417, -1417, 4252, -4252}},
      {"MM_ANISOTROPIC", 8, {{9, {1000, 2000}}, {11, {400, 400}}}, {250, 500, 750, 1500}},
      {"MM_ISOTROPIC", 7, {{9, {1000, 2000}}, {11, {400, 400}}}, {500, 500, 1500, 1500}},
      {"window origin", 8, {{9, {1, 1}}, {11, {1, 1}}, {10, {-50, -50}}}, {50, 50, 250, 250}},
      {"world transform",
       1,
       {{35, {FloatBits(2), 0, 0, FloatBits(2), FloatBits(50), FloatBits(50)}}},
       {25, 25, 125, 125}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEmf emf;
    // The mode comes before the extents, which count only in modes 7 and 8. The setup lists the
    // window extent (9) ahead of the viewport extent (11), the order that isotropic mapping needs.
    emf.Add(17, {c.mode});
    for (const auto& [type, fields] : c.setup)
      emf.Add(type, fields);
    emf.Brush(kBlue).Rect(c.box[0], c.box[1], c.box[2], c.box[3]);
    TPixelGraphic g;
    Load(g, emf.Build(TEmfFrame{0, 0, 10000, 10000, 400, 400, 100, 100, 88}));
    ASSERT_EQ(g.Width(), 378);
    const QRect ink = InkBox(g);
    // The tolerance takes in the rounded inch and twip coordinates, the outline and the inclusive
    // right and bottom of QRect.
    EXPECT_NEAR(ink.left(), 94.5, 2.5);
    EXPECT_NEAR(ink.top(), 94.5, 2.5);
    EXPECT_NEAR(ink.right(), 283.5, 2.5);
    EXPECT_NEAR(ink.bottom(), 283.5, 2.5);
    EXPECT_EQ(g.Pixels(189, 189), kBlue);
  }
}

TEST_F(MetafileTest, SaveDCAndRestoreDCBringBackTheState) {
  TWmf wmf;
  wmf.Brush(kRed).Add(0x001E, {});  // SaveDC with the red brush
  wmf.Brush(kBlue);
  wmf.Add(0x020B, {50, 0});             // window origin (0, 50): logical y 50 is the top row
  wmf.Add(0x0416, {150, 100, 100, 0});  // clip to logical y 100..150, the picture's y 50..100
  wmf.Rect(10, 60, 30, 90);             // at y 10..40: clipped away
  wmf.Rect(40, 50, 60, 150);            // at y 0..100: only y 50..100 shows
  // -1 means the state saved last.
  wmf.Add(0x0127, {-1});                // RestoreDC
  wmf.Rect(70, 10, 90, 40);             // red, in place, unclipped
  TPixelGraphic g;
  Load(g, wmf.Build());
  EXPECT_EQ(g.Pixels(20, 20), kWhite) << "clipped";
  EXPECT_EQ(g.Pixels(50, 30), kWhite) << "clipped";
  EXPECT_EQ(g.Pixels(50, 55), kBlue);
  // One pixel covers all three: a kept brush would make it blue, a kept origin would move the
  // rectangle to y -40..-10, above the picture, and a kept clip would hide everything above y 50.
  EXPECT_EQ(g.Pixels(80, 25), kRed) << "brush, origin and clip restored";
}

// What remains is a red frame between 20 and 80 with a hole from 40 to 60. The white probes look
// into the hole, outside the corner and past the right edge.
TEST_F(MetafileTest, ClipRectanglesIntersectAndExclude) {
  TWmf wmf;
  wmf.Brush(kRed);
  wmf.Add(0x0416, {80, 80, 20, 20});  // IntersectClipRect (20,20)-(80,80)
  wmf.Add(0x0415, {60, 60, 40, 40});  // ExcludeClipRect (40,40)-(60,60)
  wmf.Rect(0, 0, 100, 100);
  TPixelGraphic g;
  Load(g, wmf.Build());
  EXPECT_EQ(g.Pixels(25, 25), kRed);
  EXPECT_EQ(g.Pixels(75, 75), kRed);
  EXPECT_EQ(g.Pixels(50, 50), kWhite);
  EXPECT_EQ(g.Pixels(10, 10), kWhite);
  EXPECT_EQ(g.Pixels(90, 50), kWhite);
}

// The binary raster operations on a red fill over white.
TEST_F(MetafileTest, RasterOperationsCombinePenAndPicture) {
  // The complement of red, and also white XOR red, so both the XOR and the inverted copy give it
  // over a white background.
  const TColor cyan = RGB(0, 255, 255);
  // Worked channel by channel on red over white: AND keeps red, OR stays white, and NOTXOR inverts
  // the cyan of XOR back to red. R2_NOT inverts the background alone, so white turns black
  // whatever the brush.
  const std::vector<std::tuple<int, const char*, TColor>> cases = {
      {13, "R2_COPYPEN", kRed},   {7, "R2_XORPEN", cyan},      {6, "R2_NOT", kBlack},
      {11, "R2_NOP", kWhite},     {1, "R2_BLACK", kBlack},     {16, "R2_WHITE", kWhite},
      {9, "R2_MASKPEN", kRed},    {15, "R2_MERGEPEN", kWhite}, {4, "R2_NOTCOPYPEN", cyan},
      {10, "R2_NOTXORPEN", kRed},
  };
  for (const auto& [rop, name, expected] : cases) {
    TPixelGraphic g;
    // The raster operation is set before the shape is drawn. It would apply to an outline as well,
    // so the null pen leaves only the fill to combine.
    Load(g, TWmf().Add(0x0104, {rop}).NullPen().Brush(kRed).Rect(20, 20, 80, 80).Build());
    EXPECT_EQ(g.Pixels(50, 50), expected) << name;
    EXPECT_EQ(g.Pixels(10, 10), kWhite) << name;
  }
}

TEST_F(MetafileTest, FillModesDecideTheStarsMiddle) {
  // Steps of 144 degrees, two fifths of a turn, visit every second corner of a pentagon starting
  // from the top at (50, 5). The lines cross and go round the middle twice.
  std::vector<std::pair<int, int>> star;
  for (int k = 0; k < 5; ++k) {
    const double a = (-90 + 144 * k) * 3.14159265358979 / 180;
    star.emplace_back(static_cast<int>(std::lround(50 + 45 * std::cos(a))),
                      static_cast<int>(std::lround(50 + 45 * std::sin(a))));
  }
  // Mode 1 (alternate) fills where the number of crossings is odd, so the doubly enclosed middle
  // stays white. Mode 2 (winding) fills it. The points of the star are enclosed once and are red
  // either way.
  for (auto [mode, middle] : {std::pair{1, kWhite}, {2, kRed}}) {
    TPixelGraphic g;
    Load(g, TWmf().Add(0x0106, {mode}).NullPen().Brush(kRed).Polygon(star).Build());
    EXPECT_EQ(g.Pixels(50, 52), middle) << "mode " << mode;
    EXPECT_EQ(g.Pixels(50, 12), kRed) << "the top point, mode " << mode;
  }
}

// A pie from the bottom of its ellipse to the right-hand side runs counter-clockwise on the
// picture: the lower right quarter. A window with y up does not turn it round.
TEST_F(MetafileTest, PiesRunCounterClockwiseOnThePicture) {
  // PIE parameters: end point, start point, box bottom, right, top, left.
  const Bytes down =
      TWmf().NullPen().Brush(kRed).Add(0x081A, {50, 100, 100, 50, 90, 90, 10, 10}).Build();
  // The ellipse box from 10 to 90 mirrors onto itself, so only the start point changes: logical y
  // 0 is now the bottom of the picture, where the other file has 100.
  const Bytes up = TWmf()
                       .Window(0, 100, 100, -100)
                       .NullPen()
                       .Brush(kRed)
                       .Add(0x081A, {50, 100, 0, 50, 90, 90, 10, 10})
                       .Build();
  for (const auto& [what, data] : {std::pair{"y down", down}, {"y up", up}}) {
    TPixelGraphic g;
    Load(g, data);
    // One probe in each quarter, of which only the lower right may be filled. A pie running the
    // other way would fill the remaining three instead.
    EXPECT_EQ(g.Pixels(70, 70), kRed) << what;
    for (auto [x, y] : {std::pair{30, 70}, {70, 30}, {30, 30}})
      EXPECT_EQ(g.Pixels(x, y), kWhite) << what << " at " << x << "," << y;
  }
}

// A 2 x 2 DIB stretched over 40 x 40 pixels at (10, 10), whole and by its bottom row alone
// (the source rectangle of a bottom-up DIB counts rows from the bottom).
TEST_F(MetafileTest, StretchedDIBsKeepTheirRowsUpright) {
  // The words are the raster operation SRCCOPY low word first, the colour usage, then source
  // height, width, y and x, and destination height, width, y and x. The DIB follows directly.
  auto wmf = [](int srcHeight) {
    Bytes params;
    for (int w : {0x0020, 0x00CC, 0, srcHeight, 2, 0, 0, 40, 40, 10, 10})
      Put16(params, w);
    const Bytes dib = TwoByTwoDIB();
    params.insert(params.end(), dib.begin(), dib.end());
    return TWmf().AddBytes(0x0F43, params).Build();
  };
  // The DIB's offsets count from the start of the record: 8 bytes of type and size and 18 fields
  // of 4 make 80 for its header, and the 40 header bytes put the pixels at 120. Adding a field
  // before the DIB would shift both.
  auto emf = [](int srcHeight) {
    // STRETCHDIBITS: bounds, destination, source, where the DIB is, usage, operation, size.
    std::vector<int32_t> f = {0,  0,         0,  0,  10,  10, 0, 0,
                              2,  srcHeight, 80, 40, 120, 16, 0, static_cast<int32_t>(0xCC0020),
                              40, 40};
    const std::vector<int32_t> dib = Fields(TwoByTwoDIB());
    f.insert(f.end(), dib.begin(), dib.end());
    // 2646 hundredths of a millimetre are 100 pixels at 96 dpi, and 100 device pixels on 26 mm
    // make a unit close to one picture pixel.
    return TEmf().Add(81, f).Build(TEmfFrame{0, 0, 2646, 2646, 100, 100, 26, 26, 88});
  };
  struct Case {
    const char* what;
    Bytes data;
    std::array<TColor, 4> quarters;  // top left, top right, bottom left, bottom right
  };
  const std::vector<Case> cases = {
      {"WMF whole", wmf(2), {kRed, kWhite, kBlue, RGB(0, 255, 0)}},
      {"WMF bottom row", wmf(1), {kBlue, RGB(0, 255, 0), kBlue, RGB(0, 255, 0)}},
      {"EMF whole", emf(2), {kRed, kWhite, kBlue, RGB(0, 255, 0)}},
      {"EMF bottom row", emf(1), {kBlue, RGB(0, 255, 0), kBlue, RGB(0, 255, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelGraphic g;
    Load(g, c.data);
    ASSERT_GE(g.Width(), 60);
    // The source pixels meet at 30 in both directions. The probes stay 12 pixels from that seam,
    // where smooth scaling could mix neighbouring colours. With the bottom row alone, its two
    // colours fill the full height, so upper and lower quarters are equal.
    const std::array<std::pair<int, int>, 4> at = {{{18, 18}, {42, 18}, {18, 42}, {42, 42}}};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(g.Pixels(at[i].first, at[i].second), c.quarters[i]) << "quarter " << i;
    EXPECT_EQ(g.Pixels(5, 5), kWhite);
    EXPECT_EQ(g.Pixels(55, 55), kWhite);
  }
}

TEST_F(MetafileTest, PathsAreFilledWhenClosed) {
  TEmf emf;
  emf.Brush(kRed).Add(37, {static_cast<int32_t>(0x80000008)});  // the null pen
  // Begin path, move, two lines, close the figure, end path. The outline only collects points
  // here; nothing is painted until the fill record that follows.
  emf.Add(59, {}).Add(27, {10, 10}).Add(54, {90, 10}).Add(54, {50, 90}).Add(61, {}).Add(60, {});
  emf.Add(62, {0, 0, 0, 0});
  TPixelGraphic g;
  // A reference device of one pixel a unit that fills the picture one to one.
  Load(g, emf.Build(TEmfFrame{0, 0, 2646, 2646, 100, 100, 26, 26, 88}));
  EXPECT_EQ(g.Pixels(50, 20), kRed);
  EXPECT_EQ(g.Pixels(50, 80), kRed);
  // At y 80 the triangle has narrowed to about x 45 to 55, so both side probes are outside
  // although its top edge spans 10 to 90.
  EXPECT_EQ(g.Pixels(15, 80), kWhite);
  EXPECT_EQ(g.Pixels(85, 80), kWhite);
}

TEST_F(MetafileTest, UnknownRecordsAreSkippedAndOverlongOnesEndPlayback) {
  TWmf wmf;
  wmf.Brush(kRed).Rect(10, 10, 30, 30).Add(0x0999, {1, 2, 3}).Rect(40, 10, 60, 30);
  // A copy, so the overlong record does not get into the metafile of the unknown-record case.
  TWmf cut = wmf;
  // The last rectangle is well formed. If the player merely stepped over the bad record's three
  // words, it would be drawn and the probe at (80, 20) would be red.
  cut.Overlong(1000).Rect(70, 10, 90, 30);
  for (const auto& [what, data] : {std::pair{"unknown", wmf.Build()}, {"overlong", cut.Build()}}) {
    TPixelGraphic g;
    Load(g, data);
    EXPECT_EQ(g.Pixels(20, 20), kRed) << what;
    EXPECT_EQ(g.Pixels(50, 20), kRed) << what;
    EXPECT_EQ(g.Pixels(80, 20), kWhite) << what;
  }
  // The same for an enhanced metafile: a record of 4000 bytes where 40 remain.
  TEmf emf;
  emf.Brush(kRed).Rect(10, 10, 30, 30).Add(9999, {1}).Rect(40, 10, 60, 30);
  Bytes data = emf.Build(TEmfFrame{0, 0, 2500, 2500, 400, 400, 100, 100, 88});
  // Counted from the end: 20 bytes of end record without a palette, then the 24 bytes of the
  // rectangle.
  const size_t lastRect = data.size() - 20 - 24;
  // The record's size field starts 4 bytes in; A0 0F in its two low bytes reads as 0x0FA0, 4000.
  data[lastRect + 4] = 0xA0;
  data[lastRect + 5] = 0x0F;
  TPixelGraphic g;
  Load(g, data);
  // The 25 mm frame makes a unit about 0.945 pixels, so the rectangles' centres at 20 and 50 are
  // probed at 19 and 47. The first was drawn before the damaged record; the second is that record.
  EXPECT_EQ(g.Pixels(19, 19), kRed);
  EXPECT_EQ(g.Pixels(47, 19), kWhite);
}

// Every prefix of a small metafile reads or fails with the engine's exception.
TEST_F(MetafileTest, EveryCutEndsCleanly) {
  // The records are a mixture on purpose: mapping, objects, shapes, a polygon with a count of its
  // own, text and a path, so that cuts fall into variable-length data as well as fixed fields.
  TWmf wmf;
  wmf.Window(0, 0, 100, 100).Brush(kRed).NullPen().Rect(10, 10, 50, 50).Ellipse(20, 20, 80, 90);
  wmf.Polygon({{0, 0}, {50, 99}, {99, 0}}).Text(5, 5, "Ab", 20);
  TEmf emf;
  emf.Add(17, {8}).Add(9, {100, 100}).Add(11, {80, 80}).Brush(kBlue).Rect(5, 5, 60, 60);
  emf.Add(42, {10, 10, 70, 90}).Add(59, {}).Add(27, {0, 0}).Add(54, {50, 50}).Add(60, {});
  emf.Add(63, {0, 0, 0, 0});
  for (const auto& [extension, data] : {std::pair<std::string, Bytes>{"wmf", wmf.Build()},
                                        {"wmf", wmf.Build(std::nullopt)},
                                        {"emf", emf.Build()}}) {
    // From the empty input to the complete file, both included.
    for (size_t n = 0; n <= data.size(); ++n) {
      const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      const fuzz::TOutcome outcome = fuzz::ReadInput(Reader(extension), cut);
      if (!outcome.infoRead) {
        EXPECT_EQ(outcome.infoError, kInvalidMetafile) << n;
      }
    }
  }
}

TEST_F(MetafileTest, PalettesDecideThePixelFormat) {
  // CREATEPALETTE with `entries` colours, selected and realised, then a rectangle.
  auto withPalette = [](int entries) {
    // The colours run from red towards blue and none of them is white, so the background has to
    // settle for a palette entry.
    std::vector<TColor> colors;
    for (int i = 0; i < entries; ++i)
      colors.push_back(RGB(255 - i, 0, i));
    return TWmf().Palette(colors).Brush(kRed).Rect(10, 10, 50, 50).Build();
  };
  struct Case {
    const char* what;
    Bytes data;
    std::string extension;
    TBitCount bits;
    int colors;
    std::string colorsText;
  };
  // The format is the smallest of 1, 4 and 8 bits that holds the entries: 2 fit in one bit, 3 need
  // four and 17 need eight. The Colors text names what the format can hold, so 3 entries say 16,
  // while the palette itself keeps its 3.
  const std::vector<Case> cases = {
      {"2 entries", withPalette(2), "wmf", TBitCount::bc1, 2, "2"},
      {"3 entries", withPalette(3), "wmf", TBitCount::bc4, 3, "16"},
      {"17 entries", withPalette(17), "wmf", TBitCount::bc8, 17, "256"},
      {"none", TWmf().Build(), "wmf", TBitCount::bc24, 0, "16.7M"},
      {"EMF end record", TEmf().Build({}, {kRed, kWhite, kBlue}), "emf", TBitCount::bc4, 3, "16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelGraphic g;
    Load(g, c.data);
    EXPECT_EQ(g.BitCount(), c.bits);
    if (c.bits != TBitCount::bc24) {
      EXPECT_EQ(g.PaletteCount(), c.colors);
    }
    EXPECT_EQ(Info(c.data, c.extension).Colors, c.colorsText);
    // The background is the palette's nearest colour to white, everywhere nothing is drawn.
    const TColor background = g.Pixels(g.Width() - 1, g.Height() - 1);
    EXPECT_EQ(g.Pixels(0, g.Height() - 1), background);
    if (c.bits == TBitCount::bc24) {
      EXPECT_EQ(background, kWhite);
    }
  }
}

TEST_F(MetafileTest, ProgressRunsInStepsOf15AndAbortStopsDrawing) {
  const Bytes data =
      TWmf().Brush(kRed).Rect(10, 10, 20, 20).Rect(30, 10, 40, 20).Rect(50, 10, 60, 20).Build();
  TPixelGraphic g;
  std::vector<int> steps;
  int starts = 0, ends = 0;
  g.OnProgressStart = [&](TPixelGraphic&) { ++starts; };
  g.OnProgressEnd = [&](TPixelGraphic&) { ++ends; };
  g.OnProgress = [&](TPixelGraphic&, int step, int max, bool&) {
    EXPECT_EQ(max, 100);
    steps.push_back(step);
  };
  // The brush records add no steps of their own; the three rectangles account for 47, 62 and 77.
  Load(g, data);
  // Start, loaded, before drawing, one per rectangle, after drawing.
  EXPECT_EQ(steps, (std::vector<int>{2, 17, 32, 47, 62, 77, 92}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);

  // The same vector and counters serve the second load, so the steps are emptied while ends goes
  // on counting.
  steps.clear();
  g.OnProgress = [&](TPixelGraphic&, int step, int, bool& abort) {
    steps.push_back(step);
    // 47 is the step reported for the first rectangle. That one is already in the picture when the
    // abort takes effect, and the second, at x 30 to 40, is not drawn.
    abort = step == 47;
  };
  Load(g, data);
  EXPECT_EQ(steps, (std::vector<int>{2, 17, 32, 47}));
  EXPECT_EQ(g.Pixels(15, 15), kRed);
  EXPECT_EQ(g.Pixels(35, 15), kWhite);
  // The end callback comes after an aborted load too, so a caller can close its progress display
  // there.
  EXPECT_EQ(ends, 2);
}

// --- Text encodings ---

TEST_F(MetafileTest, TextBytesFollowTheFontsCharacterSet) {
  struct Case {
    Bytes bytes;
    int charSet;
    std::u16string expected;
  };
  // The byte 0xE0 appears under two character sets and gives a Cyrillic letter in one and a Hebrew
  // letter in the other: the set alone decides. Symbol text passes through unchanged here, and
  // SymbolToUnicode maps its codes in a separate step.
  const std::vector<Case> cases = {
      {{'A', 0x80, 0x93, 0xE9}, 0, u"A\u20AC\u201C\u00E9"},  // Windows-1252
      {{0xC0, 0xE0}, 204, u"\u0410\u0430"},                  // Cyrillic
      {{0xE0}, 177, u"\u05D0"},                              // Hebrew
      {{'a', 0xB9}, 2, u"a\u00B9"},                          // the Symbol set keeps its codes
  };
  for (const Case& c : cases)
    EXPECT_EQ(mf::DecodeText(c.bytes, c.charSet).toStdU16String(), c.expected) << c.charSet;
  // Letters turn into Greek, high codes into mathematical signs, and digits stay as they are.
  const std::map<uint8_t, char16_t> symbol = {{'a', u'\u03B1'},  {'p', u'\u03C0'},
                                              {'S', u'\u03A3'},  {0xB9, u'\u2260'},
                                              {0xE5, u'\u2211'}, {'1', u'1'}};
  for (auto [code, unicode] : symbol)
    EXPECT_EQ(mf::SymbolToUnicode(code), unicode) << int(code);
}

// --- The real-world corpus ---

std::vector<fs::path> MetafileCorpus() {
  std::vector<fs::path> files;
  for (const char* format : {"wmf", "emf"})
    for (const fs::path& p : test::CorpusFiles(test::CorpusFolder(format)))
      files.push_back(p);
  return files;
}

// Valid files that draw nothing, with the reason.
const std::map<std::string, std::string> kBlankFiles = {
    {"test-030.emf", "selects stock objects and draws nothing"},
    {"test_libuemf_p_ref.emf", "EMF+ records only, which the player does not play"},
    {"test-185.emf", "its only visible drawing is text given as glyph indexes of a font we lack"},
};

TEST_F(MetafileTest, CorpusFilesLoadOrFailCleanly) {
  const std::vector<fs::path> files = MetafileCorpus();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ORV_CORPUS_DIR;
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    // Files in a folder named "bad" may throw the engine's exception or load; both are accepted.
    // For the others an exception is a failure.
    const bool bad = path.parent_path().filename() == "bad";
    SCOPED_TRACE(path.string());
    TPixelGraphic g;
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    try {
      g.LoadFromFile(path.string());
    } catch (const EPixelGraphic& e) {
      EXPECT_TRUE(bad) << e.what();
      continue;
    }
    if (bad) continue;
    ASSERT_FALSE(g.Empty());
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(path.string(), 0, info));
    EXPECT_EQ(info.Info.Width, g.Width());
    EXPECT_EQ(info.Info.Height, g.Height());
    EXPECT_EQ(info.Info.BitsPerPixel, g.BitCountNum());
    const bool blank = InkBox(g).isEmpty();
    // Works in both directions: a file that unexpectedly draws nothing fails, and so does a listed
    // one that begins to draw, so the list has to be kept up to date.
    EXPECT_EQ(blank, kBlankFiles.count(name) == 1) << (blank ? "draws nothing" : "draws");
  }
}

TEST_F(MetafileTest, CorpusPalettesAndHeaders) {
  const fs::path wmf = test::CorpusFolder("wmf"), emf = test::CorpusFolder("emf");
  if (!fs::exists(wmf / "cell.wmf") || !fs::exists(emf / "test-165.emf"))
    GTEST_SKIP() << "no corpus at " << ORV_CORPUS_DIR;
  struct Case {
    fs::path file;
    int bits;
    std::string subType;
  };
  // cell.wmf realises a palette of 136 colours; test-165.emf ends with one of 224.
  for (const Case& c : std::vector<Case>{{wmf / "cell.wmf", 8, "Placeable, Aldus header"},
                                         {wmf / "text.wmf", 24, "No header"},
                                         {emf / "test-165.emf", 8, ""}}) {
    // Both palettes have more than 16 colours, so 8 bits are expected; the file without a palette
    // gives 24.
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(c.file.string(), 0, info)) << c.file;
    EXPECT_EQ(info.Info.BitsPerPixel, c.bits) << c.file;
    EXPECT_EQ(info.Info.SubType, c.subType) << c.file;
  }
}

// Inputs the fuzz harnesses once failed on (tests/fuzz/metafile_regressions/EXTENSION/) load
// or fail with the engine's exception.
TEST_F(MetafileTest, FuzzRegressionsFailCleanly) {
  int inputs = 0;
  for (const char* extension : {"wmf", "emf"}) {
    const fs::path dir = fs::path(ORV_METAFILE_REGRESSIONS_DIR) / extension;
    // Either folder may be missing. The test is skipped only when no input was found in both
    // together.
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      SCOPED_TRACE(e.path().string());
      const fuzz::TOutcome outcome =
          fuzz::ReadInput(Reader(extension), test::ReadFileBytes(e.path()));
      // An input need not load, but when it does not, there must be an error message to go with
      // it.
      EXPECT_TRUE(outcome.loaded || !outcome.readError.empty());
      ++inputs;
    }
  }
  if (inputs == 0) GTEST_SKIP() << "no kept inputs";
}

// --- Beside libwmf's wmf2gd ---

// The mean of each channel over the picture.
std::array<double, 3> MeanColour(const TPixelGraphic& g) {
  std::array<double, 3> sum{};
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const TColor c = g.Pixels(x, y);
      sum[0] += GetRValue(c);
      sum[1] += GetGValue(c);
      sum[2] += GetBValue(c);
    }
  for (double& s : sum)
    s /= double(g.Width()) * g.Height();
  return sum;
}

// wmf2gd draws with the PostScript fonts of URW; where they are missing it gets DejaVu under
// their file names, which is all it asks for.
fs::path PeerFontFolder(const test::TTempDir& dir) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  const std::vector<std::pair<const char*, const char*>> faces = {
      {"NimbusRoman", "DejaVuSerif"},
      {"NimbusSans", "DejaVuSans"},
      {"NimbusMonoPS", "DejaVuSansMono"}};
  const std::vector<std::pair<const char*, std::pair<const char*, const char*>>> styles = {
      {"Regular", {"", ""}},
      {"Italic", {"-Italic", "-Oblique"}},
      {"Bold", {"-Bold", "-Bold"}},
      {"BoldItalic", {"-BoldItalic", "-BoldOblique"}}};
  // The error code keeps create_symlink from throwing, so a link that cannot be made does not stop
  // the setup.
  std::error_code ec;
  for (auto [urw, ours] : faces)
    for (const auto& [style, suffix] : styles) {
      // DejaVu Serif calls its slanted faces Italic and the Sans families call them Oblique, hence
      // two suffixes a style. NimbusSans-BoldItalic.t1, for example, points to
      // DejaVuSans-BoldOblique.ttf.
      const bool serif = std::string(ours) == "DejaVuSerif";
      fs::create_symlink(
          dejavu / (std::string(ours) + (serif ? suffix.first : suffix.second) + ".ttf"),
          dir.Path() / (std::string(urw) + "-" + style + ".t1"), ec);
    }
  fs::create_symlink(dejavu / "DejaVuSans.ttf", dir.Path() / "StandardSymbolsPS.t1", ec);
  return dir.Path();
}

// Windows metafiles whose picture is expected to differ from wmf2gd's, with the reason.
const std::map<std::string, std::string> kPeerDiffers = {
    {"drawing.wmf",
     "its figure lies partly outside the window the file sets; we crop it there as GDI does, "
     "libwmf fits the picture to what is drawn"},
    {"p0000016.wmf",
     "no placeable header: our picture is the made 99 x 49 box with the file's window squeezed "
     "into it (text keeps its height, so it overlaps), libwmf sizes it by what is drawn"},
    {"test_libuemf_ref.wmf", "wmf2gd cannot read it"},
};

TEST_F(MetafileTest, WindowsMetafilesLookLikeWmf2gds) {
  const fs::path folder = test::CorpusFolder("wmf");
  if (!fs::exists(folder)) GTEST_SKIP() << "no corpus at " << ORV_CORPUS_DIR;
  if (!test::HaveTool("wmf2gd")) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
  const test::TTempDir dir("wmf2gd");
  const test::TTempDir fonts("wmf2gd_fonts");
  const fs::path fontFolder = PeerFontFolder(fonts);
  for (const fs::path& path : test::CorpusFiles(folder)) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    TPixelGraphic ours;
    // Loaded first because its size goes into the command: with --maxsize wmf2gd scales its
    // picture to the width and height given, which makes the two comparable.
    ours.LoadFromFile(path.string());
    const fs::path png = dir.Path() / (name + ".png");
    const std::string command = "wmf2gd --wmf-fontdir=" + test::ShellQuote(fontFolder.string()) +
                                " --maxwidth=" + std::to_string(ours.Width()) +
                                " --maxheight=" + std::to_string(ours.Height()) + " --maxsize -o " +
                                test::ShellQuote(png.string()) + " " +
                                test::ShellQuote(path.string()) + " >/dev/null 2>&1";
    // The file size is looked at only after the tool reports success, as a failed run may leave no
    // file to ask about.
    const bool peerRead = std::system(command.c_str()) == 0 && fs::file_size(png) > 0;
    const auto listed = kPeerDiffers.find(name);
    if (!peerRead) {
      // A file that wmf2gd cannot read is excused only if it is listed; there is no picture to
      // compare, so the loop goes on to the next file.
      EXPECT_NE(listed, kPeerDiffers.end()) << "wmf2gd failed";
      continue;
    }
    TPixelGraphic peer;
    peer.LoadFromFile(png.string());
    ASSERT_EQ(peer.Width(), ours.Width());
    ASSERT_EQ(peer.Height(), ours.Height());
    // Left to itself wmf2gd draws at 72 dpi (within 768 x 512); ours is the screen's 96. Without
    // a placeable header it measures what is drawn instead.
    const fs::path natural = dir.Path() / (name + ".natural.png");
    // A second run without size limits, to compare the natural sizes; the first picture was scaled
    // to ours and says nothing about them.
    ASSERT_EQ(std::system(("wmf2gd --wmf-fontdir=" + test::ShellQuote(fontFolder.string()) +
                           " -o " + test::ShellQuote(natural.string()) + " " +
                           test::ShellQuote(path.string()) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    TPixelGraphic peerSize;
    peerSize.LoadFromFile(natural.string());
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(path.string(), 0, info));
    // A picture at 768 or 512 has probably been held to the tool's default limit, so only smaller
    // ones are compared. 0.75 is 72 / 96: our 96 pixels should be its 72.
    if (info.Info.SubType != "No header" && peerSize.Width() < 768 && peerSize.Height() < 512) {
      EXPECT_NEAR(ours.Width() * 0.75, peerSize.Width(), 1.5);
      EXPECT_NEAR(ours.Height() * 0.75, peerSize.Height(), 1.5);
    }
    // Pixels are not expected to agree (fonts, anti-aliasing, pen ends): the mean colours are.
    const auto a = MeanColour(ours), b = MeanColour(peer);
    // The largest difference in any one channel, on a scale of 255. A shift in a single colour
    // would be hidden in an average over all three.
    double worst = 0;
    for (int i = 0; i < 3; ++i)
      worst = std::max(worst, std::fabs(a[i] - b[i]));
    // A listed file has to go on differing by more than 24, so an entry that is no longer needed
    // shows up as a failure.
    if (listed == kPeerDiffers.end())
      EXPECT_LE(worst, 24) << "mean colour differs by " << worst;
    else
      EXPECT_GT(worst, 24) << "listed as differing (" << listed->second << ") but now agrees";
  }
}

}  // namespace
}  // namespace orv
