#pragma once
// Making Orvella the desktop's program for picture types: a desktop entry in the user's
// applications folder and the user's defaults in mimeapps.list (the freedesktop way; a second
// start hands its file to the running program through the single-instance channel).
#include <string>
#include <vector>

namespace orv {

// The desktop entry's file name.
inline constexpr const char* kDesktopFileName = "orvella.desktop";

// The MIME types of the ten list types (JPG, GIF, BMP, ICO, WMF, AVI, PCX, PNG, TGA, TIF) whose
// position in `fileTypes` (the "FileTypes" setting) holds "1", in that order.
std::vector<std::string> MimeTypesOf(const std::string& fileTypes);

// The desktop entry that starts `program` with a file and lists `mimeTypes`.
std::string DesktopEntryText(const std::string& program, const std::vector<std::string>& mimeTypes);

// `existing` (a mimeapps.list, possibly empty) with `desktopFile` as the default application of
// exactly `mimeTypes`: their lines in [Default Applications] are replaced or added, every other
// line is kept as it was.
std::string MergeMimeApps(const std::string& existing, const std::vector<std::string>& mimeTypes,
                          const std::string& desktopFile);

// Writes the desktop entry into `applicationsFolder` and the defaults into `mimeAppsFile`, then
// runs update-desktop-database on the folder when it is installed. Raises std::runtime_error
// naming the file that could not be written.
void AssociateTypes(const std::string& program, const std::vector<std::string>& mimeTypes,
                    const std::string& applicationsFolder, const std::string& mimeAppsFile);

// The user's folders: $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME/mimeapps.list.
std::string UserApplicationsFolder();
std::string UserMimeAppsFile();

}  // namespace orv
