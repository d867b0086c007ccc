/*
 * Builds three small dialogs that collect input and leave the file work to their callers. Each one
 * ends in the same OK/Cancel row, and the rename and new-folder dialogs also share a builder for
 * their fixed line and edit box. A caller reads the result through NewName, Attributes or
 * NewFolder, which look at the widgets directly and so report the current contents even after
 * Cancel; the dialog's result code tells the two apart.
 */
#include "app/ui/file_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/file_ops.h"

namespace orv {

namespace {

// Makes the button row with OK as the default, so Enter confirms. The row is a child of the
// dialog, which deletes it.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// A dialog of one fixed line, one edit box and OK/Cancel; returns the edit box.
QLineEdit* BuildNameDialog(QDialog* dialog, const char* fixedCaption, const QString& fixedText,
                           const char* editCaption, const char* editName) {
  auto* form = new QFormLayout;
  form->addRow(fixedCaption, new QLabel(fixedText, dialog));
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName(editName);
  edit->setMinimumWidth(280);
  form->addRow(editCaption, edit);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(OkCancel(dialog));
  return edit;
}

}  // namespace

TfRename::TfRename(QWidget* parent, const QString& oldName) : QDialog(parent) {
  setObjectName("fRename");
  setWindowTitle("Rename File");
  edit_ = BuildNameDialog(this, "Old Name: ", oldName, "New Name:", "Edit1");
  // The box starts with the old name, so a small change needs no retyping; OK without an edit
  // returns the old name.
  edit_->setText(oldName);
}

QString TfRename::NewName() const {
  return edit_->text();
}

TFileAttrForm::TFileAttrForm(QWidget* parent, const QString& fileName, const QString& folder,
                             const QString& lastChange, int attributes)
    : QDialog(parent) {
  setObjectName("FileAttrForm");
  setWindowTitle("File attributes");
  auto* form = new QFormLayout;
  form->addRow("File name : ", new QLabel(fileName, this));
  form->addRow("Path :", new QLabel(folder, this));
  form->addRow("Last change :", new QLabel(lastChange, this));
  auto* group = new QGroupBox("Attributes", this);
  auto* boxes = new QVBoxLayout(group);
  // Adds one attribute box, ticked when its bit is set in `attributes`. A null `why` leaves the
  // box editable; otherwise the box is disabled and `why` becomes the tooltip that explains it.
  const auto box = [&](const char* caption, const char* name, int bit, const char* why) {
    auto* b = new QCheckBox(caption, group);
    b->setObjectName(name);
    b->setChecked((attributes & bit) != 0);
    if (why != nullptr) {
      b->setEnabled(false);
      b->setToolTip(why);
    } else {
      b->setToolTip("Nobody may change a read-only file; clearing it lets you change it again.");
    }
    boxes->addWidget(b);
    return b;
  };
  readOnly_ = box("&Read Only", "ReadOnly", faReadOnly, nullptr);
  archive_ = box("&Archive", "Archive", faArchive, "Linux file systems keep no archive flag.");
  system_ = box("&System", "System", faSysFile, "Linux file systems keep no system flag.");
  hidden_ = box("&Hidden", "Hidden", faHidden,
                "A file is hidden when its name starts with a dot; rename it to change that.");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addWidget(OkCancel(this));
}

int TFileAttrForm::Attributes() const {
  // Disabled boxes count too, so the bits they were opened with come back unchanged: opened with
  // faReadOnly | faHidden and read-only cleared, the result is faHidden. Bits other than these
  // four are dropped.
  return (readOnly_->isChecked() ? faReadOnly : 0) | (archive_->isChecked() ? faArchive : 0) |
         (system_->isChecked() ? faSysFile : 0) | (hidden_->isChecked() ? faHidden : 0);
}

TfDirAdd::TfDirAdd(QWidget* parent, const QString& currentFolder) : QDialog(parent) {
  setObjectName("fDirAdd");
  setWindowTitle("Add New Folder");
  edit_ =
      BuildNameDialog(this, "Current Directory : ", currentFolder, "New Folder : ", "NewFolder");
}

QString TfDirAdd::NewFolder() const {
  return edit_->text();
}

void TfDirAdd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Clearing on each show means a dialog object used again does not offer the name typed last
  // time. The folder line above is set at construction and stays as it was.
  edit_->clear();
  edit_->setFocus();
}

}  // namespace orv
