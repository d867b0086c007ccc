/*
 * Checks WMF and EMF data, unpacks it into a TMetafile and replays its records through a TMetaDC
 * onto a painter. Both loaders validate the raw bytes first, take the geometry and palette from
 * them and keep the whole buffer, since playback reads the records from it again. The two kinds
 * fill different geometry fields, and `enhanced_` decides which set PixelSize and Play use. A WMF
 * is scaled by seeding the DC's window and viewport, an EMF by a transform from its reference
 * device's pixels to the target's.
 */
#include "platform/metafile_player.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric.h"
#include "platform/metafile_dc.h"

namespace orv {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmrHeader = 1, kEmrEof = 14;
// Covers every header field LoadEMF reads except the micrometres: the last is the millimetre
// height at byte 84, which ends at 88.
constexpr size_t kEmfHeaderBytes = 88;
constexpr double kHundredthMmPerInch = 2540;

// Stores the low byte first whatever the host's byte order: 0xCDD7 becomes D7 CD.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The palette of an enhanced metafile's end record.
std::vector<TColor> EmfPalette(std::span<const uint8_t> data, uint32_t headerEntries) {
  if (headerEntries == 0) return {};
  const mf::TRecord all(data);
  size_t p = 0;
  while (all.Has(p, 8)) {
    const uint32_t type = all.U32(p), size = all.U32(p + 4);
    // A size below 8 would not cover the type and size just read, and a size of 0 would keep the
    // walk on the same record for ever.
    if (size < 8 || size > data.size() - p) break;
    if (type == kEmrEof) {
      const mf::TRecord eof(data.subspan(p, size));
      // The offset counts from the start of the end record, not of the file.
      const uint32_t entries = eof.U32(8), offset = eof.U32(12);
      if (entries == 0 || !eof.Has(offset, size_t{entries} * 4)) return {};
      std::vector<TColor> palette;
      // Entries are four bytes apart: red, green, blue and a fourth byte that is not used.
      for (size_t i = 0; i < entries; ++i)
        palette.push_back(
            RGB(eof.U8(offset + 4 * i), eof.U8(offset + 4 * i + 1), eof.U8(offset + 4 * i + 2)));
      return palette;
    }
    p += size;
  }
  return {};
}

// Converts a length to pixels, ignoring its sign: 2540 hundredths of a millimetre at 96 dpi give
// 96. The clamp keeps a tiny picture at 1 pixel and a huge one within an int.
int ScaledSide(double units, double dpi, double unitsPerInch) {
  const int64_t pixels = Round(std::fabs(units) * dpi / unitsPerInch);
  return static_cast<int>(std::clamp<int64_t>(pixels, 1, int64_t{1} << 30));
}

}  // namespace

// Covers bytes 0 to 19 and so leaves out the stored checksum at byte 20; the same function can
// therefore both fill in and verify a header.
uint16_t PlaceableChecksum(std::span<const uint8_t> header) {
  const mf::TRecord h(header);
  uint16_t sum = 0;
  for (size_t i = 0; i < 10; ++i)
    sum ^= h.U16(2 * i);
  return sum;
}

std::array<uint8_t, kPlaceableHeaderBytes> MakePlaceableHeader(int16_t left, int16_t top,
                                                               int16_t right, int16_t bottom,
                                                               uint16_t unitsPerInch) {
  std::array<uint8_t, kPlaceableHeaderBytes> h{};
  PutU16(&h[0], kPlaceableKey & 0xFFFF);
  PutU16(&h[2], kPlaceableKey >> 16);
  PutU16(&h[6], static_cast<uint16_t>(left));
  PutU16(&h[8], static_cast<uint16_t>(top));
  PutU16(&h[10], static_cast<uint16_t>(right));
  PutU16(&h[12], static_cast<uint16_t>(bottom));
  PutU16(&h[14], unitsPerInch);
  // Has to come last, as it sums the words written above. Bytes 4 to 5 and 16 to 19 keep the zeros
  // of the initialiser.
  PutU16(&h[20], PlaceableChecksum(h));
  return h;
}

std::optional<TMetafile> TMetafile::LoadWMF(std::vector<uint8_t> data) {
  const mf::TRecord d(data);
  if (!d.Has(0, kPlaceableHeaderBytes + 18) || d.U32(0) != kPlaceableKey) return std::nullopt;
  if (PlaceableChecksum(data) != d.U16(20)) return std::nullopt;
  const QRect box(QPoint(d.I16(6), d.I16(8)), QPoint(d.I16(10), d.I16(12)));
  const int unitsPerInch = d.U16(14);
  // QRect's right and bottom are inclusive; the box's are the far edges themselves.
  const int width = d.I16(10) - d.I16(6), height = d.I16(12) - d.I16(8);
  if (width == 0 || height == 0 || unitsPerInch == 0) return std::nullopt;
  // The metafile header: type 1 (memory) or 2 (disk), nine words long.
  const size_t at = kPlaceableHeaderBytes;
  if (d.U16(at) > 2 || d.U16(at + 2) != 9) return std::nullopt;
  TMetafile m;
  // The sides keep their sign: a box from left 100 to right 0 is -100 wide. PixelSize takes the
  // magnitude, while Play hands the signed extent to the window.
  m.box_ = QRect(box.left(), box.top(), width, height);
  m.unitsPerInch_ = unitsPerInch;
  m.recordsAt_ = at + 18;
  m.data_ = std::move(data);
  // Reads through `m.data_`, because `data` has been moved from.
  for (QRgb c : mf::WMFPalette(std::span<const uint8_t>(m.data_).subspan(m.recordsAt_)))
    m.palette_.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
  return m;
}

