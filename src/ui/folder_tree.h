#pragma once
// A tree of the file system's folders (no files), as the tool windows show beside their lists:
// the folder picked is the current row. Folders are read in the background by the model.
#include <QTreeView>
#include <functional>
#include <string>

class QFileSystemModel;

namespace orv {

class TFolderTree : public QTreeView {
 public:
  explicit TFolderTree(QWidget* parent = nullptr);
  // The folder of the current row ("" when none).
  std::string Folder() const;
  // Makes `folder` the current row; false when the tree does not know it.
  bool SelectFolder(const std::string& folder);
  // After the current folder changed.
  std::function<void(const std::string&)> OnFolderChanged;

 private:
  QFileSystemModel* model_;
};

}  // namespace orv
