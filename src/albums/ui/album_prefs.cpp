/*
 * Builds the frame setup dialog in code and converts between its controls and a TFrameSetup. The
 * controls themselves hold the current setup: SetSetup fills them, Setup reads them at any time,
 * whether or not the dialog is showing. A caption option clicked by the user is also passed on at
 * once through a callback.
 */
#include "albums/ui/album_prefs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orv {

namespace {

QSpinBox* NumberBox(QWidget* parent, const char* name, int low, int high, int step) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(low, high);
  box->setSingleStep(step);
  return box;
}

}  // namespace

TfAPrefs::TfAPrefs(QWidget* parent) : QDialog(parent) {
  setObjectName("fAPrefs");
  setWindowTitle("Frame Setup");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The layout holds at most six rows and six columns.
  rows_ = NumberBox(this, "Rows", 1, 6, 1);
  cols_ = NumberBox(this, "Cols", 1, 6, 1);
  border_ = NumberBox(this, "Border", 10, 500, 10);
  form->addRow("Rows per page:", rows_);
  form->addRow("Columns per page:", cols_);
  form->addRow("Frame border (printer dots):", border_);
  layout->addLayout(form);
  printFrames_ = new QCheckBox("Print Frames", this);
  printFrames_->setObjectName("cbPrintFrames");
  layout->addWidget(printFrames_);

  auto* group = new QGroupBox("Caption Options", this);
  group->setObjectName("rgCaption");
  auto* groupLayout = new QVBoxLayout(group);
  caption_ = new QButtonGroup(this);
  // The button ids are the CaptionOption values, so the order of the texts must stay 0 none, 1
  // file name, 2 caption.
  int id = 0;
  for (const char* text : {"None", "Filename", "Caption"}) {
    auto* radio = new QRadioButton(text, group);
    radio->setObjectName(QString("rgCaption%1").arg(id));
    caption_->addButton(radio, id++);
    groupLayout->addWidget(radio);
  }
  layout->addWidget(group);
  // idClicked follows a user's click and not setChecked, which keeps SetSetup from calling the
  // callback.
  connect(caption_, &QButtonGroup::idClicked, this, [this](int option) {
    if (OnCaptionOptionChosen) OnCaptionOptionChosen(option);
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // Needs all the controls above to exist, and leaves one caption button checked from the start.
  SetSetup(TFrameSetup{});
}

TFrameSetup TfAPrefs::Setup() const {
  TFrameSetup setup;
  setup.Rows = rows_->value();
  setup.Cols = cols_->value();
  setup.Border = border_->value();
  setup.PrintFrames = printFrames_->isChecked();
  // checkedId is -1 when no button is checked; that counts as no caption.
  setup.CaptionOption = std::max(0, caption_->checkedId());
  return setup;
}

void TfAPrefs::SetSetup(const TFrameSetup& setup) {
  rows_->setValue(ClampAlbumGrid(setup.Rows));
  cols_->setValue(ClampAlbumGrid(setup.Cols));
  // No clamp is needed here, as the spin box holds the value to its own range of 10 to 500.
  border_->setValue(setup.Border);
  printFrames_->setChecked(setup.PrintFrames);
  if (QAbstractButton* button = caption_->button(std::clamp(setup.CaptionOption, 0, 2)))
    button->setChecked(true);
}

}  // namespace orv
