// The GIF writer, checked by giflib's own decoder: what we write must read back exactly.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/gif_writer.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Palette entry i of the test images: distinct for every index.
TColor PaletteColor(int i) {
  return RGB((i * 37) & 0xFF, (255 - i * 11) & 0xFF, (i * 101) & 0xFF);
}

// A palette image whose pixel indexes differ between neighbours and rows, all below `indexes`.
void MakeImage(TPixelGraphic& g, int w, int h, TBitCount bits, int paletteCount, int indexes) {
  g.SetSize(w, h, bits);
  g.SetPaletteCount(paletteCount);
  for (int i = 0; i < paletteCount; ++i)
    g.SetPaletteColor(i, PaletteColor(i));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, uint32_t(x * 7 + y * 3) % uint32_t(indexes));
}

// A GIF file as giflib reads it.
struct Decoded {
  std::string signature;  // "GIF87a" or "GIF89a"
  int screenWidth = 0, screenHeight = 0;
  std::vector<TColor> globalTable;
  int imageCount = 0;
  int left = -1, top = -1, width = 0, height = 0;
  bool interlaced = false;
  bool localTable = false;
  Bytes pixels;             // rows from the top, as giflib hands them over
  Bytes storedPixels;       // rows in the order the file stores them
  int extensionBlocks = 0;  // before the image
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

std::optional<Decoded> Decode(const std::string& path) {
  Decoded d;
  const Bytes bytes = test::ReadFileBytes(path);
  if (bytes.size() < 6) return std::nullopt;
  d.signature.assign(bytes.begin(), bytes.begin() + 6);

  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  const bool slurped = DGifSlurp(gif) == GIF_OK;
  if (slurped) {
    d.screenWidth = gif->SWidth;
    d.screenHeight = gif->SHeight;
    if (gif->SColorMap != nullptr)
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        d.globalTable.push_back(RGB(c.Red, c.Green, c.Blue));
      }
    d.imageCount = gif->ImageCount;
    if (gif->ImageCount > 0) {
      const SavedImage& image = gif->SavedImages[0];
      d.left = image.ImageDesc.Left;
      d.top = image.ImageDesc.Top;
      d.width = image.ImageDesc.Width;
      d.height = image.ImageDesc.Height;
      d.interlaced = image.ImageDesc.Interlace;
      d.localTable = image.ImageDesc.ColorMap != nullptr;
      d.pixels.assign(image.RasterBits, image.RasterBits + size_t(d.width) * size_t(d.height));
      d.extensionBlocks = image.ExtensionBlockCount;
      GraphicsControlBlock gcb;
      if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK)
        d.transparentIndex = gcb.TransparentColor;
    }
  }
  DGifCloseFile(gif, &error);
  if (!slurped) return std::nullopt;

  // The rows once more, in stored order, without giflib putting interlaced rows in place.
  gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  bool ok = true;
  do {
    ok = DGifGetRecordType(gif, &type) == GIF_OK;
    if (ok && type == IMAGE_DESC_RECORD_TYPE) {
      ok = DGifGetImageDesc(gif) == GIF_OK;
      Bytes line(size_t(gif->Image.Width));
      for (int y = 0; ok && y < gif->Image.Height; ++y) {
        ok = DGifGetLine(gif, line.data(), gif->Image.Width) == GIF_OK;
        d.storedPixels.insert(d.storedPixels.end(), line.begin(), line.end());
      }
    } else if (ok && type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
      while (ok && block != nullptr)
        ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
    }
  } while (ok && type != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  if (!ok) return std::nullopt;
  return d;
}

// The image's rows in the order the GIF interlace passes store them.
std::vector<int> InterlacedRows(int height) {
  std::vector<int> rows;
  for (int y = 0; y < height; y += 8)
    rows.push_back(y);
  for (int y = 4; y < height; y += 8)
    rows.push_back(y);
  for (int y = 2; y < height; y += 4)
    rows.push_back(y);
  for (int y = 1; y < height; y += 2)
    rows.push_back(y);
  return rows;
}

