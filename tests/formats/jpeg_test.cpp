/*
 * Tests the JPEG codec by writing pictures, reading them back and comparing them within small
 * tolerances, since the coding is lossy. Encode, Decode and Info drive the first writer and reader
 * of a private format list, and their behaviour follows the global FileOptions, which the fixture
 * restores after each test that uses it. JpgError turns the codec's exceptions into text, and
 * ProgressLog records the events of an image. Further tests cut, corrupt or inflate files, make
 * streams fail, feed in ink-based files and compare a folder of real pictures with ImageMagick.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/peer_decode.h"
#include <jpeglib.h>

#include "engine/exceptions.h"
#include "formats/jpeg_codec.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/codecs.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/warnings.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// --- Helpers ---

// The JPEG readers and writers in lists of their own, so the tests need no other codec.
const TFormatLists& JpegLists() {
  // Filled once, on first use, and kept for the rest of the run, so the references handed out by
  // Reader and Writer stay valid.
  static const TFormatLists lists = [] {
    TFormatLists l;
    RegisterJPEGFormats(l);
    return l;
  }();
  return lists;
}
TFileFormatReader& Reader() {
  // The front entry is the one for "jpg"; the registration test below pins that order.
  return *JpegLists().readers.front();
}
TFileFormatWriter& Writer() {
  return *JpegLists().writers.front();
}

// Every test starts from the default options and the default warning handler, whatever it
// changes.
class JpegTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so one test's options or warning handler cannot leak into
  // the next.
  void TearDown() override {
    FileOptions = saved_;
    SetPGWarningHandler({});
  }

 private:
  // Copied when the fixture is constructed, which is before SetUp, so options changed in a derived
  // fixture's SetUp are undone as well.
  TFileOptions saved_ = FileOptions;
};

// Red rises to the right, green downwards, blue along the diagonal: a flip, a mirror or a
// swapped channel order all show. The steps are gentle because chroma is subsampled.
void FillGradient(TPixelGraphic& g, int w, int h) {
  // The channels start at 40, 60 and 100, so no pixel of the gradient is black; a test of aborted
  // reading relies on that. Red reaches its limit of 255 from x = 72.
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(
          x, y,
          RGB(std::min(255, 40 + 3 * x), std::min(255, 60 + 2 * y), std::min(255, 100 + x + y)));
}

// Spreads x + 2y over 0 to 255. The largest sum is w + 2h - 3, which is 42 for 23 x 11: pixel (0,
// 1) gets 2 * 255 / 42 = 12 and the last corner 255. The lower bound of 1 avoids a division by
// zero for a 1 x 1 image.
void FillGrayGradient(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, static_cast<uint32_t>((x + 2 * y) * 255 / std::max(1, w + 2 * h - 3)));
}

// Detail in every block, so that the DCT methods give different pixels.
void FillNoise(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc24);
  // A fixed seed gives the same picture on each run, so file sizes and pixel differences can be
  // repeated.
  std::mt19937 random(12345);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, random() & 0xFFFFFF);
}

// Writes with the FileOptions in force at the time of the call, so a test must set its options
// first.
std::vector<uint8_t> Encode(TPixelGraphic& g) {
  TMemoryStream stream;
  Writer().Write(stream, g);
  return stream.TakeData();
}

// Reads image 0 into g, which may hold an earlier picture, handlers or load settings; several
// tests make use of that.
void Decode(const std::vector<uint8_t>& bytes, TPixelGraphic& g) {
  TReadOnlyMemoryStream stream(bytes);
  Reader().Read(stream, g, 0);
}

TGraphicInfo Info(const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream stream(bytes);
  return Reader().GetInfo(stream, 0);
}

// The largest channel difference between two images that must have the same size.
int MaxDifference(const TPixelGraphic& a, const TPixelGraphic& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  return test::MaxDifference(a, b);
}

// Goes through MaxDifference, so a difference in size fails the test and is not just reported as
// unequal.
bool SamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  return MaxDifference(a, b) == 0;
}

// The message of the JPEG exception `f` raises; other exceptions fail the test.
std::string JpgError(const std::function<void()>& f) {
  // Success gives a text as well, so a table can list loading and failing cases side by side and
  // compare them in the same way.
  try {
    f();
  } catch (const EPGJPGFileFormatReaderWriter& e) {
    return e.what();
  }
  return "(nothing raised)";
}

bool HasJpgPrefix(const std::string& message) {
  // Searching backwards from position 0 can match at the very start of the message and nowhere
  // else.
  return message.rfind("JPG: ", 0) == 0;
}

// Records the progress events of an image.
struct ProgressLog {
  int starts = 0, ends = 0;
  std::vector<std::pair<int, int>> steps;  // (step, max)
  // Turns false as soon as a step is reported before the start event or after the end event.
  bool endedAfterSteps = true;
  // -1 asks for no abort; otherwise the abort is requested from this step on, and again at later
  // steps if the codec carries on.
  int abortAtStep = -1;

  // The handlers keep a pointer to this log, so it must outlive the reads and writes of the image.
  // Attaching a second log replaces the first.
  void Attach(TPixelGraphic& g) {
    g.OnProgressStart = [this](TPixelGraphic&) { ++starts; };
    g.OnProgress = [this](TPixelGraphic&, int step, int max, bool& abort) {
      if (ends > 0 || starts == 0) endedAfterSteps = false;
      steps.emplace_back(step, max);
      if (abortAtStep >= 0 && step >= abortAtStep) abort = true;
    };
    g.OnProgressEnd = [this](TPixelGraphic&) { ++ends; };
  }
};

// A stream that takes `limit` bytes and then fails every write, or fails every read.
class FailingStream : public TMemoryStream {
 public:
  explicit FailingStream(size_t limit) : limit_(limit) {}
  size_t Read(void*, size_t) override { throw EPGStreamError("read failed"); }
  void Write(const void* buffer, size_t count) override {
    // A write that would pass the limit is refused whole, so the stream never holds more than
    // limit bytes. With a limit of 0 the first byte already fails.
    if (Size() + static_cast<int64_t>(count) > static_cast<int64_t>(limit_))
      throw EPGStreamError("disk full");
    TMemoryStream::Write(buffer, count);
  }

 private:
  size_t limit_;
};

bool HaveImageMagick() {
  // The shell's exit code tells whether the program is on the path; its output is thrown away.
  return std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0;
}

fs::path ScratchDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("orv_jpeg_" + name + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
  // vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

// --- Registration ---

TEST(JpegFormatsTest, RegistersThreeReadersAndThreeWritersUnderTheirNames) {
  const TFormatLists& lists = JpegLists();
  struct Row {
    const char* extension;
    const char* reader;
    const char* writer;
    bool writerVisible;
  };
  // The order counts as well as the names, because rows are matched by position and Reader and
  // Writer take the first one.
  const Row rows[] = {
      {"jpg", "TJPGFileFormatReader", "TJPGFileFormatWriter", true},
      {"jpeg", "TJPEGFileFormatReader", "TJPEGFileFormatWriter", false},
      {"jif", "TJIFFileFormatReader", "TJIFFileFormatWriter", false},
  };
  // The sizes are asserted before the loop indexes both lists.
  ASSERT_EQ(lists.readers.size(), std::size(rows));
  ASSERT_EQ(lists.writers.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].extension);
    const TFileFormatReader& r = *lists.readers[i];
    EXPECT_EQ(r.Extension(), rows[i].extension);
    EXPECT_EQ(r.ClassName(), rows[i].reader);
    EXPECT_EQ(r.Description(), "JPEG (JFIF compliant)");
    EXPECT_TRUE(r.CheckSignature());
    EXPECT_TRUE(r.Visible());
    const TFileFormatWriter& w = *lists.writers[i];
    EXPECT_EQ(w.Extension(), rows[i].extension);
    EXPECT_EQ(w.ClassName(), rows[i].writer);
    EXPECT_EQ(w.Description(), "JPEG (JFIF compliant)");
    EXPECT_EQ(w.Visible(), rows[i].writerVisible);
    // Goes through colour classes 0 to 7 and expects just two of them to be writable: 256 greys
    // and true colour.
    for (int c = 0; c < 8; ++c) {
      const auto res = static_cast<TPGColorResolution>(c);
      EXPECT_EQ(w.CanWriteResolutions().Contains(res),
                res == TPGColorResolution::cr256Grays || res == TPGColorResolution::crTrueColor)
          << "class " << c;
    }
  }
}

TEST(JpegFormatsTest, SignatureIsTheStartOfImageMarker) {
  const struct {
    std::vector<uint8_t> head;
    bool expected;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, true},
      {{0xFF, 0xD8}, true},  // the rest of a short file reads as zero
      {{0xFF, 0xD9}, false},
      {{0xD8, 0xFF}, false},
      {{'B', 'M'}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // The header starts out zeroed and the sample is copied over its beginning, which is how a
    // file shorter than the signature is imitated.
    TSignature header{};
    std::copy(c.head.begin(), c.head.end(), header.begin());
    EXPECT_EQ(Reader().IsSignature(header), c.expected) << testing::PrintToString(c.head);
  }
}

// Unlike the tests that use JpegLists, this one goes through the application's own lists, so it
// fails if the codec is missing there.
TEST_F(JpegTest, TheEngineListsLoadAndSaveThroughTheCodec) {
  for (const char* extension : {"jpg", "jpeg", "jif"}) {
    const TFileFormatWriter* writer = FindWriter(extension);
    ASSERT_NE(writer, nullptr) << extension;
    EXPECT_EQ(writer->Extension(), extension);
  }
  TPixelGraphic source;
  FillGradient(source, 12, 10);
  TMemoryStream stream;
  source.SaveToStreamAs(stream, "jpg");
  // Saving leaves the position behind the last byte, so the stream is rewound before its signature
  // is looked at.
  stream.SetPosition(0);
  // An empty extension gives no hint, so the reader has to be found by content.
  const TFileFormatReader* reader = FindReader(stream, "");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Description(), "JPEG (JFIF compliant)");
  TPixelGraphic loaded;
  loaded.LoadFromStream(stream);
  EXPECT_LE(MaxDifference(source, loaded), 12);
}

// --- Round trips ---

TEST_F(JpegTest, ColourImagesSurviveARoundTripAtQuality100) {
  FileOptions.JPEGWriteQuality = 100;
  // The odd sizes do not fill whole 8 x 8 blocks, so the edges of the picture have to be padded
  // when written and cut off again when read.
  const struct {
    int w, h;
    bool progressive;
  } cases[] = {{1, 1, false},   {2, 3, false}, {17, 9, false},
               {64, 48, false}, {17, 9, true}, {64, 48, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.progressive ? " progressive" : ""));
    FileOptions.JPEGWriteProgressive = c.progressive;
    TPixelGraphic source;
    FillGradient(source, c.w, c.h);
    const std::vector<uint8_t> bytes = Encode(source);
    // A reused image: its earlier format and palette must not survive the read.
    TPixelGraphic loaded;
    FillGrayGradient(loaded, 3, 3);
    Decode(bytes, loaded);
    EXPECT_EQ(loaded.BitCount(), TBitCount::bc24);
    EXPECT_EQ(loaded.PaletteIdent(), TPaletteIdent::pTrueColor);
    EXPECT_EQ(loaded.PaletteCount(), 0);
    // Chroma is subsampled even at quality 100; a smooth gradient keeps the error small.
    EXPECT_LE(MaxDifference(source, loaded), 6);
  }
}

TEST_F(JpegTest, QuadrantsKeepTheirColoursAndPlaces) {
  FileOptions.JPEGWriteQuality = 95;
  // Quadrants of whole 16x16 blocks, so subsampling does not mix them.
  const TColor colours[4] = {RGB(220, 30, 30), RGB(30, 200, 40), RGB(20, 40, 210),
                             RGB(230, 220, 20)};
  TPixelGraphic source;
  source.SetSize(32, 32, TBitCount::bc24);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      source.SetPixels(x, y, colours[(y / 16) * 2 + x / 16]);
  TPixelGraphic loaded;
  Decode(Encode(source), loaded);
  ASSERT_EQ(loaded.Height(), 32);
  // Upsampled chroma blends across the edges, so look inside each quadrant.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Leaves out two pixels along each side of a quadrant, so positions 2 to 13 of 16 are
      // compared.
      if (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13) continue;
      const TColor want = colours[(y / 16) * 2 + x / 16], got = loaded.Pixels(x, y);
      EXPECT_NEAR(GetRValue(got), GetRValue(want), 4) << x << "," << y;
      EXPECT_NEAR(GetGValue(got), GetGValue(want), 4) << x << "," << y;
      EXPECT_NEAR(GetBValue(got), GetBValue(want), 4) << x << "," << y;
    }
  // The same through the raw storage: the top row of the file is the last storage row.
  const uint8_t* topLeft = loaded.Bits() + (31 * loaded.RowBytes()) + 3 * 8;
  EXPECT_NEAR(topLeft[2], 220, 4);  // red is the third byte
  EXPECT_NEAR(topLeft[0], 30, 4);
}

TEST_F(JpegTest, GreyImagesStayEightBitGrey) {
  FileOptions.JPEGWriteQuality = 100;
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    FileOptions.JPEGWriteProgressive = progressive;
    TPixelGraphic source;
    FillGrayGradient(source, 23, 11);
    TPixelGraphic loaded;
    // Starts from a colour image, so the read has to change the format back to 8 bits and install
    // the grey palette.
    FillGradient(loaded, 2, 2);
    Decode(Encode(source), loaded);
    EXPECT_EQ(loaded.BitCount(), TBitCount::bc8);
    EXPECT_EQ(loaded.PaletteIdent(), TPaletteIdent::pGray256);
    EXPECT_EQ(loaded.PaletteCount(), 256);
    // Grey files carry no subsampled chroma, so a tolerance of 1 is enough here, against 6 for
    // colour.
    EXPECT_LE(MaxDifference(source, loaded), 1);
  }
}

TEST_F(JpegTest, WriterTakesAGreyRampPaletteThatWasNeverIdentified) {
  TPixelGraphic source;
  source.SetSize(8, 8, TBitCount::bc8);
  source.SetPaletteCount(256);
  for (int i = 0; i < 256; ++i)
    source.SetPaletteColor(i, RGB(i, i, i));
  // Guards the premise: were the palette recognised as the grey ramp already, the test would show
  // nothing about the writer's own look at the entries.
  ASSERT_NE(source.PaletteIdent(), TPaletteIdent::pGray256);
  EXPECT_EQ(Info(Encode(source)).SubType, "JFIF, GrayScale");
}

TEST_F(JpegTest, WriterRefusesFormatsOtherThanTrueColourAndGrey256) {
  const struct {
    TBitCount bits;
    TPaletteIdent palette;
  } cases[] = {
      {TBitCount::bc1, TPaletteIdent::pBlackWhite},
      {TBitCount::bc4, TPaletteIdent::pGray16},
      {TBitCount::bc4, TPaletteIdent::pSys16},
      {TBitCount::bc8, TPaletteIdent::pSpecial216},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BitsOf(c.bits));
    TPixelGraphic g;
    g.SetSize(4, 4, c.bits);
    g.SetPaletteIdent(c.palette);
    TMemoryStream stream;
    // The table holds 1-bit and 4-bit images and an 8-bit one whose palette is not grey, so having
    // 8 bits is not enough to be accepted.
    EXPECT_EQ(JpgError([&] { Writer().Write(stream, g); }), "JPG: Invalid value for BitCount");
    // The format is checked before anything goes out, so a refused image leaves the stream empty.
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST_F(JpegTest, WriteOptionsChangeTheFile) {
  TPixelGraphic noise;
  FillNoise(noise, 48, 48);
  // Changes the global options and leaves them changed; the fixture puts them back at the end of
  // the test.
  auto encodeWith = [&](uint8_t quality, TJPEGDCTMethod method) {
    FileOptions.JPEGWriteQuality = quality;
    FileOptions.JPEGWriteDCTMethod = method;
    return Encode(noise);
  };
  const auto q90float = encodeWith(90, TJPEGDCTMethod::FloatingPoint);
  EXPECT_LT(encodeWith(10, TJPEGDCTMethod::FloatingPoint).size(), q90float.size() / 2);
  // The quality is the same as for q90float, so a difference in the bytes can come from the
  // transform method alone.
  EXPECT_NE(encodeWith(90, TJPEGDCTMethod::IntegerPrecise), q90float);
  EXPECT_NE(encodeWith(90, TJPEGDCTMethod::IntegerFast), q90float);
}

TEST_F(JpegTest, ReadsFromTheStreamPositionAndStopsAfterTheImage) {
  TPixelGraphic source;
  FillGradient(source, 20, 12);
  const std::vector<uint8_t> jpeg = Encode(source);
  std::vector<uint8_t> bytes = {'h', 'e', 'a', 'd'};
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  bytes.resize(bytes.size() + 5000, 0x55);  // more than one read buffer of trailing data
  TReadOnlyMemoryStream stream(bytes);
  stream.SetPosition(4);
  TPixelGraphic loaded;
  Reader().Read(stream, loaded, 0);
  EXPECT_EQ(loaded.Width(), 20);
  // A reader that fills its buffer in blocks has by now read past the image and must move the
  // stream back: 4 bytes of lead plus the length of the JPEG.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(4 + jpeg.size()));
}

TEST_F(JpegTest, ReadSetsTheScreenGamma) {
  FileOptions.ScreenGamma = 2.2L;
  TPixelGraphic source;
  FillGradient(source, 4, 4);
  TPixelGraphic loaded;
  // Starts from a different gamma, so finding 2.2 afterwards shows that reading set it.
  loaded.SetImageGamma(1.0L);
  Decode(Encode(source), loaded);
  EXPECT_EQ(loaded.ImageGamma(), 2.2L);
}

// --- Header facts ---

TEST_F(JpegTest, GetInfoDescribesWrittenFiles) {
  const struct {
    bool gray, progressive;
    const char* subType;
    const char* colors;
    int bits;
  } cases[] = {
      {false, false, "JFIF, YCbCr", "16.7M", 24},
      {false, true, "JFIF, YCbCr, Progressive", "16.7M", 24},
      {true, false, "JFIF, GrayScale", "256", 8},
      {true, true, "JFIF, GrayScale, Progressive", "256", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subType);
    // The option is read during Encode, so it is set anew for each row of the table.
    FileOptions.JPEGWriteProgressive = c.progressive;
    TPixelGraphic g;
    if (c.gray)
      FillGrayGradient(g, 30, 7);
    else
      FillGradient(g, 30, 7);
    // The 30 x 7 picture has different sides, so width and height cannot be swapped unnoticed.
    const TGraphicInfo info = Info(Encode(g));
    EXPECT_EQ(info.SubType, c.subType);
    EXPECT_EQ(info.Colors, c.colors);
    EXPECT_EQ(info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.Width, 30);
    EXPECT_EQ(info.Height, 7);
    EXPECT_EQ(info.GraphicCount, 1);
    EXPECT_EQ(info.Options, "");
  }
}

TEST_F(JpegTest, OnlyImageZeroExists) {
  TPixelGraphic g;
  FillGradient(g, 4, 4);
  const std::vector<uint8_t> bytes = Encode(g);
  for (const int index : {1, -1, 2}) {
    SCOPED_TRACE(index);
    TReadOnlyMemoryStream stream(bytes);
    // The two calls word their refusals differently, and both are pinned. They can share one
    // stream because a bad index is turned down in either case.
    EXPECT_EQ(JpgError([&] { Reader().Read(stream, g, index); }), "JPG: Index invalid");
    EXPECT_EQ(JpgError([&] { Reader().GetInfo(stream, index); }), "JPG: Invalid value for Index");
  }
}

// --- Damaged files ---

class JpegTruncatedTest : public JpegTest {
 protected:
  // Decodes the full file first as the reference, then keeps the first half of its bytes: the
  // header, the tables and the upper part of the picture.
  void SetUp() override {
    FileOptions.JPEGWriteQuality = 100;
    // Noise, so that the pixel data and not the tables make up most of the file.
    TPixelGraphic source;
    FillNoise(source, 64, 64);
    const std::vector<uint8_t> full = Encode(source);
    Decode(full, complete_);
    truncated_.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  }
  TPixelGraphic complete_;
  std::vector<uint8_t> truncated_;
};

TEST_F(JpegTruncatedTest, WarningActionDecidesBetweenPartialImageAndError) {
  const struct {
    const char* name;
    TPGWarningAction action;
    bool answer;  // of the handler
    // How often the handler must be called: not at all when the action is to ignore or to raise,
    // once when it shows a box.
    int asked;
    bool withCancel;
    const char* error;  // null: the image loads
  } cases[] = {
      {"ignore", TPGWarningAction::pgwaIgnore, true, 0, false, nullptr},
      {"ok box", TPGWarningAction::pgwaOKBox, false, 1, false, nullptr},
      {"ok/cancel, OK", TPGWarningAction::pgwaOKCancelBox, true, 1, true, nullptr},
      {"ok/cancel, Cancel", TPGWarningAction::pgwaOKCancelBox, false, 1, true,
       "JPG: Operation aborted on user request"},
      {"raise", TPGWarningAction::pgwaRaise, true, 0, false, "JPG: Premature end of JPEG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    SetPGWarningHandler([&](const std::string& caption, const std::string& text, bool cancel) {
      ++asked;
      EXPECT_EQ(caption, "JPG Warning");
      EXPECT_EQ(text, "Premature end of JPEG file");
      // The flag tells the handler whether its answer counts. In the OK box case it answers false,
      // yet the picture still loads.
      EXPECT_EQ(cancel, c.withCancel);
      return c.answer;
    });
    TPixelGraphic loaded;
    loaded.SetReadWarningAction(c.action);
    ProgressLog log;
    log.Attach(loaded);
    const std::string error = JpgError([&] { Decode(truncated_, loaded); });
    EXPECT_EQ(asked, c.asked);
    // The end event must follow the start event even when the read ends in an exception.
    EXPECT_EQ(log.starts, log.ends);
    // The size is right even after an error, because the image is given its storage before the
    // pixel data runs out.
    EXPECT_EQ(loaded.Width(), 64);
    EXPECT_EQ(loaded.Height(), 64);
    if (c.error == nullptr) {
      EXPECT_EQ(error, "(nothing raised)");
      // The top rows came from the data that is there.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_EQ(loaded.Pixels(x, y), complete_.Pixels(x, y)) << x << "," << y;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(JpegTruncatedTest, AFailingWarningHandlerPassesItsExceptionOn) {
  // Throws a type other than the codec's own, to see that it comes out of the decoder with its
  // message intact and is not turned into a "JPG: " error.
  SetPGWarningHandler([](const std::string&, const std::string&, bool) -> bool {
    throw std::runtime_error("handler gave up");
  });
  TPixelGraphic loaded;
  // The OK box action makes the codec call the handler; ignoring or raising would pass it by.
  loaded.SetReadWarningAction(TPGWarningAction::pgwaOKBox);
  try {
    Decode(truncated_, loaded);
    ADD_FAILURE() << "nothing raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "handler gave up");
  }
}

TEST_F(JpegTruncatedTest, GetInfoNeedsOnlyTheHeaderButNeverAsksAboutWarnings) {
  int asked = 0;
  // The comma expression counts the call and then answers true.
  SetPGWarningHandler([&](const std::string&, const std::string&, bool) { return ++asked, true; });
  EXPECT_EQ(Info(truncated_).Width, 64);
  // 30 bytes end before the frame header that holds the size, so GetInfo has nothing to report. It
  // raises the early end as an error here, although Read treats the same message as a warning.
  const std::vector<uint8_t> headerOnly(truncated_.begin(), truncated_.begin() + 30);
  EXPECT_EQ(JpgError([&] { Info(headerOnly); }), "JPG: Premature end of JPEG file");
  EXPECT_EQ(asked, 0);
}

TEST_F(JpegTest, BrokenDataRaisesTheLibraryMessage) {
  // In the frame of height 0, FF C0 opens the frame header, 00 0B is its length, 08 the sample
  // depth, 00 00 the height, 00 10 a width of 16 and 01 the number of components.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* exact;  // null: any "JPG: " message
  } cases[] = {
      {"empty", {}, "JPG: Empty input file"},
      {"only SOI", {0xFF, 0xD8}, nullptr},
      {"zeros after SOI",
       [] {
         // Puts the start marker in front of the filler, so that the data gets past the first
         // check and fails further in.
         std::vector<uint8_t> v(200, 0);
         v[0] = 0xFF, v[1] = 0xD8;
         return v;
       }(),
       nullptr},
      {"random after SOI",
       [] {
         std::vector<uint8_t> v(5000);
         std::mt19937 random(7);
         for (uint8_t& b : v)
           b = static_cast<uint8_t>(random());
         v[0] = 0xFF, v[1] = 0xD8;
         return v;
       }(),
       nullptr},
      {"frame of height 0",
       {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00,
        0xFF, 0xD9},
       nullptr},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, "JPG: Not a JPEG file: starts with 0x47 0x49"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    // Warnings are ignored, so an exception seen here is a real error and not a warning that was
    // raised.
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    // Read and GetInfo are both tried on each sample, since they enter the decoder by separate
    // calls. Where an exact message is given, both must raise it.
    const std::string read = JpgError([&] { Decode(c.bytes, g); });
    const std::string info = JpgError([&] { Info(c.bytes); });
    EXPECT_TRUE(HasJpgPrefix(read)) << read;
    EXPECT_TRUE(HasJpgPrefix(info)) << info;
    if (c.exact != nullptr) {
      EXPECT_EQ(read, c.exact);
      EXPECT_EQ(info, c.exact);
    }
  }
}

TEST_F(JpegTest, StreamFailuresBecomeLibraryErrors) {
  TPixelGraphic noise;
  FillNoise(noise, 128, 128);  // several output buffers
  // A limit of 0 fails on the very first write, and 5000 after part of the file may have gone out.
  for (const size_t limit : {size_t{0}, size_t{5000}}) {
    SCOPED_TRACE(limit);
    FailingStream stream(limit);
    ProgressLog log;
    log.Attach(noise);
    // The stream's own text, "disk full", does not come through; the caller sees the JPEG
    // library's message for a failed write.
    EXPECT_EQ(JpgError([&] { Writer().Write(stream, noise); }),
              "JPG: Output file write error --- out of disk space?");
    EXPECT_EQ(log.starts, log.ends);
  }
  FailingStream unreadable(0);
  TPixelGraphic g;
  // This stream throws on each read, and its exception is replaced by the library's read error in
  // the same way.
  EXPECT_EQ(JpgError([&] { Reader().Read(unreadable, g, 0); }), "JPG: Input file read error");
}

// Files whose cost has nothing to do with their size: a small progressive picture whose last
// scan repeats, and one whose header claims a picture far larger than its data.
class JpegOutsizedTest : public JpegTest {
 protected:
  void SetUp() override {
    FileOptions.JPEGWriteProgressive = true;
    TPixelGraphic source;
    // A small grey picture with one component keeps the copied scans short and the coefficient
    // sums below simple.
    FillGrayGradient(source, 16, 16);
    progressive_ = Encode(source);
    scans_ = ScanStarts(progressive_);
    // A progressive file has several scans. WithScans takes the last one, so the list must not be
    // empty when it is called.
    ASSERT_GT(scans_.size(), 1u);
  }

  // Where each scan header begins: segments are walked by their lengths, and a scan's
  // entropy-coded data runs to the next marker other than a stuffed byte or a restart.
  static std::vector<size_t> ScanStarts(const std::vector<uint8_t>& b) {
    std::vector<size_t> starts;
    // Starts after the two bytes of the start-of-image marker, which has no length field.
    size_t i = 2;
    // Stops at the end marker FF D9, at a byte that is not a marker, or when fewer than 4 bytes
    // are left for a marker and its length.
    while (i + 4 <= b.size() && b[i] == 0xFF && b[i + 1] != 0xD9) {
      const bool scan = b[i + 1] == 0xDA;
      if (scan) starts.push_back(i);
      // The length counts its own two bytes but not the marker, hence the 2. A scan header FF DA
      // 00 08 moves i on by 10, to the first byte of coded data.
      i += 2 + (size_t{b[i + 2]} << 8 | b[i + 3]);
      // Within coded data FF 00 stands for a plain FF byte and FF D0 to FF D7 are restart markers,
      // so neither ends the scan.
      while (scan && i + 1 < b.size() &&
             (b[i] != 0xFF || b[i + 1] == 0 || (b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)))
        ++i;
    }
    return starts;
  }

  // The file with its last scan repeated until it holds `scans` scans.
  std::vector<uint8_t> WithScans(int scans) const {
    // The copy starts at the last scan's header and runs up to the end marker. Tables stored
    // before that header are not repeated, as the decoder still has them.
    const auto first = progressive_.begin() + static_cast<std::ptrdiff_t>(scans_.back());
    const auto end = progressive_.end() - 2;  // the end marker
    std::vector<uint8_t> bytes(progressive_.begin(), end);
    // Adds just the missing scans: the original ones count towards the total, and asking for fewer
    // than there are leaves the file as it was.
    for (int i = static_cast<int>(scans_.size()); i < scans; ++i)
      bytes.insert(bytes.end(), first, end);
    bytes.insert(bytes.end(), end, progressive_.end());
    return bytes;
  }

  // The file with the frame header claiming another size.
  std::vector<uint8_t> WithSize(uint16_t width, uint16_t height) const {
    // FF C2 marks the frame header of a progressive file, so this works on progressive files and
    // not on baseline ones.
    const uint8_t sof2[] = {0xFF, 0xC2};
    std::vector<uint8_t> bytes = progressive_;
    const auto frame = std::search(bytes.begin(), bytes.end(), sof2, sof2 + 2);
    EXPECT_NE(frame, bytes.end());
    // After the marker come two bytes of length and one of sample depth, then height and width,
    // both high byte first. A height of 8192 is written as 20 00 at offsets 5 and 6.
    frame[5] = static_cast<uint8_t>(height >> 8), frame[6] = static_cast<uint8_t>(height);
    frame[7] = static_cast<uint8_t>(width >> 8), frame[8] = static_cast<uint8_t>(width);
    return bytes;
  }

  std::vector<uint8_t> progressive_;
  std::vector<size_t> scans_;
};

TEST_F(JpegOutsizedTest, MoreThanAHundredScansAreRefused) {
  // 100 is the last count that loads and 101 the first that is refused; 2000 shows that the limit
  // also holds far beyond.
  for (const int scans : {99, 100, 101, 2000}) {
    SCOPED_TRACE(scans);
    const std::vector<uint8_t> bytes = WithScans(scans);
    TPixelGraphic g;
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);  // a repeated scan is a warning
    EXPECT_EQ(JpgError([&] { Decode(bytes, g); }),
              scans <= 100 ? "(nothing raised)" : "JPG: Number of scans out of range");
    // GetInfo stops at the header, so the number of scans makes no difference to it.
    EXPECT_EQ(Info(bytes).Width, 16);
  }
}

// A progressive picture is buffered as coefficients before its first row comes out; past 64 MiB
// of them a file that cannot hold a bit for every block is taken as ending early, whatever the
// warning action. Smaller pictures load partly, as any short file.
TEST_F(JpegOutsizedTest, HugeProgressivePicturesNeedTheirData) {
  // A coefficient takes 2 bytes and the picture is grey, so 8192 x 8192 needs 128 MiB. It has
  // 1,048,576 blocks, and one bit for each would already be 131,072 bytes, far more than this
  // small file holds.
  const struct {
    uint16_t width, height;
    bool refused;
  } cases[] = {
      {2000, 2000, false},  // 8 MB of coefficients
      {8192, 8192, true},   // 128 MB
      {65500, 65500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const std::vector<uint8_t> bytes = WithSize(c.width, c.height);
    TPixelGraphic g;
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    const std::string error = JpgError([&] { Decode(bytes, g); });
    if (c.refused) {
      EXPECT_EQ(error, "JPG: Premature end of JPEG file");
    } else {
      EXPECT_EQ(error, "(nothing raised)");
      EXPECT_EQ(g.Width(), c.width);
    }
    // The claimed height is reported even for the refused sizes, since GetInfo does not buffer the
    // picture.
    EXPECT_EQ(Info(bytes).Height, c.height);
  }
}

// ImageMagick writes inks as Adobe's inverted YCCK; the file loads as ImageMagick itself shows
// it, at the scaled-down sizes too.
TEST_F(JpegTest, CmykAndYcckFilesLoadAsColourAndKeepTheirFacts) {
  if (!HaveImageMagick()) GTEST_SKIP() << "convert-im6.q16 not installed";
  const fs::path dir = ScratchDir("cmyk");
  struct Case {
    const char* name;
    const char* options;
    const char* space;
  } cases[] = {
      {"ycck.jpg", "", "YCbCrK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    // Draws a gradient with a green rectangle in it, so the test sees smooth areas as well as hard
    // edges, and has the result converted to CMYK.
    const std::string cmd = std::string("convert-im6.q16 -size 24x16 gradient:red-navy ") +
                            "-fill '#40c080' -draw 'rectangle 4,4 12,12' -colorspace CMYK " +
                            c.options + " -quality 95 '" + file.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    const TGraphicInfo info = Info(bytes);
    EXPECT_NE(info.SubType.find(c.space), std::string::npos) << info.SubType;
    // Four 8-bit components allow 2^32 = 4,294,967,296 values, which is shown as 4294.9M.
    EXPECT_EQ(info.Colors, "4294.9M");
    EXPECT_EQ(info.BitsPerPixel, 32);

    TPixelGraphic g;
    Decode(bytes, g);
    // The facts speak of 32 bits, but the inks are converted while loading and the image holds
    // 24-bit colour.
    EXPECT_EQ(g.BitCount(), TBitCount::bc24);
    test::ExpectSamePixels(g, test::DecodeWithImageMagick(file.string()), "ImageMagick");

    TPixelGraphic half;
    half.SetFastLoad(true);
    // With fast loading and this hint the 24 x 16 picture is decoded at half its size, hence a
    // width of 12.
    half.SetLoadSizeHint(6);
    Decode(bytes, half);
    EXPECT_EQ(half.Width(), 12);
  }
  fs::remove_all(dir);
}

// A 4 x 1 CMYK file straight from the library: the samples as given, with or without the Adobe
// marker that says they are stored inverted.
std::vector<uint8_t> EncodeInks(const std::vector<uint8_t>& samples, bool adobe) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The library's standard error handler ends the program on a fatal error, which will do for the
  // fixed, valid input here.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer itself and fills in both variables; the memory then belongs
  // to the caller.
  jpeg_mem_dest(&info, &buffer, &size);
  // Four samples make a pixel, so 16 samples give a picture 4 wide.
  info.image_width = static_cast<JDIMENSION>(samples.size() / 4);
  info.image_height = 1;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // Needs in_color_space to be set already, and it comes before the other settings because it
  // would overwrite them.
  jpeg_set_defaults(&info);
  // Stores the inks as they are; CMYK input could also be stored as YCCK, which would change the
  // samples.
  jpeg_set_colorspace(&info, JCS_CMYK);
  // Has to follow jpeg_set_colorspace, which turns the Adobe marker on for CMYK.
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&info, 100, TRUE);
  // Full resolution for all four components, so the inks of neighbouring pixels are not averaged.
  for (int c = 0; c < 4; ++c)
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  // The interface wants a pointer to non-const samples, although compressing just reads them.
  JSAMPROW row = const_cast<JSAMPROW>(samples.data());
  jpeg_write_scanlines(&info, &row, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Size and buffer are final once jpeg_finish_compress has run. The bytes are copied before the
  // buffer is released with free, matching the library's malloc.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST_F(JpegTest, InksBecomeColoursByTheAdobeMarker) {
  // Cyan, half magenta with half black, black, none: as plain ink amounts.
  const std::vector<uint8_t> inks = {255, 0, 0, 0, 0, 128, 0, 128, 0, 0, 0, 255, 0, 0, 0, 0};
  // The Adobe form stores 255 - ink, so full cyan is 0 and no ink is 255. Both forms must lead to
  // the same colours.
  std::vector<uint8_t> inverted(inks);
  for (uint8_t& v : inverted)
    v = static_cast<uint8_t>(255 - v);
  // (255 - ink) * (255 - black) / 255, rounded.
  const TColor expected[] = {RGB(0, 255, 255), RGB(127, 64, 127), RGB(0, 0, 0),
                             RGB(255, 255, 255)};
  for (const bool adobe : {false, true}) {
    SCOPED_TRACE(adobe ? "Adobe, inverted" : "plain");
    TPixelGraphic g;
    Decode(EncodeInks(adobe ? inverted : inks, adobe), g);
    ASSERT_EQ(g.Width(), 4);
    for (int x = 0; x < 4; ++x) {
      // Allows for small coding losses, which remain even at quality 100.
      EXPECT_LE(test::ColorDistance(g.Pixels(x, 0), expected[x]), 2) << x;
    }
  }
}

// --- Decoding options ---

TEST_F(JpegTest, EachDctMethodDecodesAndFastLoadForcesTheFastOne) {
  FileOptions.JPEGWriteQuality = 75;
  TPixelGraphic source;
  FillNoise(source, 40, 40);
  const std::vector<uint8_t> bytes = Encode(source);
  // Sets the global read option and then decodes the same bytes, so the results differ by method
  // and load mode alone. The image is returned by pointer, so it need not be copied.
  auto decode = [&](TJPEGDCTMethod method, bool fastLoad) {
    FileOptions.JPEGReadDCTMethod = method;
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFastLoad(fastLoad);
    Decode(bytes, *g);
    return g;
  };
  const auto precise = decode(TJPEGDCTMethod::IntegerPrecise, false);
  const auto fast = decode(TJPEGDCTMethod::IntegerFast, false);
  const auto floating = decode(TJPEGDCTMethod::FloatingPoint, false);
  for (const TPixelGraphic* g : {fast.get(), floating.get()}) {
    EXPECT_FALSE(SamePixels(*precise, *g));  // the option reaches the library
    EXPECT_LE(MaxDifference(*precise, *g), 12);
  }
  // With fast loading on, the option's value no longer counts: both of the slower methods must
  // give exactly the pixels of the fast one.
  for (const TJPEGDCTMethod m : {TJPEGDCTMethod::IntegerPrecise, TJPEGDCTMethod::FloatingPoint})
    EXPECT_TRUE(SamePixels(*decode(m, true), *fast));
}

// --- Progress ---

TEST_F(JpegTest, ReadAndWriteReportEveryRow) {
  for (const bool gray : {false, true}) {
    SCOPED_TRACE(gray ? "grey" : "colour");
    TPixelGraphic source;
    if (gray)
      FillGrayGradient(source, 10, 13);
    else
      FillGradient(source, 10, 13);
    std::vector<std::pair<int, int>> expected;
    // Steps are numbered from 1, so a picture of 13 rows ends with the pair (13, 13).
    for (int row = 1; row <= 13; ++row)
      expected.emplace_back(row, 13);

    ProgressLog writing;
    writing.abortAtStep = 1;  // ignored: the file is written whole
    writing.Attach(source);
    const std::vector<uint8_t> bytes = Encode(source);
    EXPECT_EQ(writing.starts, 1);
    EXPECT_EQ(writing.ends, 1);
    EXPECT_TRUE(writing.endedAfterSteps);
    EXPECT_EQ(writing.steps, expected);

    TPixelGraphic loaded;
    ProgressLog reading;
    reading.Attach(loaded);
    Decode(bytes, loaded);
    EXPECT_EQ(reading.starts, 1);
    EXPECT_EQ(reading.ends, 1);
    // Steps outside the start and end events would pass the comparison of the list, so their place
    // is checked separately.
    EXPECT_TRUE(reading.endedAfterSteps);
    EXPECT_EQ(reading.steps, expected);
    EXPECT_LE(MaxDifference(source, loaded), 8);
  }
}

TEST_F(JpegTest, AbortStopsReadingAndFailsTheRead) {
  FileOptions.JPEGWriteQuality = 100;
  TPixelGraphic source;
  FillGradient(source, 16, 32);
  const std::vector<uint8_t> bytes = Encode(source);
  TPixelGraphic full;
  Decode(bytes, full);

  TPixelGraphic loaded;
  ProgressLog log;
  // Aborts at the third report, which leaves rows 0 to 2 decoded. Reading then fails with an
  // exception, since the library is closed down before it has handed over all its rows.
  log.abortAtStep = 3;
  log.Attach(loaded);
  EXPECT_EQ(JpgError([&] { Decode(bytes, loaded); }),
            "JPG: Application transferred too few scanlines");
  EXPECT_EQ(log.steps.size(), 3u);
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(log.ends, 1);
  // Rows 2 and 20 are looked at next, so the height is asserted first.
  ASSERT_EQ(loaded.Height(), 32);
  // Rows before the abort are decoded, later ones stay as sizing left them.
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(loaded.Pixels(x, 2), full.Pixels(x, 2)) << x;
    // The gradient contains no black, so a black pixel shows that the row was left alone.
    EXPECT_EQ(loaded.Pixels(x, 20), RGB(0, 0, 0)) << x;
  }
}

// --- Real-world files ---

// Every valid JPEG of the shared corpus loads with ImageMagick's pixels, or is one of the files
// below, each with the reason it differs or is refused; the broken ones fail cleanly.
// ImageMagick uses the same library with the same defaults (the precise integer DCT), so any
// other difference is ours.
TEST_F(JpegTest, CorpusLoadsOrFailsCleanlyAndMatchesImageMagick) {
  const fs::path root = test::CorpusFolder("jpeg");
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string lossless = "lossless coding (SOF3) is not in the JPEG library";
  // Files not named here must load with the reference pixels. EqualWith also demands equal pixels,
  // but with the given option passed to ImageMagick.
  const test::TCorpusTable expected = {
      {"MR4.jpg", test::Refused(lossless)},
      {"jpeg_lossless_sel1.jpg", test::Refused(lossless)},
      {"monkey12.jpg", test::Refused("12-bit samples: the JPEG library is built for 8 bits")},
      // The picture stays as stored; ImageMagick turns it as its EXIF orientation says.
      {"hopper_orientation_6.jpg",
       test::EqualWith("-orient TopLeft", "the EXIF orientation is not applied")},
      {"portrait_2.jpg", test::EqualWith("-orient TopLeft", "the EXIF orientation is not applied")},
  };
  const test::TCorpusReport report = test::WalkCorpus(root, expected);
  std::printf("%s\n", report.Summary("jpeg").c_str());
  EXPECT_TRUE(report.problems.empty()) << report.problems;

  // Four-component files load as colour pictures and keep their header facts.
  for (const char* name : {"jpg-cmyk-1.jpg", "jpg-cmyk-2.jpg", "pil_sample_cmyk.jpg", "ycck.jpg"}) {
    const fs::path file = root / name;
    // The walk above does not require these files, so one that is absent is passed over.
    if (!fs::exists(file)) continue;
    TFileStream stream(file.string(), TFileMode::fmOpenRead);
    const TGraphicInfo info = Reader().GetInfo(stream, 0);
    EXPECT_EQ(info.Colors, "4294.9M") << name;
    EXPECT_TRUE(info.SubType.find("CMYK") != std::string::npos ||
                info.SubType.find("YCbCrK") != std::string::npos)
        << name << ": " << info.SubType;
    // Checks the walk's own record for the file, which ties the header facts read here to a
    // picture that really loaded.
    EXPECT_TRUE(std::any_of(report.files.begin(), report.files.end(),
                            [&](const test::TCorpusFile& f) {
                              return f.name == name && f.loaded;
                            }))
        << name << " did not load";
  }
}

}  // namespace
}  // namespace orv
