/*
 * Lets the user pick a bit count, a palette and the dithering, and returns them as one
 * TColorRezChoice. The constructor builds one box per bit count; AddChoice fills it with radio
 * buttons whose order must match the palette lists in kKinds, with Optimized last. Clicking a
 * palette or typing a colour count also selects the matching bit count. UpdateOK keeps OK disabled
 * while a count is out of range, and Choice reads the controls by index.
 */
#include "editing/ui/color_rez_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/typed_digits.h"

namespace orv {

namespace {

constexpr const char* kBitsCaptions[4] = {
    "1 bit per pixel (max. 2 colors)", "4 bits per pixel (max 16 colors)",
    "8 bits per pixel (max 256 colors)", "24 bits per pixel (true-color)"};
// Shares its index 0..3 with kBitsCaptions, kKinds, bits_ and choices_, so a change of order here
// must be made in them too.
constexpr TBitCount kBits[4] = {TBitCount::bc1, TBitCount::bc4, TBitCount::bc8, TBitCount::bc24};

// The fixed palettes of each bit count in the order of their choices; the last choice of the
// first three bit counts is "Optimized".
const std::vector<TPaletteIdent> kKinds[4] = {
    {TPaletteIdent::pBlackWhite},
    {TPaletteIdent::pGray4, TPaletteIdent::pSysGray4, TPaletteIdent::pGray16, TPaletteIdent::pSys16},
    {TPaletteIdent::pGray236, TPaletteIdent::pGray256, TPaletteIdent::pSpecial125,
     TPaletteIdent::pSpecial216, TPaletteIdent::pSpecial252},
    {}};

bool CountIn(const QLineEdit* edit, int lo, int hi) {
  int v = 0;
  return WholeNumber(edit->text(), v) && v >= lo && v <= hi;
}

}  // namespace

// The button group for bitsIndex must exist before the call. The clicked signal fires for the
// user's clicks and not for setChecked, so the defaults set in the constructor leave the bit count
// alone.
QRadioButton* TfrmColorRez::AddChoice(int bitsIndex, const char* caption, QWidget* parent) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(QString("Choice%1_%2").arg(bitsIndex).arg(choices_[bitsIndex].size()));
  choiceGroups_[bitsIndex]->addButton(r);
  choices_[bitsIndex].push_back(r);
  // Picking a palette picks its bit count.
  connect(r, &QRadioButton::clicked, this, [this, bitsIndex] { bits_[bitsIndex]->setChecked(true); });
  return r;
}

TfrmColorRez::TfrmColorRez(QWidget* parent) : QDialog(parent) {
  setObjectName("frmColorRez");
  setWindowTitle("Color Resolution");
  auto* layout = new QVBoxLayout(this);
  // Button groups replace Qt's exclusivity among siblings: the bit buttons sit in four boxes yet
  // exclude one another, while the palette buttons in a box keep their own selection beside its
  // bit button.
  auto* bitsGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    bits_[i] = new QRadioButton(kBitsCaptions[i], box);
    bits_[i]->setObjectName(QString("Bits%1").arg(i));
    bitsGroup->addButton(bits_[i]);
    grid->addWidget(bits_[i], 0, 0, 1, 3);
    choiceGroups_[i] = new QButtonGroup(this);
    if (i == 0) {
      // The caption shows one ampersand.
      AddChoice(i, "Black&&White", box)->setChecked(true);
      AddChoice(i, "Optimized", box);
    } else if (i == 1) {
      for (const char* c : {"Grayscale 4", "Grayscale 4 (system)", "Grayscale 16", "System 16"})
        AddChoice(i, c, box);
      choices_[i][3]->setChecked(true);
      AddChoice(i, "Optimized", box);
      colors16_ = new QLineEdit("16", box);
      colors16_->setObjectName("eColors16");
    } else if (i == 2) {
      for (const char* c :
           {"Grayscale 236", "Grayscale 256", "Special 125", "Special 216", "Special 252"})
        AddChoice(i, c, box);
      AddChoice(i, "Optimized", box)->setChecked(true);
      colors256_ = new QLineEdit("252", box);
      colors256_->setObjectName("eColors256");
      systemColors_ = new QCheckBox("Include 16 system colors", box);
      systemColors_->setObjectName("cbSystemColors");
      systemColors_->setChecked(true);
    }
    int row = 1;
    for (QRadioButton* r : choices_[i]) grid->addWidget(r, row++, 1);
    // After the loop, row is one past the last choice, so row - 1 is the Optimized line: here five
    // choices fill rows 1 to 5 and the edit goes on row 5.
    if (i == 1) {
      grid->addWidget(new QLabel("Colors (2...16)", box), row - 1, 2);
      grid->addWidget(colors16_, row - 1, 3);
    }
    if (i == 2) {
      grid->addWidget(new QLabel("Colors (2...256)", box), row - 1, 2);
      grid->addWidget(colors256_, row - 1, 3);
      grid->addWidget(systemColors_, row, 1, 1, 3);
    }
    layout->addWidget(box);
  }
  bits_[3]->setChecked(true);
  // Typing a count picks its bit count and its optimised palette.
  for (auto [edit, index] : {std::pair{colors16_, 1}, std::pair{colors256_, 2}})
    connect(edit, &QLineEdit::textEdited, this, [this, index] {
      // textEdited fires for typing and not for setText, so filling the edit from code would not
      // change the selection.
      bits_[index]->setChecked(true);
      choices_[index].back()->setChecked(true);
    });
  dither_ = new QCheckBox("Dithering", this);
  dither_->setObjectName("cbDither");
  dither_->setChecked(true);
  rgbWeighting_ = new QCheckBox("RGB weighting", this);
  rgbWeighting_->setObjectName("cbRGBWeighting");
  rgbWeighting_->setChecked(true);
  layout->addWidget(dither_);
  layout->addWidget(rgbWeighting_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(colors16_, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  connect(colors256_, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
  UpdateOK();
}

void TfrmColorRez::UpdateOK() {
  // Both counts are checked whichever bit count is selected, so a 1 in the 16-colour edit disables
  // OK even with 24 bits chosen.
  ok_->setEnabled(CountIn(colors16_, 2, 16) && CountIn(colors256_, 2, 256));
}

TColorRezChoice TfrmColorRez::Choice() const {
  TColorRezChoice c;
  int bitsIndex = 3;
  for (int i = 0; i < 4; ++i)
    if (bits_[i]->isChecked()) bitsIndex = i;
  c.bits = kBits[bitsIndex];
  c.dither = dither_->isChecked();
  c.rgbWeighting = rgbWeighting_->isChecked();
  // True colour has no palette choice, so the palette fields keep their defaults.
  if (bitsIndex == 3) return c;
  const std::vector<QRadioButton*>& choices = choices_[bitsIndex];
  size_t picked = 0;
  for (size_t k = 0; k < choices.size(); ++k)
    if (choices[k]->isChecked()) picked = k;
  // Optimized has no entry in kKinds, so it must be caught before the lookup: with 8 bits there
  // are six choices, index 5 is Optimized and index 3 gives pSpecial216.
  if (picked + 1 == choices.size()) {
    int count = 2;
    if (bitsIndex == 1) WholeNumber(colors16_->text(), count);
    if (bitsIndex == 2) WholeNumber(colors256_->text(), count);
    c.optimizedColors = count;
    c.addSystemColors = bitsIndex == 2 && systemColors_->isChecked();
  } else {
    c.kind = kKinds[bitsIndex][picked];
  }
  return c;
}

}  // namespace orv
