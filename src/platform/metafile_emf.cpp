// The enhanced metafile player: 32-bit records, each a type and a size in bytes, fields at
// fixed offsets from the record's start.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/metafile_dc.h"

namespace orv::mf {

namespace {

// The numbers are the type values read from the file, so they can't be renumbered. Poly relies on
// their spacing: each 16-bit poly record it takes lies 83 above its 32-bit twin, as with
// EMR_POLYGON16 at 86 and EMR_POLYGON at 3.
enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_SETPALETTEENTRIES = 50,
  EMR_EXTFLOODFILL = 53,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_SMALLTEXTOUT = 108,
  EMR_GRADIENTFILL = 118,
};

constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
              BS_DIBPATTERNPT = 6;
// PS_NULL and PS_USERSTYLE are values of the low four bits of a pen style and are compared under
// the mask 0xF; PS_GEOMETRIC is a separate flag bit.
constexpr int PS_NULL = 5, PS_USERSTYLE = 7, PS_GEOMETRIC = 0x10000;
// An index with its top bit set names a stock object, not an entry in the file's own object table.
constexpr uint32_t kStockObject = 0x80000000;
// Objects a file may hold at once; more are refused as GDI refuses them.
constexpr size_t kMaxObjects = 65536;
// Both flags describe how a small text record is laid out. SmallText strips them before the
// options reach the device context.
constexpr uint32_t ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200;

// Built from two corners, left-top then right-bottom, and not normalised: a right edge left of the
// left edge gives a negative width.
QRectF Rect(const TRecord& r, size_t at) {
  return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12)));
}

QPointF Point(const TRecord& r, size_t at) {
  return QPointF(r.I32(at), r.I32(at + 4));
}

// Six consecutive floats, 24 bytes, in the order m11, m12, m21, m22, dx, dy that the QTransform
// constructor takes.
QTransform Xform(const TRecord& r, size_t at) {
  return QTransform(r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16),
                    r.F32(at + 20));
}

// `count` points from `at`, 16-bit or 32-bit coordinates; fewer when the record ends.
std::vector<QPointF> Points(const TRecord& r, size_t at, size_t count, bool small) {
  const size_t bytes = small ? 4 : 8;
  // The count comes from the file, so it is capped by what the record could hold before memory is
  // reserved. A 100-byte record reserves at most 25 small points, whatever count it claims.
  count = std::min(count, r.Size() / bytes);
  std::vector<QPointF> points;
  points.reserve(count);
  for (size_t i = 0; i < count && r.Has(at + bytes * i, bytes); ++i) {
    const size_t p = at + bytes * i;
    points.emplace_back(small ? QPointF(r.I16(p), r.I16(p + 2)) : Point(r, p));
  }
  return points;
}

// A RGNDATA block as a path of its rectangles.
QPainterPath RegionPath(const TRecord& r, size_t at, size_t bytes) {
  QPainterPath path;
  // With winding fill, overlapping rectangles add up to their union; odd-even fill would leave
  // holes where two of them overlap.
  path.setFillRule(Qt::WindingFill);
  if (!r.Has(at, bytes) || bytes < 32) return path;
  const size_t headerSize = std::max<size_t>(r.U32(at), 32);
  // The stated count is limited to the rectangles that fit behind the header: 64 bytes with a
  // 32-byte header allow two. The inner min keeps the subtraction from wrapping when the header
  // claims to be larger than the block, which then gives none.
  const size_t count = std::min<size_t>(r.U32(at + 8), (bytes - std::min(bytes, headerSize)) / 16);
  for (size_t i = 0; i < count; ++i) {
    const QRectF rect = Rect(r, at + headerSize + 16 * i);
    if (rect.width() > 0 && rect.height() > 0) path.addRect(rect);
  }
  return path;
}

// Turns single records into calls on the device context. Record picks the handler; the create
// records fill objects_ through Put, and Select later copies an object into the drawing state,
// where drawing calls find it. The player itself keeps only the object table and a scratch slot
// for stock objects; position, path, clip and transforms belong to dc_.
class TEmfPlayer {
 public:
  explicit TEmfPlayer(TMetaDC& dc) : dc_(dc) {}
  // False at the end record.
  bool Record(uint32_t type, const TRecord& r);

