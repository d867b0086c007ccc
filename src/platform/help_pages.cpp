#include "platform/help_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/settings_store.h"

namespace orv {

std::vector<std::string> HelpFolders() {
  const QString program = QCoreApplication::applicationDirPath();
  QStringList folders = {program + "/help", program + "/../share/orvella/help"};
  folders << QString::fromStdString(AppDataFolder()) + "/help";
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << data + "/orvella/help";
  std::vector<std::string> result;
  for (const QString& folder : folders)
    result.push_back(QDir::cleanPath(folder).toStdString());
  return result;
}

std::string FindHelpPage(const std::string& page) {
  for (const std::string& folder : HelpFolders()) {
    const QFileInfo file(QString::fromStdString(folder + "/" + page));
    if (file.isFile() && file.isReadable()) return file.absoluteFilePath().toStdString();
  }
  return "";
}

}  // namespace orv
