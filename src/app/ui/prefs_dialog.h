#pragma once
// TfPrefs, "Preferences": which file types are listed, the editor of each type, how files are
// deleted, and making Orvella the desktop's program for the ticked types.
#include <QDialog>
#include <functional>
#include <string>

#include "app/folder_list.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orv {

class TfPrefs : public QDialog {
 public:
  explicit TfPrefs(QWidget* parent);

  // The listed types in row order, and the settings of their editors.
  static constexpr int kRows = kListedTypes;
  static const char* const kTypes[kRows];

  // "FileTypes" as the boxes say: position n is "1" when row n is ticked.
  std::string FileTypesText() const;
  // Writes the dialog into the settings (OK does this, then closes).
  void Store();
  // "Associate": asks, then registers the ticked types. Tests replace the hooks.
  void Associate();

  std::function<bool(const QString& question)> AskYesNo;
  std::function<QString()> ChooseProgram;  // "" when cancelled
  std::function<void(const QString&)> ShowMessage;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Load();

  QTabWidget* pages_ = nullptr;
  QCheckBox* types_[kRows] = {};
  QCheckBox* rotatePhotos_ = nullptr;
  QLineEdit* editors_[kRows] = {};
  QButtonGroup* deletionType_ = nullptr;
  QCheckBox* confirmDeletions_ = nullptr;
  QPushButton* associate_ = nullptr;
};

}  // namespace orv