 private:
  // Stores or replaces an object. Index 0 and stock indexes are ignored, so a file can't shadow a
  // stock object. At the limit an index already in use can still be replaced, since that doesn't
  // grow the table.
  void Put(uint32_t index, TGdiObject object) {
    if (index == 0 || index & kStockObject) return;
    if (objects_.size() >= kMaxObjects && !objects_.count(index)) return;
    objects_[index] = std::move(object);
  }
  // Returns null for an unknown index. The pointer is borrowed: a stock object lives in stock_ and
  // is overwritten by the next stock lookup, and a table entry goes away when its index is
  // deleted. Copy what must last longer.
  const TGdiObject* Get(uint32_t index) {
    if (index & kStockObject) {
      auto stock = StockObject(index);
      if (!stock) return nullptr;
      stock_ = *stock;
      return &stock_;
    }
    auto it = objects_.find(index);
    return it == objects_.end() ? nullptr : &it->second;
  }
  void Select(uint32_t index);
  QImage Bitmap(const TRecord& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits,
                bool paletteIndexes) const;
  void Poly(uint32_t type, const TRecord& r);
  void PolyPoly(const TRecord& r, bool closed, bool small);
  void Text(const TRecord& r, bool wide);
  void SmallText(const TRecord& r);
  void Blit(uint32_t type, const TRecord& r);
  TLogPen ExtPen(const TRecord& r) const;
  void Gradient(const TRecord& r);

  // Held by reference, so the device context must outlive the player.
  TMetaDC& dc_;
  std::unordered_map<uint32_t, TGdiObject> objects_;
  TGdiObject stock_;
};

// The object's value is copied into the state field that matches its kind, so deleting or
// replacing the index afterwards leaves the selected pen, brush, font or palette as it was. An
// unknown index keeps the current selection.
void TEmfPlayer::Select(uint32_t index) {
  const TGdiObject* o = Get(index);
  if (!o) return;
  TDCState& s = dc_.State();
  if (auto* pen = std::get_if<TLogPen>(o)) s.pen = *pen;
  if (auto* brush = std::get_if<TLogBrush>(o)) s.brush = *brush;
  if (auto* font = std::get_if<TLogFont>(o)) s.font = *font;
  if (auto* palette = std::get_if<TLogPalette>(o)) s.palette = palette->entries;
}

// Decodes a DIB whose header and pixels sit at separate offsets in the record. A missing or
// overrunning header gives a null image, while short pixel data is passed on cut to what is there.
// The palette currently selected goes along for images whose colour table holds palette indexes.
QImage TEmfPlayer::Bitmap(const TRecord& r, size_t offBmi, size_t cbBmi, size_t offBits,
                          size_t cbBits, bool paletteIndexes) const {
  if (cbBmi == 0 || !r.Has(offBmi, cbBmi)) return {};
  // The pixels the record says it has, as far as it has them.
  const std::span<const uint8_t> bits =
      r.Has(offBits, 0) ? r.From(offBits).first(std::min(cbBits, r.Size() - offBits))
                        : std::span<const uint8_t>();
  return DecodeDIB(r.Bytes(offBmi, cbBmi), bits, paletteIndexes, dc_.State().palette);
}

void TEmfPlayer::Poly(uint32_t type, const TRecord& r) {
  // The 16-bit types handled here all number from EMR_POLYBEZIER16 up and the 32-bit ones lie
  // below it, so one comparison settles the coordinate size.
  const bool small = type >= EMR_POLYBEZIER16;
  const auto points = Points(r, 28, r.U32(24), small);
  // Subtracting 83 folds the small types onto the large ones: 87 becomes 4, EMR_POLYLINE.
  // EMR_POLYLINETO and its twin reach the default branch.
  switch (small ? type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type) {
    case EMR_POLYBEZIER:
      dc_.PolyBezier(points, false);
      break;
    case EMR_POLYGON:
      dc_.Polygon(points);
      break;
    case EMR_POLYLINE:
      if (dc_.PathOpen()) {
        // In a path a polyline starts its own figure.
        if (!points.empty()) dc_.MoveTo(points[0]);
        // The first point was used by the move, so the lines start at the second. An empty list
        // must keep offset 0, because a subspan from 1 would lie outside it.
        dc_.PolylineTo(std::span(points).subspan(points.empty() ? 0 : 1));
      } else {
        dc_.Polyline(points);
      }
      break;
    case EMR_POLYBEZIERTO:
      dc_.PolyBezier(points, true);
      break;
    default:
      dc_.PolylineTo(points);
      break;
  }
}

