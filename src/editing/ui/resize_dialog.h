#pragma once
// TfrmResize: the new size of the editor's picture, with its proportions kept on request.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orv {

class TfrmResize : public QDialog {
 public:
  explicit TfrmResize(QWidget* parent = nullptr);
  // Shows the picture's size as the original and as the starting new size.
  void SetOriginal(int width, int height);
  QLineEdit* WidthEdit() const { return width_; }
  QLineEdit* HeightEdit() const { return height_; }
  QCheckBox* Constrain() const { return constrain_; }
  // The new size; false (and the message) when an edit holds no whole number.
  bool NewSize(int& width, int& height, QString& message) const;

 private:
  void WidthLeft();
  void HeightLeft();

  QLabel* originalWidth_;
  QLabel* originalHeight_;
  QLineEdit* width_;
  QLineEdit* height_;
  QCheckBox* constrain_;
  int oldWidth_ = 0, oldHeight_ = 0;
};

}  // namespace orv
