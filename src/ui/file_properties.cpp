/*
 * Shows one file's facts in a dialog that is built once and refilled each time it is shown. The
 * constructor lays out captions, empty value labels and a preview over a painted background. On
 * showing, FormShow reads the file named by fileName_ and fills the labels, then ShowExifFacts
 * places the camera rows and sets the window's height. The path therefore has to be set before the
 * dialog is shown.
 */
#include "ui/file_properties.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <memory>

#include "engine/pixel_graphic.h"
#include "formats/exif_facts.h"
#include "formats/format_registry.h"
#include "ui/pg_image.h"

namespace orv {

namespace {

constexpr int kClientWidth = 364, kClientHeight = 254;
constexpr int kRowHeight = 17, kTop = 10, kCaptionLeft = 10, kValueLeft = 96;

// The captions from the top, and the object names of the captions and of their values.
struct TRow {
  const char* caption;
  const char* captionName;
  const char* valueName;
};
// The order is fixed by TValue, whose members index values_, so a row added or moved here needs
// the same change there and in the size of values_.
constexpr TRow kRows[] = {
    {"FileName", "Label20", "Label17"},     {"File Date", "Label9", "Label1"},
    {"File Size", "Label21", "Label22"},    {"Type", "Label10", "Label2"},
    {"SubType", "Label11", "Label3"},       {"Options", "Label12", "Label4"},
    {"Width", "Label13", "Label5"},         {"Height", "Label14", "Label6"},
    {"Colors", "Label15", "Label7"},        {"BitsPerPixel", "Label16", "Label8"},
    {"GraphicCount", "Label18", "Label19"},
};
// The EXIF rows start below the preview and span the window.
constexpr int kExifTop = 256;
constexpr TRow kExifRows[] = {
    {"Camera", "lbExifCamera", "lbExifCameraValue"},
    {"Date Taken", "lbExifDate", "lbExifDateValue"},
    {"Exposure", "lbExifExposure", "lbExifExposureValue"},
    {"Focal Length", "lbExifFocal", "lbExifFocalValue"},
    {"Orientation", "lbExifOrientation", "lbExifOrientationValue"},
};
// The height with all EXIF rows on show: 256 + 5 * 17 + 40 = 381. ShowExifFacts uses the same sum
// with the rows it shows, so the background is tall enough for each case.
constexpr int kMostHeight = kExifTop + static_cast<int>(std::size(kExifRows)) * kRowHeight + 40;

// Indexes into values_, in the order of kRows. vCount is the GraphicCount row, index 10, and not
// the number of members.
enum TValue {
  vName,
  vDate,
  vSize,
  vType,
  vSubType,
  vOptions,
  vWidth,
  vHeight,
  vColors,
  vBits,
  vCount
};

QLabel* MakeLabel(QWidget* parent, const char* text, const char* name, const char* color, int x,
                  int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setStyleSheet(QString("color: %1; background: transparent;").arg(color));
  label->move(x, y);
  return label;
}

}  // namespace

TfrmFileProp::TfrmFileProp(QWidget* parent) : QDialog(parent) {
  setObjectName("frmFileProp");
  setWindowTitle("Image Properties");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  // Made before the labels, the preview and the button, because Qt stacks later siblings on top
  // and the background would otherwise cover them.
  pgImage1_ = new TPGImage(this);
  pgImage1_->setObjectName("PGImage1");
  pgImage1_->setFrameShape(QFrame::NoFrame);
  pgImage1_->setGeometry(0, 0, kClientWidth, kClientHeight);
  // The background is taller than the window; it never scrolls.
  pgImage1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pgImage1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The background runs from dark red on the left to black on the right.
  // Tall enough for the EXIF rows; the window shows what its height allows.
  auto gradient = std::make_unique<TPixelGraphic>();
  gradient->SetSize(kClientWidth, kMostHeight, TBitCount::bc24);
  // Red falls with x alone: 140 at x = 0, 70 at x = 182 and 1 at x = 363. The product comes before
  // the integer division, which would otherwise round each step to 0.
  for (int x = 0; x < kClientWidth; ++x)
    for (int y = 0; y < kMostHeight; ++y)
      gradient->SetPixels(x, y,
                          RGB(static_cast<uint32_t>(140 + x * (0 - 140) / kClientWidth), 0, 0));
  pgImage1_->TakePixelGraphic(std::move(gradient));

  for (size_t i = 0; i < std::size(kRows); ++i) {
    const int y = kTop + static_cast<int>(i) * kRowHeight;
    MakeLabel(this, kRows[i].caption, kRows[i].captionName, "yellow", kCaptionLeft, y);
    values_[i] = MakeLabel(this, "", kRows[i].valueName, "white", kValueLeft, y);
    // The first three values may run to 6 pixels from the window's edge. From Type on they are 150
    // wide and end at x = 246, just short of the preview at 248.
    values_[i]->setFixedWidth(i < vType ? kClientWidth - kValueLeft - 6 : 150);
  }
  for (size_t i = 0; i < std::size(kExifRows); ++i) {
    const int y = kExifTop + static_cast<int>(i) * kRowHeight;
    // These captions are kept, unlike those above, because ShowExifFacts hides and moves them.
    exifCaptions_[i] =
        MakeLabel(this, kExifRows[i].caption, kExifRows[i].captionName, "yellow", kCaptionLeft, y);
    exifValues_[i] = MakeLabel(this, "", kExifRows[i].valueName, "white", kValueLeft, y);
    exifValues_[i]->setFixedWidth(kClientWidth - kValueLeft - 6);
  }

  pgImage2_ = new TPGImage(this);
  pgImage2_->setObjectName("PGImage2");
  pgImage2_->setGeometry(248, 128, 105, 121);
  pgImage2_->SetStretch(TStretch::sAlwaysKAR);
  pgImage2_->SetPicBoxColor(Qt::black);
  pgImage2_->SetUprightPhotos(true);
  QPalette black = pgImage2_->palette();
  black.setColor(QPalette::Window, Qt::black);
  pgImage2_->setPalette(black);
  pgImage2_->SetUseThread(false);
  pgImage2_->SetReadWarningAction(TPGWarningAction::pgwaIgnore);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("BitBtn1");
  ok_->setDefault(true);
  ok_->move(kCaptionLeft, kClientHeight - ok_->sizeHint().height() - 8);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Comes last because it resizes the background and moves ok_, so both must exist.
  ShowExifFacts({});
}

// Shows the facts that have text and closes the gaps between them. With only a camera and an
// exposure, the rows stand at y = 256 and 273, and the window is 256 + 2 * 17 + 40 = 330 high.
void TfrmFileProp::ShowExifFacts(const TExifFacts& facts) {
  // In the order of kExifRows, since one index picks the text, the caption and the value label.
  const std::string texts[] = {facts.Camera, facts.DateTaken, facts.Exposure, facts.FocalLength,
                               OrientationText(facts.Orientation)};
  int shown = 0;
  for (size_t i = 0; i < std::size(texts); ++i) {
    const bool has = !texts[i].empty();
    exifCaptions_[i]->setVisible(has);
    exifValues_[i]->setVisible(has);
    exifValues_[i]->setText(QString::fromStdString(texts[i]));
    if (!has) continue;
    const int y = kExifTop + shown++ * kRowHeight;
    exifCaptions_[i]->move(kCaptionLeft, y);
    exifValues_[i]->move(kValueLeft, y);
  }
  // The window grows by the rows it shows, and the OK button stays at its foot.
  const int height = shown == 0 ? kClientHeight : kExifTop + shown * kRowHeight + 40;
  setFixedSize(kClientWidth, height);
  pgImage1_->setGeometry(0, 0, kClientWidth, height);
  ok_->move(kCaptionLeft, height - ok_->sizeHint().height() - 8);
}

// An empty file and one of 1023 bytes both read "1K"; 1024 bytes read "2K".
QString TfrmFileProp::SizeText(int64_t bytes) {
  return QString::number(bytes / 1024 + 1) + "K";
}

void TfrmFileProp::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmFileProp::FormShow() {
  values_[vName]->setText(QString::fromStdString(fileName_));
  TFileInfo info;
  const bool known = GetFileInfo(fileName_, 0, info);
  const QFileInfo file(QString::fromStdString(fileName_));
  // The dialog is reused, so a file that does not exist would otherwise show the date and size of
  // the one before.
  values_[vDate]->clear();
  values_[vSize]->clear();
  bool preview = false;
  if (file.exists()) {
    const QDateTime when = file.lastModified();
    // The date follows the user's locale, while the time is always English with AM or PM: 15:07
    // becomes " 3:07 PM".
    values_[vDate]->setText(QLocale().toString(when.date(), QLocale::ShortFormat) +
                            QLocale(QLocale::English).toString(when.time(), " h:mm AP"));
    values_[vSize]->setText(SizeText(file.size()));
    // A preview needs a header that could be read as well as a size below the limit. Without one,
    // pgImage2_ is only hidden and keeps its earlier picture.
    preview = known && file.size() < kPreviewLimit;
  }
  pgImage2_->setVisible(preview);
  if (preview) {
    try {
      pgImage2_->LoadFromFile(fileName_);
    } catch (const std::exception&) {
      pgImage2_->hide();  // the header was readable, the pixels are not: no preview
    }
  }
  values_[vType]->setText(QString::fromStdString(info.Type));
  values_[vSubType]->setText(QString::fromStdString(info.Info.SubType));
  values_[vOptions]->setText(QString::fromStdString(info.Info.Options));
  values_[vWidth]->setText(QString::number(info.Info.Width));
  values_[vHeight]->setText(QString::number(info.Info.Height));
  values_[vColors]->setText(QString::fromStdString(info.Info.Colors));
  values_[vBits]->setText(QString::number(info.Info.BitsPerPixel));
  // Without a readable header the count is 0, whatever info holds.
  values_[vCount]->setText(QString::number(known ? info.Info.GraphicCount : 0));
  ShowExifFacts(ReadExifFacts(fileName_));
}

}  // namespace orv
