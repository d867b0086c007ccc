#include "ui/list_drop.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QUrl>

namespace orv {

bool AcceptsListDrag(const QObject* source, const QMimeData& mime) {
  return qobject_cast<const QAbstractItemView*>(source) != nullptr && mime.hasUrls();
}

QString SingleDroppedFile(const QObject* source, const QMimeData& mime) {
  const auto* list = qobject_cast<const QAbstractItemView*>(source);
  const QList<QUrl> urls = mime.urls();
  if (list == nullptr || list->selectionModel() == nullptr ||
      list->selectionModel()->selectedRows().size() != 1 || urls.size() != 1)
    return {};
  return urls.front().toLocalFile();
}

}  // namespace orv
