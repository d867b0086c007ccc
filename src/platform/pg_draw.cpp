#include "platform/pg_draw.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "engine/numeric.h"
#include "engine/streams.h"
#include "formats/dib.h"
#include "formats/file_options.h"

namespace orv {

namespace {

// Image row y (0 = top) of the bottom-up storage.
const uint8_t* StorageRow(const TPixelGraphic& g, int y) {
  return g.Bits() + (int64_t{g.Height()} - 1 - y) * g.RowBytes();
}

uint8_t* StorageRow(uint8_t* bits, const TPixelGraphic& g, int y) {
  return bits + (int64_t{g.Height()} - 1 - y) * g.RowBytes();
}

QImage NewImage(int w, int h, QImage::Format format) {
  QImage image(w, h, format);
  if (image.isNull()) throw std::bad_alloc();
  return image;
}

// A DIB colour-table entry (blue, green, red, 0) read as a little-endian word is QRgb's layout.
QList<QRgb> TableFromDib(std::span<const uint32_t> dibTable) {
  QList<QRgb> table;
  table.reserve(static_cast<qsizetype>(dibTable.size()));
  for (uint32_t quad : dibTable)
    table.push_back(0xFF000000u | (quad & 0xFFFFFFu));
  return table;
}

QList<QRgb> TableFromPalette(std::span<const TColor> palette) {
  QList<QRgb> table;
  table.reserve(static_cast<qsizetype>(palette.size()));
  for (TColor c : palette)
    table.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
  return table;
}

void UnpackRow1(const uint8_t* s, uint8_t* d, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const unsigned b = s[x >> 3];
    for (int k = 0; k < 8; ++k)
      d[x + k] = static_cast<uint8_t>((b >> (7 - k)) & 1u);
  }
  for (; x < w; ++x)
    d[x] = static_cast<uint8_t>((s[x >> 3] >> (7 - (x & 7))) & 1u);
}

void UnpackRow4(const uint8_t* s, uint8_t* d, int w) {
  int x = 0;
  for (; x + 2 <= w; x += 2) {
    const unsigned b = s[x >> 1];
    d[x] = static_cast<uint8_t>(b >> 4);
    d[x + 1] = static_cast<uint8_t>(b & 0x0Fu);
  }
  if (x < w) d[x] = static_cast<uint8_t>(s[x >> 1] >> 4);
}

// Blue-green-red storage rows to red-green-blue image rows, and back: the same swap.
void SwapRow24(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 3, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

// Makes `g` an empty-palette image of the given format and installs `table` as its palette.
void SetPaletteFromTable(TPixelGraphic& g, const QList<QRgb>& table) {
  const int count = std::min<int>(static_cast<int>(table.size()), g.MaxPaletteCount());
  // Dropping the palette first gives the image a kind that takes entries, whatever it was.
  g.SetPaletteCount(0);
  g.SetPaletteCount(count);
  for (int i = 0; i < count; ++i) {
    const QRgb c = table[i];
    g.SetPaletteColor(i, RGB(static_cast<uint32_t>(qRed(c)), static_cast<uint32_t>(qGreen(c)),
                             static_cast<uint32_t>(qBlue(c))));
  }
}

}  // namespace

// --- Conversion ---

QImage ToQImage(const TPixelGraphic& graphic) {
  if (graphic.Empty()) return {};
  const int w = graphic.Width();
  const int h = graphic.Height();
  if (graphic.BitCount() == TBitCount::bc24) {
    QImage image = NewImage(w, h, QImage::Format_RGB888);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < h; ++y)
      SwapRow24(StorageRow(graphic, y), bits + y * stride, w);
    return image;
  }
  QImage image = NewImage(w, h, QImage::Format_Indexed8);
  image.setColorTable(TableFromDib(graphic.DibColorTable()));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = StorageRow(graphic, y);
    uint8_t* d = bits + y * stride;
    switch (graphic.BitCount()) {
      case TBitCount::bc1:
        UnpackRow1(s, d, w);
        break;
      case TBitCount::bc4:
        UnpackRow4(s, d, w);
        break;
      default:
        std::memcpy(d, s, static_cast<size_t>(w));
        break;
    }
  }
  return image;
}

