// The Windows metafile player: 16-bit records, each a size in words, a function number and
// parameters stored last argument first.
#include <algorithm>
#include <set>

#include "platform/metafile_dc.h"

namespace orv::mf {

namespace {

// Record functions.
enum : uint16_t {
  // In the BitBlt and StretchBlt functions the high byte is the number of parameter words of the
  // form without a bitmap, nine for 0x0940; TWmfPlayer::Blit relies on that.
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_REALIZEPALETTE = 0x0035,
  META_SETPALENTRIES = 0x0037,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_SETTEXTCHAREXTRA = 0x0108,
  META_RESTOREDC = 0x0127,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETTEXTJUSTIFICATION = 0x020A,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_SELECTPALETTE = 0x0234,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_FLOODFILL = 0x0419,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_FRAMEREGION = 0x0429,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_EXTFLOODFILL = 0x0548,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_BITBLT = 0x0922,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_STRETCHBLT = 0x0B23,
  META_DIBSTRETCHBLT = 0x0B41,
  META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43,
};

// Serves both as the brush style stored in TLogBrush and as the value of a DIB pattern record's
// first word that announces a 16-bit bitmap instead of a DIB.
constexpr int BS_PATTERN = 3;

// The object table: a new object takes the lowest free slot, as GDI's handle table does.
class TObjectTable {
 public:
  // Records name objects by slot number alone, so the choice of slot must match what the writer of
  // the file counted on. With slots 0 to 2 taken and 1 and then 0 deleted, the next two objects go
  // to 0 and then 1; the ordered set yields the lowest first.
  size_t Add(TGdiObject object) {
    if (!free_.empty()) {
      const size_t slot = *free_.begin();
      free_.erase(free_.begin());
      objects_[slot] = std::move(object);
      return slot;
    }
    objects_.emplace_back(std::move(object));
    return objects_.size() - 1;
  }
  // A record that fails to make its object still takes a slot, so later indexes stay right.
  void AddEmpty() { Add(TRegion{}); }
  // Null for a slot that was never filled or has been deleted. The pointer leads into the vector,
  // so it must not be kept across an Add, which may move the elements, or a Delete of that slot.
  const TGdiObject* Get(size_t slot) const {
    return slot < objects_.size() && objects_[slot] ? &*objects_[slot] : nullptr;
  }
  // An unknown or already empty slot is ignored, which keeps `free_` equal to the set of empty
  // slots.
  void Delete(size_t slot) {
    if (slot >= objects_.size() || !objects_[slot]) return;
    objects_[slot].reset();
    free_.insert(slot);
  }

