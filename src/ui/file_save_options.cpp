/*
 * Edits the program's file options in a dialog and stores them only when they are valid. The
 * constructor builds the widgets and gives each input an object name; those names are the only
 * link to LoadFrom, which puts options into the widgets, and Options, which reads and checks them.
 * EditFileOptions runs the whole round on the global FileOptions: load, show, read back, assign.
 * Accept sits between the OK button and closing, so a bad number keeps the dialog open.
 */
#include "ui/file_save_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace orv {

namespace {

// Radio buttons in a group box, one per value; the box's layout is returned for extra rows.
QVBoxLayout* RadioGroup(QWidget* parent, QLayout* into, const char* caption,
                        std::initializer_list<std::pair<const char*, const char*>> buttons) {
  auto* box = new QGroupBox(caption, parent);
  auto* layout = new QVBoxLayout(box);
  // A QButtonGroup is exclusive by default, so checking one radio clears the others of its box.
  // None is checked until LoadFrom runs.
  auto* group = new QButtonGroup(box);
  for (const auto& [name, text] : buttons) {
    auto* radio = new QRadioButton(text, box);
    // LoadFrom and Options find the button by this name, so a change here must be made there too.
    radio->setObjectName(name);
    group->addButton(radio);
    layout->addWidget(radio);
  }
  into->addWidget(box);
  return layout;
}

// The field takes any text; what was typed is judged in Options, when OK is pressed.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(70);
  return edit;
}

