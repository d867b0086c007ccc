/*
 * Turns a data folder's name into an ordered list of candidate paths and picks the first that is a
 * directory. The order is the priority: beside the program, the install prefix, the application
 * data folder, then the desktop's generic data locations.
 */
#include "platform/data_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/settings_store.h"

namespace orv {

std::vector<std::string> DataFolders(const std::string& name) {
  const QString program = QCoreApplication::applicationDirPath();
  const QString sub = QString::fromStdString(name);
  QStringList folders = {program + "/" + sub, program + "/../share/orvella/" + sub};
  folders << QString::fromStdString(AppDataFolder()) + "/" + sub;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << data + "/orvella/" + sub;
  // Cleaning works on the text alone, so the folders need not exist:
  // /usr/bin/../share/orvella/help becomes /usr/share/orvella/help.
  std::vector<std::string> result;
  for (const QString& folder : folders)
    result.push_back(QDir::cleanPath(folder).toStdString());
  return result;
}

std::string FindDataFolder(const std::string& name) {
  for (const std::string& folder : DataFolders(name))
    if (QFileInfo(QString::fromStdString(folder)).isDir()) return folder;
  return "";
}

std::string DocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return QDir::cleanPath(folder).toStdString();
}

}  // namespace orv