 private:
  std::vector<std::optional<TGdiObject>> objects_;
  // Exactly the slots below `objects_.size()` that hold no object; the vector itself never
  // shrinks.
  std::set<size_t> free_;
};

// Parameter word i (the first is the one stored first).
int16_t W(const TRecord& r, size_t i) {
  return r.I16(2 * i);
}
// The index still counts 16-bit words, so a colour at index 3 fills words 3 and 4.
uint32_t U32W(const TRecord& r, size_t i) {
  return r.U32(2 * i);
}

// `bottom` is the word index of the first of the four, as some records put other parameters ahead
// of the rectangle. Words 50, 100, 10, 20 give left 20, top 10, right 100 and bottom 50.
QRectF RectLTRB(const TRecord& r, size_t bottom) {
  // Rectangles are stored bottom, right, top, left.
  return QRectF(QPointF(W(r, bottom + 3), W(r, bottom + 2)),
                QPointF(W(r, bottom + 1), W(r, bottom)));
}

// Points are stored x before y, unlike the reversed parameters of other records. The count is
// first cut to the four-byte points the record could hold, so a false count cannot reserve much
// memory, and the loop then stops at the first point that does not fit.
std::vector<QPointF> Points(const TRecord& r, size_t firstWord, size_t count) {
  std::vector<QPointF> points;
  count = std::min(count, r.Size() / 4);
  points.reserve(count);
  for (size_t i = 0; i < count && r.Has(2 * (firstWord + 2 * i), 4); ++i)
    points.emplace_back(W(r, firstWord + 2 * i), W(r, firstWord + 2 * i + 1));
  return points;
}

// Shared by META_CREATEPALETTE and META_SETPALENTRIES. Word 1 is the count and the four-byte
// entries start at byte 4; word 0 is left alone here, since for the second function it is the
// starting index, which Record reads itself.
TLogPalette MakePalette(const TRecord& r) {
  TLogPalette palette;
  const size_t count = std::min<size_t>(static_cast<uint16_t>(W(r, 1)), (r.Size() - 4) / 4);
  for (size_t i = 0; i < count; ++i)
    palette.entries.push_back(qRgb(r.U8(4 + 4 * i), r.U8(5 + 4 * i), r.U8(6 + 4 * i)));
  return palette;
}

// The scans of a region: `first` is the word of the first scan. False when they do not fit.
bool AddScans(const TRecord& r, size_t first, size_t scans, QPainterPath& path) {
  // A scan is a count, top, bottom, `count` left and right values, and the count once more. With a
  // count of 2 that makes six words, the 4 + count added at the end of each round.
  size_t w = first;
  for (size_t s = 0; s < scans; ++s) {
    if (!r.Has(2 * w, 6)) return false;
    const size_t count = static_cast<uint16_t>(W(r, w));
    const double top = W(r, w + 1), bottom = W(r, w + 2);
    // The values come in pairs, so an odd count means this is not a scan. The extra 2 bytes are
    // the repeated count at its end. On failure `path` may already hold earlier scans, so the
    // caller must drop it.
    if (count % 2 != 0 || !r.Has(2 * (w + 3), 2 * count + 2)) return false;
    for (size_t k = 0; k < count; k += 2) {
      const double left = W(r, w + 3 + k), right = W(r, w + 4 + k);
      if (right > left && bottom > top) path.addRect(QRectF(left, top, right - left, bottom - top));
    }
    w += 4 + count;
  }
  return true;
}

// A region record: the layout Windows writes, else the one with a 16-bit object count some
// writers use, else the bounding box alone.
TRegion MakeRegion(const TRecord& r) {
  // Winding fill keeps areas where rectangles overlap inside the region; the odd-even rule would
  // cut them out.
  TRegion region;
  region.path.setFillRule(Qt::WindingFill);
  // `at` is the word with the number of scans; the scans start six words later, at 11 in the first
  // layout and 10 in the second. Each try gets its own path, so rectangles from a failed one do
  // not leak into the next.
  for (size_t at : {size_t{5}, size_t{4}}) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (AddScans(r, at + 6, static_cast<uint16_t>(W(r, at)), path)) {
      region.path = path;
      return region;
    }
  }
  const QRectF box(QPointF(W(r, 7), W(r, 8)), QPointF(W(r, 9), W(r, 10)));
  if (box.width() > 0 && box.height() > 0) region.path.addRect(box);
  return region;
}

// Reads the fixed fields by their byte offsets; word 3 and bytes 14 to 16 are not used.
TLogFont MakeFont(const TRecord& r) {
  TLogFont f;
  f.height = W(r, 0);
  f.width = W(r, 1);
  f.escapement = W(r, 2);
  f.weight = W(r, 4);
  f.italic = r.U8(10) != 0;
  f.underline = r.U8(11) != 0;
  f.strikeOut = r.U8(12) != 0;
  f.charSet = r.U8(13);
  f.pitchAndFamily = r.U8(17);
  std::span<const uint8_t> face = r.From(18);
  // The name ends at its first zero byte, or after 32 bytes if there is none. It is decoded with
  // character set 0, which DecodeText treats as Windows-1252, whatever character set the font
  // itself asks for.
  face = face.first(std::min<size_t>(face.size(), 32));
  const auto end = std::find(face.begin(), face.end(), uint8_t{0});
  f.face = DecodeText(face.first(static_cast<size_t>(end - face.begin())), 0);
  return f;
}

// Plays one record at a time. The object table belongs to the player, while the selected objects
// and all other drawing state live in the TMetaDC, which is held by reference and must outlive the
// player.
class TWmfPlayer {
 public:
  explicit TWmfPlayer(TMetaDC& dc) : dc_(dc) {}

  void Record(uint16_t function, const TRecord& r);

 private:
  void Select(size_t slot);
  void Blit(uint16_t function, const TRecord& r);
  void Text(QPointF at, std::span<const uint8_t> bytes, int options,
            const std::optional<QRectF>& rect, const TRecord& dxRecord, size_t dxAt);
  const TRegion* Region(size_t slot) const {
    const TGdiObject* o = objects_.Get(slot);
    return o ? std::get_if<TRegion>(o) : nullptr;
  }

