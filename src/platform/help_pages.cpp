/*
 * Looks for a help page in each candidate folder in turn; an unreadable copy is passed over in
 * favour of a later folder's.
 */
#include "platform/help_pages.h"

#include <QFileInfo>

#include "platform/data_folders.h"

namespace orv {

std::vector<std::string> HelpFolders() {
  return DataFolders("help");
}

std::string FindHelpPage(const std::string& page) {
  for (const std::string& folder : HelpFolders()) {
    const QFileInfo file(QString::fromStdString(folder + "/" + page));
    if (file.isFile() && file.isReadable()) return file.absoluteFilePath().toStdString();
  }
  return "";
}

}  // namespace orv
