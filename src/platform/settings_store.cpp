/*
 * Reads and writes the program's settings through QSettings and supplies their defaults. Values
 * are kept as text; the integer functions parse that text on top of ReadSetting. Setting and
 * IntSetting take their fallback from the table in SettingDefault, while ReadSetting and
 * ReadIntSetting take it from the caller.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <charconv>
#include <map>

namespace orv {

namespace {
constexpr const char* kOrganization = "Marrowfield";
constexpr const char* kApplication = "OrvellaTrial";
}  // namespace

std::string AppDataFolder() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
          kOrganization + "/" + kApplication)
      .toStdString();
}

std::string ReadSetting(const std::string& name, const std::string& defaultValue) {
  QSettings store(kOrganization, kApplication);
  const QVariant v = store.value(QString::fromStdString(name));
  // A stored empty string is valid and is returned as it is; the default applies only when the
  // name is absent.
  return v.isValid() ? v.toString().toStdString() : defaultValue;
}

void WriteSetting(const std::string& name, const std::string& value) {
  QSettings store(kOrganization, kApplication);
  store.setValue(QString::fromStdString(name), QString::fromStdString(value));
  // Writes the change out before returning instead of leaving it to a later moment.
  store.sync();
}

int ReadIntSetting(const std::string& name, int defaultValue) {
  const std::string text = ReadSetting(name, std::to_string(defaultValue));
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number within int's range: "12" gives 12, while "12x", an empty text
  // or an overflow gives the default.
  return ec == std::errc() && p == end ? value : defaultValue;
}

std::string Setting(const std::string& name) {
  return ReadSetting(name, SettingDefault(name));
}

int IntSetting(const std::string& name) {
  const std::string fallback = SettingDefault(name);
  int value = 0;
  // The result is not checked: a default that is not a number, or an unknown name with its empty
  // default, leaves value at 0.
  std::from_chars(fallback.data(), fallback.data() + fallback.size(), value);
  return ReadIntSetting(name, value);
}

std::string SettingDefault(const std::string& name) {
  static const std::map<std::string, std::string> kDefaults = {
      {"Left", "0"},
      {"Top", "0"},
      {"Width", "620"},
      {"Height", "460"},
      {"LeftWidth", "180"},
      {"LeftHeight", "120"},
      {"Seconds", "4"},
      {"Directory", "c:\\"},
      {"BG Color", "-1"},
      {"Confirm Deletions", "1"},
      {"Deletions", "0"},
      {"FileTypes", "1111111111"},
      // Photos are shown as the camera was held, turned by their EXIF orientation.
      {"Rotate Photos", "1"},
      {"SourceDir", "C:\\"},
      {"AcquireLeft", "50"},
      {"AcquireTop", "50"},
      {"AcquireWidth", "600"},
      {"AcquireHeight", "400"},
      // Where "Contacting us..." leads.
      {"Web Site", "https://www.marrowfield.example/orvella/"},
      {"Email", "orvella@marrowfield.example"},
  };
  auto it = kDefaults.find(name);
  return it == kDefaults.end() ? std::string() : it->second;
}

bool RotatePhotos() {
  // Exactly "1" turns this on; any other stored text counts as off.
  return Setting("Rotate Photos") == "1";
}

std::string AddBackslash(const std::string& path) {
  const char separator = QDir::separator().toLatin1();
  // Uses the platform's separator, so on Linux "/home/a" becomes "/home/a/". An empty path becomes
  // the separator alone.
  return !path.empty() && path.back() == separator ? path : path + separator;
}

std::string ExpandDefaultFolder(const std::string& folder) {
  // The table's default folders are Windows roots, so exactly these two spellings are replaced by
  // the home folder; a longer path such as "c:\pics" is returned unchanged.
  if (folder == "c:\\" || folder == "C:\\") return QDir::homePath().toStdString();
  return folder;
}

}  // namespace orv