  TMetaDC& dc_;
  TObjectTable objects_;
};

// Selecting copies the object into the DC state, so a later META_DELETEOBJECT frees the slot
// without changing what is selected. An empty slot leaves the state as it was.
void TWmfPlayer::Select(size_t slot) {
  const TGdiObject* o = objects_.Get(slot);
  if (!o) return;
  TDCState& s = dc_.State();
  if (auto* pen = std::get_if<TLogPen>(o)) s.pen = *pen;
  if (auto* brush = std::get_if<TLogBrush>(o)) s.brush = *brush;
  if (auto* font = std::get_if<TLogFont>(o)) s.font = *font;
  if (auto* palette = std::get_if<TLogPalette>(o)) s.palette = palette->entries;
  // A selected region becomes the clip. It is mapped with the transform in force now, so window
  // records that follow do not move it.
  if (auto* region = std::get_if<TRegion>(o)) {
    const auto t = dc_.LogicalToTarget();
    if (t) dc_.SelectClip(t->map(region->path), RGN_COPY);
  }
}

// Decodes the bytes in the selected font's character set; for the Symbol font, set 2 keeps the raw
// codes, which TMetaDC::Text translates later.
void TWmfPlayer::Text(QPointF at, std::span<const uint8_t> bytes, int options,
                      const std::optional<QRectF>& rect, const TRecord& dxRecord, size_t dxAt) {
  const TLogFont& font = dc_.State().font;
  const QString text = DecodeText(bytes, SymbolFont(font) ? 2 : font.charSet);
  std::vector<double> advances;
  // Spacing is used only if the record holds a 16-bit value for every decoded character: three
  // characters need 6 bytes at `dxAt`. Otherwise `advances` stays empty and the font's own widths
  // apply. META_TEXTOUT passes an empty record to get this.
  if (dxRecord.Has(dxAt, 2 * static_cast<size_t>(text.size())) && !text.isEmpty()) {
    for (qsizetype i = 0; i < text.size(); ++i)
      advances.push_back(dxRecord.I16(dxAt + 2 * static_cast<size_t>(i)));
  }
  dc_.Text(at, text, advances, options, rect);
}

void TWmfPlayer::Blit(uint16_t function, const TRecord& r) {
  // A record of exactly its parameters' size carries no bitmap: the operation uses the brush.
  const size_t words = r.Size() / 2 + 3;
  // Both sides include the three words of the record header. A META_DIBBITBLT with nine parameter
  // words has no bitmap; any other length means one follows the parameters.
  const bool hasBitmap = words != static_cast<size_t>(function >> 8) + 3;
  uint32_t rop = U32W(r, 0);
  QRectF source, dest;
  QImage picture;
  bool bottomUp = false;
  switch (function) {
    case META_BITBLT:
    case META_DIBBITBLT: {
      const size_t skip = hasBitmap ? 0 : 1;  // the reserved word of the bitmap-less form
      // With a bitmap the parameters are eight words, so the bitmap starts at byte 16. The
      // bitmap-less form has its extra word at index 4, which pushes the size and destination up
      // by one. Source and destination share one size here.
      source = QRectF(W(r, 3), W(r, 2), W(r, 5 + skip), W(r, 4 + skip));
      dest = QRectF(W(r, 7 + skip), W(r, 6 + skip), W(r, 5 + skip), W(r, 4 + skip));
      if (hasBitmap) {
        // The 16-bit bitmap has a 10-byte header, so its bits start at byte 26; a DIB carries its
        // own header and is handed over whole.
        picture = function == META_BITBLT ? DecodeBitmap16(r.Bytes(16, 10), r.From(26))
                                          : DecodePackedDIB(r.From(16), false, {});
      }
      break;
    }
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: {
      const size_t skip = hasBitmap ? 0 : 1;
      // The source comes before the reserved word and the destination after it, so only the
      // destination shifts by `skip`. Ten words of parameters put the bitmap at byte 20.
      source = QRectF(W(r, 5), W(r, 4), W(r, 3), W(r, 2));
      dest = QRectF(W(r, 9 + skip), W(r, 8 + skip), W(r, 7 + skip), W(r, 6 + skip));
      if (hasBitmap) {
        picture = function == META_STRETCHBLT ? DecodeBitmap16(r.Bytes(20, 10), r.From(30))
                                              : DecodePackedDIB(r.From(20), false, {});
      }
      break;
    }
    case META_STRETCHDIB:
      source = QRectF(W(r, 6), W(r, 5), W(r, 4), W(r, 3));
      dest = QRectF(W(r, 10), W(r, 9), W(r, 8), W(r, 7));
      picture = DecodePackedDIB(r.From(22), W(r, 2) == 1, dc_.State().palette);
      // Byte 8 of the DIB's header is its height; a positive one means the rows are stored from
      // the bottom up.
      bottomUp = r.I32(22 + 8) > 0;
      break;
    default:  // META_SETDIBTODEV
      source = QRectF(W(r, 4), W(r, 3), W(r, 6), W(r, 5));
      dest = QRectF(W(r, 8), W(r, 7), W(r, 6), W(r, 5));
      picture = DecodePackedDIB(r.From(18), W(r, 0) == 1, dc_.State().palette);
      bottomUp = r.I32(18 + 8) > 0;
      // This record has no raster operation: its first word says how the DIB's colours are stored,
      // so the value read into `rop` above must be replaced.
      rop = kSrcCopy;
      break;
  }
  // In a picture 100 rows high, a source at 10 that is 20 high becomes 100 - 10 - 20 = 70 from the
  // top.
  if (bottomUp && !picture.isNull()) {
    // A bottom-up DIB counts its source rows from the bottom.
    source.moveTop(picture.height() - source.top() - source.height());
  }
  // Done here rather than when decoding, because the colours are those set by the records played
  // so far.
  if (picture.format() == QImage::Format_Mono) {
    // A monochrome bitmap takes the text colour for 0 and the background colour for 1.
    picture.setColor(0, dc_.State().textColor.rgb());
    picture.setColor(1, dc_.State().bkColor.rgb());
    picture = picture.convertToFormat(QImage::Format_RGB32);
  }
  // A bitmap that could not be decoded drops the record. A null pointer would instead mean an
  // operation without a source.
  if (hasBitmap && picture.isNull()) return;
  dc_.Blit(hasBitmap ? &picture : nullptr, source, dest, rop);
}

void TWmfPlayer::Record(uint16_t function, const TRecord& r) {
  TDCState& s = dc_.State();
  switch (function) {
    case META_SAVEDC:
      dc_.SaveDC();
      break;
    case META_RESTOREDC:
      dc_.RestoreDC(W(r, 0));
      break;
    case META_SETBKMODE:
      s.bkMode = W(r, 0);
      break;
    case META_SETMAPMODE:
      // The picture's frame is the viewport, so only the isotropic constraint can change.
      s.mapMode = W(r, 0) == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC;
      break;
    case META_SETROP2:
      s.rop2 = W(r, 0);
      break;
    case META_SETPOLYFILLMODE:
      s.polyFillMode = W(r, 0);
      break;
    case META_SETSTRETCHBLTMODE:
      s.stretchMode = W(r, 0);
      break;
    case META_SETTEXTCHAREXTRA:
      s.charExtra = W(r, 0);
      break;
    case META_SETBKCOLOR:
      s.bkColor = dc_.Color(U32W(r, 0));
      break;
    case META_SETTEXTCOLOR:
      s.textColor = dc_.Color(U32W(r, 0));
      break;
    case META_SETTEXTJUSTIFICATION:
      s.breakCount = W(r, 0);
      s.breakExtra = W(r, 1);
      break;
    case META_SETWINDOWORG:
      // Parameters are stored y before x: words 20 and 10 mean the point (10, 20). The same swap
      // appears in the other point records below.
      dc_.SetWindowOrg(QPointF(W(r, 1), W(r, 0)));
      break;
    case META_SETWINDOWEXT:
      dc_.SetWindowExt(QPointF(W(r, 1), W(r, 0)));
      break;
    case META_OFFSETWINDOWORG:
      dc_.SetWindowOrg(s.windowOrg + QPointF(W(r, 1), W(r, 0)));
      break;
    case META_SCALEWINDOWEXT:
      // Reversing the stored words restores the argument order of the GDI call: x numerator and
      // denominator, then those of y.
      dc_.ScaleWindowExt(W(r, 3), W(r, 2), W(r, 1), W(r, 0));
      break;
    case META_MOVETO:
      dc_.MoveTo(QPointF(W(r, 1), W(r, 0)));
      break;
    case META_LINETO:
      dc_.LineTo(QPointF(W(r, 1), W(r, 0)));
      break;
    case META_OFFSETCLIPRGN:
      dc_.OffsetClip(QPointF(W(r, 1), W(r, 0)));
      break;
    case META_EXCLUDECLIPRECT:
      dc_.ExcludeClipRect(RectLTRB(r, 0));
      break;
    case META_INTERSECTCLIPRECT:
      dc_.IntersectClipRect(RectLTRB(r, 0));
      break;
    case META_RECTANGLE:
      dc_.Rectangle(RectLTRB(r, 0));
      break;
    case META_ELLIPSE:
      dc_.Ellipse(RectLTRB(r, 0));
      break;
    case META_ROUNDRECT:
      // The corner's height and width fill the first two words, so the rectangle starts at word 2.
      dc_.RoundRect(RectLTRB(r, 2), QSizeF(W(r, 1), W(r, 0)));
      break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
      const auto kind = function == META_ARC   ? TMetaDC::TArcKind::Arc
                        : function == META_PIE ? TMetaDC::TArcKind::Pie
                                               : TMetaDC::TArcKind::Chord;
      // Last argument first, the end point takes words 0 and 1, the start point 2 and 3, and the
      // rectangle begins at 4.
      dc_.Arc(kind, RectLTRB(r, 4), QPointF(W(r, 3), W(r, 2)), QPointF(W(r, 1), W(r, 0)));
      break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
      const auto points = Points(r, 1, static_cast<uint16_t>(W(r, 0)));
      if (function == META_POLYGON)
        dc_.Polygon(points);
      else
        dc_.Polyline(points);
      break;
    }
    case META_POLYPOLYGON: {
      const size_t polygons = static_cast<uint16_t>(W(r, 0));
      if (!r.Has(2, 2 * polygons)) break;
      std::vector<std::vector<QPointF>> all;
      // The points of all polygons follow the list of counts. Two polygons of 3 and 4 points have
      // their points at words 3 and 9.
      size_t word = 1 + polygons;
      for (size_t i = 0; i < polygons; ++i) {
        const size_t count = static_cast<uint16_t>(W(r, 1 + i));
        // A polygon that runs past the record ends the reading, but the complete ones before it
        // are still drawn.
        if (!r.Has(2 * word, 4 * count)) break;
        all.push_back(Points(r, word, count));
        word += 2 * count;
      }
      dc_.PolyPolygon(all);
      break;
    }
    case META_SETPIXEL:
      dc_.SetPixel(QPointF(W(r, 3), W(r, 2)), dc_.Color(U32W(r, 0)));
      break;
    case META_FLOODFILL:
    case META_EXTFLOODFILL: {
      // Read from the end: some writers put a mode word before the colour of FLOODFILL too.
      const size_t n = r.Size() / 2;
      // The last four words are the colour, y and x. In a record of four words the colour is at
      // word 0; with a mode word in front it is at word 1.
      if (n < 4) break;
      const bool surface = function == META_EXTFLOODFILL && W(r, 0) == 1;
      dc_.FloodFill(QPointF(W(r, n - 1), W(r, n - 2)), dc_.Color(U32W(r, n - 4)), surface);
      break;
    }
    case META_TEXTOUT: {
      const size_t length = static_cast<uint16_t>(W(r, 0));
      // The string is padded to whole words and the position follows it. Five characters take 6
      // bytes, so y is at byte 8 and x at byte 10.
      const size_t padded = (length + 1) / 2 * 2;
      if (!r.Has(2, padded + 4)) break;
      const QPointF at(r.I16(2 + padded + 2), r.I16(2 + padded));
      Text(at, r.Bytes(2, length), 0, std::nullopt, TRecord(), 0);
      break;
    }
    case META_EXTTEXTOUT: {
      const size_t count = static_cast<uint16_t>(W(r, 2));
      const int options = static_cast<uint16_t>(W(r, 3));
      size_t at = 8;
      std::optional<QRectF> rect;
      if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        // Unlike the shape records, this rectangle is stored left, top, right, bottom. It is
        // present only with one of these two options and moves the string from byte 8 to byte 16.
        rect = QRectF(QPointF(r.I16(8), r.I16(10)), QPointF(r.I16(12), r.I16(14)));
        at += 8;
      }
      if (!r.Has(at, count)) break;
      // The spacing array follows the padded string: for 3 bytes of text at byte 8 it starts at
      // byte 12.
      Text(QPointF(W(r, 1), W(r, 0)), r.Bytes(at, count), options, rect, r,
           at + (count + 1) / 2 * 2);
      break;
    }
    case META_SELECTOBJECT:
      Select(static_cast<uint16_t>(W(r, 0)));
      break;
    case META_SELECTPALETTE:
      // Palettes share the slot numbers of the other objects, so the same lookup serves both
      // records.
      Select(static_cast<uint16_t>(W(r, 0)));
      break;
    case META_SELECTCLIPREGION: {
      // A slot without a region passes nullopt to SelectClip, whereas Select leaves the clip alone
      // for an empty slot.
      const TRegion* region = Region(static_cast<uint16_t>(W(r, 0)));
      const auto t = dc_.LogicalToTarget();
      dc_.SelectClip(region && t ? std::optional(t->map(region->path)) : std::nullopt, RGN_COPY);
      break;
    }
    case META_DELETEOBJECT:
      objects_.Delete(static_cast<uint16_t>(W(r, 0)));
      break;
    case META_SETTEXTALIGN:
      s.textAlign = static_cast<uint16_t>(W(r, 0));
      break;
    case META_CREATEPENINDIRECT: {
      TLogPen pen;
      pen.style = static_cast<uint16_t>(W(r, 0));
      // The width is stored as a point. Its x is used and its y in word 2 is skipped, which is why
      // the colour starts at word 3.
      pen.width = std::abs(W(r, 1));
      pen.color = dc_.Color(U32W(r, 3));
      objects_.Add(pen);
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      TLogBrush brush;
      brush.style = static_cast<uint16_t>(W(r, 0));
      brush.color = dc_.Color(U32W(r, 1));
      brush.hatch = W(r, 3);
      objects_.Add(brush);
      break;
    }
    case META_CREATEFONTINDIRECT:
      objects_.Add(MakeFont(r));
      break;
    case META_CREATEPALETTE:
      objects_.Add(MakePalette(r));
      break;
    case META_SETPALENTRIES: {
      const TLogPalette entries = MakePalette(r);
      const size_t start = static_cast<uint16_t>(W(r, 0));
      // Changes the DC's current palette, not the object it was selected from. The palette grows
      // as needed but never past 256 entries from here: ten entries from 250 on stop after filling
      // 255.
      for (size_t i = 0; i < entries.entries.size() && start + i < 256; ++i) {
        if (s.palette.size() <= start + i) s.palette.resize(start + i + 1);
        s.palette[start + i] = entries.entries[i];
      }
      break;
    }
    case META_CREATEPATTERNBRUSH:
    case META_DIBCREATEPATTERNBRUSH: {
      TLogBrush brush;
      // Separates the three layouts: a 16-bit bitmap with its bits at byte 32, or, after two
      // leading words, either a 16-bit bitmap with bits at byte 14 or a packed DIB.
      const bool bitmap16 = function == META_CREATEPATTERNBRUSH || W(r, 0) == BS_PATTERN;
      brush.style = BS_PATTERN;
      if (function == META_CREATEPATTERNBRUSH)
        brush.pattern = DecodeBitmap16(r.Bytes(0, 10), r.From(32));
      else if (bitmap16)
        brush.pattern = DecodeBitmap16(r.Bytes(4, 10), r.From(14));
      else
        brush.pattern = DecodePackedDIB(r.From(4), W(r, 1) == 1, s.palette);
      brush.monoPattern = brush.pattern.format() == QImage::Format_Mono;
      // Style 0 is GDI's solid brush. The brush is added even without a pattern, because skipping
      // it would shift the slots of all later objects.
      if (brush.pattern.isNull()) brush.style = 0;
      objects_.Add(brush);
      break;
    }
    case META_CREATEREGION:
      objects_.Add(MakeRegion(r));
      break;
    case META_FILLREGION:
    case META_FRAMEREGION: {
      const TRegion* region = Region(static_cast<uint16_t>(W(r, 0)));
      const TGdiObject* o = objects_.Get(static_cast<uint16_t>(W(r, 1)));
      const TLogBrush* brush = o ? std::get_if<TLogBrush>(o) : nullptr;
      // The slots may be empty or hold another kind of object; the record is then skipped.
      if (!region || !brush) break;
      if (function == META_FILLREGION)
        dc_.FillRegion(region->path, false, *brush);
      else
        dc_.FrameRegion(region->path, false, *brush, QSizeF(W(r, 3), W(r, 2)));
      break;
    }
    case META_INVERTREGION:
    case META_PAINTREGION: {
      const TRegion* region = Region(static_cast<uint16_t>(W(r, 0)));
      if (!region) break;
      // Regions go to these calls in logical units, unlike the clip calls above, which get a path
      // already mapped to the target.
      if (function == META_INVERTREGION)
        dc_.InvertRegion(region->path, false);
      else
        dc_.FillRegion(region->path, false, s.brush);
      break;
    }
    case META_PATBLT:
      dc_.Blit(nullptr, QRectF(), QRectF(W(r, 5), W(r, 4), W(r, 3), W(r, 2)), U32W(r, 0));
      break;
    case META_BITBLT:
    case META_DIBBITBLT:
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETDIBTODEV:
      Blit(function, r);
      break;
    default:
      // Escapes, palette animation, mapper flags, viewport records (the picture's frame is the
      // viewport) and functions we do not know change nothing we draw.
      break;
  }
}