TEST(GifWriterTest, WritesWhatGiflibReadsBack) {
  const struct {
    const char* name;
    int width, height;
    TBitCount bits;
    int paletteCount;
    int indexes;  // pixel indexes in use: 0 .. indexes - 1
    bool interlaced, transparent;
    TColor transparentColor;
    int tableSize;         // entries of the colour table written
    int transparentIndex;  // the entry the control block names
    std::function<void(TPixelGraphic&)> change = nullptr;
  } cases[] = {
      {"1 bit", 7, 5, TBitCount::bc1, 2, 2, false, false, 0, 2, -1},
      {"1 bit, odd width, interlaced, transparent", 33, 9, TBitCount::bc1, 2, 2, true, true,
       PaletteColor(1), 2, 1},
      {"4 bit, interlaced, transparent", 13, 11, TBitCount::bc4, 16, 16, true, true,
       PaletteColor(9), 16, 9},
      {"4 bit, 5 colours, transparent by the nearest entry", 5, 3, TBitCount::bc4, 5, 5, false,
       true, PaletteColor(3) + 3, 8, 3},
      {"8 bit, 256 colours, interlaced, transparent, colour twice in the palette", 31, 17,
       TBitCount::bc8, 256, 256, true, true, PaletteColor(200), 256, 200,
       [](TPixelGraphic& g) { g.SetPaletteColor(250, PaletteColor(200)); }},
      {"8 bit, 3 colours", 9, 20, TBitCount::bc8, 3, 3, false, false, 0, 4, -1},
      {"8 bit, one pixel, one colour", 1, 1, TBitCount::bc8, 1, 1, false, true, RGB(1, 2, 3), 2, 0},
      {"8 bit, indexes past the palette", 11, 4, TBitCount::bc8, 20, 41, false, false, 0, 64, -1},
      {"4 bit, every interlace pass one row", 3, 4, TBitCount::bc4, 16, 16, true, false, 0, 16, -1},
      {"8 bit, one row, interlaced", 6, 1, TBitCount::bc8, 4, 4, true, false, 0, 4, -1},
  };
  test::TTempDir dir("gif_writer");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic g;
    MakeImage(g, c.width, c.height, c.bits, c.paletteCount, c.indexes);
    if (c.change) c.change(g);
    const std::string path = dir / "out.gif";
    ASSERT_EQ(WriteGIFFile(g, path, c.interlaced, c.transparent, c.transparentColor), 0);
    const std::optional<Decoded> d = Decode(path);
    ASSERT_TRUE(d.has_value());

    // A control block needs GIF 89a; without one the file stays 87a.
    EXPECT_EQ(d->signature, c.transparent ? "GIF89a" : "GIF87a");
    EXPECT_EQ(d->screenWidth, c.width);
    EXPECT_EQ(d->screenHeight, c.height);
    ASSERT_EQ(int(d->globalTable.size()), c.tableSize);
    for (int i = 0; i < c.tableSize; ++i)
      EXPECT_EQ(d->globalTable[size_t(i)], i < c.paletteCount ? g.PaletteColors(i) : 0)
          << "entry " << i;
    ASSERT_EQ(d->imageCount, 1);
    EXPECT_EQ(d->left, 0);
    EXPECT_EQ(d->top, 0);
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.height);
    EXPECT_EQ(d->interlaced, c.interlaced);
    EXPECT_FALSE(d->localTable);
    EXPECT_EQ(d->extensionBlocks, c.transparent ? 1 : 0);
    EXPECT_EQ(d->transparentIndex, c.transparentIndex);

    Bytes expected, stored;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        expected.push_back(uint8_t(g.PixelIndex(x, y)));
    const std::vector<int> rows = InterlacedRows(c.height);
    for (int k = 0; k < c.height; ++k) {
      const int y = c.interlaced ? rows[size_t(k)] : k;
      stored.insert(stored.end(), expected.begin() + std::ptrdiff_t(y) * c.width,
                    expected.begin() + std::ptrdiff_t(y + 1) * c.width);
    }
    EXPECT_EQ(d->pixels, expected);
    EXPECT_EQ(d->storedPixels, stored);
  }
}

TEST(GifWriterTest, StreamAndFileWriteTheSameBytes) {
  TPixelGraphic g;
  MakeImage(g, 21, 13, TBitCount::bc4, 16, 16);
  test::TTempDir dir("gif_writer");
  TMemoryStream stream;
  stream.WriteU8(0xEE);  // the GIF goes at the stream's position
  ASSERT_EQ(WriteGIFStream(g, stream, true, true, PaletteColor(4)), 0);
  ASSERT_EQ(WriteGIFFile(g, dir / "a.gif", true, true, PaletteColor(4)), 0);
  const Bytes file = test::ReadFileBytes(dir / "a.gif");
  ASSERT_EQ(stream.Data().size(), file.size() + 1);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), stream.Data().begin() + 1));
}

