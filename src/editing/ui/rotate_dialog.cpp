/*
 * Asks for a rotation as a whole number of degrees plus a direction, and turns the two into one
 * signed or wrapped angle through ArbitraryAngle. The caller runs the dialog, then calls Angle,
 * which checks the text only at that point.
 */
#include "editing/ui/rotate_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editing/editor_commands.h"
#include "ui/typed_digits.h"

namespace orv {

TfRotate::TfRotate(QWidget* parent) : QDialog(parent) {
  setObjectName("fRotate");
  setWindowTitle("fRotate");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edit_ = new QLineEdit("0", this);
  edit_->setObjectName("Edit1");
  AcceptTypedDigitsOnly(edit_, false);
  form->addRow(new QLabel("Angle:", this), edit_);
  layout->addLayout(form);
  cw_ = new QRadioButton("Clockwise", this);
  cw_->setObjectName("RadioButton1");
  // Radio buttons with the same parent exclude each other, so one is checked from the start and
  // Angle needs to read only ccw_.
  cw_->setChecked(true);
  ccw_ = new QRadioButton("Counter Clockwise", this);
  ccw_->setObjectName("RadioButton2");
  layout->addWidget(cw_);
  layout->addWidget(ccw_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

bool TfRotate::Angle(double& angle, QString& message) const {
  int typed = 0;
  if (!WholeNumber(edit_->text(), typed)) {
    message = NotAnIntegerMessage(edit_->text());
    return false;
  }
  // Typing 90 with Counter Clockwise chosen passes (90, true); `angle` is left untouched when the
  // text fails the check above.
  angle = ArbitraryAngle(typed, ccw_->isChecked());
  return true;
}

}  // namespace orv