namespace {

// The storage itself as a QImage, rows in stored (bottom-up) order, without copying; null for
// 4-bit images, which Qt has no format for. It is valid while the storage is.
QImage StoredOrderView(const TPixelGraphic& graphic) {
  QImage::Format format = QImage::Format_Invalid;
  switch (graphic.BitCount()) {
    case TBitCount::bc1: format = QImage::Format_Mono; break;
    case TBitCount::bc8: format = QImage::Format_Indexed8; break;
    case TBitCount::bc24: format = QImage::Format_BGR888; break;
    case TBitCount::bc4: return {};
  }
  // The writable constructor: Qt copies read-only data as soon as the colour table is set. The
  // view is only ever read.
  QImage view(const_cast<uchar*>(graphic.Bits()), graphic.Width(), graphic.Height(),
              graphic.RowBytes(), format);
  if (format != QImage::Format_BGR888) view.setColorTable(TableFromDib(graphic.DibColorTable()));
  return view;
}

}  // namespace

const QImage& TPGDrawCache::Get(const TPixelGraphic& graphic) {
  // Size and format guard against a new image that took a freed one's address and stamp.
  if (graphic_ != &graphic || stamp_ != graphic.ChangeStamp() || width_ != graphic.Width() ||
      height_ != graphic.Height() || bitCount_ != graphic.BitCount() ||
      bits_ != graphic.Bits()) {
    graphic_ = nullptr;  // stays invalid if the conversion fails
    image_ = StoredOrderView(graphic);
    storedOrder_ = !image_.isNull();
    if (!storedOrder_) image_ = ToQImage(graphic);
    bits_ = graphic.Bits();
    graphic_ = &graphic;
    stamp_ = graphic.ChangeStamp();
    width_ = graphic.Width();
    height_ = graphic.Height();
    bitCount_ = graphic.BitCount();
  }
  return image_;
}

void TPGDrawCache::Clear() {
  graphic_ = nullptr;
  image_ = QImage();
}

// --- Drawing ---

void Draw(QPainter& painter, const TDrawRect& rect, const TPixelGraphic& graphic,
          TPGDrawCache* cache, bool smooth) {
  if (graphic.Empty()) return;
  const int64_t w = int64_t{rect.right} - rect.left;
  const int64_t rectHeight = int64_t{rect.bottom} - rect.top;
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  if (w == 0 || rectHeight == 0 || std::abs(w) > kMax || std::abs(rectHeight) > kMax) return;

  TPGDrawCache local;
  if (cache == nullptr) cache = &local;
  const QImage* image = &cache->Get(graphic);
  TDrawRect r = rect;
  int64_t h = int64_t{rect.bottom} - rect.top;
  if (cache->StoredOrder()) {
    // Rows come bottom-up: draw them mirrored top to bottom, which puts them upright.
    const int step = h > 0 ? 1 : -1;
    r.top = rect.bottom - step;
    r.bottom = rect.top - step;
    h = -h;
  }

  painter.save();
  // Nearest neighbour, no blending, like COLORONCOLOR, unless asked to smooth.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QRect target(r.left, r.top, static_cast<int>(std::abs(w)), static_cast<int>(std::abs(h)));
  if (w < 0 || h < 0) {
    // Reflect about the far edge of pixel `left` (or `top`), so image column 0 lands on it.
    painter.translate(w < 0 ? r.left + 1 : 0, h < 0 ? r.top + 1 : 0);
    painter.scale(w < 0 ? -1 : 1, h < 0 ? -1 : 1);
    target.moveTo(w < 0 ? 0 : r.left, h < 0 ? 0 : r.top);
  }
  painter.drawImage(target, *image, image->rect());
  painter.restore();
}

// --- Canvas ---