TEST(GifWriterTest, ImagesAGifCannotHoldAreRefused) {
  TPixelGraphic trueColor, empty, wide;
  trueColor.SetSize(4, 4, TBitCount::bc24);
  empty.SetSize(0, 0, TBitCount::bc8);
  wide.SetSize(65536, 1, TBitCount::bc1);
  test::TTempDir dir("gif_writer");
  for (const TPixelGraphic* g : {&trueColor, &empty, &wide}) {
    EXPECT_EQ(WriteGIFFile(*g, dir / "x.gif", false, false, 0), kGIFErrorUnsupportedImage);
    TMemoryStream stream;
    EXPECT_EQ(WriteGIFStream(*g, stream, false, false, 0), kGIFErrorUnsupportedImage);
    EXPECT_EQ(stream.Size(), 0);
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A stream whose writes fail once `limit` bytes are in.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(size_t limit) : limit_(limit) {}
  void Write(const void* buffer, size_t count) override {
    if (Data().size() + count > limit_) throw EPGStreamError("disk full");
    TMemoryStream::Write(buffer, count);
  }

 private:
  size_t limit_;
};

TEST(GifWriterTest, AFailingStreamGivesTheWriteError) {
  TPixelGraphic g;
  MakeImage(g, 40, 30, TBitCount::bc8, 256, 256);
  TMemoryStream whole;
  ASSERT_EQ(WriteGIFStream(g, whole, false, true, 0), 0);
  // giflib names a short write of the header and the image descriptor a write failure, of the
  // coded pixels a full disk; it does not check the write of the trailer, which we do.
  const struct {
    size_t limit;
    int error;
  } cases[] = {
      {0, E_GIF_ERR_WRITE_FAILED},
      {whole.Data().size() / 2, E_GIF_ERR_DISK_IS_FULL},
      {whole.Data().size() - 1, E_GIF_ERR_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    TFailingStream stream(c.limit);
    EXPECT_EQ(WriteGIFStream(g, stream, false, true, 0), c.error) << c.limit;
  }
}

// The files of a folder, by name.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GifWriterTest, TheTargetIsReplacedOnlyByACompleteFile) {
  test::TTempDir dir("gif_writer");
  const std::string target = dir / "picture.gif";
  const Bytes old = {'o', 'l', 'd'};
  test::WriteFileBytes(target, old);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TPixelGraphic small, large, trueColor;
  MakeImage(small, 8, 8, TBitCount::bc1, 2, 2);
  trueColor.SetSize(8, 8, TBitCount::bc24);
  // Noise, which LZW cannot shrink much: the file is far larger than the limit below.
  large.SetSize(300, 300, TBitCount::bc8);
  large.SetPaletteCount(256);
  uint32_t seed = 1;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      seed = seed * 1103515245u + 12345u;
      large.SetPixelIndex(x, y, seed >> 24);
    }

  EXPECT_EQ(WriteGIFFile(trueColor, target, false, false, 0), kGIFErrorUnsupportedImage);
  EXPECT_EQ(test::ReadFileBytes(target), old);

  // A write that fails halfway: files may not grow past 16 KiB for a moment.
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 16 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = WriteGIFFile(large, target, false, false, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_TRUE(result == E_GIF_ERR_WRITE_FAILED || result == E_GIF_ERR_DISK_IS_FULL) << result;
  }
  EXPECT_EQ(test::ReadFileBytes(target), old);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"picture.gif"});

  // A name whose folder does not exist; a name taken by a folder, which no file replaces.
  EXPECT_EQ(WriteGIFFile(small, dir / "missing/picture.gif", false, false, 0),
            E_GIF_ERR_OPEN_FAILED);
  fs::create_directory(dir / "folder.gif");
  EXPECT_EQ(WriteGIFFile(small, dir / "folder.gif", false, false, 0), kGIFErrorReplaceFailed);
  EXPECT_TRUE(fs::is_directory(dir / "folder.gif"));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder.gif", "picture.gif"}));

  // A complete file takes the old one's place and its permissions; through a link, the
  // linked file is replaced and the link stays.
  fs::create_symlink("picture.gif", dir / "link.gif");
  ASSERT_EQ(WriteGIFFile(small, dir / "link.gif", false, false, 0), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
  const std::optional<Decoded> d = Decode(target);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->width, 8);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder.gif", "link.gif", "picture.gif"}));
}

}  // namespace
}  // namespace orv
