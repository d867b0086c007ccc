/*
 * Sets or removes the desktop's wallpaper by running that desktop's command-line tool.
 * DesktopFromName turns the session's name into a kind, and ApplyWallpaper sends that kind to one
 * helper, which builds the tool's arguments and runs it. The helpers translate the placement
 * through small arrays indexed by the enum's numeric value, so the order of TWallpaperPlacement
 * and of those arrays must change together. No state is kept between calls, and a failure comes
 * back as false.
 */
#include "platform/wallpaper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>
#include <sstream>
#include <vector>

#include "engine/text.h"
#include "platform/run_program.h"

namespace orv {

namespace {

// A tool that is not installed and one that reports an error both give false: it must have started
// and exited with 0.
bool Succeeded(const TProgramCall& call) {
  const TProgramResult r = RunProgram(call);
  return r.started && r.exitCode == 0;
}

std::string FileUri(const std::string& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file))
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

// GNOME, Budgie and Cinnamon keep a URI and an option word in one gsettings schema.
bool ApplyGSettingsUri(const std::string& schema, bool darkKey, const std::string& file,
                       TWallpaperPlacement placement) {
  // Indexed by placement: Tiled is 1 and gives "wallpaper", the schema's word for tiling.
  const char* options[] = {"centered", "wallpaper", "stretched", "none"};
  const std::string option = options[static_cast<int>(placement)];
  // Removing leaves the stored URI alone; the option "none" set below is what hides the picture.
  if (placement != TWallpaperPlacement::Removed) {
    const std::string uri = FileUri(file);
    if (!Succeeded({"gsettings", {"set", schema, "picture-uri", uri}})) return false;
    // Only newer versions have the dark-style key; its absence is no failure.
    if (darkKey) Succeeded({"gsettings", {"set", schema, "picture-uri-dark", uri}});
  }
  // The option comes last, so a picture that could not be set leaves the old placement unchanged.
  return Succeeded({"gsettings", {"set", schema, "picture-options", option}});
}

bool ApplyMate(const std::string& file, TWallpaperPlacement placement) {
  const std::string schema = "org.mate.background";
  // Removal must return here: its index 3 would run past the three options below.
  if (placement == TWallpaperPlacement::Removed)
    return Succeeded({"gsettings", {"set", schema, "picture-filename", ""}});
  const char* options[] = {"centered", "wallpaper", "stretched"};
  return Succeeded({"gsettings", {"set", schema, "picture-filename", file}}) &&
         Succeeded({"gsettings",
                    {"set", schema, "picture-options", options[static_cast<int>(placement)]}});
}

// Plasma takes a script; the file's URI goes in as a JSON string, so no name can break out.
bool ApplyKde(const std::string& file, TWallpaperPlacement placement) {
  std::string body;
  if (placement == TWallpaperPlacement::Removed) {
    body = "d.wallpaperPlugin = 'org.kde.color';";
  } else {
    const int fillModes[] = {6, 3, 0};  // centred (pad), tiled, stretched
    const QString uri = QString::fromStdString(FileUri(file));
    const std::string quoted =
        QJsonDocument(QJsonArray{uri}).toJson(QJsonDocument::Compact).toStdString();
    body =
        "d.wallpaperPlugin = 'org.kde.image';"
        " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
        " d.writeConfig('Image', " +
        quoted +
        "[0]);"
        " d.writeConfig('FillMode', " +
        std::to_string(fillModes[static_cast<int>(placement)]) + ");";
  }
  // Plasma has one desktop object for each screen or activity, so the body runs for all of them,
  // each bound to d.
  const std::string script =
      "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; " + body + " }";
  return Succeeded({"dbus-send",
                    {"--session", "--type=method_call", "--dest=org.kde.plasmashell",
                     "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script}});
}

// Xfce keeps one picture per monitor and workspace; every one listed is set.
bool ApplyXfce(const std::string& file, TWallpaperPlacement placement) {
  const TProgramResult list = RunProgram({"xfconf-query", {"-c", "xfce4-desktop", "-l"}});
  if (!list.started || list.exitCode != 0) return false;
  std::vector<std::string> images;
  std::istringstream lines(list.output);
  const std::string suffix = "/last-image";
  // The length test drops a line that is only the suffix, so the base path cut from it below is
  // never empty.
  for (std::string line; std::getline(lines, line);)
    if (line.size() > suffix.size() && line.ends_with(suffix)) images.push_back(line);
  if (images.empty()) images.push_back("/backdrop/screen0/monitor0/workspace0/last-image");
  const int styles[] = {1, 2, 3, 0};  // centred, tiled, stretched, none
  const std::string style = std::to_string(styles[static_cast<int>(placement)]);
  // Each call below stands before "&& ok", so the remaining monitors are still set after one has
  // failed, while a single failure makes the result false.
  bool ok = true;
  for (const std::string& image : images) {
    // "/backdrop/screen0/monitor0/workspace0/last-image" gives the base
    // "/backdrop/screen0/monitor0/workspace0", under which image-style lies beside the picture.
    const std::string base = image.substr(0, image.size() - suffix.size());
    if (placement != TWallpaperPlacement::Removed)
      ok = Succeeded({"xfconf-query", {"-c", "xfce4-desktop", "-p", image, "-s", file}}) && ok;
    // The options -n and -t int create the style property where it does not exist yet. For a
    // removal this is the only change: style 0 shows no picture.
    ok = Succeeded({"xfconf-query",
                    {"-c", "xfce4-desktop", "-p", base + "/image-style", "-n", "-t", "int", "-s",
                     style}}) &&
         ok;
  }
  return ok;
}

}  // namespace

TDesktopKind DesktopFromName(const std::string& xdgCurrentDesktop) {
  std::istringstream names(xdgCurrentDesktop);
  // The first known name in the colon-separated list wins, in either case of letters:
  // "ubuntu:GNOME" passes over "UBUNTU" and gives Gnome. An empty value has no names and gives
  // Unknown.
  for (std::string name; std::getline(names, name, ':');) {
    name = UpperAscii(name);
    if (name == "GNOME" || name == "BUDGIE" || name == "UNITY" || name == "PANTHEON")
      return TDesktopKind::Gnome;
    if (name == "X-CINNAMON" || name == "CINNAMON") return TDesktopKind::Cinnamon;
    if (name == "MATE") return TDesktopKind::Mate;
    if (name == "KDE") return TDesktopKind::Kde;
    if (name == "XFCE") return TDesktopKind::Xfce;
  }
  return TDesktopKind::Unknown;
}

TDesktopKind CurrentDesktop() {
  return DesktopFromName(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString());
}

bool DesktopReadsPicture(const std::string& file) {
  // Without a dot rfind gives npos, on which substr would throw; the minimum turns it into the
  // string's length and so into an empty extension.
  const std::string ext = UpperAscii(file.substr(std::min(file.rfind('.'), file.size())));
  return ext == ".JPG" || ext == ".JPEG" || ext == ".JPE" || ext == ".PNG" || ext == ".BMP";
}

bool ApplyWallpaper(TDesktopKind desktop, const std::string& file, TWallpaperPlacement placement) {
  switch (desktop) {
    case TDesktopKind::Gnome:
      return ApplyGSettingsUri("org.gnome.desktop.background", true, file, placement);
    case TDesktopKind::Cinnamon:
      return ApplyGSettingsUri("org.cinnamon.desktop.background", false, file, placement);
    case TDesktopKind::Mate:
      return ApplyMate(file, placement);
    case TDesktopKind::Kde:
      return ApplyKde(file, placement);
    case TDesktopKind::Xfce:
      return ApplyXfce(file, placement);
    case TDesktopKind::Unknown:
      break;
  }
  return false;
}

}  // namespace orv