std::optional<TMetafile> TMetafile::LoadEMF(std::vector<uint8_t> data) {
  const mf::TRecord d(data);
  const uint32_t headerSize = d.U32(4);
  if (!d.Has(0, kEmfHeaderBytes) || d.U32(0) != kEmrHeader || headerSize < kEmfHeaderBytes ||
      headerSize > data.size() || d.U32(40) != kEmfSignature)
    return std::nullopt;
  TMetafile m;
  m.enhanced_ = true;
  // The reference device's resolution; micrometres where a newer header has them and they
  // agree with the millimetres (some writers put text there).
  const double deviceX = d.I32(72), deviceY = d.I32(76);
  double mmX = d.I32(80), mmY = d.I32(84);
  const uint32_t description = d.U32(64);
  // A description that starts before byte 108 would overlap the micrometres at bytes 100 to 107.
  if (headerSize >= 108 && (description == 0 || description >= 108)) {
    const double umX = d.I32(100), umY = d.I32(104);
    // 320 mm beside 320400 micrometres differ by 0.4 mm, so the finer 320.4 is taken.
    if (std::fabs(umX / 1000 - mmX) <= 1 && std::fabs(umY / 1000 - mmY) <= 1 && umX > 0 &&
        umY > 0) {
      mmX = umX / 1000;
      mmY = umY / 1000;
    }
  }
  // Without usable sizes the device counts as 96 dpi, about 3.78 pixels per millimetre. This also
  // keeps the divisions by these factors below away from zero.
  const bool deviceKnown = deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0;
  m.pxPerMmX_ = deviceKnown ? deviceX / mmX : 96 / 25.4;
  m.pxPerMmY_ = deviceKnown ? deviceY / mmY : 96 / 25.4;
  QRectF frame(QPointF(d.I32(24), d.I32(28)), QPointF(d.I32(32), d.I32(36)));
  if (frame.width() == 0 || frame.height() == 0) {
    // No frame: the bounds, in the reference device's pixels, stand for it.
    const QRectF bounds(QPointF(d.I32(8), d.I32(12)), QPointF(d.I32(16), d.I32(20)));
    frame =
        QRectF(QPointF(bounds.left() * 100 / m.pxPerMmX_, bounds.top() * 100 / m.pxPerMmY_),
               QPointF(bounds.right() * 100 / m.pxPerMmX_, bounds.bottom() * 100 / m.pxPerMmY_));
  }
  if (!(frame.width() > 0 && frame.height() > 0)) return std::nullopt;
  m.frame_ = frame;
  // Runs before the move below, which empties `data`.
  m.palette_ = EmfPalette(data, d.U32(68));
  m.data_ = std::move(data);
  return m;
}

QSize TMetafile::PixelSize(double dpi) const {
  if (enhanced_)
    return {ScaledSide(frame_.width(), dpi, kHundredthMmPerInch),
            ScaledSide(frame_.height(), dpi, kHundredthMmPerInch)};
  return {ScaledSide(box_.width(), dpi, unitsPerInch_),
          ScaledSide(box_.height(), dpi, unitsPerInch_)};
}

void TMetafile::Play(QPainter& painter, QSize size, QPoint offset,
                     const std::function<bool()>& onDraw) const {
  const QTransform shift = QTransform::fromTranslate(-offset.x(), -offset.y());
  if (enhanced_) {
    // The reference device's pixels of the frame cover the picture.
    const double x0 = frame_.left() * pxPerMmX_ / 100, y0 = frame_.top() * pxPerMmY_ / 100;
    const double w = frame_.width() * pxPerMmX_ / 100, h = frame_.height() * pxPerMmY_ / 100;
    // Applied left to right: the frame's corner goes to the origin, its size is stretched to the
    // target, and only then does the offset, already in target pixels, apply. A frame 96 device
    // pixels wide shown 192 wide gets a scale of 2.
    const QTransform toTarget = QTransform::fromTranslate(-x0, -y0) *
                                QTransform::fromScale(size.width() / w, size.height() / h) * shift;
    mf::TMetaDC dc(painter, toTarget, {pxPerMmX_, pxPerMmY_}, onDraw);
    mf::PlayEMF(data_, dc);
    return;
  }
  // The placeable box is the window until the file sets its own; the picture is the viewport.
  mf::TMetaDC dc(painter, shift, {}, onDraw);
  mf::TDCState& s = dc.State();
  // Set before the first record plays, so window records in the file replace these values and a
  // file without them still fills the picture.
  s.mapMode = mf::MM_ANISOTROPIC;
  s.windowOrg = box_.topLeft();
  s.windowExt = QPointF(box_.width(), box_.height());
  s.viewportOrg = QPointF(0, 0);
  s.viewportExt = QPointF(size.width(), size.height());
  mf::PlayWMF(std::span<const uint8_t>(data_).subspan(recordsAt_), dc);
}

}  // namespace orv
