// Pixels and pictures for the metafile players: single pixels, flood fills, regions, shaded
// fills, blits, and the bitmaps metafiles carry (DIBs and old device-dependent bitmaps).
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/dib.h"
#include "platform/metafile_dc.h"

namespace orv::mf {

namespace {

// Sub-triangles of a shaded triangle stop at this size in pixels, or after this many halvings.
constexpr double kShadeStep = 3.0;
// Each halving turns one triangle into four, so this caps a shape at 4^7 = 16384 fills. Seven
// halvings divide a side by 128, so a triangle whose longest side is over 384 pixels ends in
// pieces larger than kShadeStep.
constexpr int kShadeDepth = 7;
// Bitmaps in a metafile larger than this many pixels are not drawn.
constexpr int64_t kMaxBitmapPixels = int64_t{64} << 20;

// The mode of a blit with a source picture, by the operation's index byte.
QPainter::CompositionMode ModeOfSourceRop(uint8_t code) {
  // The index byte is the truth table of the operation, with 0xCC standing for the source and 0xAA
  // for the destination. So 0xCC | 0xAA gives 0xEE, 0xCC & 0xAA gives 0x88, and 0xCC & ~0xAA gives
  // 0x44. Every code not listed copies the source.
  switch (code) {
    case 0xEE:
      return QPainter::RasterOp_SourceOrDestination;
    case 0x88:
      return QPainter::RasterOp_SourceAndDestination;
    case 0x66:
      return QPainter::RasterOp_SourceXorDestination;
    case 0x44:
      return QPainter::RasterOp_SourceAndNotDestination;
    case 0x33:
      return QPainter::RasterOp_NotSource;
    case 0x11:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case 0xBB:
      return QPainter::RasterOp_NotSourceOrDestination;
    default:
      return QPainter::CompositionMode_Source;
  }
}

// Whether a ternary raster operation reads its source: its truth table differs between source
// bits 0 and 1 (bits 0xCC of the index are those with the source set).
bool UsesSource(uint8_t code) {
  // The shift lays the four source-set bits over the four source-clear bits. For 0xCC that
  // compares 0x33 with 0, so the source matters; for 0xF0 both sides are 0x30, so it does not.
  return ((code >> 2) & 0x33) != (code & 0x33);
}

// The 16 colours of the VGA palette, which 4-bit device bitmaps were drawn with.
constexpr QRgb kVga[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                           0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

}  // namespace

// `header` holds the info header with its colour table, `bits` the pixels. The two are joined into
// one packed bitmap, with palette indexes replaced by real colours, and read by ReadDIB. Bad
// sizes, missing pixel data and EPixelGraphic errors give a null image.
QImage DecodeDIB(std::span<const uint8_t> header, std::span<const uint8_t> bits,
                 bool paletteIndexes, const std::vector<QRgb>& palette) {
  const TRecord h(header);
  const uint32_t size = h.U32(0);
  if (size < 12 || size > header.size()) return {};
  std::vector<uint8_t> packed(header.begin(), header.end());
  if (paletteIndexes && size >= 40) {
    // DIB_PAL_COLORS: the colour table holds 16-bit indexes into the selected palette.
    const int bitCount = h.U16(14);
    // A count of 0 means a full table for up to 8 bits per pixel: 16 entries at 4 bits, 256 at 8.
    // The cap below keeps a huge count in the header from driving the loop.
    uint32_t entries = h.U32(32);
    if (entries == 0 && bitCount <= 8) entries = 1u << bitCount;
    entries = std::min<uint32_t>(entries, 256);
    // Cuts off the 16-bit index table so that four-byte entries in blue, green, red, zero order
    // can take its place.
    packed.resize(size);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint16_t index = h.U16(size + 2 * size_t{i});
      // An index beyond the selected palette becomes black.
      const QRgb c = index < palette.size() ? palette[index] : 0;
      packed.insert(packed.end(), {static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)),
                                   static_cast<uint8_t>(qRed(c)), 0});
    }
  }
  // A 12-byte header stores its sizes in 16 bits, longer ones in 32. Height may be negative for
  // rows stored top down. Widening to 64 bits before abs keeps the smallest 32-bit value from
  // overflowing, and the product below fits as well.
  const int64_t width = std::abs(int64_t{size == 12 ? h.I16(4) : h.I32(4)});
  const int64_t height = std::abs(int64_t{size == 12 ? h.I16(6) : h.I32(8)});
  const int bitCount = size == 12 ? h.U16(10) : h.U16(14);
  const uint32_t compression = size == 12 ? 0 : h.U32(16);
  if (width * height > kMaxBitmapPixels) return {};
  // GDI draws no bitmap whose pixels the record does not hold, so a bitmap is never larger than
  // its bytes allow: all of them uncompressed, at most 255 pixels for every 2 bytes run-length
  // coded.
  const bool coded = compression == 1 || compression == 2;
  // Uncompressed rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, hence 8 words or
  // 32 bytes a row. Dividing by 128 rounds the run-length limit of 127.5 pixels a byte in the
  // bitmap's favour.
  const int64_t needed = coded ? width * height / 128 : (width * bitCount + 31) / 32 * 4 * height;
  if (static_cast<int64_t>(bits.size()) < needed) return {};
  // Must be taken after the table is rebuilt and before the pixels are appended, as it is the
  // offset of the first pixel byte in `packed`.
  const int64_t headerBytes = static_cast<int64_t>(packed.size());
  packed.insert(packed.end(), bits.begin(), bits.end());
  TPixelGraphic graphic;
  graphic.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  try {
    TReadOnlyMemoryStream stream(packed);
    ReadDIB(stream, graphic, headerBytes);
  } catch (const EPixelGraphic&) {
    return {};
  }
  // Colour by colour rather than through the drawing code, which would bring the printing and
  // widget libraries into programs that only convert files.
  QImage image(graphic.Width(), graphic.Height(), QImage::Format_RGB32);
  // QImage is null when its memory cannot be allocated, and then has no rows to write to.
  if (image.isNull()) return {};
  for (int y = 0; y < graphic.Height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < graphic.Width(); ++x) {
      const TColor c = graphic.Pixels(x, y);
      row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return image;
}

