#pragma once
// TfrmSaveThumbnail, "Save Thumbnail": size, file type, folder and name prefix of the thumbnail
// files the explorer writes; TfrmSelectFolder, "Select Folder", the folder picker behind its
// "..." button.
#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class TFolderTree;

class TfrmSelectFolder : public QDialog {
 public:
  explicit TfrmSelectFolder(QWidget* parent = nullptr);
  TFolderTree* Tree() const { return tree_; }

 private:
  TFolderTree* tree_;
};

class TfrmSaveThumbnail : public QDialog {
 public:
  explicit TfrmSaveThumbnail(QWidget* parent = nullptr);

  QComboBox* SizeBox() const { return size_; }
  QComboBox* TypeBox() const { return type_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QLineEdit* PrefixEdit() const { return prefix_; }
  QLabel* Selected() const { return selected_; }
  QPushButton* FolderButton() const { return button_; }
  void SetSelectedCount(int count);

  // The thumbnail size: the number before the first blank of the size choice.
  int ThumbnailSize() const;
  // The type letters: the first three of the type choice, lower case ("jpg").
  std::string TypeLetters() const;

  // Runs the folder picker; tests replace it.
  std::function<bool(TfrmSelectFolder&)> RunPicker;

 private:
  void PickFolder();

  QComboBox* size_;
  QComboBox* type_;
  QLineEdit* folder_;
  QLineEdit* prefix_;
  QLabel* selected_;
  QPushButton* button_;
  TfrmSelectFolder* picker_;
};

}  // namespace orv