// The record holds a figure count, a total point count, one point count for each figure, and then
// the points of the figures in one run. The run is cut into figures by walking the counts.
void TEmfPlayer::PolyPoly(const TRecord& r, bool closed, bool small) {
  const size_t polys = r.U32(24), total = r.U32(28);
  // The points start right behind the table of counts, so without a complete table there is
  // nothing to place them by and the record is dropped.
  if (!r.Has(32, 4 * polys)) return;
  const auto points = Points(r, 32 + 4 * polys, total, small);
  std::vector<std::vector<QPointF>> figures;
  size_t next = 0;
  for (size_t i = 0; i < polys; ++i) {
    const size_t count = r.U32(32 + 4 * i);
    // next never passes points.size(), so the subtraction can't wrap. A figure asking for more
    // points than are left ends the loop and the earlier ones are kept: with counts 4 and 3 but 5
    // points, the first figure is drawn and the second is not.
    if (count > points.size() - next) break;
    figures.emplace_back(points.begin() + static_cast<ptrdiff_t>(next),
                         points.begin() + static_cast<ptrdiff_t>(next + count));
    next += count;
  }
  // Polygons go over together in one call, so the figures can be filled as one shape; polylines
  // have no interior and are drawn one by one.
  if (closed) {
    dc_.PolyPolygon(figures);
    return;
  }
  for (const auto& figure : figures) {
    // The empty check guards figure[0] and the subspan from 1. Inside an open path each figure
    // starts with its own move, as in Poly.
    if (dc_.PathOpen() && !figure.empty()) {
      dc_.MoveTo(figure[0]);
      dc_.PolylineTo(std::span(figure).subspan(1));
    } else {
      dc_.Polyline(figure);
    }
  }
}

void TEmfPlayer::Text(const TRecord& r, bool wide) {
  // EMRTEXT: reference point, characters, where the string is, options, rectangle, advances.
  const QPointF reference = Point(r, 36);
  // Both offsets count from the start of the record, not from the text block at 36.
  const size_t chars = r.U32(44), offString = r.U32(48), offDx = r.U32(72);
  const int options = static_cast<int>(r.U32(52));
  const std::optional<QRectF> rect = Rect(r, 56);
  const size_t unit = wide ? 2 : 1;
  // With no characters, or a string that runs past the record, the call still goes out with an
  // empty string, because the options and rectangle can ask for a background fill without text.
  if (chars == 0 || !r.Has(offString, chars * unit)) {
    dc_.Text(reference, QString(), {}, options, rect);
    return;
  }
  QString text;
  if (wide) {
    for (size_t i = 0; i < chars; ++i)
      text.append(QChar(r.U16(offString + 2 * i)));
  } else {
    const TLogFont& font = dc_.State().font;
    // A symbol font is decoded with character set 2 whatever its own charSet says.
    text = DecodeText(r.Bytes(offString, chars), SymbolFont(font) ? 2 : font.charSet);
  }
  // Advances come in pairs (x, y) with ETO_PDY; only the x part is used.
  const size_t stride = (options & ETO_PDY) ? 8 : 4;
  std::vector<double> advances;
  // The table is used whole or not at all: three characters with ETO_PDY need 24 bytes, of which
  // the values at 0, 8 and 16 are taken. If it doesn't fit, the advances stay empty. The length is
  // that of the decoded text, which may differ from chars for byte strings.
  if (offDx != 0 && r.Has(offDx, stride * static_cast<size_t>(text.size()))) {
    for (qsizetype i = 0; i < text.size(); ++i)
      advances.push_back(r.I32(offDx + stride * static_cast<size_t>(i)));
  }
  dc_.Text(reference, text, advances, options, rect);
}

