/*
 * Carries out GDI-style drawing calls with a QPainter whose own transform stays at identity. State
 * setters only change the current state record; a drawing call builds its outline in logical
 * units, and Figure either adds it to the open path or maps it to target pixels, fills it and
 * strokes it. Painting runs between Begin, which refuses work after a stop or with an unusable
 * mapping and brings the clip up to date, and End, which resets the composition mode and asks the
 * progress callback whether to go on. Code that changes the clip must clear clipApplied_, or the
 * painter keeps the old one.
 */
#include "platform/metafile_dc.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::mf {

namespace {

// Pen style bits.
constexpr int PS_STYLE_MASK = 0xF, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
              PS_NULL = 5, PS_USERSTYLE = 7, PS_ALTERNATE = 8;
// Round caps have no constant: MakePen falls back to them when neither of these values is set, and
// does the same for joins.
constexpr int PS_ENDCAP_MASK = 0xF00, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200;
constexpr int PS_JOIN_MASK = 0xF000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
constexpr int PS_GEOMETRIC = 0x10000;
// Brush styles.
constexpr int BS_NULL = 1, BS_HATCHED = 2;

// Saved states a file may stack up.
constexpr size_t kMaxSavedStates = 4096;
// Dashes per stroke above which a dashed line is drawn solid, so a hair-thin dashed line over a
// huge distance does not become millions of dashes.
constexpr double kMaxDashes = 100000;

// Two operations have no case here. 11 leaves the target alone and is stopped in Begin, while 13,
// the plain copy, takes the default like any number outside 1 to 16.
QPainter::CompositionMode ModeOfRop2(int rop2) {
  switch (rop2) {
    case 1:
      return QPainter::RasterOp_ClearDestination;
    case 2:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
      return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
      return QPainter::RasterOp_NotSource;
    case 5:
      return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
      return QPainter::RasterOp_NotDestination;
    case 7:
      return QPainter::RasterOp_SourceXorDestination;
    case 8:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
      return QPainter::RasterOp_SourceAndDestination;
    case 10:
      return QPainter::RasterOp_NotSourceXorDestination;
    case 12:
      return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
      return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
      return QPainter::RasterOp_SourceOrDestination;
    case 16:
      return QPainter::RasterOp_SetDestination;
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

Qt::BrushStyle HatchStyle(int hatch) {
  switch (hatch) {
    case 0:
      return Qt::HorPattern;
    case 1:
      return Qt::VerPattern;
    case 2:
      return Qt::FDiagPattern;
    case 3:
      return Qt::BDiagPattern;
    case 4:
      return Qt::CrossPattern;
    default:
      return Qt::DiagCrossPattern;
  }
}

// The part of `a` outside `b` and of `b` outside `a`.
QPainterPath Xor(const QPainterPath& a, const QPainterPath& b) {
  return a.subtracted(b).united(b.subtracted(a));
}

// The page mapping's scale: device units per logical unit on each axis.
QPointF PageScale(const TDCState& s, const TReferenceDevice& reference) {
  // These values stay for MM_TEXT, where one logical unit is one device unit and y grows
  // downwards. The metric modes below negate y because their logical y axis points up.
  double sx = 1, sy = 1;
  switch (s.mapMode) {
    case MM_LOMETRIC:
      sx = reference.pxPerMmX / 10, sy = -reference.pxPerMmY / 10;
      break;
    case MM_HIMETRIC:
      sx = reference.pxPerMmX / 100, sy = -reference.pxPerMmY / 100;
      break;
    case MM_LOENGLISH:
      // A unit is 0.01 inch, or 0.254 mm. At the default 96 / 25.4 pixels per millimetre that
      // makes 0.96 device units, so 100 units span 96.
      sx = reference.pxPerMmX * 0.254, sy = -reference.pxPerMmY * 0.254;
      break;
    case MM_HIENGLISH:
      sx = reference.pxPerMmX * 0.0254, sy = -reference.pxPerMmY * 0.0254;
      break;
    case MM_TWIPS:
      sx = reference.pxPerMmX * 25.4 / 1440, sy = -reference.pxPerMmY * 25.4 / 1440;
      break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // Dividing by the window extent relies on SetWindowExt having refused 0.
      sx = s.viewportExt.x() / s.windowExt.x();
      sy = s.viewportExt.y() / s.windowExt.y();
      // Both axes take the smaller magnitude but keep their own sign, so a flipped axis stays
      // flipped: scales of 2 and -0.5 become 0.5 and -0.5.
      if (s.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default:
      break;
  }
  return {sx, sy};
}

}  // namespace

// Index 9 and anything above 19 have no stock object and give none, which the caller has to
// handle.
std::optional<TGdiObject> StockObject(uint32_t index) {
  auto brush = [](int style, QColor c) {
    TLogBrush b;
    b.style = style;
    b.color = c;
    return TGdiObject(b);
  };
  auto pen = [](int style, QColor c) {
    TLogPen p;
    p.style = style;
    p.color = c;
    return TGdiObject(p);
  };
  // Enhanced metafiles mark a stock handle with the top bit; masking it lets both marked and bare
  // indexes work.
  switch (index & 0x7FFFFFFF) {
    case 0:
      return brush(0, QColor(255, 255, 255));
    case 1:
      return brush(0, QColor(192, 192, 192));
    case 2:
      return brush(0, QColor(128, 128, 128));
    case 3:
      return brush(0, QColor(64, 64, 64));
    case 4:
      return brush(0, QColor(0, 0, 0));
    case 5:
      // The colour is never painted, because FillTarget returns at once for this style.
      return brush(BS_NULL, QColor(0, 0, 0));
    case 6:
      return pen(0, QColor(255, 255, 255));
    case 7:
      return pen(0, QColor(0, 0, 0));
    case 8:
      return pen(PS_NULL, QColor(0, 0, 0));
    case 10:
    case 11:
    case 16: {
      TLogFont f;
      f.pitchAndFamily = 0x31;  // fixed pitch, modern
      f.height = 12;
      return f;
    }
    case 12:
    case 13:
    case 14:
    case 17: {
      TLogFont f;
      f.height = 16;
      return f;
    }
    case 15:
      return TLogPalette{};
    case 18:
      return brush(0, QColor(255, 255, 255));
    case 19:
      return pen(0, QColor(0, 0, 0));
    default:
      return std::nullopt;
  }
}

// --- The context ---

TMetaDC::TMetaDC(QPainter& painter, const QTransform& deviceToTarget,
                 const TReferenceDevice& reference, std::function<bool()> onDraw)
    : painter_(painter),
      deviceToTarget_(deviceToTarget),
      reference_(reference),
      onDraw_(std::move(onDraw)) {
  // Without a device the surface is an empty rectangle; clip operations that need a base area then
  // start from next to nothing.
  const QPaintDevice* device = painter_.device();
  surface_ = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
  // Mapped points are already target pixels, so a transform left on the painter would be applied
  // on top of them.
  painter_.resetTransform();
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

// The painter is held by reference and used here, so it must outlive the context. It is left
// unclipped and at identity; the settings it had before construction are not brought back.
TMetaDC::~TMetaDC() {
  painter_.setClipping(false);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.resetTransform();
}

// Past the limit the call does nothing, which bounds the memory a file can claim. The path under
// construction is not part of the saved state.
void TMetaDC::SaveDC() {
  if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

void TMetaDC::RestoreDC(int which) {
  const int64_t count = static_cast<int64_t>(saved_.size());
  // With three saved states, -1 gives index 2, the newest, and 1 gives index 0, the oldest. A
  // value of 0 or one beyond the stack changes nothing.
  const int64_t index = which < 0 ? count + which : int64_t{which} - 1;
  if (which == 0 || index < 0 || index >= count) return;
  state_ = saved_[static_cast<size_t>(index)];
  // The restored state leaves the stack together with those saved after it, so restoring the
  // oldest of three empties the stack. The copy above has to come first.
  saved_.resize(static_cast<size_t>(index));
  clipApplied_ = false;
}

void TMetaDC::SetMapMode(int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  const bool scalable = mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
  const bool wasScalable = state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC;
  if (scalable && !wasScalable) {
    // The extents the fixed mode implied stay until the file sets its own, as in GDI.
    state_.windowExt = {1, 1};
    // PageScale reads the map mode, so this must run before the new mode is stored. Coming from
    // MM_LOENGLISH at the default resolution, the viewport extent becomes (0.96, -0.96) over a
    // window of (1, 1), and the mapping stays as it was.
    state_.viewportExt = PageScale(state_, reference_);
  }
  state_.mapMode = mode;
}

void TMetaDC::SetWindowExt(QPointF e) {
  // A zero on one axis refuses both, so the old pair stays complete.
  if (e.x() != 0 && e.y() != 0) state_.windowExt = e;
}

void TMetaDC::SetViewportExt(QPointF e) {
  if (e.x() != 0 && e.y() != 0) state_.viewportExt = e;
}

void TMetaDC::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  // Going through the setter means that a numerator of 0 is refused there and the old extent
  // stays.
  SetWindowExt({state_.windowExt.x() * xNum / xDenom, state_.windowExt.y() * yNum / yDenom});
}

void TMetaDC::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  SetViewportExt({state_.viewportExt.x() * xNum / xDenom, state_.viewportExt.y() * yNum / yDenom});
}

bool TMetaDC::SetWorldTransform(const QTransform& t) {
  if (!Usable(t)) return false;
  state_.world = t;
  return true;
}

bool TMetaDC::ModifyWorldTransform(const QTransform& t, int mode) {
  switch (mode) {
    case 1:  // identity
      state_.world = QTransform();
      return true;
    case 2:  // the new transform applies first
      // Qt multiplies row vectors, so the left factor acts on a point first. If the product is not
      // usable, SetWorldTransform keeps the old one and the result is false.
      return SetWorldTransform(t * state_.world);
    case 3:
      return SetWorldTransform(state_.world * t);
    case 4:
      return SetWorldTransform(t);
    default:
      return false;
  }
}

QColor TMetaDC::Color(uint32_t colorRef) const {
  // A top byte of 1 marks a palette index in the low 16 bits; an index past the palette gives
  // black. Other top bytes are ignored and the rest is read with red lowest, so 0x00FF8000 is red
  // 0, green 128, blue 255.
  if ((colorRef >> 24) == 1) {
    const size_t index = colorRef & 0xFFFF;
    if (index < state_.palette.size()) return QColor::fromRgb(state_.palette[index]);
    return Qt::black;
  }
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

std::optional<QTransform> TMetaDC::LogicalToTarget() const {
  const TDCState& s = state_;
  const QPointF scale = PageScale(s, reference_);
  const double sx = scale.x(), sy = scale.y();
  // Each axis maps as (v - windowOrg) * scale + viewportOrg. With a window origin of 100, a scale
  // of 2 and a viewport origin of 10, the offset is -190 and 150 lands on 110.
  const QTransform page(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                        s.viewportOrg.y() - s.windowOrg.y() * sy);
  // Points pass through the world transform, then the page mapping, then the step to target
  // pixels. The product is built anew on each call, so a state change needs no invalidation.
  const QTransform full = s.world * page * deviceToTarget_;
  if (!Usable(full)) return std::nullopt;
  return full;
}

// --- Clipping ---

QPainterPath TMetaDC::SurfacePath() const {
  // Stands for "no clip" where a set operation needs a real area. The margin keeps the area's own
  // edge two pixels outside the surface.
  return RectPath(surface_.adjusted(-2, -2, 2, 2));
}

std::optional<QPainterPath> TMetaDC::ToTarget(const QPainterPath& logical) const {
  const auto t = LogicalToTarget();
  if (!t) return std::nullopt;
  QPainterPath p = t->map(logical);
  // Callers take an empty result as "leave the clip alone", so a rectangle beyond the device limit
  // does not alter it.
  if (!WithinDevice(p.boundingRect())) return std::nullopt;
  return p;
}

void TMetaDC::IntersectClipRect(const QRectF& logical) {
  const auto r = ToTarget(RectPath(logical));
  if (!r) return;
  SelectClip(*r, RGN_AND);
}

void TMetaDC::ExcludeClipRect(const QRectF& logical) {
  const auto r = ToTarget(RectPath(logical));
  if (!r) return;
  SelectClip(*r, RGN_DIFF);
}

void TMetaDC::OffsetClip(QPointF logicalOffset) {
  const auto t = LogicalToTarget();
  if (!t || !state_.clip) return;
  // Subtracting the mapped origin cancels the translation and leaves the linear part: at a scale
  // of 2, an offset of (10, 0) moves the clip 20 pixels.
  const QPointF d = t->map(logicalOffset) - t->map(QPointF(0, 0));
  if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
  state_.clip->translate(d);
  clipApplied_ = false;
}

void TMetaDC::SelectClip(const std::optional<QPainterPath>& target, int mode) {
  clipApplied_ = false;
  std::optional<QPainterPath>& clip = state_.clip;
  // A missing region means "no clip" for RGN_COPY only; with the other modes the call leaves the
  // clip as it is.
  if (mode == RGN_COPY || !target) {
    if (mode == RGN_COPY) clip = target;
    return;
  }
  const QPainterPath base = clip ? *clip : SurfacePath();
  switch (mode) {
    case RGN_AND:
      clip = clip ? clip->intersected(*target) : *target;
      break;
    case RGN_OR:
      // Without a clip the whole surface is already open, so a union has nothing to add and the
      // clip stays absent.
      if (clip) clip = clip->united(*target);
      break;
    case RGN_XOR:
      clip = Xor(base, *target);
      break;
    case RGN_DIFF:
      clip = base.subtracted(*target);
      break;
    default:
      break;
  }
}

// Moves the current clip into the meta region and then clears it. The visible area stays the same,
// but a later RGN_COPY replaces only the clip, so drawing stays inside the meta region until
// RestoreDC brings back an earlier state.
void TMetaDC::SetMetaRegion() {
  if (state_.clip) {
    state_.metaClip = state_.metaClip ? state_.metaClip->intersected(*state_.clip) : *state_.clip;
  }
  state_.clip.reset();
  clipApplied_ = false;
}

void TMetaDC::ApplyClip() {
  // The clip reaches the painter only when something is drawn, so a run of clip changes costs one
  // update and figures under the same clip cost none.
  if (clipApplied_) return;
  clipApplied_ = true;
  std::optional<QPainterPath> clip = state_.clip;
  if (state_.metaClip) clip = clip ? clip->intersected(*state_.metaClip) : *state_.metaClip;
  if (clip)
    painter_.setClipPath(*clip);
  else
    painter_.setClipping(false);
}

// --- Paths ---

void TMetaDC::BeginPath() {
  path_ = QPainterPath();
  pathOpen_ = true;
}

void TMetaDC::AbortPath() {
  path_ = QPainterPath();
  pathOpen_ = false;
}

void TMetaDC::CloseFigure() {
  if (pathOpen_ && path_.elementCount() > 0) path_.closeSubpath();
}

void TMetaDC::AddToPath(const QPainterPath& logical, bool) {
  const auto t = LogicalToTarget();
  // Points are mapped as they are added, so a later change of mapping does not move them. Without
  // a usable mapping the figure is left out.
  if (t) path_.addPath(t->map(logical));
}

void TMetaDC::DrawPath(bool fill, bool stroke) {
  // The bracket is closed and the path taken before any check, so the path is used up even when
  // nothing gets drawn.
  pathOpen_ = false;
  QPainterPath path = std::move(path_);
  path_ = QPainterPath();
  if (path.isEmpty() || !WithinDevice(path.boundingRect())) return;
  TPaint paint;
  if (!Begin(paint)) return;
  // The fill rule, brush and pen are those selected now, not those in force when the path was
  // begun.
  path.setFillRule(state_.polyFillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
  // Qt fills open figures as if closed, as GDI does.
  if (fill) FillTarget(path, state_.brush);
  if (stroke) StrokeTarget(path, paint.t);
  End(paint);
}

void TMetaDC::SelectClipPath(int mode) {
  pathOpen_ = false;
  QPainterPath path = std::move(path_);
  path_ = QPainterPath();
  path.setFillRule(state_.polyFillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
  if (!WithinDevice(path.boundingRect())) return;
  // Qt's set operations want closed areas with the winding they will keep.
  SelectClip(path.simplified(), mode);
}

void TMetaDC::WidenPath() {
  const auto t = LogicalToTarget();
  if (!t) return;
  bool draws = false;
  const QPen pen = MakePen(*t, draws);
  if (!draws) return;
  QPainterPathStroker stroker(pen);
  // Path and pen width are both in target pixels, so the stroker needs no mapping. The result
  // replaces the path and can then be filled or used as a clip; with a null pen the path stays as
  // it was.
  path_ = stroker.createStroke(path_);
}

// --- Painting ---

bool TMetaDC::Begin(TPaint& paint, bool mixed) {
  // The no-op raster operation silences only mixed calls. After a false result the painter is
  // untouched, so callers return without calling End.
  if (stopped_ || (mixed && state_.rop2 == kR2Nop) || !painter_.isActive()) return false;
  const auto t = LogicalToTarget();
  if (!t) return false;
  paint.t = *t;
  ApplyClip();
  painter_.setCompositionMode(mixed ? ModeOfRop2(state_.rop2)
                                    : QPainter::CompositionMode_SourceOver);
  // Shapes are drawn with hard edges as GDI draws them: the bitwise raster operations, flood
  // fills up to a border colour and figures that share an edge all rely on it.
  painter_.setRenderHint(QPainter::Antialiasing, false);
  return true;
}

void TMetaDC::End(TPaint&) {
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Once the callback answers true, Begin refuses every later call; nothing here clears the flag.
  if (onDraw_ && onDraw_()) stopped_ = true;
}

QPen TMetaDC::MakePen(const QTransform& t, bool& draws) const {
  const TLogPen& p = state_.pen;
  const int style = p.style & PS_STYLE_MASK;
  draws = style != PS_NULL;
  if (!draws) return QPen(Qt::NoPen);
  // The root of the determinant is the mean scale of both axes: scales of 2 and 8 give 4, so a pen
  // of width 3 becomes 12 pixels wide in every direction.
  const double scale = std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
  const bool geometric = (p.style & PS_GEOMETRIC) != 0;
  // A pen of width 0 is one device pixel, and no pen is thinner than that.
  double width = p.width > 0 ? p.width * scale : 1.0;
  if (!std::isfinite(width) || width < 1) width = 1;
  width = std::min(width, kDeviceLimit);
  QPen pen(p.brush ? MakeBrush(*p.brush) : QBrush(p.color), width);
  switch (p.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
      pen.setCapStyle(Qt::SquareCap);
      break;
    case PS_ENDCAP_FLAT:
      pen.setCapStyle(Qt::FlatCap);
      break;
    default:
      pen.setCapStyle(Qt::RoundCap);
      break;
  }
  switch (p.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
      pen.setJoinStyle(Qt::BevelJoin);
      break;
    case PS_JOIN_MITER:
      pen.setJoinStyle(Qt::MiterJoin);
      pen.setMiterLimit(std::clamp(state_.miterLimit, 1.0, 100.0));
      break;
    default:
      pen.setJoinStyle(Qt::RoundJoin);
      break;
  }
  // Dashes are in device pixels for thin pens and in pen widths for geometric ones; GDI draws
  // wide pens of the simple styles solid.
  QList<qreal> dashes;
  const bool thin = width <= 1.5;
  if (thin || geometric) {
    switch (style) {
      case PS_DASH:
        // Qt counts dashes in pen widths. For a pen of one pixel, 18 and 6 are therefore pixels as
        // well.
        dashes = thin ? QList<qreal>{18, 6} : QList<qreal>{3, 1};
        break;
      case PS_DOT:
        dashes = thin ? QList<qreal>{3, 3} : QList<qreal>{1, 1};
        break;
      case PS_DASHDOT:
        dashes = thin ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1};
        break;
      case PS_DASHDOTDOT:
        dashes = thin ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
        break;
      case PS_ALTERNATE:
        dashes = {1, 1};
        break;
      case PS_USERSTYLE:
        // Lengths become pen widths. A geometric pen of width 3 at scale 4 is 12 pixels wide, so a
        // length of 6 gives 6 * 4 / 12 = 2; other pens take the length as pixels. The lower bound
        // of 0.01 keeps zero lengths out of the pattern.
        for (double d : p.userStyle)
          dashes.push_back(std::max(0.01, std::fabs(d) * (geometric ? scale : 1.0) / width));
        // Qt expects dashes and gaps in pairs, so a single length {4} becomes {4, 4}.
        if (dashes.size() % 2 == 1) dashes.push_back(dashes.back());
        break;
      default:
        break;
    }
  }
  if (!dashes.isEmpty()) {
    // Setting a pattern also changes the pen's style from solid, which is how StrokeTarget
    // recognises a dashed pen.
    pen.setDashPattern(dashes);
    // Other caps would lengthen each dash by half a pen width at both ends and eat into the short
    // gaps.
    if (thin) pen.setCapStyle(Qt::FlatCap);
  }
  return pen;
}

QBrush TMetaDC::MakeBrush(const TLogBrush& b) const {
  switch (b.style) {
    case BS_NULL:
      return QBrush(Qt::NoBrush);
    case BS_HATCHED:
      return QBrush(b.color, HatchStyle(b.hatch));
    default:
      break;
  }
  if (!b.pattern.isNull()) {
    // The colours are set on a copy, so the stored pattern can take other text and background
    // colours at its next use.
    QImage pattern = b.pattern;
    if (b.monoPattern && pattern.colorCount() >= 2) {
      pattern.setColor(0, state_.textColor.rgb());
      pattern.setColor(1, state_.bkColor.rgb());
    }
    QBrush brush(pattern);
    // The brush origin is in device units, so only the last mapping step applies and the world and
    // page mappings do not shift the pattern.
    const QPointF origin = deviceToTarget_.map(state_.brushOrg);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    return brush;
  }
  return QBrush(b.color);
}

void TMetaDC::FillTarget(const QPainterPath& target, const TLogBrush& brush) {
  if (brush.style == BS_NULL) return;
  // A hatch paints only its lines. In opaque mode the background has to go down first, or the old
  // picture would show between them.
  if (brush.style == BS_HATCHED && state_.bkMode == kOpaque)
    painter_.fillPath(target, state_.bkColor);
  painter_.fillPath(target, MakeBrush(brush));
}

void TMetaDC::StrokeTarget(const QPainterPath& target, const QTransform& t) {
  bool draws = false;
  QPen pen = MakePen(t, draws);
  if (!draws) return;
  if (pen.style() != Qt::SolidLine) {
    const QRectF r = target.boundingRect();
    const double unit = pen.widthF() * 0.5;
    // Width plus height of the bounding box stands in for the length. With a pen of one pixel the
    // unit is 0.5, so a box of 40000 by 20000 counts as 120000 and is stroked solid.
    if ((r.width() + r.height()) / unit > kMaxDashes) {
      pen.setStyle(Qt::SolidLine);
    } else if (state_.bkMode == kOpaque) {
      // The gaps of a dashed line show the background colour.
      QPen gaps = pen;
      gaps.setStyle(Qt::SolidLine);
      // Replaces the whole pen brush, so a patterned pen also gets plain gaps. The dashes are then
      // stroked on top.
      gaps.setColor(state_.bkColor);
      painter_.strokePath(target, gaps);
    }
  }
  painter_.strokePath(target, pen);
}

// --- Drawing ---

void TMetaDC::MoveTo(QPointF p) {
  // The position is kept in logical units, so a change of mapping before the next line also moves
  // that line's start.
  state_.position = p;
  if (pathOpen_) {
    const auto t = LogicalToTarget();
    if (t) path_.moveTo(t->map(p));
  }
}

void TMetaDC::LineTo(QPointF p) {
  const QPointF from = state_.position;
  state_.position = p;
  if (pathOpen_) {
    const auto t = LogicalToTarget();
    if (!t) return;
    // A path without elements would otherwise start at Qt's default point (0, 0) and not at the
    // current position.
    if (path_.elementCount() == 0) path_.moveTo(t->map(from));
    path_.lineTo(t->map(p));
    return;
  }
  QPainterPath line(from);
  line.lineTo(p);
  Figure(line, false);
}

void TMetaDC::Figure(const QPainterPath& logical, bool closed) {
  if (pathOpen_) {
    AddToPath(logical, true);
    return;
  }
  TPaint paint;
  if (!Begin(paint)) return;
  QPainterPath target = paint.t.map(logical);
  if (WithinDevice(target.boundingRect())) {
    target.setFillRule(state_.polyFillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    // The fill goes first so that the outline covers its edge.
    if (closed) FillTarget(target, state_.brush);
    StrokeTarget(target, paint.t);
  }
  // Also runs when the figure was too large to draw, so the progress callback is still asked.
  End(paint);
}

void TMetaDC::Polyline(std::span<const QPointF> points) {
  if (points.size() < 2) return;
  QPainterPath p(points[0]);
  for (size_t i = 1; i < points.size(); ++i)
    p.lineTo(points[i]);
  Figure(p, false);
}

void TMetaDC::Polygon(std::span<const QPointF> points) {
  if (points.size() < 2) return;
  QPainterPath p;
  p.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
  p.closeSubpath();
  Figure(p, true);
}

void TMetaDC::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
  QPainterPath p;
  // All polygons share one path, so the fill rule sees them together: in alternate mode, a ring
  // inside another one leaves a hole. Polygons of fewer than two points are skipped.
  for (const auto& polygon : polygons) {
    if (polygon.size() < 2) continue;
    p.addPolygon(QPolygonF(QList<QPointF>(polygon.begin(), polygon.end())));
    p.closeSubpath();
  }
  if (!p.isEmpty()) Figure(p, true);
}

void TMetaDC::PolyBezier(std::span<const QPointF> points, bool fromCurrent) {
  QPointF start = fromCurrent ? state_.position : (points.empty() ? QPointF() : points[0]);
  if (!fromCurrent) {
    if (points.empty()) return;
    points = points.subspan(1);
  }
  // Points that do not complete a curve are ignored. Seven points with their own anchor leave six,
  // which make two curves.
  const size_t curves = points.size() / 3;
  if (curves == 0) return;
  if (pathOpen_) {
    const auto t = LogicalToTarget();
    if (!t) return;
    if (!fromCurrent || path_.elementCount() == 0) path_.moveTo(t->map(start));
    for (size_t i = 0; i < curves; ++i)
      path_.cubicTo(t->map(points[3 * i]), t->map(points[3 * i + 1]), t->map(points[3 * i + 2]));
  } else {
    QPainterPath p(start);
    for (size_t i = 0; i < curves; ++i)
      p.cubicTo(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    Figure(p, false);
  }
  if (fromCurrent) state_.position = points[3 * curves - 1];
}

void TMetaDC::PolylineTo(std::span<const QPointF> points) {
  if (points.empty()) return;
  // LineTo continues the figure already in the path, while Figure would add a separate one with
  // its own starting point.
  if (pathOpen_) {
    for (QPointF p : points)
      LineTo(p);
    return;
  }
  QPainterPath p(state_.position);
  for (QPointF q : points)
    p.lineTo(q);
  state_.position = points.back();
  Figure(p, false);
}

void TMetaDC::Rectangle(const QRectF& box) {
  Figure(RectPath(box), true);
}

void TMetaDC::RoundRect(const QRectF& box, QSizeF corner) {
  const QRectF r = box.normalized();
  QPainterPath p;
  // The corner size is the full width and height of the corner ellipse, hence the halves. On a box
  // 30 wide, a corner width of 20 gives a radius of 10, and 80 is held to 15.
  p.addRoundedRect(r, std::min(std::fabs(corner.width()) / 2, r.width() / 2),
                   std::min(std::fabs(corner.height()) / 2, r.height() / 2));
  Figure(p, true);
}

void TMetaDC::Ellipse(const QRectF& box) {
  QPainterPath p;
  p.addEllipse(box.normalized());
  Figure(p, true);
}

void TMetaDC::Arc(TArcKind kind, const QRectF& box, QPointF start, QPointF end) {
  const QRectF r = box.normalized();
  const double rx = r.width() / 2, ry = r.height() / 2;
  // Written as a negation so that NaN sizes are turned away too; the angles below divide by both
  // radii.
  if (!(rx > 0 && ry > 0)) return;
  const QPointF c = r.center();
  // GDI takes the angles of the lines from the centre through the points; Qt wants the
  // ellipse's own parameter, in degrees counter-clockwise.
  auto angle = [&](QPointF p) {
    // For radii of 100 and 50, a point 100 right of the centre and 50 above it gives 45 degrees,
    // though the line to it rises by only about 27.
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
  };
  const double a1 = angle(start), a2 = angle(end);
  // The direction holds on the device; a mapping that mirrors turns it in logical units.
  const auto t = LogicalToTarget();
  const bool mirrored = t && t->m11() * t->m22() - t->m12() * t->m21() < 0;
  const bool ccw = (state_.arcDirection != kClockwise) != mirrored;
  // Adding 720 keeps fmod's operand positive. From 170 to -170 degrees, the counter-clockwise
  // sweep is 380 mod 360 = 20 and the clockwise one is -340.
  double sweep = ccw ? std::fmod(a2 - a1 + 720, 360) : -std::fmod(a1 - a2 + 720, 360);
  // Equal start and end angles mean the whole ellipse, not an empty arc.
  if (sweep == 0) sweep = ccw ? 360 : -360;

  QPainterPath p;
  switch (kind) {
    case TArcKind::Pie:
      p.moveTo(c);
      p.arcTo(r, a1, sweep);
      p.closeSubpath();
      break;
    case TArcKind::ArcTo:
      p.moveTo(state_.position);
      // arcTo first draws a straight line from the current position to the start of the arc;
      // arcMoveTo in the default case avoids that line.
      p.arcTo(r, a1, sweep);
      break;
    default:
      p.arcMoveTo(r, a1);
      p.arcTo(r, a1, sweep);
      if (kind == TArcKind::Chord) p.closeSubpath();
      break;
  }
  // The outline is still in logical units here, so its end can be stored as the position directly.
  // The other kinds leave the position alone.
  if (kind == TArcKind::ArcTo) state_.position = p.currentPosition();
  Figure(p, kind == TArcKind::Chord || kind == TArcKind::Pie);
}

}  // namespace orv::mf