TPGCanvas::TPGCanvas(TPixelGraphic& graphic) : graphic_(graphic) {
  if (graphic.Empty()) return;
  region_ = QRect(0, 0, graphic.Width(), graphic.Height());
  image_ = ToQImage(graphic);
  if (graphic.BitCount() != TBitCount::bc24) image_ = image_.convertToFormat(QImage::Format_RGB32);
  if (image_.isNull()) throw std::bad_alloc();
  painter_.begin(&image_);
}

TPGCanvas::TPGCanvas(TPixelGraphic& graphic, const QRect& region) : graphic_(graphic) {
  if (graphic.Empty()) return;
  region_ = region.intersected(QRect(0, 0, graphic.Width(), graphic.Height()));
  if (region_.isEmpty()) return;
  const int left = region_.left(), top = region_.top();
  const int w = region_.width(), h = region_.height();
  if (graphic.BitCount() == TBitCount::bc24) {
    image_ = NewImage(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
      SwapRow24(StorageRow(graphic, top + y) + 3 * static_cast<int64_t>(left), image_.scanLine(y),
                w);
  } else {
    // The colours the palette image shows, as the whole-image canvas converts them.
    const std::span<const uint32_t> table = graphic.DibColorTable();
    image_ = NewImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const uint32_t index = graphic.PixelIndex(left + x, top + y);
        row[x] = 0xFF000000u | (index < table.size() ? table[index] & 0xFFFFFFu : 0);
      }
    }
  }
  painter_.begin(&image_);
  painter_.translate(-left, -top);
}

TPGCanvas::~TPGCanvas() {
  try {
    Release();
  } catch (...) {
    // A destructor must not throw; callers who need the error call Release themselves.
  }
}

void TPGCanvas::Release() {
  if (released_) return;
  released_ = true;
  if (painter_.isActive()) painter_.end();
  if (image_.isNull()) return;
  TPixelGraphic& g = graphic_;
  const int left = region_.left(), top = region_.top();
  const int w = region_.width(), h = region_.height();
  if (g.BitCount() == TBitCount::bc24) {
    uint8_t* bits = g.Bits();
    const uchar* source = image_.constBits();
    const qsizetype stride = image_.bytesPerLine();
    for (int y = 0; y < h; ++y)
      SwapRow24(source + y * stride, StorageRow(bits, g, top + y) + 3 * static_cast<int64_t>(left),
                w);
  } else {
    // Only pixels the painter changed are stored, so untouched ones keep their exact index even
    // where two entries share a colour.
    const std::vector<uint32_t> table(g.DibColorTable().begin(), g.DibColorTable().end());
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb now = row[x] & 0xFFFFFFu;
        const uint32_t index = g.PixelIndex(left + x, top + y);
        const uint32_t before = index < table.size() ? table[index] & 0xFFFFFFu : 0;
        if (now == before) continue;
        g.SetPixels(left + x, top + y,
                    RGB(static_cast<uint32_t>(qRed(now)), static_cast<uint32_t>(qGreen(now)),
                        static_cast<uint32_t>(qBlue(now))));
      }
    }
  }
  image_ = QImage();
  g.Changed();
}

// --- Exchange with QImage ---

void AssignToBitmap(const TPixelGraphic& graphic, QImage& bitmap) {
  if (graphic.Empty() || graphic.BitCount() == TBitCount::bc24) {
    bitmap = ToQImage(graphic);
    return;
  }
  // A BMP file carries PaletteCount entries; an image without palette shows its DIB table.
  const QList<QRgb> table = graphic.PaletteCount() > 0 ? TableFromPalette(graphic.Palette())
                                                       : TableFromDib(graphic.DibColorTable());
  if (graphic.BitCount() == TBitCount::bc1) {
    // Format_Mono rows are DIB rows: leftmost pixel in bit 7, padded to 4 bytes.
    QImage mono = NewImage(graphic.Width(), graphic.Height(), QImage::Format_Mono);
    const size_t bytes =
        static_cast<size_t>(std::min<int64_t>(graphic.RowBytes(), mono.bytesPerLine()));
    uchar* bits = mono.bits();
    for (int y = 0; y < graphic.Height(); ++y)
      std::memcpy(bits + y * mono.bytesPerLine(), StorageRow(graphic, y), bytes);
    mono.setColorTable(table);
    bitmap = mono;
    return;
  }
  bitmap = ToQImage(graphic);
  bitmap.setColorTable(table);
}

