/*
 * Registers the program for picture types in three steps: the chosen list positions become MIME
 * types, these go into a desktop entry, and the user's mimeapps.list is rewritten to point at that
 * entry. The texts are built by functions that touch no files; AssociateTypes does the reading and
 * writing. It writes the entry before the defaults, so new defaults point at an entry already on
 * disk.
 */
#include "platform/file_association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sstream>
#include <stdexcept>

#include "app/file_ops.h"
#include "app/folder_list.h"
#include "platform/run_program.h"

namespace orv {

namespace {

// The MIME types of each list type, in the order of "FileTypes".
const std::vector<std::vector<std::string>>& TypeTable() {
  // A row's index is its position in the setting, so reordering or inserting rows would change
  // what stored settings mean. Index 4, for example, yields both image/wmf and image/emf.
  static const std::vector<std::vector<std::string>> table = {
      {"image/jpeg"},
      {"image/gif"},
      {"image/bmp"},
      {"image/vnd.microsoft.icon"},
      {"image/wmf", "image/emf"},
      {"video/x-msvideo"},
      {"image/x-pcx"},
      {"image/png"},
      {"image/x-tga"},
      {"image/tiff"},
      {"image/webp"},
      {"image/heic", "image/heif"},
      {"image/avif"},
  };
  return table;
}

// Desktop entries escape backslashes, and in Exec also blanks and quotes, by quoting the
// argument.
std::string ExecArgument(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    // Two layers of unescaping apply, the entry's string rules and then Exec's quoting, so `$` is
    // written as `\\$`.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    // A lone % would start a field code such as %f, so 50% is written 50%%.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::vector<std::string> MimeTypesOf(const std::string& fileTypes) {
  std::vector<std::string> types;
  for (size_t i = 0; i < TypeTable().size(); ++i)
    if (FileTypeOn(fileTypes, static_cast<int>(i)))
      types.insert(types.end(), TypeTable()[i].begin(), TypeTable()[i].end());
  return types;
}

std::string DesktopEntryText(const std::string& program,
                             const std::vector<std::string>& mimeTypes) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvella\n"
      "GenericName=Image Viewer\n"
      "Comment=Browse, view and organise pictures\n"
      "Exec=" +
      ExecArgument(program) +
      " %f\n"
      "Icon=orvella\n"
      "Terminal=false\n"
      "Categories=Graphics;Viewer;Qt;\n"
      "MimeType=";
  for (const std::string& t : mimeTypes)
    text += t + ";";
  return text + "\n";
}

std::string MergeMimeApps(const std::string& existing, const std::vector<std::string>& mimeTypes,
                          const std::string& desktopFile) {
  const std::string header = "[Default Applications]";
  std::vector<std::string> lines;
  std::istringstream in(existing);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // The = in the prefix keeps image/heic from matching a line for image/heic-sequence.
  const auto isOurs = [&](const std::string& line) {
    for (const std::string& t : mimeTypes)
      if (line.rfind(t + "=", 0) == 0) return true;
    return false;
  };
  std::vector<std::string> out;
  bool inDefaults = false, sawDefaults = false;
  const auto addOurs = [&] {
    for (const std::string& t : mimeTypes)
      out.push_back(t + "=" + desktopFile + ";");
  };
  for (const std::string& line : lines) {
    const bool section = !line.empty() && line[0] == '[';
    // Leaving the defaults section is the moment to add our lines; this must run before inDefaults
    // is updated for the new header.
    if (section && inDefaults) addOurs();
    if (section) inDefaults = line == header;
    if (inDefaults && isOurs(line)) continue;
    out.push_back(line);
    if (section && inDefaults) sawDefaults = true;
  }
  // The defaults section was the last one, so no later header triggered the addition.
  if (inDefaults) addOurs();
  if (!sawDefaults) {
    // Without a defaults section one is appended, after a blank line unless the text is empty or
    // already ends with one.
    if (!out.empty() && !out.back().empty()) out.push_back("");
    out.push_back(header);
    addOurs();
  }
  std::string text;
  for (const std::string& line : out)
    text += line + "\n";
  return text;
}

void AssociateTypes(const std::string& program, const std::vector<std::string>& mimeTypes,
                    const std::string& applicationsFolder, const std::string& mimeAppsFile) {
  const auto fail = [](const std::string& what) {
    throw std::runtime_error("Cannot write " + what +
                             ", the user account may not have the rights to change the desktop's "
                             "file types.");
  };
  if (!QDir().mkpath(QString::fromStdString(applicationsFolder))) fail(applicationsFolder);
  const std::string desktopFile = applicationsFolder + "/" + kDesktopFileName;
  // Tracks the file being written, so the catch below names the right one.
  std::string writing = desktopFile;
  try {
    WriteFileReplacing(desktopFile, DesktopEntryText(program, mimeTypes));
    writing = mimeAppsFile;
    std::string existing;
    // An existing file that can't be opened stops the work; taking it as empty would lose the
    // user's other defaults.
    if (FileSizeOf(mimeAppsFile) >= 0) {
      QFile f(QString::fromStdString(mimeAppsFile));
      if (!f.open(QIODevice::ReadOnly)) fail(mimeAppsFile);
      existing = f.readAll().toStdString();
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(mimeAppsFile)).absolutePath());
    WriteFileReplacing(mimeAppsFile, MergeMimeApps(existing, mimeTypes, kDesktopFileName));
  } catch (const EFCreateError&) {
    fail(writing);
  }
  if (ProgramOnPath("update-desktop-database"))
    RunProgram({"update-desktop-database", {applicationsFolder}});
}

std::string UserApplicationsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString();
}

std::string UserMimeAppsFile() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/mimeapps.list")
      .toStdString();
}

}  // namespace orv