// Finds where the colour table ends, splits the block there and leaves the decoding to DecodeDIB.
// With a 40-byte header, 8 bits and a colour count of 0, the pixels start at 40 + 1024 = 1064, or
// at 40 + 512 = 552 when the table holds palette indexes.
QImage DecodePackedDIB(std::span<const uint8_t> dib, bool paletteIndexes,
                       const std::vector<QRgb>& palette) {
  const TRecord d(dib);
  const uint32_t size = d.U32(0);
  if (size < 12 || size > dib.size()) return {};
  size_t tableBytes = 0;
  if (size >= 40) {
    const int bitCount = d.U16(14);
    const uint32_t compression = d.U32(16);
    uint32_t entries = d.U32(32);
    if (entries == 0 && bitCount <= 8) entries = 1u << bitCount;
    entries = std::min<uint32_t>(entries, 256);
    tableBytes = size_t{entries} * (paletteIndexes ? 2 : 4);
    // Bit-field masks follow a 40-byte header.
    if (size == 40 && (compression == 3 || compression == 6))
      tableBytes += compression == 3 ? 12 : 16;
  } else {
    const int bitCount = d.U16(10);
    // These tables hold three-byte colours and are always full: 3 << 4 = 48 bytes for 4 bits per
    // pixel.
    tableBytes = bitCount <= 8 ? size_t{3} << bitCount : 0;
  }
  // The limit keeps both slices inside the data when the header announces a longer table than the
  // block holds.
  const size_t headerBytes = std::min(dib.size(), size_t{size} + tableBytes);
  return DecodeDIB(dib.first(headerBytes), dib.subspan(headerBytes), paletteIndexes, palette);
}

