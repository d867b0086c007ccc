#pragma once
// The drawing state the WMF and EMF players share: GDI's objects, its device-context state and
// its drawing calls, carried out with QPainter. Everything the records give is in logical units;
// the context maps it to the target's pixels itself and paints with the painter's transform left
// at identity, so text stays upright, pen widths follow GDI's rules and brush patterns stay on
// the device grid whatever the mapping does.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orv::mf {

// --- Bounded little-endian reads: a record is a span, and reading past it gives 0 ---

class TRecord {
 public:
  TRecord() = default;
  explicit TRecord(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Size() const { return bytes_.size(); }
  bool Has(size_t at, size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  uint8_t U8(size_t at) const { return Has(at, 1) ? bytes_[at] : 0; }
  uint16_t U16(size_t at) const {
    return Has(at, 2) ? static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8) : 0;
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    return Has(at, 4) ? static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16
                      : 0;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // `count` bytes from `at`, or an empty span when the record does not hold them.
  std::span<const uint8_t> Bytes(size_t at, size_t count) const {
    return Has(at, count) ? bytes_.subspan(at, count) : std::span<const uint8_t>();
  }
  std::span<const uint8_t> From(size_t at) const {
    return at <= bytes_.size() ? bytes_.subspan(at) : std::span<const uint8_t>();
  }

 private:
  std::span<const uint8_t> bytes_;
};

// --- Limits and small geometry shared by the drawing files ---

// GDI keeps device coordinates within 2^27; a figure reaching beyond comes from a broken file
// and is not drawn (it would only cost time).
inline constexpr double kDeviceLimit = 134217728.0;

// A mapping that can be drawn with: finite, not collapsing, not absurdly large.
inline bool Usable(const QTransform& t) {
  const double m[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  for (double v : m)
    if (!std::isfinite(v) || std::fabs(v) > 1e12) return false;
  const double det = t.m11() * t.m22() - t.m12() * t.m21();
  return std::isfinite(det) && std::fabs(det) > 1e-18;
}

inline bool WithinDevice(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom()) && std::fabs(r.left()) < kDeviceLimit &&
         std::fabs(r.right()) < kDeviceLimit && std::fabs(r.top()) < kDeviceLimit &&
         std::fabs(r.bottom()) < kDeviceLimit;
}

inline double Length(QPointF v) {
  return std::hypot(v.x(), v.y());
}

inline QPainterPath RectPath(const QRectF& r) {
  QPainterPath p;
  p.addRect(r.normalized());
  return p;
}

// --- GDI's numbers ---

enum TMapMode : int {
  MM_TEXT = 1,
  MM_LOMETRIC = 2,
  MM_HIMETRIC = 3,
  MM_LOENGLISH = 4,
  MM_HIENGLISH = 5,
  MM_TWIPS = 6,
  MM_ISOTROPIC = 7,
  MM_ANISOTROPIC = 8,
};

inline constexpr int kTransparent = 1, kOpaque = 2;          // background modes
inline constexpr int kAlternate = 1, kWinding = 2;           // polygon fill modes
inline constexpr int kR2CopyPen = 13, kR2Nop = 11;           // the binary raster ops we test for
inline constexpr int kCounterClockwise = 1, kClockwise = 2;  // arc directions

// Text alignment flags.
inline constexpr int TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_HMASK = 6;
inline constexpr int TA_BOTTOM = 8, TA_BASELINE = 24, TA_VMASK = 24;
// Text output options.
inline constexpr int ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000;

// Region combination modes.
inline constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// Ternary raster operations of blits.
inline constexpr uint32_t kSrcCopy = 0xCC0020, kSrcPaint = 0xEE0086, kSrcAnd = 0x8800C6,
                          kSrcInvert = 0x660046, kSrcErase = 0x440328, kNotSrcCopy = 0x330008,
                          kNotSrcErase = 0x1100A6, kMergePaint = 0xBB0226, kPatCopy = 0xF00021,
                          kPatInvert = 0x5A0049, kDstInvert = 0x550009, kBlackness = 0x000042,
                          kWhiteness = 0xFF0062, kDstCopy = 0xAA0029;

// --- Objects ---

struct TLogBrush {
  int style = 0;  // BS_*
  QColor color = Qt::white;
  int hatch = 0;
  QImage pattern;            // BS_PATTERN, BS_DIBPATTERN*: the pattern as the device sees it
  bool monoPattern = false;  // a 1-bit pattern takes the text and background colours
};

struct TLogPen {
  int style = 0;     // PS_* with end cap, join and type bits
  double width = 0;  // logical units; 0 draws one device pixel
  QColor color = Qt::black;
  std::vector<double> userStyle;   // PS_USERSTYLE dash and gap lengths, logical units
  std::optional<TLogBrush> brush;  // a pen painting with a hatch or a pattern
};

struct TLogFont {
  int height = 0;  // logical units; below 0 the character height, above 0 the cell height
  int width = 0;
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  int charSet = 0;
  int pitchAndFamily = 0;
  QString face;
};

struct TLogPalette {
  std::vector<QRgb> entries;
};

// A region in the units it was made in (logical for WMF, device for EMF).
struct TRegion {
  QPainterPath path;
};

using TGdiObject = std::variant<TLogPen, TLogBrush, TLogFont, TLogPalette, TRegion>;

// The colours of GDI's stock objects, by stock index.
std::optional<TGdiObject> StockObject(uint32_t index);

// --- Device-context state, saved and restored as a whole ---

struct TDCState {
  int mapMode = MM_TEXT;
  QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
  QTransform world;
  TLogPen pen;
  TLogBrush brush;
  TLogFont font;
  std::vector<QRgb> palette;
  QColor textColor = Qt::black, bkColor = Qt::white;
  int bkMode = kOpaque;
  int polyFillMode = kAlternate;
  int rop2 = kR2CopyPen;
  int textAlign = 0;
  int stretchMode = 1;
  double charExtra = 0;
  double breakExtra = 0;
  int breakCount = 0;
  int arcDirection = kCounterClockwise;
  double miterLimit = 10;
  QPointF position;
  QPointF brushOrg;
  // Device pixels of the target; none means the whole surface.
  std::optional<QPainterPath> clip;
  std::optional<QPainterPath> metaClip;
};

// The metafile's reference device: its pixels per millimetre, for the metric mapping modes.
struct TReferenceDevice {
  double pxPerMmX = 96 / 25.4;
  double pxPerMmY = 96 / 25.4;
};

// GDI's drawing calls over a painter. The painter's device holds (part of) the target picture;
// `deviceToTarget` maps the metafile's device units to the painter's pixels.
class TMetaDC {
 public:
  TMetaDC(QPainter& painter, const QTransform& deviceToTarget, const TReferenceDevice& reference,
          std::function<bool()> onDraw);
  ~TMetaDC();
  TMetaDC(const TMetaDC&) = delete;
  TMetaDC& operator=(const TMetaDC&) = delete;

  TDCState& State() { return state_; }
  const TDCState& State() const { return state_; }
  // True once a drawing call's progress answer asked to stop.
  bool Stopped() const { return stopped_; }

  // --- State ---
  void SaveDC();
  // A negative value counts back from the newest saved state, a positive one names it.
  void RestoreDC(int which);
  void SetMapMode(int mode);
  void SetWindowOrg(QPointF p) { state_.windowOrg = p; }
  void SetViewportOrg(QPointF p) { state_.viewportOrg = p; }
  // Extents of 0 are refused as GDI refuses them; they only count in the scalable modes.
  void SetWindowExt(QPointF e);
  void SetViewportExt(QPointF e);
  void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
  void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
  // False (and nothing changed) for a transform that cannot be drawn with.
  bool SetWorldTransform(const QTransform& t);
  bool ModifyWorldTransform(const QTransform& t, int mode);
  // The colour a COLORREF stands for, palette indexes looked up in the selected palette.
  QColor Color(uint32_t colorRef) const;

  // Logical units to target pixels; none when the mapping cannot be drawn with.
  std::optional<QTransform> LogicalToTarget() const;
  const QTransform& DeviceToTarget() const { return deviceToTarget_; }

  // --- Clipping ---
  void IntersectClipRect(const QRectF& logical);
  void ExcludeClipRect(const QRectF& logical);
  void OffsetClip(QPointF logicalOffset);
  // Combines a region given in target pixels (none with RGN_COPY: no clip) with the clip.
  void SelectClip(const std::optional<QPainterPath>& target, int mode);
  void SetMetaRegion();

  // --- Paths (EMF) ---
  void BeginPath();
  void EndPath() { pathOpen_ = false; }
  void AbortPath();
  void CloseFigure();
  bool PathOpen() const { return pathOpen_; }
  // FILLPATH, STROKEPATH, STROKEANDFILLPATH; each ends the path.
  void DrawPath(bool fill, bool stroke);
  void SelectClipPath(int mode);
  void WidenPath();

  // --- Drawing, in logical units ---
  void MoveTo(QPointF p);
  void LineTo(QPointF p);
  // A figure given by its outline; closed figures are filled with the brush, and every figure
  // is stroked with the pen. In an open path bracket the figure is added to the path instead.
  void Figure(const QPainterPath& logical, bool closed);
  void Polyline(std::span<const QPointF> points);
  void Polygon(std::span<const QPointF> points);
  void PolyPolygon(const std::vector<std::vector<QPointF>>& polygons);
  // Bézier runs: `points` starts at the first anchor (POLYBEZIER) or continues from the
  // current position (POLYBEZIERTO), then three points per curve.
  void PolyBezier(std::span<const QPointF> points, bool fromCurrent);
  void PolylineTo(std::span<const QPointF> points);
  void Rectangle(const QRectF& box);
  void RoundRect(const QRectF& box, QSizeF corner);
  void Ellipse(const QRectF& box);
  enum class TArcKind { Arc, ArcTo, Chord, Pie };
  void Arc(TArcKind kind, const QRectF& box, QPointF start, QPointF end);
  void SetPixel(QPointF p, QColor color);
  // Fills from `p` while the colour is `color` (surface) or is not `color` (border).
  void FloodFill(QPointF p, QColor color, bool surface);
  // A region (in logical units for WMF, `deviceUnits` for EMF) filled with a brush, framed
  // with a brush, inverted, or painted with the selected brush.
  void FillRegion(const QPainterPath& region, bool deviceUnits, const TLogBrush& brush);
  void FrameRegion(const QPainterPath& region, bool deviceUnits, const TLogBrush& brush,
                   QSizeF stroke);
  void InvertRegion(const QPainterPath& region, bool deviceUnits);
  // Colours interpolated over rectangles (two corners each) or triangles.
  struct TVertex {
    QPointF p;
    QColor color;
  };
  void GradientFill(const std::vector<TVertex>& vertices,
                    const std::vector<std::vector<uint32_t>>& shapes, int mode);

  // Text at a reference point with its own advance per character (logical units; empty for
  // the font's), options ETO_*, and the option rectangle.
  void Text(QPointF reference, const QString& text, const std::vector<double>& advances,
            int options, const std::optional<QRectF>& rect);

  // A picture (none for a pattern-only operation) stretched from `source` (its pixels) onto
  // `dest` (logical units) with a ternary raster operation.
  void Blit(const QImage* picture, const QRectF& source, const QRectF& dest, uint32_t rop);

 private:
  // What one drawing call works with.
  struct TPaint {
    QTransform t;  // logical units to target pixels
  };
  // Makes ready for one drawing call; false when nothing is to be drawn. Calls whose pixels the
  // binary raster operation decides pass `mixed`; text, pixels, shaded fills and blits do not.
  bool Begin(TPaint& paint, bool mixed = true);
  void End(TPaint& paint);
  void ApplyClip();
  std::optional<QPainterPath> ToTarget(const QPainterPath& logical) const;
  QRectF TargetRect(const QRectF& logical) const;
  QPen MakePen(const QTransform& t, bool& draws) const;
  QBrush MakeBrush(const TLogBrush& brush) const;
  void FillTarget(const QPainterPath& target, const TLogBrush& brush);
  void StrokeTarget(const QPainterPath& target, const QTransform& t);
  void AddToPath(const QPainterPath& logical, bool startsNewFigure);
  QPainterPath SurfacePath() const;
  QFont MakeFont(double pixelHeight, double& scale) const;

  QPainter& painter_;
  QTransform deviceToTarget_;
  TReferenceDevice reference_;
  std::function<bool()> onDraw_;
  TDCState state_;
  std::vector<TDCState> saved_;
  bool stopped_ = false;
  bool clipApplied_ = false;
  bool pathOpen_ = false;
  QPainterPath path_;  // target pixels
  QRectF surface_;     // the painter's device, in its pixels
};

// Whether text in the font is in the Symbol font's own encoding.
bool SymbolFont(const TLogFont& font);
// Text bytes of a font's character set as Unicode.
QString DecodeText(std::span<const uint8_t> bytes, int charSet);
// A character of the Symbol font's own encoding as Unicode (the character itself when it has
// no counterpart).
char16_t SymbolToUnicode(uint8_t c);

// A device-independent bitmap (its info header and colour table, then its pixels) as a QImage,
// colours of DIB_PAL_COLORS tables taken from `palette`; null when it cannot be read.
QImage DecodeDIB(std::span<const uint8_t> header, std::span<const uint8_t> bits,
                 bool paletteIndexes, const std::vector<QRgb>& palette);
// A packed DIB (header, colour table and pixels in one block).
QImage DecodePackedDIB(std::span<const uint8_t> dib, bool paletteIndexes,
                       const std::vector<QRgb>& palette);
// A 16-bit Windows device-dependent bitmap: its 10-byte header (type, width, height, bytes per
// row, planes, bits per pixel) and then `bits`, rows top first. One-bit bitmaps come back as a
// two-entry Format_Mono image for the caller to colour; null when it cannot be read.
QImage DecodeBitmap16(std::span<const uint8_t> header, std::span<const uint8_t> bits);

// --- The players ---

// Plays the records of a Windows metafile (those after its header) into `dc`.
void PlayWMF(std::span<const uint8_t> records, TMetaDC& dc);
// The colours of the palettes a Windows metafile realises, each once, in order.
std::vector<QRgb> WMFPalette(std::span<const uint8_t> records);
// Plays an enhanced metafile's records (from its header record on) into `dc`.
void PlayEMF(std::span<const uint8_t> data, TMetaDC& dc);

}  // namespace orv::mf
