/*
 * Shows rows of name, size, type and modified time, and hands the selected files out as local file
 * URLs in a copy-only drag. SetRows replaces the rows and carries selection and focus over by the
 * text of column 0. A drag runs from startDrag to mimeData to SelectedPaths, which joins the
 * folder from the Folder hook with the selected names, so without a folder there is nothing to
 * drag.
 */
#include "app/ui/file_list_view.h"

#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QSet>
#include <QSignalBlocker>
#include <QUrl>
#include <chrono>

#include "platform/settings_store.h"

namespace orv {

// Walks the format once; a quote mark flips `quoted` and is itself kept. For "h:mm:ss AP t" the
// blank already written is cut again, giving "h:mm:ss AP"; for "t h:mm" nothing is written yet, so
// the blank that follows is skipped, giving "h:mm".
QString TimeFormatWithoutZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || c != 't') {
      out += c;
      continue;
    }
    // Drop the whole field and the blanks before it (or after it when it leads).
    while (i + 1 < format.size() && format[i + 1] == 't') ++i;
    while (!out.isEmpty() && out.back() == ' ') out.chop(1);
    if (out.isEmpty())
      while (i + 1 < format.size() && format[i + 1] == ' ') ++i;
  }
  return out;
}

QString ModifiedText(std::filesystem::file_time_type t, const QLocale& locale) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  // Qt turns the epoch seconds into local time. Fractions are cut off, so half a second past
  // midnight still counts as midnight below.
  const QDateTime when = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  if (when.time() != QTime(0, 0))
    text += " " + locale.toString(when.time(),
                                  TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
  return text;
}

TFileListView::TFileListView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("SLV1");
  setProperty("tag", kTag);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
}

void TFileListView::SetRows(const std::vector<TFileRow>& rows, bool keepSelection) {
  // The names are copied out because clear() deletes the items they come from.
  QSet<QString> selected;
  QString focused;
  if (keepSelection) {
    for (const QTreeWidgetItem* item : selectedItems()) selected.insert(item->text(0));
    if (currentItem() != nullptr) focused = currentItem()->text(0);
  }
  // Rebuilding is not a change of selection the window should act on.
  const QSignalBlocker blockList(this);
  // The selection model is an object with signals of its own, which blocking the list does not
  // silence.
  const QSignalBlocker blockSelection(selectionModel());
  setUpdatesEnabled(false);
  clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TFileRow& r : rows) {
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(r.name), QString::fromStdString(SizeText(r.size)),
         QString::fromStdString(TypeText(r.name)), ModifiedText(r.modified)});
    for (int column = 1; column <= 3; ++column)
      item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    items.push_back(item);
  }
  addTopLevelItems(items);
  for (QTreeWidgetItem* item : items) {
    // NoUpdate moves the focus alone, so a row that was focused but not selected comes back that
    // way.
    if (item->text(0) == focused)
      setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    if (selected.contains(item->text(0))) item->setSelected(true);
  }
  setUpdatesEnabled(true);  // repaints the list
}

QStringList TFileListView::SelectedPaths() const {
  QStringList paths;
  const std::string folder = Folder ? Folder() : std::string();
  if (folder.empty()) return paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    if (item->isSelected())
      paths << QString::fromStdString(AddBackslash(folder)) + item->text(0);
  }
  return paths;
}

QStringList TFileListView::mimeTypes() const {
  return {QStringLiteral("text/uri-list")};
}

QMimeData* TFileListView::mimeData(const QList<QTreeWidgetItem*>&) const {
  QList<QUrl> urls;
  for (const QString& path : SelectedPaths()) urls << QUrl::fromLocalFile(path);
  // Null tells startDrag that there is nothing to drag.
  if (urls.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}

void TFileListView::startDrag(Qt::DropActions) {
  QMimeData* mime = mimeData(selectedItems());
  if (mime == nullptr) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the mime data.
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace orv
