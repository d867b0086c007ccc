/*
 * Lets the user choose which file types are on, an external editor for each, how files are deleted
 * and whether photos are turned upright. The constructor builds the pages once; from then on the
 * widgets hold the edits and the settings store holds the lasting values. Showing the dialog fills
 * the widgets from the settings, and OK writes them back before accepting, so Cancel leaves the
 * stored values as they were. Associate stands apart: it registers the types ticked at that
 * moment, without storing them.
 */
#include "app/ui/prefs_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/folder_list.h"
#include "platform/file_association.h"
#include "platform/settings_store.h"

namespace orv {

// The order matters: a type's row is also the position of its digit in the "FileTypes" setting, so
// reordering would give stored digits to other types. The names also form the keys of the editor
// settings, such as "JPG Editor", which the external editor command reads.
const char* const TfPrefs::kTypes[kRows] = {"JPG", "GIF", "BMP", "ICO",  "WMF",  "AVI", "PCX",
                                            "PNG", "TGA", "TIF", "WEBP", "HEIC", "AVIF"};

TfPrefs::TfPrefs(QWidget* parent) : QDialog(parent) {
  setObjectName("fPrefs");
  setWindowTitle("Preferences");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The questions, the messages and the file picker go through replaceable members, so a caller
  // can put its own functions in their place after construction.
  AskYesNo = [this](const QString& question) {
    return QMessageBox::question(this, "Orvella", question) == QMessageBox::Yes;
  };
  ChooseProgram = [this] { return QFileDialog::getOpenFileName(this); };
  ShowMessage = [this](const QString& text) { QMessageBox::critical(this, "Orvella", text); };

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  auto* editors = new QWidget;
  editors->setObjectName("TabSheet1");
  auto* grid = new QGridLayout(editors);
  for (int row = 0; row < kRows; ++row) {
    types_[row] = new QCheckBox(kTypes[row], editors);
    types_[row]->setObjectName(kTypes[row]);
    editors_[row] = new QLineEdit(editors);
    editors_[row]->setObjectName("Edit" + QString::number(row + 1));
    editors_[row]->setMinimumWidth(260);
    auto* locate = new QPushButton("Locate", editors);
    locate->setObjectName("L" + QString::number(row + 1));
    locate->setProperty("tag", row + 1);
    // row is captured by value, as the loop variable is gone when the button is clicked. A
    // cancelled file dialog returns an empty name and leaves the old editor in place.
    connect(locate, &QPushButton::clicked, this, [this, row] {
      const QString program = ChooseProgram();
      if (!program.isEmpty()) editors_[row]->setText(program);
    });
    grid->addWidget(types_[row], row, 0);
    grid->addWidget(editors_[row], row, 1);
    grid->addWidget(locate, row, 2);
  }
  pages_->addTab(editors, "Editors");

  auto* deletions = new QWidget;
  deletions->setObjectName("TabSheet2");
  auto* deletionsLayout = new QVBoxLayout(deletions);
  auto* group = new QGroupBox("Deleting a file will", deletions);
  group->setObjectName("DeletionType");
  auto* groupLayout = new QVBoxLayout(group);
  deletionType_ = new QButtonGroup(this);
  const char* items[] = {"Move it to the ReCycle Bin",
                         "Permanently delete it from your disk (can not be restored)"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(items[i], group);
    radio->setObjectName("DeletionType" + QString::number(i));
    // The button ids are the stored "Deletions" values: 0 for the recycle bin, 1 for permanent
    // deletion, the value DeleteSelectedFiles tests for.
    deletionType_->addButton(radio, i);
    groupLayout->addWidget(radio);
  }
  confirmDeletions_ = new QCheckBox("Confirm Before Deleting Files", deletions);
  confirmDeletions_->setObjectName("cbConfirmDeletions");
  deletionsLayout->addWidget(group);
  deletionsLayout->addWidget(confirmDeletions_);
  deletionsLayout->addStretch();
  pages_->addTab(deletions, "Deletions");

  auto* pictures = new QWidget;
  pictures->setObjectName("TabSheet3");
  auto* picturesLayout = new QVBoxLayout(pictures);
  rotatePhotos_ = new QCheckBox("Rotate photos as the camera held them", pictures);
  rotatePhotos_->setObjectName("cbRotatePhotos");
  rotatePhotos_->setToolTip(
      "Turn photos upright by the orientation the camera stored with them when they are shown, "
      "edited, converted or put on sheets and albums");
  picturesLayout->addWidget(rotatePhotos_);
  picturesLayout->addStretch();
  pages_->addTab(pictures, "Pictures");

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BitBtn1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("BitBtn2");
  associate_ = new QPushButton("Associate", this);
  associate_->setObjectName("Button1");
  connect(ok, &QPushButton::clicked, this, [this] {
    // Must come before accept(): the main window reads the settings again as soon as the dialog
    // returns.
    Store();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(associate_, &QPushButton::clicked, this, [this] { Associate(); });
  // "Associate" belongs to the types, so it shows only with their page.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int page) { associate_->setVisible(page == 0); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(associate_);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
}

// Loading on show rather than in the constructor lets the one dialog be reused: edits dropped with
// Cancel are replaced by the stored values the next time it opens.
void TfPrefs::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Load();
}

void TfPrefs::Load() {
  // With nothing stored yet, kAllFileTypes stands in, and the editor fields below start empty.
  const std::string types = ReadSetting("FileTypes", kAllFileTypes);
  for (int row = 0; row < kRows; ++row) {
    types_[row]->setChecked(FileTypeOn(types, row));
    editors_[row]->setText(
        QString::fromStdString(ReadSetting(std::string(kTypes[row]) + " Editor", "")));
  }
  // Confirmation is on until the user turns it off; a stored text other than "1" reads as off.
  confirmDeletions_->setChecked(ReadSetting("Confirm Deletions", "1") == "1");
  rotatePhotos_->setChecked(RotatePhotos());
  const int mode = ReadIntSetting("Deletions", 0);
  // Any mode other than 1 picks the recycle bin, so an unexpected stored number such as 5 never
  // selects permanent deletion.
  if (QAbstractButton* b = deletionType_->button(mode == 1 ? 1 : 0)) b->setChecked(true);
}

// One digit per row in the order of kTypes: with only JPG and BMP ticked the text is
// "1010000000000". Load reads the same positions back through FileTypeOn.
std::string TfPrefs::FileTypesText() const {
  std::string text;
  for (QCheckBox* box : types_)
    text += box->isChecked() ? '1' : '0';
  return text;
}

void TfPrefs::Store() {
  WriteSetting("FileTypes", FileTypesText());
  for (int row = 0; row < kRows; ++row)
    WriteSetting(std::string(kTypes[row]) + " Editor", editors_[row]->text().toStdString());
  // checkedId() is -1 when no button is checked; the lower bound turns that into 0, the recycle
  // bin.
  WriteSetting("Deletions", std::to_string(std::max(deletionType_->checkedId(), 0)));
  WriteSetting("Confirm Deletions", confirmDeletions_->isChecked() ? "1" : "0");
  WriteSetting("Rotate Photos", rotatePhotos_->isChecked() ? "1" : "0");
}

// Takes the types from the check boxes as they stand, so ticks not yet confirmed with OK count,
// and a later Cancel does not undo the association.
void TfPrefs::Associate() {
  if (!AskYesNo("Would you like to associate the selected file types with Orvella?")) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    AssociateTypes(QCoreApplication::applicationFilePath().toStdString(),
                   MimeTypesOf(FileTypesText()), UserApplicationsFolder(), UserMimeAppsFile());
  } catch (const std::exception& e) {
    // The wait cursor comes off before the error box opens, and the return keeps it from being
    // restored a second time below.
    QApplication::restoreOverrideCursor();
    ShowMessage(QString::fromStdString(e.what()));
    return;
  }
  QApplication::restoreOverrideCursor();
}

}  // namespace orv