void AssignFromBitmap(TPixelGraphic& graphic, const QImage& bitmap) {
  TPGUpdateGuard update(graphic);
  graphic.SetImageGamma(FileOptions.ScreenGamma);
  if (bitmap.isNull()) {
    graphic.SetSize(0, 0, TBitCount::bc24);
    graphic.IdentifyPalette();
    return;
  }
  const int w = bitmap.width();
  const int h = bitmap.height();
  const QImage::Format format = bitmap.format();
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
    const QImage mono =
        format == QImage::Format_Mono ? bitmap : bitmap.convertToFormat(QImage::Format_Mono);
    graphic.SetSize(w, h, TBitCount::bc1);
    QList<QRgb> table = mono.colorTable();
    // Qt draws a missing entry 0 black and a missing entry 1 white.
    if (table.isEmpty()) table.push_back(qRgb(0, 0, 0));
    if (table.size() < 2) table.push_back(qRgb(255, 255, 255));
    SetPaletteFromTable(graphic, table);
    uint8_t* bits = graphic.Bits();
    const size_t full = static_cast<size_t>(w / 8);
    const int rest = w % 8;
    for (int y = 0; y < h; ++y) {
      const uchar* s = mono.constScanLine(y);
      uint8_t* d = StorageRow(bits, graphic, y);
      std::memcpy(d, s, full);
      // Bits past the last pixel stay clear, as a DIB written by us has them.
      if (rest != 0) d[full] = s[full] & static_cast<uint8_t>(0xFF00u >> rest);
    }
  } else if (format == QImage::Format_Indexed8 && bitmap.colorCount() > 0) {
    graphic.SetSize(w, h, TBitCount::bc8);
    SetPaletteFromTable(graphic, bitmap.colorTable());
    uint8_t* bits = graphic.Bits();
    for (int y = 0; y < h; ++y)
      std::memcpy(StorageRow(bits, graphic, y), bitmap.constScanLine(y), static_cast<size_t>(w));
  } else {
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) throw std::bad_alloc();
    graphic.SetSize(w, h, TBitCount::bc24);
    graphic.SetPaletteIdent(TPaletteIdent::pTrueColor);
    uint8_t* bits = graphic.Bits();
    for (int y = 0; y < h; ++y)
      SwapRow24(rgb.constScanLine(y), StorageRow(bits, graphic, y), w);
  }
  graphic.IdentifyPalette();
}

// --- Clipboard ---

namespace {

void AppendU16(QByteArray& a, uint16_t v) {
  a.append(static_cast<char>(v & 0xFF));
  a.append(static_cast<char>(v >> 8));
}

void AppendU32(QByteArray& a, uint32_t v) {
  AppendU16(a, static_cast<uint16_t>(v & 0xFFFF));
  AppendU16(a, static_cast<uint16_t>(v >> 16));
}

constexpr int kBMPFileHeaderSize = 14;

}  // namespace

void CopyToClipboard(const TPixelGraphic& graphic) {
  if (graphic.Empty()) return;
  TMemoryStream dib;
  WritePackedDIB(dib, graphic);
  const std::vector<uint8_t>& packed = dib.Data();
  const auto fileSize = static_cast<uint32_t>(kBMPFileHeaderSize + packed.size());
  QByteArray bmp;
  bmp.reserve(static_cast<qsizetype>(fileSize));
  bmp.append("BM", 2);
  AppendU32(bmp, fileSize);
  AppendU32(bmp, 0);  // two reserved words
  // The pixels follow the header and colour table, which is everything but the storage.
  AppendU32(bmp, static_cast<uint32_t>(fileSize - static_cast<uint64_t>(graphic.ImageSize())));
  bmp.append(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));

  auto* mime = new QMimeData;
  mime->setImageData(ToQImage(graphic));
  mime->setData(QString::fromLatin1(kClipboardBMPMime), bmp);
  QGuiApplication::clipboard()->setMimeData(mime);  // the clipboard owns it now
}

