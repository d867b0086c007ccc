#pragma once
// The contact sheets' text, measured and drawn with Qt. Fonts are sized as the Windows screen
// sized them (96 pixels per inch), so a sheet's layout does not depend on the display; "Arial"
// and "Times New Roman" are found through fontconfig (Liberation Sans and Serif).
#include <QFont>
#include <string>

#include "tools/contact_sheet.h"

namespace orv {

// A font's height in pixels for its size in points on a 96-dpi screen: MulDiv(points, 96, 72).
int SheetFontPixels(int points);

// The Qt font for a sheet font (needs a QGuiApplication).
QFont SheetQFont(const TSheetFont& font);

// Draws through a TPGCanvas over only the rectangle the text can touch (its clip rectangle, or
// the text's own box), so each caption costs only its own pixels. Needs a QGuiApplication.
class TSheetTextPainter : public TSheetText {
 public:
  int TextWidth(const TSheetFont& font, const std::string& text) override;
  int TextHeight(const TSheetFont& font, const std::string& text) override;
  void DrawText(TPixelGraphic& sheet, const TSheetFont& font, int x, int y, const std::string& text,
                const TSheetRect* clip) override;
};

// Fonts need a QGuiApplication: a program without any Qt application (orvella-cli) gets an
// offscreen one, made once and kept until the program ends. Does nothing when one exists.
void EnsureFontApplication();

}  // namespace orv