// Calls `each` with every record's function and parameters, from `records` up to the end
// record, a record shorter than its own header, or one that claims more bytes than remain.
template <typename Each>
void WalkRecords(std::span<const uint8_t> records, Each&& each) {
  // Sizes count words and include the 6-byte header: a size of 5 leaves 4 bytes of parameters and
  // puts the next record 10 bytes on.
  size_t p = 0;
  const TRecord all(records);
  while (all.Has(p, 6)) {
    const uint32_t words = all.U32(p);
    const uint16_t function = all.U16(p + 4);
    // The remaining bytes are halved instead of the size being doubled, since doubling a large
    // 32-bit size could wrap. The minimum of 3 also guarantees that the walk advances.
    if (function == META_EOF || words < 3 || words > (records.size() - p) / 2) break;
    if (!each(function, TRecord(records.subspan(p + 6, size_t{words} * 2 - 6)))) break;
    p += size_t{words} * 2;
  }
}

}  // namespace

// A new player for each run starts with an empty object table, as slot numbers count from the
// first record. The DC is asked after every record whether to stop, so no record runs after a
// stop.
void PlayWMF(std::span<const uint8_t> records, TMetaDC& dc) {
  TWmfPlayer player(dc);
  WalkRecords(records, [&](uint16_t function, const TRecord& r) {
    player.Record(function, r);
    return !dc.Stopped();
  });
}

