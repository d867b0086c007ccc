#include "platform/sheet_text.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <QString>
#include <algorithm>
#include <mutex>

#include "platform/pg_draw.h"

namespace orv {

namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

// Room round a text's box for what its glyphs overhang (italics, antialiased edges).
constexpr int kOverhang = 3;

}  // namespace

int SheetFontPixels(int points) {
  // MulDiv rounds the quotient to nearest, halves away from zero.
  const long long product = static_cast<long long>(points) * 96;
  return static_cast<int>(product >= 0 ? (product + 36) / 72 : (product - 36) / 72);
}

QFont SheetQFont(const TSheetFont& font) {
  QFont f(Text(font.name));
  f.setPixelSize(std::max(1, SheetFontPixels(font.size)));
  f.setBold(font.bold);
  f.setItalic(font.italic);
  // Whole-pixel advances and stems on the pixel grid, as the screen fonts measured and drew.
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

int TSheetTextPainter::TextWidth(const TSheetFont& font, const std::string& text) {
  return QFontMetrics(SheetQFont(font)).horizontalAdvance(Text(text));
}

int TSheetTextPainter::TextHeight(const TSheetFont& font, const std::string&) {
  // The line's height, as a text extent gives it, whatever the characters.
  return QFontMetrics(SheetQFont(font)).height();
}

void TSheetTextPainter::DrawText(TPixelGraphic& sheet, const TSheetFont& font, int x, int y,
                                 const std::string& text, const TSheetRect* clip) {
  const QFont qfont = SheetQFont(font);
  const QFontMetrics metrics(qfont);
  const QString line = Text(text);
  const int baseline = y + metrics.ascent();
  QRect region;
  if (clip != nullptr) {
    region = QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
  } else {
    region = metrics.boundingRect(line)
                 .translated(x, baseline)
                 .united(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()))
                 .adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
  }
  if (region.isEmpty()) return;
  TPGCanvas canvas(sheet, region);
  QPainter& p = canvas.Painter();
  if (!p.isActive()) return;
  p.setFont(qfont);
  p.setPen(QColor(GetRValue(font.color), GetGValue(font.color), GetBValue(font.color)));
  p.setBackgroundMode(Qt::TransparentMode);
  if (clip != nullptr) p.setClipRect(region);
  p.drawText(x, baseline, line);
  canvas.Release();
}

void EnsureFontApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static std::once_flag once;
  std::call_once(once, [] {
    static int argc = 3;
    static char name[] = "orvella", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    new QGuiApplication(argc, argv);
  });
}

}  // namespace orv
