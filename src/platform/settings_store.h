#pragma once
// The program's settings: string values under organisation "Marrowfield", application
// "OrvellaTrial" (an INI file under the user's XDG config folder on Linux, the registry on
// Windows). Every call opens the store for that one value and closes it again.
#include <string>

namespace orv {

// The stored value, or `defaultValue` when there is none.
std::string ReadSetting(const std::string& name, const std::string& defaultValue);
void WriteSetting(const std::string& name, const std::string& value);

// A stored whole number; a value that is not one gives the default.
int ReadIntSetting(const std::string& name, int defaultValue);

// The default of every known setting (empty for unknown names), so that each reader uses the
// same one.
std::string SettingDefault(const std::string& name);

// "Rotate photos as the camera held them": whether windows turn photos by their EXIF orientation.
bool RotatePhotos();

// A known setting as stored, or its default.
std::string Setting(const std::string& name);
// A known whole-number setting as stored, or its default when absent or not a number (0 for a
// name without a default).
int IntSetting(const std::string& name);

// The user's data folder of the program (bookmarks live there): the XDG data folder followed
// by the settings' organisation and application names. Not created here.
std::string AppDataFolder();

// `path` with the platform's separator at the end.
std::string AddBackslash(const std::string& path);

// A stored folder: the old defaults "c:\" and "C:\" mean the user's home folder.
std::string ExpandDefaultFolder(const std::string& folder);

}  // namespace orv
