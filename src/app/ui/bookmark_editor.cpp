/*
 * Edits the bookmark lines in a list box, which holds the working copy between loading and saving.
 * Showing the dialog loads the file; the Up, Down and Delete buttons go through Apply, which hands
 * a snapshot to TBookmarkEditList and rebuilds the list box from the result. The file is written
 * only by OK, so Cancel leaves it as it was.
 */
#include "app/ui/bookmark_editor.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/bookmarks.h"
#include "app/file_ops.h"

namespace orv {

TfBMEdit::TfBMEdit(QWidget* parent, std::string bookmarkFile)
    : QDialog(parent), bookmarkFile_(std::move(bookmarkFile)) {
  setObjectName("fBMEdit");
  setWindowTitle("Edit Bookmarks");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  listBox1_ = new QListWidget(this);
  listBox1_->setObjectName("ListBox1");
  struct Button {
    const char* name;
    const char* caption;
    // Pointers to members let one loop connect all the buttons; accept is virtual, so OK reaches
    // the override that saves.
    void (TfBMEdit::*run)();
  };
  const Button buttons[] = {{"BitBtn3", "Up", &TfBMEdit::Up},
                            {"BitBtn4", "Down", &TfBMEdit::Down},
                            {"BitBtn5", "Delete", &TfBMEdit::Delete},
                            {"BitBtn1", "OK", &TfBMEdit::accept},
                            {"BitBtn2", "Cancel", &TfBMEdit::reject}};
  auto* side = new QVBoxLayout;
  for (const Button& b : buttons) {
    auto* button = new QPushButton(b.caption, this);
    button->setObjectName(b.name);
    // Without this a QPushButton in a dialog becomes an auto-default button, and Enter in the list
    // could press one of them.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, b.run);
    side->addWidget(button);
  }
  side->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(listBox1_, 1);
  layout->addLayout(side);
  resize(420, 260);
}

std::vector<std::string> TfBMEdit::Lines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < listBox1_->count(); ++i)
    lines.push_back(listBox1_->item(i)->text().toStdString());
  return lines;
}

void TfBMEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  std::vector<std::string> lines;
  if (LoadBookmarks(bookmarkFile_, lines)) {  // a missing file keeps the lines shown before
    listBox1_->clear();
    for (const std::string& line : lines) listBox1_->addItem(QString::fromStdString(line));
  }
  if (listBox1_->count() > 0) listBox1_->setCurrentRow(0);
}

// Runs one edit step on a copy of the lines. The selected index is -1 when no row is current or
// the current row is not selected, so the step can tell that there is nothing to act on.
void TfBMEdit::Apply(void (*step)(TBookmarkEditList&)) {
  TBookmarkEditList list{Lines(), listBox1_->currentItem() != nullptr &&
                                          listBox1_->currentItem()->isSelected()
                                      ? listBox1_->currentRow()
                                      : -1};
  step(list);
  listBox1_->clear();
  for (const std::string& line : list.lines) listBox1_->addItem(QString::fromStdString(line));
  // Clearing the list box lost the current row, so the index left by the step is set again; that
  // way repeated clicks on Up keep moving the same line.
  if (list.selected >= 0) listBox1_->setCurrentRow(list.selected);
}

void TfBMEdit::Up() {
  Apply([](TBookmarkEditList& l) { l.Up(); });
}
void TfBMEdit::Down() {
  Apply([](TBookmarkEditList& l) { l.Down(); });
}
void TfBMEdit::Delete() {
  Apply([](TBookmarkEditList& l) { l.Delete(); });
}

void TfBMEdit::accept() {
  try {
    SaveBookmarks(bookmarkFile_, Lines());
  } catch (const EFCreateError& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
    // Returning before QDialog::accept keeps the dialog open with its lines, so the user can try
    // again or cancel.
    return;
  }
  QDialog::accept();
}

}  // namespace orv
