#pragma once
// The main window's small file dialogs: renaming a file, its attributes, a new folder.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orv {

// "Rename File": the old name and an edit box for the new one.
class TfRename : public QDialog {
 public:
  TfRename(QWidget* parent, const QString& oldName);
  QString NewName() const;
  QLineEdit* Edit() const { return edit_; }

 private:
  QLineEdit* edit_ = nullptr;
};

// "File attributes": name, folder, last change and the four attribute boxes. Only read-only
// means something here: hidden follows from a leading dot in the name, and system and archive
// do not exist, so those boxes show the state and cannot be changed.
class TFileAttrForm : public QDialog {
 public:
  TFileAttrForm(QWidget* parent, const QString& fileName, const QString& folder,
                const QString& lastChange, int attributes);
  // The attribute bits as the boxes say.
  int Attributes() const;
  QCheckBox* ReadOnly() const { return readOnly_; }

 private:
  QCheckBox* readOnly_ = nullptr;
  QCheckBox* archive_ = nullptr;
  QCheckBox* system_ = nullptr;
  QCheckBox* hidden_ = nullptr;
};

// "Add New Folder": the current folder and the new folder's name.
class TfDirAdd : public QDialog {
 public:
  TfDirAdd(QWidget* parent, const QString& currentFolder);
  QString NewFolder() const;
  QLineEdit* Edit() const { return edit_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_ = nullptr;
};

}  // namespace orv