// Accepts plain decimal digits with blanks around them. " 72 " gives 72; an empty text, "-1", "+5"
// and "4294967296", which is too big for 32 bits, fail. "12x" fails because parsing stops before
// the end, yet value is then already 12, so callers must not use it after a false result.
bool ParseUnsigned(const QString& text, uint32_t& value) {
  const std::string s = text.trimmed().toStdString();
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Builds the widgets without loading any options, so LoadFrom has to run before the dialog is
// shown.
TfrmFileSaveOptions::TfrmFileSaveOptions(QWidget* parent) : QDialog(parent) {
  setObjectName("frmFileSaveOptions");
  setWindowTitle("File Save Options");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // A replaceable default: Accept reports problems through this function, so a caller can put its
  // own in place of the message box.
  ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  auto* layout = new QVBoxLayout(this);

  auto* jpg = new QGroupBox("JPG", this);
  auto* jpgLayout = new QGridLayout(jpg);
  auto* write = new QHBoxLayout;
  RadioGroup(jpg, write, "Write",
             {{"JPEGWIntFastRB", "Integer, fast"},
              {"JPEGWIntPreciseRB", "Integer, precise"},
              {"JPEGWFloatRB", "Floating point"}});
  RadioGroup(jpg, write, "Read",
             {{"JPEGRIntFastRB", "Integer, fast"},
              {"JPEGRIntPreciseRB", "Integer, precise"},
              {"JPEGRFloatRB", "Floating point"}});
  jpgLayout->addLayout(write, 0, 0, 1, 3);
  jpgLayout->addWidget(new QLabel("Image Quality", jpg), 1, 0, 1, 3);
  jpgLayout->addWidget(new QLabel("Lowest", jpg), 2, 0);
  auto* quality = new QSlider(Qt::Horizontal, jpg);
  quality->setObjectName("tbImageQuality");
  // QSlider clamps to its range, so a stored quality of 0 is shown, and read back, as 1. The upper
  // end also keeps the value within the uint8_t that Options casts it to.
  quality->setRange(1, 100);
  jpgLayout->addWidget(quality, 2, 1);
  jpgLayout->addWidget(new QLabel("Highest", jpg), 2, 2);
  auto* progressive = new QCheckBox("Progressive", jpg);
  progressive->setObjectName("JPEGWProgressiveCB");
  jpgLayout->addWidget(progressive, 3, 0, 1, 3);
  layout->addWidget(jpg);

  auto* pxmRow = new QHBoxLayout;
  RadioGroup(this, pxmRow, "PBM, PGM, PPM",
             {{"PXMBinaryRB", "Write binary"}, {"PXMASCIIRB", "Write ASCII"}});
  layout->addLayout(pxmRow);

  auto* tif = new QGroupBox("TIF", this);
  auto* tifLayout = new QGridLayout(tif);
  auto* tifRow1 = new QHBoxLayout;
  RadioGroup(tif, tifRow1, "Write compression",
             {{"TIFFCompNoneRB", "None"}, {"TIFFCompPackBitsRB", "PackBits"}});
  RadioGroup(tif, tifRow1, "Write true color as ", {{"TIFFRGBRB", "RGB"}, {"TIFFCMYKRB", "CMYK"}});
  auto* tifRow2 = new QHBoxLayout;
  RadioGroup(tif, tifRow2, "Grayscale (2, 16, 256)",
             {{"TIFFBlackIsZeroRB", "BlackIsZero"}, {"TIFFWhiteIsZeroRB", "WhiteIsZero"}});
  RadioGroup(tif, tifRow2, "Byte order", {{"TIFFByteOrderIRB", "I"}, {"TIFFByteOrderMRB", "M"}});
  auto* tifRow3 = new QHBoxLayout;
  // The layout is kept so that the two fraction rows can go under the unit buttons in the same
  // box.
  QVBoxLayout* resolution = RadioGroup(tif, tifRow3, "Resolution",
                                       {{"TIFFResNoneRB", "No unit"},
                                        {"TIFFResInchRB", "Inch"},
                                        {"TIFFResCentimeterRB", "Centimeter"}});
  // Each resolution is a fraction of two whole numbers, so "300 / 1" is entered in two fields,
  // with one row for each direction.
  for (const auto& [caption, numerator, denominator] :
       {std::tuple{"Horiz.:", "TIFFResHorizNEdit", "TIFFResHorizDEdit"},
        std::tuple{"Vert.:", "TIFFResVertNEdit", "TIFFResVertDEdit"}}) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, tif));
    row->addWidget(NumberEdit(tif, numerator));
    row->addWidget(new QLabel("/", tif));
    row->addWidget(NumberEdit(tif, denominator));
    resolution->addLayout(row);
  }
  tifLayout->addLayout(tifRow1, 0, 0);
  tifLayout->addLayout(tifRow2, 1, 0);
  tifLayout->addLayout(tifRow3, 2, 0);
  layout->addWidget(tif);

  auto* general = new QGroupBox("General", this);
  auto* generalLayout = new QGridLayout(general);
  auto* writeGamma = new QCheckBox("Write Gamma", general);
  writeGamma->setObjectName("WriteGammaCB");
  generalLayout->addWidget(writeGamma, 0, 0, 1, 2);
  generalLayout->addWidget(new QLabel("Screen Gamma", general), 1, 0);
  generalLayout->addWidget(NumberEdit(general, "ScreenGammaEdit"), 1, 1);
  auto* correction = new QCheckBox("Gamma correction on read", general);
  correction->setObjectName("GammaCorrectionOnReadCB");
  generalLayout->addWidget(correction, 2, 0, 1, 2);
  layout->addWidget(general);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Goes to Accept, which checks the input, and not straight to QDialog::accept, which would close
  // the dialog with bad numbers in it.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Read after all groups were added, so the hint covers them; with larger fonts the height grows
  // past 560 and nothing is cut off.
  setFixedSize(400, std::max(560, sizeHint().height()));
}

