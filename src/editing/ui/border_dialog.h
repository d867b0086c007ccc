#pragma once
// TfrmBorder: "Border Options", the width, colour and shape of the editor's border.
#include <QColor>
#include <QDialog>
#include <functional>

#include "engine/color.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orv {

class TfrmBorder : public QDialog {
 public:
  explicit TfrmBorder(QWidget* parent = nullptr);
  QLineEdit* WidthEdit() const { return width_; }
  QPushButton* ColorSwatch() const { return swatch_; }
  QRadioButton* Ellipse() const { return ellipse_; }
  TColor Color() const;
  void SetColor(const QColor& c);
  bool Oval() const;
  // The border width; false (and the message) when the edit holds no whole number.
  bool BorderWidth(int& width, QString& message) const;
  // Asks for a colour (the colour dialog by default); an invalid colour keeps the old one.
  std::function<QColor(const QColor&)> ChooseColor;

 private:
  QLineEdit* width_;
  QPushButton* swatch_;
  QRadioButton* rectangle_;
  QRadioButton* ellipse_;
  QColor color_ = Qt::white;
};

}  // namespace orv
