// Text output of the metafile players: fonts as GDI would choose them, text kept upright, the
// character sets of 8-bit text, and the Symbol font's own encoding.
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <numbers>

#include <iconv.h>

#include "platform/metafile_dc.h"

namespace orv::mf {

namespace {

// Windows-1252 at 0x80..0x9F; the rest of its upper half is Latin-1.
constexpr char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Symbol font from 0x20 to 0x7E and from 0xA0 to 0xFF; 0 where it has no character.
constexpr char16_t kSymbolLow[95] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C};
constexpr char16_t kSymbolHigh[96] = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
    0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0000, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000};

// The iconv name of a Windows character set that is not Windows-1252.
const char* CodePageOf(int charSet) {
  switch (charSet) {
    case 77:
      return "MACINTOSH";
    case 128:
      return "CP932";
    case 129:
      return "CP949";
    case 130:
      return "JOHAB";
    case 134:
      return "CP936";
    case 136:
      return "CP950";
    case 161:
      return "CP1253";
    case 162:
      return "CP1254";
    case 163:
      return "CP1258";
    case 177:
      return "CP1255";
    case 178:
      return "CP1256";
    case 186:
      return "CP1257";
    case 204:
      return "CP1251";
    case 222:
      return "CP874";
    case 238:
      return "CP1250";
    case 255:
      return "CP437";
    default:
      return nullptr;
  }
}

QString DecodeCp1252(std::span<const uint8_t> bytes) {
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size()));
  for (uint8_t b : bytes)
    s.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252[b - 0x80] : char16_t{b}));
  return s;
}

}  // namespace

bool SymbolFont(const TLogFont& font) {
  return font.face.compare(QStringLiteral("Symbol"), Qt::CaseInsensitive) == 0;
}

char16_t SymbolToUnicode(uint8_t c) {
  char16_t u = 0;
  if (c >= 0x20 && c <= 0x7E) u = kSymbolLow[c - 0x20];
  if (c >= 0xA0) u = kSymbolHigh[c - 0xA0];
  return u != 0 ? u : char16_t{c};
}

QString DecodeText(std::span<const uint8_t> bytes, int charSet) {
  // The Symbol character set keeps its codes; the font decides what they show.
  if (charSet == 2)
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size()));
  const char* codePage = CodePageOf(charSet);
  if (codePage == nullptr || bytes.empty()) return DecodeCp1252(bytes);
  iconv_t cd = iconv_open("UTF-16LE", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeCp1252(bytes);
  std::vector<char> in(bytes.begin(), bytes.end());
  // Room for a surrogate pair per byte, and for what a stateful code page holds back.
  std::vector<char16_t> out(2 * bytes.size() + 8);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out.data());
  size_t outLeft = out.size() * sizeof(char16_t);
  while (inLeft > 0) {
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (outLeft < sizeof(char16_t)) break;
    // A byte the code page does not know shows as a question mark.
    ++inPtr;
    --inLeft;
    const char16_t mark = u'?';
    std::memcpy(outPtr, &mark, sizeof mark);
    outPtr += sizeof mark;
    outLeft -= sizeof mark;
  }
  // Code pages that combine marks with the letter before them hold the last letter back.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  const size_t units = (out.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
  return QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>(units));
}

QFont TMetaDC::MakeFont(double pixelHeight, double& scale) const {
  const TLogFont& lf = state_.font;
  QFont font;
  QStringList families;
  if (!lf.face.isEmpty()) families << lf.face;
  switch (lf.pitchAndFamily & 0xF0) {
    case 0x10:
      font.setStyleHint(QFont::Serif);
      families << "serif";
      break;
    case 0x30:
      font.setStyleHint(QFont::TypeWriter);
      families << "monospace";
      break;
    case 0x40:
      font.setStyleHint(QFont::Cursive);
      break;
    default:
      font.setStyleHint(QFont::SansSerif);
      families << "sans-serif";
      break;
  }
  font.setFamilies(families);
  if ((lf.pitchAndFamily & 3) == 1) font.setFixedPitch(true);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(lf.weight == 0 ? 400 : lf.weight, 1, 1000)));
  font.setItalic(lf.italic);
  font.setUnderline(lf.underline);
  font.setStrikeOut(lf.strikeOut);
  font.setHintingPreference(QFont::PreferNoHinting);
  // Small text is drawn from a larger font scaled down, since pixel sizes are whole numbers.
  const int pixels = pixelHeight >= 12 ? static_cast<int>(std::lround(pixelHeight)) : 48;
  scale = pixelHeight / pixels;
  font.setPixelSize(pixels);
  if (lf.height > 0) {
    // A positive height is the cell (ascent plus descent), not the character.
    const QFontMetricsF fm(font);
    const double cell = fm.ascent() + fm.descent();
    if (cell > 0) scale *= pixels / cell;
  }
  return font;
}