// A compact text record without an advance table. The characters follow the fixed part directly,
// at 36, or at 52 when a rectangle comes first. Unlike in Text, a string that doesn't fit drops
// the whole record.
void TEmfPlayer::SmallText(const TRecord& r) {
  const QPointF reference(r.I32(8), r.I32(12));
  const size_t chars = r.U32(16);
  const uint32_t options = r.U32(20);
  size_t at = 36;
  std::optional<QRectF> rect;
  // The flag says that the rectangle is absent, so a clear bit means 16 more bytes before the
  // text.
  if (!(options & ETO_NO_RECT)) {
    rect = Rect(r, 36);
    at += 16;
  }
  const bool bytes = options & ETO_SMALL_CHARS;
  if (!r.Has(at, chars * (bytes ? 1 : 2))) return;
  QString text;
  if (bytes) {
    const TLogFont& font = dc_.State().font;
    text = DecodeText(r.Bytes(at, chars), SymbolFont(font) ? 2 : font.charSet);
  } else {
    for (size_t i = 0; i < chars; ++i)
      text.append(QChar(r.U16(at + 2 * i)));
  }
  // The two layout flags are removed here so that dc_.Text sees just the options it shares with
  // the full text records.
  dc_.Text(reference, text, {}, static_cast<int>(options & ~(ETO_NO_RECT | ETO_SMALL_CHARS)), rect);
}

// The two families of records put the same facts at different offsets. Each branch fills source,
// dest, rop and picture, and the shared end draws them.
void TEmfPlayer::Blit(uint32_t type, const TRecord& r) {
  QRectF source, dest;
  QImage picture;
  uint32_t rop = kSrcCopy;
  switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
      dest = QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
      rop = r.U32(40);
      // A plain bit blit carries no source size, so it takes the destination's; the stretching
      // record has its own at 100 and 104.
      const double cx = type == EMR_STRETCHBLT ? r.I32(100) : dest.width();
      const double cy = type == EMR_STRETCHBLT ? r.I32(104) : dest.height();
      source = QRectF(r.I32(44), r.I32(48), cx, cy);
      // The source rectangle is in the source's logical units, which its transform maps to
      // its pixels.
      const QTransform xform = Xform(r, 52);
      if (Usable(xform)) source = xform.mapRect(source);
      picture = Bitmap(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80) == 1);
      // No bitmap header means an operation without a source, such as a pattern fill, and it is
      // drawn with a null picture. That differs from a header that is present but fails to decode,
      // which leaves picture null and draws nothing.
      if (r.U32(88) == 0) {
        dc_.Blit(nullptr, QRectF(), dest, rop);
        return;
      }
      break;
    }
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE: {
      source = QRectF(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
      const bool stretch = type == EMR_STRETCHDIBITS;
      // EMR_SETDIBITSTODEVICE has no destination size and no raster operation of its own: it draws
      // at the source size and keeps kSrcCopy. The fields at 68, 72 and 76 are read just for the
      // stretching record.
      dest = QRectF(r.I32(24), r.I32(28), stretch ? r.I32(72) : source.width(),
                    stretch ? r.I32(76) : source.height());
      if (stretch) rop = r.U32(68);
      picture = Bitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64) == 1);
      // A bottom-up DIB counts its source rows from the bottom.
      if (!picture.isNull() && r.I32(r.U32(48) + 8) > 0)
        source.moveTop(picture.height() - source.top() - source.height());
      break;
    }
    default:
      return;
  }
  if (picture.isNull()) return;
  dc_.Blit(&picture, source, dest, rop);
}