// Decodes a device-dependent bitmap with a 10-byte header. One-bit pictures come back as
// Format_Mono, the others as RGB32, and unsupported or truncated ones as a null image.
QImage DecodeBitmap16(std::span<const uint8_t> header, std::span<const uint8_t> bits) {
  const TRecord h(header);
  if (header.size() < 10) return {};
  const int width = h.I16(2), height = h.I16(4), planes = h.U8(8), bpp = h.U8(9);
  if (width <= 0 || height <= 0 || planes != 1) return {};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};
  // The header's row length when the data holds it, else rows padded to words as Windows
  // 3 made them.
  size_t stride = h.U16(6);
  // Rounds the row up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, so 5 words or 10
  // bytes.
  const size_t packedRow = (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 15) / 16 * 2;
  if (stride < packedRow || stride * static_cast<size_t>(height) > bits.size()) stride = packedRow;
  if (stride * static_cast<size_t>(height) > bits.size()) return {};
  if (bpp == 1) {
    QImage mono(width, height, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Only the bytes that hold pixels are copied, row by row, because QImage pads its rows to 32
    // bits and the source may use another length. At 10 pixels that is 2 bytes into a 4-byte row.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y)
      std::memcpy(mono.scanLine(y), bits.data() + static_cast<size_t>(y) * stride, rowBytes);
    return mono;
  }
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits.data() + static_cast<size_t>(y) * stride;
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(x);
      switch (bpp) {
        case 4:
          // The high half of each byte is the left pixel of the pair.
          out[x] = kVga[(i % 2 == 0 ? row[i / 2] >> 4 : row[i / 2]) & 0xF];
          break;
        case 8:
          // The device's palette is not in the file; a grey ramp keeps the shapes visible.
          out[x] = qRgb(row[i], row[i], row[i]);
          break;
        case 16: {
          // Five bits per channel with red highest, low byte first. Scaling by 255 / 31 makes 31 a
          // full 255 and 16 a 131.
          const unsigned v = row[2 * i] | row[2 * i + 1] << 8;
          out[x] =
              qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
          break;
        }
        case 24:
          out[x] = qRgb(row[3 * i + 2], row[3 * i + 1], row[3 * i]);
          break;
        default:
          out[x] = qRgb(row[4 * i + 2], row[4 * i + 1], row[4 * i]);
          break;
      }
    }
  }
  return image;
}

void TMetaDC::SetPixel(QPointF p, QColor color) {
  if (pathOpen_) return;
  TPaint paint;
  // Once Begin has succeeded, each way out of the methods below passes through End; a failed Begin
  // is left without it.
  if (!Begin(paint, false)) return;
  const QPointF d = paint.t.map(p);
  if (WithinDevice(QRectF(d, d))) {
    // The pixel is one target pixel whatever the scale, so the mapped point is rounded down to the
    // pixel that contains it.
    painter_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), color);
  }
  End(paint);
}

// A scan-line fill. With `surface` it spreads over pixels equal to `color`; without it, it spreads
// until it meets that colour as a border. It has to read pixels back, so it draws only when the
// painter's device is a QImage.
void TMetaDC::FloodFill(QPointF p, QColor color, bool surface) {
  if (pathOpen_) return;
  const QImage* image = dynamic_cast<const QImage*>(painter_.device());
  if (!image) return;
  TPaint paint;
  if (!Begin(paint)) return;
  const QPointF d = paint.t.map(p);
  const int w = image->width(), h = image->height();
  // Checked before the conversion to int, and phrased so that a NaN coordinate fails too.
  if (!(d.x() >= 0 && d.y() >= 0 && d.x() < w && d.y() < h)) {
    End(paint);
    return;
  }
  const int sx = static_cast<int>(d.x()), sy = static_cast<int>(d.y());
  auto at = [&](int x, int y) {
    return reinterpret_cast<const QRgb*>(image->constScanLine(y))[x] & 0xFFFFFF;
  };
  auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
  };
  const QRgb key = color.rgb() & 0xFFFFFF, seed = at(sx, sy);
  // Text edges are blended, so a border pixel is one nearer the border colour than the colour
  // the fill starts on.
  auto inside = [&](int x, int y) {
    const QRgb c = at(x, y);
    // With a black border and a white start, grey 200 is 600 from black and 165 from white, so it
    // is filled; grey 100 is 300 against 465 and stops the fill. Ties count as border, so starting
    // on the border colour fills nothing.
    return surface ? c == key : distance(c, key) > distance(c, seed);
  };
  if (!inside(sx, sy)) {
    End(paint);
    return;
  }
  std::vector<bool> done(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  std::vector<QRect> spans;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    // A pixel can be pushed from several neighbouring spans, so it may have been filled since it
    // was put on the stack.
    if (done[row + static_cast<size_t>(x)] || !inside(x, y)) continue;
    int left = x, right = x;
    while (left > 0 && !done[row + static_cast<size_t>(left - 1)] && inside(left - 1, y))
      --left;
    while (right + 1 < w && !done[row + static_cast<size_t>(right + 1)] && inside(right + 1, y))
      ++right;
    for (int i = left; i <= right; ++i)
      done[row + static_cast<size_t>(i)] = true;
    spans.emplace_back(left, y, right - left + 1, 1);
    // One seed per run of fillable pixels above and below keeps the stack short.
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        // Open pixels at 3 to 5 and 8 to 9 push seeds 3 and 8. A run that goes on past `left` or
        // `right` needs no extra seed, as the span search widens it when the seed is popped.
        const bool open =
            !done[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(i)] &&
            inside(i, ny);
        if (open && !inRun) stack.emplace_back(i, ny);
        inRun = open;
      }
    }
  }
  // Painting waits until the search is over, because `inside` reads the same image and would
  // otherwise see the fill's own pixels.
  const QBrush brush = MakeBrush(state_.brush);
  for (const QRect& span : spans)
    painter_.fillRect(span, brush);
  End(paint);
}