void TMetaDC::Text(QPointF reference, const QString& text, const std::vector<double>& advances,
                   int options, const std::optional<QRectF>& rect) {
  if (pathOpen_) return;
  TPaint paint;
  if (!Begin(paint, false)) return;
  const QTransform& t = paint.t;
  painter_.setRenderHint(QPainter::Antialiasing, true);
  if (rect && (options & ETO_OPAQUE)) {
    const QPainterPath box = t.map(RectPath(*rect));
    if (WithinDevice(box.boundingRect())) painter_.fillPath(box, state_.bkColor);
  }
  if (rect && (options & ETO_CLIPPED)) {
    const QPainterPath box = t.map(RectPath(*rect));
    if (WithinDevice(box.boundingRect())) {
      painter_.setClipPath(box, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
      clipApplied_ = false;
    }
  }
  // Glyph indexes name glyphs of a font we do not have; and without a QGuiApplication there
  // are no fonts at all.
  if (text.isEmpty() || (options & ETO_GLYPH_INDEX) ||
      !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    End(paint);
    return;
  }
  QString shown = text;
  if (SymbolFont(state_.font)) {
    // The Symbol font's own code points, as 8-bit codes or in the private area at F000.
    for (QChar& c : shown) {
      const char16_t u = c.unicode();
      if (u < 0x100 || (u >= 0xF000 && u <= 0xF0FF))
        c = QChar(SymbolToUnicode(static_cast<uint8_t>(u & 0xFF)));
    }
  }

  // GDI keeps text upright whichever way the window mapping turns the axes; only the world
  // transform and the escapement turn it. `u` is the upright mapping's linear part.
  const TDCState& s = state_;
  const QTransform world = s.world;
  const QTransform page = world.inverted() * t;
  const QTransform upright =
      world * QTransform(std::fabs(page.m11()), 0, 0, std::fabs(page.m22()), 0, 0);
  const QPointF ex = upright.map(QPointF(1, 0)) - upright.map(QPointF(0, 0));
  const QPointF ey = upright.map(QPointF(0, 1)) - upright.map(QPointF(0, 0));
  const double unitX = Length(ex), unitY = Length(ey);
  const QPointF origin = t.map((s.textAlign & TA_UPDATECP) ? s.position : reference);
  const double height = (s.font.height == 0 ? 12 : std::fabs(s.font.height)) * unitY;
  if (!(height >= 0.3) || !WithinDevice(QRectF(origin, origin))) {
    End(paint);
    return;
  }
  double scale = 1;
  QFont font = MakeFont(std::min(height, 16384.0), scale);
  if (s.font.width != 0) {
    const double wanted = std::fabs(s.font.width) * unitX;
    const double actual = QFontMetricsF(font).averageCharWidth() * scale;
    if (actual > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(100 * wanted / actual)), 1, 4000));
  }
  const QFontMetricsF fm(font);
  const double angle =
      std::atan2(ex.y(), ex.x()) * 180 / std::numbers::pi - s.font.escapement / 10.0;

  // Character positions along the baseline, in the font's units.
  std::vector<double> x(static_cast<size_t>(shown.size()) + 1, 0);
  const double extra = s.charExtra * unitX / scale;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const size_t k = static_cast<size_t>(i);
    const double advance = k < advances.size() ? advances[k] * unitX / scale
                                               : fm.horizontalAdvance(shown.at(i)) + extra;
    x[k + 1] = x[k] + advance;
  }
  const double width = x.back();
  double x0 = 0;
  if ((s.textAlign & TA_HMASK) == TA_CENTER)
    x0 = -width / 2;
  else if ((s.textAlign & TA_HMASK) == TA_RIGHT)
    x0 = -width;
  double y0 = fm.ascent();
  if ((s.textAlign & TA_VMASK) == TA_BASELINE)
    y0 = 0;
  else if ((s.textAlign & TA_VMASK) == TA_BOTTOM)
    y0 = -fm.descent();

  painter_.save();
  painter_.translate(origin);
  painter_.rotate(angle);
  painter_.scale(scale, scale);
  if (s.bkMode == kOpaque && !(options & ETO_OPAQUE))
    painter_.fillRect(QRectF(x0, y0 - fm.ascent(), width, fm.ascent() + fm.descent()), s.bkColor);
  painter_.setFont(font);
  painter_.setPen(s.textColor);
  if (advances.empty() && extra == 0) {
    painter_.drawText(QPointF(x0, y0), shown);
  } else {
    for (qsizetype i = 0; i < shown.size(); ++i)
      painter_.drawText(QPointF(x0 + x[static_cast<size_t>(i)], y0), QString(shown.at(i)));
  }
  painter_.restore();

  if (s.textAlign & TA_UPDATECP) {
    const double logical = width * scale / unitX;
    if ((s.textAlign & TA_HMASK) == 0)
      state_.position.rx() += logical;
    else if ((s.textAlign & TA_HMASK) == TA_RIGHT)
      state_.position.rx() -= logical;
  }
  End(paint);
}

}  // namespace orv::mf