namespace {

// Searches nested group boxes too. findChild gives null when no child has both this name and this
// type, and the callers use the result at once, so each name must match one set in the
// constructor.
template <class T>
T* Child(const QDialog& d, const char* name) {
  return d.findChild<T*>(name);
}

// QAbstractButton is the common base of radio buttons and check boxes, so one helper serves both.
// For a radio button, checking the new one is enough, as its group clears the old one.
void Check(const QDialog& d, const char* name, bool on = true) {
  Child<QAbstractButton>(d, name)->setChecked(on);
}

bool Checked(const QDialog& d, const char* name) {
  return Child<QAbstractButton>(d, name)->isChecked();
}

// The radio names of the three DCT methods in the order of their values 0, 1, 2.
const char* DctButton(const char* prefix, TJPEGDCTMethod m) {
  // Indexed by the enum value, so "precise" comes first here although the dialog lists "fast"
  // first.
  static const char* const kWrite[] = {"JPEGWIntPreciseRB", "JPEGWIntFastRB", "JPEGWFloatRB"};
  static const char* const kRead[] = {"JPEGRIntPreciseRB", "JPEGRIntFastRB", "JPEGRFloatRB"};
  return (prefix[0] == 'W' ? kWrite : kRead)[static_cast<int>(m)];
}

// The reverse of DctButton: tries each method's radio and returns the one that is checked, or
// IntegerPrecise when none is.
TJPEGDCTMethod CheckedDct(const QDialog& d, const char* prefix) {
  for (auto m :
       {TJPEGDCTMethod::IntegerPrecise, TJPEGDCTMethod::IntegerFast, TJPEGDCTMethod::FloatingPoint})
    if (Checked(d, DctButton(prefix, m))) return m;
  return TJPEGDCTMethod::IntegerPrecise;
}

}  // namespace

// Sets every input from `o`, so nothing typed in an earlier, cancelled showing is left over.
void TfrmFileSaveOptions::LoadFrom(const TFileOptions& o) {
  Check(*this, DctButton("W", o.JPEGWriteDCTMethod));
  Check(*this, DctButton("R", o.JPEGReadDCTMethod));
  Child<QSlider>(*this, "tbImageQuality")->setValue(o.JPEGWriteQuality);
  Check(*this, "JPEGWProgressiveCB", o.JPEGWriteProgressive);
  Check(*this, o.PXMWriteBinary ? "PXMBinaryRB" : "PXMASCIIRB");
  // The dialog offers two choices, so a compression other than PackBits shows as "None" and is
  // stored as none after OK.
  Check(*this, o.TIFFWriteCompression == kTIFFCompressionPackBits ? "TIFFCompPackBitsRB"
                                                                  : "TIFFCompNoneRB");
  Check(*this, o.TIFFWriteCMYK ? "TIFFCMYKRB" : "TIFFRGBRB");
  Check(*this, o.TIFFWriteWhiteIsZero ? "TIFFWhiteIsZeroRB" : "TIFFBlackIsZeroRB");
  Check(*this, o.TIFFWriteMotorola ? "TIFFByteOrderMRB" : "TIFFByteOrderIRB");
  static const char* const kUnits[] = {"TIFFResNoneRB", "TIFFResInchRB", "TIFFResCentimeterRB"};
  // The unit's value is the index: 0 no unit, 1 inch, 2 centimeter.
  Check(*this, kUnits[static_cast<int>(o.TIFFWriteResolutionUnit)]);
  Child<QLineEdit>(*this, "TIFFResHorizNEdit")
      ->setText(QString::number(o.TIFFWriteXResolution.Numerator));
  Child<QLineEdit>(*this, "TIFFResHorizDEdit")
      ->setText(QString::number(o.TIFFWriteXResolution.Denominator));
  Child<QLineEdit>(*this, "TIFFResVertNEdit")
      ->setText(QString::number(o.TIFFWriteYResolution.Numerator));
  Child<QLineEdit>(*this, "TIFFResVertDEdit")
      ->setText(QString::number(o.TIFFWriteYResolution.Denominator));
  Check(*this, "WriteGammaCB", o.WriteGamma);
  Child<QLineEdit>(*this, "ScreenGammaEdit")
      ->setText(QString::number(static_cast<double>(o.ScreenGamma), 'g', 15));
  Check(*this, "GammaCorrectionOnReadCB", o.GammaCorrectionOnRead);
}