bool PasteFromClipboard(TPixelGraphic& graphic) {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime == nullptr) return false;
  const QString bmpType = QString::fromLatin1(kClipboardBMPMime);
  if (mime->hasFormat(bmpType)) {
    const QByteArray data = mime->data(bmpType);
    if (!data.isEmpty()) {
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                           static_cast<size_t>(data.size()));
      if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        TReadOnlyMemoryStream stream(bytes);
        graphic.LoadFromStream(stream);
      } else {
        graphic.LoadFromClipboardFormat(CF_DIB, bytes);
      }
      return true;
    }
  }
  if (!mime->hasImage()) return false;
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  if (image.isNull()) return false;
  AssignFromBitmap(graphic, image);
  return true;
}

// --- Printing ---

QRect PrintRect(int imageW, int imageH, int pageW, int pageH, int aspectX, int aspectY) {
  if (imageW <= 0 || imageH <= 0 || pageW <= 0 || pageH <= 0 || aspectX <= 0 || aspectY <= 0)
    return {};
  // The branch test scales the page's proportion by AY/AX while the sizes use AX/AY; the two
  // agree for square pixels, which is all QPrinter offers (one resolution for both axes).
  using LD = long double;
  const LD w = imageW, h = imageH, pw = pageW, ph = pageH, ax = aspectX, ay = aspectY;
  if (w / h >= pw / ph * ay / ax) {
    const auto pictureH = static_cast<int>(Round(ax * (h / w * pw) / ay));
    const int top = (pageH - pictureH) / 2;
    const int bottom = pageH - top;
    return {0, top, pageW, bottom - top};
  }
  const auto pictureW = static_cast<int>(Round(ay * (w / h * ph) / ax));
  const int left = (pageW - pictureW) / 2;
  const int right = pageW - left;
  return {left, 0, right - left, pageH};
}

QString PrintJobTitle(const TPixelGraphic& graphic, const QString& applicationTitle) {
  return applicationTitle + QStringLiteral(" Graphic ") + QString::number(graphic.Width()) +
         QLatin1Char('x') + QString::number(graphic.Height()) + QLatin1Char('x') +
         QString::number(uint64_t{1} << graphic.BitCountNum());
}

namespace {

// Puts the printer's orientation back however printing ends.
class TOrientationRestorer {
 public:
  explicit TOrientationRestorer(QPrinter& printer)
      : printer_(printer), saved_(printer.pageLayout().orientation()) {}
  ~TOrientationRestorer() { printer_.setPageOrientation(saved_); }
  TOrientationRestorer(const TOrientationRestorer&) = delete;
  TOrientationRestorer& operator=(const TOrientationRestorer&) = delete;

 private:
  QPrinter& printer_;
  QPageLayout::Orientation saved_;
};

}  // namespace

bool Print(const TPixelGraphic& graphic, QPrinter& printer, bool showDialog, bool autoOrientation,
           QWidget* owner, const QString& applicationTitle) {
  if (graphic.Empty()) return false;
  if (showDialog) {
    QPrintDialog dialog(&printer, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  const TOrientationRestorer restorer(printer);
  if (autoOrientation && graphic.Width() != graphic.Height())
    printer.setPageOrientation(graphic.Width() > graphic.Height() ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
  printer.setDocName(PrintJobTitle(graphic, applicationTitle));
  QPainter painter;  // ends the document when leaving, also on an exception
  if (!painter.begin(&printer)) return false;
  // A device pixel's relative width grows as the horizontal resolution falls, and so on.
  const QRect area = PrintRect(graphic.Width(), graphic.Height(), printer.width(), printer.height(),
                               printer.logicalDpiY(), printer.logicalDpiX());
  Draw(painter, ToDrawRect(area), graphic);
  return painter.end();
}

}  // namespace orv
