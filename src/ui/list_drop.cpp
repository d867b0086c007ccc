/*
 * Judges a drag by its source widget's type and its URLs, then turns those URLs into local paths.
 */
#include "ui/list_drop.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QFileInfo>
#include <QUrl>

namespace orv {

bool AcceptsListDrag(const QObject* source, const QMimeData& mime) {
  return qobject_cast<const QAbstractItemView*>(source) != nullptr && mime.hasUrls();
}

QString SingleDroppedFile(const QObject* source, const QMimeData& mime) {
  const auto* list = qobject_cast<const QAbstractItemView*>(source);
  const QList<QUrl> urls = mime.urls();
  // selectedRows() counts only rows selected across all their columns.
  if (list == nullptr || list->selectionModel() == nullptr ||
      list->selectionModel()->selectedRows().size() != 1 || urls.size() != 1)
    return {};
  return urls.front().toLocalFile();
}

QStringList ListDroppedFiles(const QObject* source, const QMimeData& mime,
                             const QString& extensions) {
  QStringList files;
  if (!AcceptsListDrag(source, mime)) return files;
  for (const QUrl& url : mime.urls()) {
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix();
    // A name without a dot has no extension, and ".JPG" must not match inside ".JPGX".
    if (path.isEmpty() || suffix.isEmpty()) continue;
    const QString key = "." + suffix.toUpper();
    // With ".JPG.GIF", "a.gif" gives ".GIF" at 4 and end 8, the string's size, so it is taken;
    // "a.jp" gives ".JP", followed by "G" at 3, and is left out.
    const qsizetype at = extensions.indexOf(key);
    const qsizetype end = at + key.size();
    if (at >= 0 && (end == extensions.size() || extensions[end] == '.')) files << path;
  }
  return files;
}

}  // namespace orv
