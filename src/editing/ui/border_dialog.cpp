/*
 * Builds the border options window and turns its controls into values for the caller. The
 * constructor sets up the controls, routes a click on the swatch through ChooseColor to SetColor,
 * and starts with width 20, white and a rectangle. OK closes the window without checking the
 * width, so the caller has to test the result of BorderWidth.
 */
#include "editing/ui/border_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/typed_digits.h"

namespace orv {

TfrmBorder::TfrmBorder(QWidget* parent) : QDialog(parent) {
  setObjectName("frmBorder");
  setWindowTitle("Border Options");
  ChooseColor = [this](const QColor& c) { return QColorDialog::getColor(c, this); };
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  width_ = new QLineEdit("20", this);
  width_->setObjectName("Edit1");
  AcceptTypedDigitsOnly(width_, false);
  form->addRow(new QLabel("Width (pixels)", this), width_);
  swatch_ = new QPushButton(this);
  swatch_->setObjectName("Shape1");
  swatch_->setFixedSize(48, 24);
  form->addRow(new QLabel("Color", this), swatch_);
  layout->addLayout(form);
  auto* shape = new QGroupBox(" Shape ", this);
  auto* shapeLayout = new QVBoxLayout(shape);
  rectangle_ = new QRadioButton("Rectangle", shape);
  rectangle_->setObjectName("RadioButton1");
  rectangle_->setChecked(true);
  ellipse_ = new QRadioButton("Ellipse", shape);
  ellipse_->setObjectName("RadioButton2");
  shapeLayout->addWidget(rectangle_);
  shapeLayout->addWidget(ellipse_);
  layout->addWidget(shape);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(swatch_, &QPushButton::clicked, this, [this] {
    // An empty ChooseColor acts like a cancelled dialog: the invalid colour leaves the present
    // one.
    const QColor chosen = ChooseColor ? ChooseColor(color_) : QColor();
    if (chosen.isValid()) SetColor(chosen);
  });
  // Runs once swatch_ exists, so that the button's style matches color_ from the start.
  SetColor(Qt::white);
}

void TfrmBorder::SetColor(const QColor& c) {
  color_ = c;
  swatch_->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(c.name()));
}

TColor TfrmBorder::Color() const {
  // Alpha is dropped; the result carries the three 8-bit channels.
  return RGB(static_cast<uint8_t>(color_.red()), static_cast<uint8_t>(color_.green()),
             static_cast<uint8_t>(color_.blue()));
}

bool TfrmBorder::Oval() const {
  return ellipse_->isChecked();
}

bool TfrmBorder::BorderWidth(int& width, QString& message) const {
  // The message is set only when the text is refused; success leaves it as it was.
  if (WholeNumber(width_->text(), width)) return true;
  message = NotAnIntegerMessage(width_->text());
  return false;
}

}  // namespace orv
