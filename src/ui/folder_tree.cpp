/*
 * Binds a folders-only file system model to the view and keeps the current row as the sole record
 * of the choice, so a click and SelectFolder both reach OnFolderChanged through the same signal.
 */
#include "ui/folder_tree.h"

#include <QFileSystemModel>

namespace orv {

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath(QDir::rootPath());
  setModel(model_);
  setHeaderHidden(true);
  for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
  setIndentation(19);
  // The model sorts folders as they arrive; the picked one stays in view meanwhile.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { scrollTo(currentIndex()); });
  // Has to come after setModel, which gives the view a new selection model; an earlier connection
  // would listen to the old one.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) {
            if (OnFolderChanged) OnFolderChanged(Folder());
          });
}

std::string TFolderTree::Folder() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? model_->filePath(current).toStdString() : std::string();
}

bool TFolderTree::SelectFolder(const std::string& folder) {
  const QModelIndex index = model_->index(QString::fromStdString(folder));
  if (!index.isValid()) return false;
  setCurrentIndex(index);
  scrollTo(index);
  return true;
}

}  // namespace orv
