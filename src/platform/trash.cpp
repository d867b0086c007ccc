/*
 * Hands the path to Qt's trash call and returns its result.
 */
#include "platform/trash.h"

#include <QFile>

namespace orv {

bool RecycleFile(const std::string& path) {
  return QFile::moveToTrash(QString::fromStdString(path));
}

}  // namespace orv