// Collects colours without drawing, by replaying just the records that touch object slots or
// palettes. Each colour appears once, in the order it was first realised.
std::vector<QRgb> WMFPalette(std::span<const uint8_t> records) {
  // Palettes count once they are realised; the object table is followed only as far as it
  // tells which slot a palette took.
  TObjectTable objects;
  std::vector<QRgb> selected, realised;
  WalkRecords(records, [&](uint16_t function, const TRecord& r) {
    switch (function) {
      case META_CREATEPALETTE:
        objects.Add(MakePalette(r));
        break;
      // Must list every record for which TWmfPlayer::Record adds an object. If one were left out,
      // later palettes would land in other slots here than during playback.
      case META_CREATEPENINDIRECT:
      case META_CREATEBRUSHINDIRECT:
      case META_CREATEFONTINDIRECT:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION:
        objects.AddEmpty();
        break;
      case META_DELETEOBJECT:
        objects.Delete(static_cast<uint16_t>(W(r, 0)));
        break;
      case META_SELECTPALETTE: {
        const TGdiObject* o = objects.Get(static_cast<uint16_t>(W(r, 0)));
        // A copy, so the selected colours survive the deletion of their object. A slot without a
        // palette keeps the previous selection, as in TWmfPlayer::Select.
        if (auto* p = o ? std::get_if<TLogPalette>(o) : nullptr) selected = p->entries;
        break;
      }
      case META_REALIZEPALETTE:
        for (QRgb c : selected)
          if (std::find(realised.begin(), realised.end(), c) == realised.end())
            realised.push_back(c);
        break;
      default:
        break;
    }
    return true;
  });
  return realised;
}

}  // namespace orv::mf
