#include "platform/metafile_formats.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/numeric.h"
#include "engine/pixel_graphic.h"
#include "engine/progress_bracket.h"
#include "engine/streams.h"
#include "formats/format_registry.h"
#include "platform/metafile_player.h"
#include "platform/sheet_text.h"

namespace orv {

namespace {

const char* const kInvalidMetafile = "Invalid Metafile";
const char* const kPlaceableSubType = "Placeable, Aldus header";
const char* const kNoHeaderSubType = "No header";
// The size a metafile without a placeable header is given.
constexpr int16_t kDefaultWidth = 100, kDefaultHeight = 50;
constexpr int kFastLoadSide = 130;
// Metafiles are read whole; a file beyond this is not taken for one.
constexpr int64_t kMaxMetafileBytes = int64_t{256} << 20;
// The working picture is drawn in bands of at most this many bytes.
constexpr int64_t kBandBytes = int64_t{32} << 20;
// Progress runs from 2 in steps of 15, and never beyond 100.
constexpr int kFirstStep = 2, kStep = 15, kLastStep = 100;

std::atomic<bool> startApplication{false};

// Fonts need a QGuiApplication; a program that has none and asked for it gets an offscreen one,
// made once and kept until the program ends.
void EnsureApplication() {
  if (startApplication) EnsureFontApplication();
}

std::vector<uint8_t> ReadAll(TStream& stream) {
  const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  if (size > kMaxMetafileBytes) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  data.resize(stream.Read(data.data(), data.size()));
  return data;
}

struct TLoaded {
  std::optional<TMetafile> metafile;
  bool placeable = false;
};

// A Windows metafile from stream position 0: as it is when it starts with the placeable key,
// else behind a placeable header made for it; when that does not load, once more with the made
// header in place of the first 22 bytes.
TLoaded LoadWindowsMetafile(TStream& stream, double dpi) {
  stream.SetPosition(0);
  std::vector<uint8_t> data = ReadAll(stream);
  TLoaded loaded;
  loaded.placeable =
      data.size() >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
  const auto built =
      MakePlaceableHeader(0, 0, kDefaultWidth - 1, kDefaultHeight - 1,
                          static_cast<uint16_t>(std::clamp<int64_t>(Round(dpi), 1, 0xFFFF)));
  if (!loaded.placeable) data.insert(data.begin(), built.begin(), built.end());
  loaded.metafile = TMetafile::LoadWMF(data);
  if (!loaded.metafile && data.size() >= built.size()) {
    std::copy(built.begin(), built.end(), data.begin());
    loaded.metafile = TMetafile::LoadWMF(std::move(data));
  }
  return loaded;
}

TLoaded LoadEnhancedMetafile(TStream& stream) {
  TLoaded loaded;
  loaded.metafile = TMetafile::LoadEMF(ReadAll(stream));
  return loaded;
}

TBitCount BitCountOfPalette(size_t entries) {
  if (entries >= 1 && entries <= 2) return TBitCount::bc1;
  if (entries >= 3 && entries <= 16) return TBitCount::bc4;
  if (entries >= 17 && entries <= 256) return TBitCount::bc8;
  return TBitCount::bc24;
}

// Stores a colour index into every pixel of an image row in the image's own packing.
void PutIndex(uint8_t* row, int x, TBitCount bits, uint32_t index) {
  switch (bits) {
    case TBitCount::bc1: {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
      row[x / 8] = static_cast<uint8_t>(index ? row[x / 8] | mask : row[x / 8] & ~mask);
      break;
    }
    case TBitCount::bc4: {
      uint8_t& b = row[x / 2];
      b = static_cast<uint8_t>(x % 2 == 0 ? (b & 0x0F) | index << 4 : (b & 0xF0) | index);
      break;
    }
    default:
      row[x] = static_cast<uint8_t>(index);
      break;
  }
}

// Rows of a drawn band into the image: bytes for true colour, the nearest entry otherwise.
void StoreBand(const QImage& band, int top, TPixelGraphic& graphic) {
  const TBitCount bits = graphic.BitCount();
  for (int y = 0; y < band.height(); ++y) {
    uint8_t* row = graphic.ScanLine(top + y);
    const QRgb* in = reinterpret_cast<const QRgb*>(band.constScanLine(y));
    for (int x = 0; x < band.width(); ++x) {
      if (bits == TBitCount::bc24) {
        row[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
        row[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
        row[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
      } else {
        PutIndex(row, x, bits, graphic.NearestIndex(RGB(qRed(in[x]), qGreen(in[x]), qBlue(in[x]))));
      }
    }
  }
}

class TMetafileReader : public TFileFormatReader {
 public:
  TMetafileReader(bool enhanced, std::string extension, std::string description,
                  std::string className)
      : TFileFormatReader(std::move(extension), std::move(description), std::move(className), true),
        enhanced_(enhanced) {}

  void Read(TStream& stream, TPixelGraphic& graphic, int) override {
    TProgressBracket progress(graphic);
    int step = kFirstStep;
    auto report = [&] {
      const bool abort = graphic.Progress(std::min(step, kLastStep), kLastStep);
      step = std::min(step + kStep, kLastStep);
      return abort;
    };
    if (report()) return;
    EnsureApplication();
    const double dpi = MetafileScreenDpi();
    const TLoaded loaded = Load(stream, dpi);
    if (report() || !loaded.metafile) return;
    const TMetafile& metafile = *loaded.metafile;

    QSize size = metafile.PixelSize(dpi);
    if (graphic.FastLoad()) size = FitMetafileSize(size, kFastLoadSide);
    if (size.width() > kMaxMetafileSide || size.height() > kMaxMetafileSide ||
        int64_t{size.width()} * size.height() > kMaxMetafilePixels) {
      throw EPGInvalidSize(PGLangStrFmt(
          msg::OutOfRange,
          "Metafile size " + std::to_string(size.width()) + " x " + std::to_string(size.height())));
    }
    const std::vector<TColor>& palette = metafile.Palette();
    const TBitCount bits = BitCountOfPalette(palette.size());
    TPGUpdateGuard update(graphic);
    graphic.SetSize(size.width(), size.height(), bits);
    if (bits != TBitCount::bc24) {
      graphic.SetPaletteCount(static_cast<int>(palette.size()));
      for (size_t i = 0; i < palette.size(); ++i)
        graphic.SetPaletteColor(static_cast<int>(i), palette[i]);
    }
    Clear(graphic);
    if (report()) return;

    // Bands of rows keep the working picture small however large the image is.
    const int64_t rowBytes = int64_t{4} * size.width();
    const int bandRows =
        static_cast<int>(std::clamp<int64_t>(kBandBytes / rowBytes, 1, size.height()));
    bool aborted = false;
    for (int top = 0; top < size.height() && !aborted; top += bandRows) {
      QImage band(size.width(), std::min(bandRows, size.height() - top), QImage::Format_RGB32);
      band.fill(Qt::white);
      {
        QPainter painter(&band);
        metafile.Play(painter, size, QPoint(0, top), [&] { return aborted = report(); });
      }
      StoreBand(band, top, graphic);
    }
    graphic.Changed();
    if (!aborted) report();
  }

  TGraphicInfo GetInfo(TStream& stream, int) override {
    EnsureApplication();
    const double dpi = MetafileScreenDpi();
    const TLoaded loaded = Load(stream, dpi);
    if (!loaded.metafile) throw EPixelGraphic(kInvalidMetafile);
    TGraphicInfo info;
    const QSize size = loaded.metafile->PixelSize(dpi);
    info.Width = size.width();
    info.Height = size.height();
    switch (BitCountOfPalette(loaded.metafile->Palette().size())) {
      case TBitCount::bc1:
        info.Colors = "2", info.BitsPerPixel = 1;
        break;
      case TBitCount::bc4:
        info.Colors = "16", info.BitsPerPixel = 4;
        break;
      case TBitCount::bc8:
        info.Colors = "256", info.BitsPerPixel = 8;
        break;
      default:
        info.Colors = "16.7M", info.BitsPerPixel = 24;
        break;
    }
    if (!enhanced_) info.SubType = loaded.placeable ? kPlaceableSubType : kNoHeaderSubType;
    info.GraphicCount = 1;
    return info;
  }

 private:
  TLoaded Load(TStream& stream, double dpi) const {
    return enhanced_ ? LoadEnhancedMetafile(stream) : LoadWindowsMetafile(stream, dpi);
  }

  // White, or the palette entry nearest to it.
  static void Clear(TPixelGraphic& graphic) {
    const TBitCount bits = graphic.BitCount();
    const uint32_t white = bits == TBitCount::bc24 ? 0 : graphic.NearestIndex(RGB(255, 255, 255));
    for (int y = 0; y < graphic.Height(); ++y) {
      uint8_t* row = graphic.ScanLine(y);
      if (bits == TBitCount::bc24) {
        std::memset(row, 0xFF, static_cast<size_t>(graphic.RowBytes()));
        continue;
      }
      for (int x = 0; x < graphic.Width(); ++x)
        PutIndex(row, x, bits, white);
    }
  }

  bool enhanced_;
};

class tWMFFileFormatReader : public TMetafileReader {
 public:
  tWMFFileFormatReader()
      : TMetafileReader(false, "wmf", "Windows Metafile", "tWMFFileFormatReader") {}

  // The placeable key, or a standard header: type 0 or 1, nine words long, a version, more
  // than 18 words in all and at least one object.
  bool IsSignature(const TSignature& h) const override {
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
    const uint32_t key = u16(0) | static_cast<uint32_t>(u16(2)) << 16;
    if (key == kPlaceableKey) return true;
    const uint32_t size = u16(6) | static_cast<uint32_t>(u16(8)) << 16;
    return u16(0) <= 1 && u16(2) == 9 && u16(4) != 0 && size > 18 && u16(10) != 0;
  }
};

class tEMFFileFormatReader : public TMetafileReader {
 public:
  tEMFFileFormatReader()
      : TMetafileReader(true, "emf", "Enhanced Metafile", "tEMFFileFormatReader") {}

  // The header record: type 1, and a size that holds the 88-byte header, in whole 32-bit
  // words. Headers grow with the description text and the newer fields, so there is no upper
  // bound.
  bool IsSignature(const TSignature& h) const override {
    auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16) |
             static_cast<uint32_t>(h[at + 3]) << 24;
    };
    return u32(0) == 1 && u32(4) >= 88 && u32(4) % 4 == 0;
  }
};

}  // namespace

std::optional<TMetafile> LoadMetafileFile(const std::string& path) {
  TFileStream stream(path, TFileMode::fmOpenRead);
  TLoaded loaded = LoadEnhancedMetafile(stream);
  if (!loaded.metafile) loaded = LoadWindowsMetafile(stream, MetafileScreenDpi());
  return std::move(loaded.metafile);
}

void RegisterMetafileFormats(bool startApplicationWhenNeeded) {
  if (startApplicationWhenNeeded) startApplication = true;
  static std::once_flag once;
  std::call_once(once, [] {
    TFormatLists& lists = FormatLists();
    lists.readers.push_back(std::make_unique<tWMFFileFormatReader>());
    lists.readers.push_back(std::make_unique<tEMFFileFormatReader>());
    SortFileFormats(lists);
  });
}

double MetafileScreenDpi() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      return (screen->logicalDotsPerInchX() + screen->logicalDotsPerInchY()) / 2;
  }
  return 96;
}

QSize FitMetafileSize(QSize size, int limit) {
  if (size.width() <= limit && size.height() <= limit) return size;
  const double scale = std::min(static_cast<double>(limit) / size.width(),
                                static_cast<double>(limit) / size.height());
  return {static_cast<int>(std::max<int64_t>(1, Round(size.width() * scale))),
          static_cast<int>(std::max<int64_t>(1, Round(size.height() * scale)))};
}

}  // namespace orv