void TMetaDC::FillRegion(const QPainterPath& region, bool deviceUnits, const TLogBrush& brush) {
  TPaint paint;
  if (pathOpen_ || !Begin(paint)) return;
  // Device-unit regions go through deviceToTarget_, logical ones through the current transform.
  // The same choice is made for framing and inverting.
  const QPainterPath target = (deviceUnits ? deviceToTarget_ : paint.t).map(region);
  if (WithinDevice(target.boundingRect())) FillTarget(target, brush);
  End(paint);
}

void TMetaDC::FrameRegion(const QPainterPath& region, bool deviceUnits, const TLogBrush& brush,
                          QSizeF stroke) {
  TPaint paint;
  if (pathOpen_ || !Begin(paint)) return;
  const QTransform& t = deviceUnits ? deviceToTarget_ : paint.t;
  const QPainterPath target = t.map(region);
  if (WithinDevice(target.boundingRect())) {
    // The frame lies inside the region: a stroke twice as wide, kept to the region.
    const double width =
        std::max(1.0, std::fabs(stroke.width()) * std::sqrt(std::fabs(t.determinant())));
    QPainterPathStroker stroker;
    // The root of the determinant is the mean scale: at 2 by 8 it is 4, so a frame 3 units wide
    // becomes 12 pixels and the stroke 24, half of which the intersection cuts away.
    stroker.setWidth(std::min(2 * width, kDeviceLimit));
    const QPainterPath frame = stroker.createStroke(target).intersected(target);
    FillTarget(frame, brush);
  }
  End(paint);
}

void TMetaDC::InvertRegion(const QPainterPath& region, bool deviceUnits) {
  TPaint paint;
  if (pathOpen_ || !Begin(paint)) return;
  const QPainterPath target = (deviceUnits ? deviceToTarget_ : paint.t).map(region);
  if (WithinDevice(target.boundingRect())) {
    painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    // NotDestination ignores the colour painted, so black only marks which pixels to invert.
    painter_.fillPath(target, Qt::black);
  }
  End(paint);
}