// Builds a pen from the extended record, whose colour source is a brush. A hatch or pattern goes
// into pen.brush; for other styles the plain colour is enough.
TLogPen TEmfPlayer::ExtPen(const TRecord& r) const {
  TLogPen pen;
  pen.style = static_cast<int>(r.U32(28));
  // Only a geometric pen uses the stored width; a cosmetic one gets 0.
  pen.width = (pen.style & PS_GEOMETRIC) ? r.U32(32) : 0;
  const int brushStyle = static_cast<int>(r.U32(36));
  pen.color = dc_.Color(r.U32(40));
  switch (brushStyle) {
    case BS_NULL:
      // Only the low four bits, the line style, are replaced, so 0x10002 becomes 0x10005 and the
      // geometric flag survives. It also keeps a null pen out of the dash reading below.
      pen.style = (pen.style & ~0xF) | PS_NULL;
      break;
    case BS_HATCHED: {
      TLogBrush hatched;
      hatched.style = BS_HATCHED;
      hatched.color = pen.color;
      hatched.hatch = static_cast<int>(r.U32(44));
      pen.brush = hatched;
      break;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
      TLogBrush patterned;
      patterned.style = BS_DIBPATTERNPT;
      patterned.pattern = Bitmap(r, r.U32(12), r.U32(16), r.U32(20), r.U32(24), false);
      // If the pattern can't be decoded the pen keeps no pattern brush and falls back on its
      // colour.
      if (!patterned.pattern.isNull()) pen.brush = patterned;
      break;
    }
    default:
      break;
  }
  // Dash lengths are read for the user style alone, at most 16 of them, and the list ends early
  // where the record does.
  if ((pen.style & 0xF) == PS_USERSTYLE) {
    const size_t entries = std::min<size_t>(r.U32(48), 16);
    for (size_t i = 0; i < entries && r.Has(52 + 4 * i, 4); ++i)
      pen.userStyle.push_back(r.U32(52 + 4 * i));
  }
  return pen;
}

// The vertices come first, 16 bytes each, then the shapes as lists of vertex indexes: three for a
// triangle in mode 2, two opposite corners for a rectangle otherwise.
void TEmfPlayer::Gradient(const TRecord& r) {
  const size_t vertices = std::min<size_t>(r.U32(24), r.Size() / 16);
  const size_t shapes = r.U32(28);
  const int mode = static_cast<int>(r.U32(32));
  std::vector<TMetaDC::TVertex> v;
  for (size_t i = 0; i < vertices && r.Has(36 + 16 * i, 16); ++i) {
    const size_t at = 36 + 16 * i;
    // Colour channels are 16-bit with the significant part in the high byte, so 0xFF00 becomes
    // 255. The fourth channel, at offset 14, is not read.
    v.push_back(
        {Point(r, at), QColor(r.U16(at + 8) >> 8, r.U16(at + 10) >> 8, r.U16(at + 12) >> 8)});
  }
  const size_t corners = mode == 2 ? 3 : 2;
  const size_t at = 36 + 16 * v.size();
  std::vector<std::vector<uint32_t>> list;
  for (size_t i = 0; i < shapes && r.Has(at + 4 * corners * i, 4 * corners); ++i) {
    std::vector<uint32_t> shape;
    for (size_t k = 0; k < corners; ++k)
      shape.push_back(r.U32(at + 4 * (corners * i + k)));
    list.push_back(std::move(shape));
  }
  dc_.GradientFill(v, list, mode);
}

