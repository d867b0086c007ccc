#pragma once
// TfrmColorRez: the bit count and palette of the editor's colour-resolution change, with
// diffusion and RGB weighting.
#include <QDialog>
#include <vector>

#include "editing/editor_commands.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orv {

class TfrmColorRez : public QDialog {
 public:
  explicit TfrmColorRez(QWidget* parent = nullptr);

  // The bit count radios (1, 4, 8, 24 bits) and the palette choices of each.
  QRadioButton* BitsRadio(int index) const { return bits_[index]; }
  QRadioButton* Choice(int bitsIndex, int choice) const { return choices_[bitsIndex][choice]; }
  QLineEdit* Colors16() const { return colors16_; }
  QLineEdit* Colors256() const { return colors256_; }
  QCheckBox* SystemColors() const { return systemColors_; }
  QCheckBox* Dithering() const { return dither_; }
  QCheckBox* RGBWeighting() const { return rgbWeighting_; }
  QPushButton* OKButton() const { return ok_; }

  // What the controls say (call only while OK is enabled).
  TColorRezChoice Choice() const;

 private:
  void UpdateOK();
  QRadioButton* AddChoice(int bitsIndex, const char* caption, QWidget* parent);

  QRadioButton* bits_[4] = {};
  std::vector<QRadioButton*> choices_[4];
  QButtonGroup* choiceGroups_[4] = {};
  QLineEdit* colors16_ = nullptr;
  QLineEdit* colors256_ = nullptr;
  QCheckBox* systemColors_ = nullptr;
  QCheckBox* dither_ = nullptr;
  QCheckBox* rgbWeighting_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace orv
