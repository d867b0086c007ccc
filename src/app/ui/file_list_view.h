#pragma once
// SLV1: the main window's file list. A report view of one folder's files that other windows can
// drag files from; it carries the tag 1 so that a drop target knows the items belong to the
// folder selected in the main tree.
#include <QLocale>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/folder_list.h"

namespace orv {

// The "Modified" text: the locale's short date and long time, the time left out at exactly
// midnight. The long time format's time-zone field is dropped: the list shows local times.
QString ModifiedText(std::filesystem::file_time_type t, const QLocale& locale = QLocale());

// A time format without its time-zone fields ("t", "tt", ...) and the blanks around them;
// quoted text stays as it is.
QString TimeFormatWithoutZone(const QString& format);

class TFileListView : public QTreeWidget {
 public:
  // The tag drop targets look for (also the widget's "tag" property).
  static constexpr int kTag = 1;

  explicit TFileListView(QWidget* parent);

  int Tag() const { return kTag; }
  // The folder the items belong to; set by the owner.
  std::function<std::string()> Folder;

  // Shows `rows` in their order. With `keepSelection` the items selected before, and the
  // focused one, are selected and focused again by name, without selection signals.
  void SetRows(const std::vector<TFileRow>& rows, bool keepSelection);

  // The selected files with their folder, in list order.
  QStringList SelectedPaths() const;

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  // Files leave as copies: another program must not take them away from under the list.
  void startDrag(Qt::DropActions supportedActions) override;
};

}  // namespace orv
