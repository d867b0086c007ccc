/*
 * Asks for a new width and height and hands them back as two integers. SetOriginal has to run
 * before the dialog is shown, because it fills the edits and stores the size from which
 * proportions are worked out. While the box is checked, finishing one edit rewrites the other;
 * after OK the caller reads both through NewSize.
 */
#include "editing/ui/resize_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editing/editor_commands.h"
#include "ui/typed_digits.h"

namespace orv {

TfrmResize::TfrmResize(QWidget* parent) : QDialog(parent) {
  setObjectName("frmResize");
  setWindowTitle("Resize");
  auto* layout = new QVBoxLayout(this);
  auto* original = new QGroupBox("Original Size", this);
  auto* originalForm = new QFormLayout(original);
  originalWidth_ = new QLabel(original);
  originalWidth_->setObjectName("lblWidth");
  originalHeight_ = new QLabel(original);
  originalHeight_->setObjectName("lblHeight");
  originalForm->addRow("Width:", originalWidth_);
  originalForm->addRow("Height:", originalHeight_);
  layout->addWidget(original);
  auto* next = new QGroupBox("New Size", this);
  auto* nextForm = new QFormLayout(next);
  width_ = new QLineEdit(next);
  width_->setObjectName("eWidth");
  height_ = new QLineEdit(next);
  height_->setObjectName("eHeight");
  AcceptTypedDigitsOnly(width_, true);
  AcceptTypedDigitsOnly(height_, true);
  nextForm->addRow("Width:", width_);
  nextForm->addRow("Height:", height_);
  layout->addWidget(next);
  constrain_ = new QCheckBox("Constrain Proportions", this);
  constrain_->setObjectName("cbConstrain");
  constrain_->setChecked(true);
  layout->addWidget(constrain_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // editingFinished comes on Enter or loss of focus, not from setText, so the two handlers cannot
  // set each other off.
  connect(width_, &QLineEdit::editingFinished, this, [this] { WidthLeft(); });
  connect(height_, &QLineEdit::editingFinished, this, [this] { HeightLeft(); });
}

void TfrmResize::SetOriginal(int width, int height) {
  oldWidth_ = width;
  oldHeight_ = height;
  originalWidth_->setText(QString::number(width));
  originalHeight_->setText(QString::number(height));
  width_->setText(QString::number(width));
  height_->setText(QString::number(height));
}

// With an original of 800 x 600, typing 400 calls ConstrainedSide(400, 800, 600), for which the
// proportional height is 300. Text that is no whole number leaves the height as it was.
void TfrmResize::WidthLeft() {
  int w = 0;
  if (constrain_->isChecked() && WholeNumber(width_->text(), w))
    height_->setText(QString::number(ConstrainedSide(w, oldWidth_, oldHeight_)));
}

// The same with the sides swapped: the old height is now the base and the old width is scaled.
void TfrmResize::HeightLeft() {
  int h = 0;
  if (constrain_->isChecked() && WholeNumber(height_->text(), h))
    width_->setText(QString::number(ConstrainedSide(h, oldHeight_, oldWidth_)));
}

// Width is checked first, so two bad edits report only the width. When just the height fails,
// `width` has already been written; callers should use the values only on true.
bool TfrmResize::NewSize(int& width, int& height, QString& message) const {
  if (!WholeNumber(width_->text(), width)) {
    message = NotAnIntegerMessage(width_->text());
    return false;
  }
  if (!WholeNumber(height_->text(), height)) {
    message = NotAnIntegerMessage(height_->text());
    return false;
  }
  return true;
}

}  // namespace orv
