/*
 * Builds the "Save Thumbnail" dialog and the folder picker it keeps as a child for its whole life.
 * The option widgets themselves hold the state: ThumbnailSize and TypeLetters parse the visible
 * text of the current choice, so those captions are data as well as labels. The "..." button runs
 * PickFolder, which places the picker's tree on the typed folder, runs the picker through the
 * RunPicker hook and copies an accepted folder back into the edit.
 */
#include "tools/ui/save_thumbnail_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/settings_store.h"
#include "ui/folder_tree.h"

namespace orv {

namespace {

// The dialog owns the box as its parent. Accept and reject end exec(), which RunPicker's default
// turns into true or false.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

TfrmSelectFolder::TfrmSelectFolder(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectFolder");
  setWindowTitle("Select Folder");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  tree_ = new TFolderTree(this);
  tree_->setObjectName("STV3");
  layout->addWidget(tree_);
  layout->addWidget(OkCancel(this));
  resize(320, 400);
}

TfrmSaveThumbnail::TfrmSaveThumbnail(QWidget* parent)
    : QDialog(parent), picker_(new TfrmSelectFolder(this)) {
  setObjectName("frmSaveThumbnail");
  setWindowTitle("Save Thumbnail");
  RunPicker = [](TfrmSelectFolder& d) { return d.exec() == QDialog::Accepted; };
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  auto* page = new QWidget(pages);
  pages->addTab(page, "Save Options");
  auto* form = new QFormLayout(page);
  size_ = new QComboBox(page);
  size_->setObjectName("cbSize");
  size_->setToolTip("Maximum Dimensions");
  // A new size has to start with its number and a blank: "96 X 96" is cut at the first blank and
  // gives 96.
  size_->addItems({"64 X 64", "80 X 80", "96 X 96", "128 X 128"});
  form->addRow("Size:", size_);
  type_ = new QComboBox(page);
  type_->setObjectName("cbFileType");
  type_->setToolTip("Save To File Type");
  // The first three characters become the type letters, so "JPG - jpeg (jfif compliant)" gives
  // "jpg". A reworded caption must keep them.
  type_->addItems({"BMP - bitmap", "JPG - jpeg (jfif compliant)", "TIF - Tagged Image File Format",
                   "PNG - Portable Network Graphics", "TGA - Truevision Targa"});
  form->addRow("File type:", type_);
  auto* folderRow = new QHBoxLayout;
  folder_ = new QLineEdit(page);
  folder_->setObjectName("eDirPath");
  button_ = new QPushButton("...", page);
  button_->setObjectName("Button1");
  folderRow->addWidget(folder_);
  folderRow->addWidget(button_);
  form->addRow("Folder:", folderRow);
  prefix_ = new QLineEdit("thm_", page);
  prefix_->setObjectName("ePrefix");
  prefix_->setToolTip("File Name Prefix");
  form->addRow("Prefix:", prefix_);
  selected_ = new QLabel(page);
  selected_->setObjectName("LNumSelected");
  form->addRow(selected_);
  layout->addWidget(pages);
  layout->addWidget(OkCancel(this));
  connect(button_, &QPushButton::clicked, this, [this] { PickFolder(); });
}

void TfrmSaveThumbnail::SetSelectedCount(int count) {
  selected_->setText("Files to save: " + QString::number(count));
}

int TfrmSaveThumbnail::ThumbnailSize() const {
  return size_->currentText().section(' ', 0, 0).toInt();
}

std::string TfrmSaveThumbnail::TypeLetters() const {
  return type_->currentText().left(3).toLower().toStdString();
}

void TfrmSaveThumbnail::PickFolder() {
  picker_->Tree()->SelectFolder(folder_->text().toStdString());
  // Cancelling leaves the typed folder as it was.
  if (!RunPicker(*picker_)) return;
  const std::string folder = picker_->Tree()->Folder();
  // An accepted picker with no folder chosen also keeps the old text.
  if (!folder.empty()) folder_->setText(QString::fromStdString(AddBackslash(folder)));
}

}  // namespace orv
