#pragma once
// Files dragged from the program's lists (the main list, tag 1; the thumbnail explorer's, tag 2)
// onto a tool window: only a list with exactly one selected item counts.
#include <QString>
#include <QStringList>

class QMimeData;
class QObject;

namespace orv {

// True when a drag from `source` may be dropped: a list view carrying file URLs.
bool AcceptsListDrag(const QObject* source, const QMimeData& mime);
// The one file such a drop carries, or "" when the source is no list, or not exactly one item is
// selected in it.
QString SingleDroppedFile(const QObject* source, const QMimeData& mime);
// Every local file a drag from one of the program's lists carries whose extension, upper-cased
// with its dot, occurs in `extensions` (for example ".JPG.GIF.BMP"), in the drag's order. Empty
// when the source is no list.
QStringList ListDroppedFiles(const QObject* source, const QMimeData& mime,
                             const QString& extensions);

}  // namespace orv