// Reads the widgets into a copy of `start`, so options without a widget keep their value. The
// first bad input fills `problem` and returns nullopt; neither `start` nor the global options are
// changed, and on success `problem` is left alone.
std::optional<TFileOptions> TfrmFileSaveOptions::Options(const TFileOptions& start,
                                                         std::string& problem) const {
  TFileOptions o = start;
  o.JPEGWriteDCTMethod = CheckedDct(*this, "W");
  o.JPEGReadDCTMethod = CheckedDct(*this, "R");
  o.JPEGWriteQuality = static_cast<uint8_t>(Child<QSlider>(*this, "tbImageQuality")->value());
  o.JPEGWriteProgressive = Checked(*this, "JPEGWProgressiveCB");
  o.PXMWriteBinary = Checked(*this, "PXMBinaryRB");
  o.TIFFWriteCompression =
      Checked(*this, "TIFFCompPackBitsRB") ? kTIFFCompressionPackBits : kTIFFCompressionNone;
  o.TIFFWriteCMYK = Checked(*this, "TIFFCMYKRB");
  o.TIFFWriteWhiteIsZero = Checked(*this, "TIFFWhiteIsZeroRB");
  o.TIFFWriteMotorola = Checked(*this, "TIFFByteOrderMRB");
  o.TIFFWriteResolutionUnit = Checked(*this, "TIFFResCentimeterRB")
                                  ? TTIFFResolutionUnit::Centimeter
                              : Checked(*this, "TIFFResInchRB") ? TTIFFResolutionUnit::Inch
                                                                : TTIFFResolutionUnit::None;
  // The pairs point into the local copy `o`, so ParseUnsigned writes straight into its field.
  // After a failure that copy is thrown away with whatever was written.
  for (const auto& [edit, field] :
       {std::pair{"TIFFResHorizNEdit", &o.TIFFWriteXResolution.Numerator},
        std::pair{"TIFFResHorizDEdit", &o.TIFFWriteXResolution.Denominator},
        std::pair{"TIFFResVertNEdit", &o.TIFFWriteYResolution.Numerator},
        std::pair{"TIFFResVertDEdit", &o.TIFFWriteYResolution.Denominator}}) {
    if (!ParseUnsigned(Child<QLineEdit>(*this, edit)->text(), *field)) {
      problem = "The TIFF resolution needs whole numbers.";
      return std::nullopt;
    }
  }
  // Checked for both directions even when no unit is chosen, since the fractions are stored either
  // way. A numerator of 0 passes.
  if (o.TIFFWriteXResolution.Denominator == 0 || o.TIFFWriteYResolution.Denominator == 0) {
    problem = "The TIFF resolution cannot be divided by 0.";
    return std::nullopt;
  }
  o.WriteGamma = Checked(*this, "WriteGammaCB");
  bool number = false;
  const double gamma =
      Child<QLineEdit>(*this, "ScreenGammaEdit")->text().trimmed().toDouble(&number);
  // Every later load divides by the screen gamma.
  if (!number || !(gamma > 0) || !std::isfinite(gamma)) {
    problem = "Screen Gamma must be a number above 0.";
    return std::nullopt;
  }
  o.ScreenGamma = gamma;
  o.GammaCorrectionOnRead = Checked(*this, "GammaCorrectionOnReadCB");
  return o;
}

// Runs Options only for its verdict and drops the result. The dialog closes on valid input;
// EditFileOptions then reads the widgets itself.
void TfrmFileSaveOptions::Accept() {
  std::string problem;
  if (!Options(FileOptions, problem)) {
    ShowMessage(QString::fromStdString(problem));
    return;
  }
  accept();
}

// Returns false when the dialog was cancelled, with FileOptions untouched. `run` stands in for
// exec() when it is set.
bool EditFileOptions(TfrmFileSaveOptions& dialog, const std::function<bool(QDialog&)>& run) {
  dialog.LoadFrom(FileOptions);
  const bool ok = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return false;
  std::string problem;
  // The input is checked once more because `run` may end the dialog without passing through
  // Accept. If it is refused here, FileOptions stays as it was.
  if (const auto o = dialog.Options(FileOptions, problem)) FileOptions = *o;
  return true;
}

}  // namespace orv