// Offsets start at 8, behind the type and size. Only the end record returns false; a record that
// can't be used is skipped and playback goes on.
bool TEmfPlayer::Record(uint32_t type, const TRecord& r) {
  // Fetched anew for each record and not kept across them, since a save or restore changes which
  // state is current.
  TDCState& s = dc_.State();
  switch (type) {
    case EMR_EOF:
      return false;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
      Poly(type, r);
      break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
      PolyPoly(r, type == EMR_POLYPOLYGON, false);
      break;
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
      PolyPoly(r, type == EMR_POLYPOLYGON16, true);
      break;
    case EMR_SETWINDOWEXTEX:
      // Extents matter in the two scalable mapping modes only; the others have fixed scales, so
      // the record is ignored there, as GDI does.
      if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) dc_.SetWindowExt(Point(r, 8));
      break;
    case EMR_SETWINDOWORGEX:
      dc_.SetWindowOrg(Point(r, 8));
      break;
    case EMR_SETVIEWPORTEXTEX:
      if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) dc_.SetViewportExt(Point(r, 8));
      break;
    case EMR_SETVIEWPORTORGEX:
      dc_.SetViewportOrg(Point(r, 8));
      break;
    case EMR_SETBRUSHORGEX:
      s.brushOrg = Point(r, 8);
      break;
    case EMR_SETPIXELV:
      dc_.SetPixel(Point(r, 8), dc_.Color(r.U32(16)));
      break;
    case EMR_SETMAPMODE:
      dc_.SetMapMode(static_cast<int>(r.U32(8)));
      break;
    case EMR_SETBKMODE:
      s.bkMode = static_cast<int>(r.U32(8));
      break;
    case EMR_SETPOLYFILLMODE:
      s.polyFillMode = static_cast<int>(r.U32(8));
      break;
    case EMR_SETROP2:
      s.rop2 = static_cast<int>(r.U32(8));
      break;
    case EMR_SETSTRETCHBLTMODE:
      s.stretchMode = static_cast<int>(r.U32(8));
      break;
    case EMR_SETTEXTALIGN:
      s.textAlign = static_cast<int>(r.U32(8));
      break;
    case EMR_SETTEXTCOLOR:
      s.textColor = dc_.Color(r.U32(8));
      break;
    case EMR_SETBKCOLOR:
      s.bkColor = dc_.Color(r.U32(8));
      break;
    case EMR_OFFSETCLIPRGN:
      dc_.OffsetClip(Point(r, 8));
      break;
    case EMR_MOVETOEX:
      dc_.MoveTo(Point(r, 8));
      break;
    case EMR_LINETO:
      dc_.LineTo(Point(r, 8));
      break;
    case EMR_SETMETARGN:
      dc_.SetMetaRegion();
      break;
    case EMR_EXCLUDECLIPRECT:
      dc_.ExcludeClipRect(Rect(r, 8));
      break;
    case EMR_INTERSECTCLIPRECT:
      dc_.IntersectClipRect(Rect(r, 8));
      break;
    case EMR_SCALEVIEWPORTEXTEX:
      dc_.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      break;
    case EMR_SCALEWINDOWEXTEX:
      dc_.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      break;
    case EMR_SAVEDC:
      dc_.SaveDC();
      break;
    case EMR_RESTOREDC:
      dc_.RestoreDC(r.I32(8));
      break;
    case EMR_SETWORLDTRANSFORM:
      dc_.SetWorldTransform(Xform(r, 8));
      break;
    case EMR_MODIFYWORLDTRANSFORM:
      // The transform fills the 24 bytes from 8, which puts the mode at 32.
      dc_.ModifyWorldTransform(Xform(r, 8), static_cast<int>(r.U32(32)));
      break;
    case EMR_SELECTOBJECT:
    case EMR_SELECTPALETTE:
      Select(r.U32(8));
      break;
    case EMR_DELETEOBJECT:
      // A selected object stays in effect, because Select copied it. Stock indexes are never in
      // the table, so deleting one does nothing.
      objects_.erase(r.U32(8));
      break;
    case EMR_CREATEPEN: {
      TLogPen pen;
      pen.style = static_cast<int>(r.U32(12));
      // The width is stored as a point, of which just x counts; y at 20 is skipped, which puts the
      // colour at 24.
      pen.width = std::fabs(static_cast<double>(r.I32(16)));
      pen.color = dc_.Color(r.U32(24));
      Put(r.U32(8), pen);
      break;
    }
    case EMR_EXTCREATEPEN:
      Put(r.U32(8), ExtPen(r));
      break;
    case EMR_CREATEBRUSHINDIRECT: {
      TLogBrush brush;
      brush.style = static_cast<int>(r.U32(12));
      // The record has no room for a bitmap, so a pattern style such as 3 can't be honoured and
      // becomes solid.
      if (brush.style != BS_NULL && brush.style != BS_HATCHED) brush.style = BS_SOLID;
      brush.color = dc_.Color(r.U32(16));
      brush.hatch = static_cast<int>(r.U32(20));
      Put(r.U32(8), brush);
      break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      TLogBrush brush;
      brush.style = BS_DIBPATTERNPT;
      brush.pattern = Bitmap(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12) == 1);
      // Threshold conversion picks one of two values for each pixel instead of scattering dots to
      // imitate grey, which would alter the pattern.
      if (type == EMR_CREATEMONOBRUSH && !brush.pattern.isNull()) {
        // A monochrome brush takes the text and background colours when it paints.
        brush.pattern = brush.pattern.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        brush.pattern.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        brush.monoPattern = true;
      }
      // The brush is still stored when its bitmap fails, as a solid one, so that later records
      // selecting the index find an object.
      if (brush.pattern.isNull()) brush.style = BS_SOLID;
      Put(r.U32(8), brush);
      break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      TLogFont f;
      f.height = r.I32(12);
      f.width = r.I32(16);
      f.escapement = r.I32(20);
      f.weight = r.I32(28);
      f.italic = r.U8(32) != 0;
      f.underline = r.U8(33) != 0;
      f.strikeOut = r.U8(34) != 0;
      f.charSet = r.U8(35);
      f.pitchAndFamily = r.U8(39);
      // The face name ends at a zero or after 32 characters, as a name that fills the field has no
      // terminator.
      for (size_t i = 0; i < 32; ++i) {
        const char16_t c = r.U16(40 + 2 * i);
        if (c == 0) break;
        f.face.append(QChar(c));
      }
      Put(r.U32(8), f);
      break;
    }
    case EMR_CREATEPALETTE: {
      TLogPalette palette;
      const size_t entries = std::min<size_t>(r.U16(14), 256);
      for (size_t i = 0; i < entries && r.Has(16 + 4 * i, 4); ++i)
        palette.entries.push_back(qRgb(r.U8(16 + 4 * i), r.U8(17 + 4 * i), r.U8(18 + 4 * i)));
      Put(r.U32(8), palette);
      break;
    }
    case EMR_SETPALETTEENTRIES: {
      auto it = objects_.find(r.U32(8));
      TLogPalette* palette = it == objects_.end() ? nullptr : std::get_if<TLogPalette>(&it->second);
      const size_t start = r.U32(12), count = r.U32(16);
      // An index that is unknown or holds another kind of object is ignored. Palettes stop at 256
      // entries, here and in the loop below.
      if (!palette || start >= 256) break;
      for (size_t i = 0; i < count && start + i < 256 && r.Has(20 + 4 * i, 4); ++i) {
        // Writing past the end grows the palette: with 16 entries and start 20, the first write
        // resizes it to 21.
        if (palette->entries.size() <= start + i) palette->entries.resize(start + i + 1);
        palette->entries[start + i] = qRgb(r.U8(20 + 4 * i), r.U8(21 + 4 * i), r.U8(22 + 4 * i));
      }
      break;
    }
    case EMR_ELLIPSE:
      dc_.Ellipse(Rect(r, 8));
      break;
    case EMR_RECTANGLE:
      dc_.Rectangle(Rect(r, 8));
      break;
    case EMR_ROUNDRECT:
      dc_.RoundRect(Rect(r, 8), QSizeF(r.I32(24), r.I32(28)));
      break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
      // The four records share one layout, box at 8, start point at 24 and end point at 32, and
      // differ just in the kind.
      const auto kind = type == EMR_ARC     ? TMetaDC::TArcKind::Arc
                        : type == EMR_CHORD ? TMetaDC::TArcKind::Chord
                        : type == EMR_PIE   ? TMetaDC::TArcKind::Pie
                                            : TMetaDC::TArcKind::ArcTo;
      dc_.Arc(kind, Rect(r, 8), Point(r, 24), Point(r, 32));
      break;
    }
    case EMR_EXTFLOODFILL:
      dc_.FloodFill(Point(r, 8), dc_.Color(r.U32(16)), r.U32(20) == 1);
      break;
    case EMR_SETARCDIRECTION:
      s.arcDirection = static_cast<int>(r.U32(8));
      break;
    case EMR_SETMITERLIMIT: {
      // Written as an integer by most and as a float by some.
      const uint32_t raw = r.U32(8);
      // The bit pattern tells the two apart: an integer 10 is 10, while the float 10.0 is
      // 0x41200000, far above 0x10000.
      s.miterLimit = raw < 0x10000 ? static_cast<double>(raw) : static_cast<double>(r.F32(8));
      break;
    }
    case EMR_BEGINPATH:
      dc_.BeginPath();
      break;
    case EMR_ENDPATH:
      dc_.EndPath();
      break;
    case EMR_CLOSEFIGURE:
      dc_.CloseFigure();
      break;
    case EMR_FILLPATH:
      dc_.DrawPath(true, false);
      break;
    case EMR_STROKEANDFILLPATH:
      dc_.DrawPath(true, true);
      break;
    case EMR_STROKEPATH:
      dc_.DrawPath(false, true);
      break;
    case EMR_WIDENPATH:
      dc_.WidenPath();
      break;
    case EMR_SELECTCLIPPATH:
      dc_.SelectClipPath(static_cast<int>(r.U32(8)));
      break;
    case EMR_ABORTPATH:
      dc_.AbortPath();
      break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN: {
      const TGdiObject* o = Get(r.U32(28));
      const TLogBrush* brush = o ? std::get_if<TLogBrush>(o) : nullptr;
      if (!brush) break;
      // Copied out because Get returns a borrowed pointer into the table or stock_.
      const TLogBrush copy = *brush;
      if (type == EMR_FILLRGN)
        dc_.FillRegion(RegionPath(r, 32, r.U32(24)), false, copy);
      else
        dc_.FrameRegion(RegionPath(r, 40, r.U32(24)), false, copy, QSizeF(r.I32(32), r.I32(36)));
      break;
    }
    case EMR_INVERTRGN:
      dc_.InvertRegion(RegionPath(r, 28, r.U32(24)), false);
      break;
    case EMR_PAINTRGN:
      dc_.FillRegion(RegionPath(r, 28, r.U32(24)), false, s.brush);
      break;
    case EMR_EXTSELECTCLIPRGN: {
      // The region is in device units; none with RGN_COPY means no clipping.
      const size_t bytes = r.U32(8);
      const int mode = static_cast<int>(r.U32(12));
      if (bytes == 0 && mode == RGN_COPY) {
        dc_.SelectClip(std::nullopt, RGN_COPY);
        break;
      }
      // The clip is kept in target units, so the path is mapped before it is combined. No bytes
      // with another mode reaches here as an empty path.
      dc_.SelectClip(dc_.DeviceToTarget().map(RegionPath(r, 16, bytes)), mode);
      break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE:
      Blit(type, r);
      break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
      Text(r, type == EMR_EXTTEXTOUTW);
      break;
    case EMR_SMALLTEXTOUT:
      SmallText(r);
      break;
    case EMR_GRADIENTFILL:
      Gradient(r);
      break;
    default:
      // The header, comments (EMF+ among them), colour management, palette realisation and
      // records we do not know change nothing we draw.
      break;
  }
  return true;
}

}  // namespace

// Walks the records in order, giving each handler a view of its own record so that offsets count
// from that record's start. The header gets no special treatment and falls into the default case.
// The device context can end playback between records through Stopped().
void PlayEMF(std::span<const uint8_t> data, TMetaDC& dc) {
  TEmfPlayer player(dc);
  const TRecord all(data);
  size_t p = 0;
  // A record shorter than its own type and size, or longer than what remains, ends playback.
  while (all.Has(p, 8) && !dc.Stopped()) {
    const uint32_t type = all.U32(p), size = all.U32(p + 4);
    // A size of at least 8 makes p advance each time, so a zero size can't loop forever. Comparing
    // with the remaining bytes avoids an overflowing p + size.
    if (size < 8 || size > data.size() - p) break;
    if (!player.Record(type, TRecord(data.subspan(p, size)))) break;
    p += size;
  }
}

}  // namespace orv::mf