// Each shape lists indexes into `vertices`: two opposite corners for a rectangle shaded across
// (mode 0) or down (mode 1), three for a triangle (mode 2). A shape with a wrong count or an index
// out of range is skipped and the rest are still drawn.
void TMetaDC::GradientFill(const std::vector<TVertex>& vertices,
                           const std::vector<std::vector<uint32_t>>& shapes, int mode) {
  TPaint paint;
  if (pathOpen_ || !Begin(paint, false)) return;
  auto vertex = [&](uint32_t i) -> const TVertex* {
    return i < vertices.size() ? &vertices[i] : nullptr;
  };
  for (const auto& shape : shapes) {
    if ((mode == 0 || mode == 1) && shape.size() == 2) {
      const TVertex* a = vertex(shape[0]);
      const TVertex* b = vertex(shape[1]);
      if (!a || !b) continue;
      const QPainterPath target = paint.t.map(RectPath(QRectF(a->p, b->p)));
      if (!WithinDevice(target.boundingRect())) continue;
      const QPointF from = paint.t.map(a->p);
      // The end point shares one coordinate with the start, so the colour changes along one axis
      // only. For corners (0,0) and (100,40) it is (100,0) in mode 0 and (0,40) in mode 1.
      const QPointF to =
          paint.t.map(mode == 0 ? QPointF(b->p.x(), a->p.y()) : QPointF(a->p.x(), b->p.y()));
      QLinearGradient gradient(from, to);
      gradient.setColorAt(0, a->color);
      gradient.setColorAt(1, b->color);
      painter_.fillPath(target, gradient);
    } else if (mode == 2 && shape.size() == 3) {
      const TVertex* v[3] = {vertex(shape[0]), vertex(shape[1]), vertex(shape[2])};
      if (!v[0] || !v[1] || !v[2]) continue;
      struct TCorner {
        QPointF p;
        double r, g, b;
      };
      // Corners are mapped first so that kShadeStep measures target pixels, and colours are kept
      // as fractions so repeated averaging does not round them.
      auto corner = [&](const TVertex& x) {
        return TCorner{paint.t.map(x.p), x.color.redF(), x.color.greenF(), x.color.blueF()};
      };
      const QRectF bounds = QPolygonF(QList<QPointF>{paint.t.map(v[0]->p), paint.t.map(v[1]->p),
                                                     paint.t.map(v[2]->p)})
                                .boundingRect();
      if (!WithinDevice(bounds)) continue;
      // Gouraud shading as small flat triangles, each of its corners' mean colour.
      std::function<void(const TCorner&, const TCorner&, const TCorner&, int)> shade =
          [&](const TCorner& a, const TCorner& b, const TCorner& c, int depth) {
            // Going by the longest side splits thin triangles too. A longest side of 48 reaches 3
            // after four halvings, which makes 256 flat pieces.
            const double size = std::max({Length(a.p - b.p), Length(b.p - c.p), Length(c.p - a.p)});
            if (size <= kShadeStep || depth >= kShadeDepth) {
              QPainterPath tri;
              tri.addPolygon(QPolygonF(QList<QPointF>{a.p, b.p, c.p}));
              tri.closeSubpath();
              painter_.fillPath(tri, QColor::fromRgbF(static_cast<float>((a.r + b.r + c.r) / 3),
                                                      static_cast<float>((a.g + b.g + c.g) / 3),
                                                      static_cast<float>((a.b + b.b + c.b) / 3)));
              return;
            }
            auto mid = [](const TCorner& x, const TCorner& y) {
              return TCorner{(x.p + y.p) / 2, (x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2};
            };
            const TCorner ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            shade(a, ab, ca, depth + 1);
            shade(ab, b, bc, depth + 1);
            shade(ca, bc, c, depth + 1);
            // The middle triangle between the three midpoints completes the cover; without it each
            // split would leave a hole.
            shade(ab, bc, ca, depth + 1);
          };
      shade(corner(*v[0]), corner(*v[1]), corner(*v[2]), 0);
    }
  }
  End(paint);
}

// Operations that ignore the source, and calls without a picture, only fill the destination with
// black, white, the brush or an inversion. The others draw the picture through a transform.
void TMetaDC::Blit(const QImage* picture, const QRectF& source, const QRectF& dest, uint32_t rop) {
  if (pathOpen_) return;
  TPaint paint;
  if (!Begin(paint, false)) return;
  const QPainterPath target = paint.t.map(RectPath(dest));
  if (!WithinDevice(target.boundingRect())) {
    End(paint);
    return;
  }
  // The index byte is bits 16 to 23: 0x00CC0020, a plain copy, gives 0xCC.
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  if (picture == nullptr || picture->isNull() || !UsesSource(code)) {
    switch (code) {
      case 0x00:
        painter_.fillPath(target, Qt::black);
        break;
      case 0xFF:
        painter_.fillPath(target, Qt::white);
        break;
      case 0x55:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter_.fillPath(target, Qt::black);
        break;
      case 0x5A:
        // The source in Qt's sense is the brush here, so this is pattern XOR destination.
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_.fillPath(target, MakeBrush(state_.brush));
        break;
      // 0xAA is the destination itself, so nothing changes.
      case 0xAA:
        break;
      default:
        FillTarget(target, state_.brush);
        break;
    }
    End(paint);
    return;
  }
  // The scale below divides by both sizes.
  if (source.width() == 0 || source.height() == 0) {
    End(paint);
    return;
  }
  // Source pixels onto the destination rectangle, then to the target; a negative size mirrors.
  const QTransform sourceToDest(dest.width() / source.width(), 0, 0,
                                dest.height() / source.height(),
                                dest.x() - source.x() * dest.width() / source.width(),
                                dest.y() - source.y() * dest.height() / source.height());
  // Qt applies the left factor first. A source 10 wide at 0 drawn to x = 50 with width -20 scales
  // by -2 and shifts by 50, so its edges land on 50 and 30, mirrored.
  const QTransform full = sourceToDest * paint.t;
  if (Usable(full)) {
    painter_.setCompositionMode(ModeOfSourceRop(code));
    // A determinant below 1 means the picture loses area, where smoothing blends pixels that would
    // be dropped. Enlarged pictures keep their hard pixel edges.
    const bool shrinks = std::fabs(full.determinant()) < 1;
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, shrinks);
    painter_.setTransform(full);
    painter_.drawImage(source, *picture, source);
    // Other drawing here passes shapes already mapped to the target, so a transform left on the
    // painter would map them twice.
    painter_.resetTransform();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  }
  End(paint);
}

}  // namespace orv::mf
