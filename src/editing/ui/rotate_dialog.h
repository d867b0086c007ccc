#pragma once
// TfRotate: the angle of the editor's "Arbitrary..." rotation, typed in whole degrees, clockwise
// or counter-clockwise.
#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace orv {

class TfRotate : public QDialog {
 public:
  explicit TfRotate(QWidget* parent = nullptr);
  QLineEdit* Edit() const { return edit_; }
  QRadioButton* CounterClockwise() const { return ccw_; }
  // The clockwise angle in degrees; false (and the message) when the edit holds no whole number.
  bool Angle(double& angle, QString& message) const;

 private:
  QLineEdit* edit_;
  QRadioButton* cw_;
  QRadioButton* ccw_;
};

}  // namespace orv
