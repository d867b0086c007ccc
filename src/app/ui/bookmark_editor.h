#pragma once
// TfBMEdit: the bookmark editor. It loads the bookmark file when shown; Up, Down and Delete
// work on the selected line; OK writes the lines back.
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace orv {
struct TBookmarkEditList;
}

namespace orv {

class TfBMEdit : public QDialog {
 public:
  TfBMEdit(QWidget* parent, std::string bookmarkFile);

  QListWidget* ListBox1() const { return listBox1_; }
  std::vector<std::string> Lines() const;
  // The buttons.
  void Up();
  void Down();
  void Delete();
  // Writes the lines to the bookmark file and closes with OK; a write that fails is reported
  // and the editor stays open.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Apply(void (*step)(TBookmarkEditList&));

  std::string bookmarkFile_;
  QListWidget* listBox1_ = nullptr;
};

}  // namespace orv
