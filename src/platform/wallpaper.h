#pragma once
// The desktop wallpaper, set on the running desktop through its own tools (gsettings, dbus-send
// to Plasma, xfconf-query), each started with an argument list through RunProgram.
#include <string>

namespace orv {

enum class TDesktopKind { Gnome, Cinnamon, Mate, Kde, Xfce, Unknown };

// The desktop named by XDG_CURRENT_DESKTOP's value ("ubuntu:GNOME", "KDE", "XFCE", ...).
TDesktopKind DesktopFromName(const std::string& xdgCurrentDesktop);
// The desktop this program runs on.
TDesktopKind CurrentDesktop();

enum class TWallpaperPlacement { Centered, Tiled, Stretched, Removed };

// True for the types every supported desktop reads itself (JPEG, PNG, BMP), by extension.
bool DesktopReadsPicture(const std::string& file);

// Sets `file` (an absolute path; ignored when Removed) on `desktop`. False when the desktop is
// not supported or its tool failed.
bool ApplyWallpaper(TDesktopKind desktop, const std::string& file, TWallpaperPlacement placement);

}  // namespace orv
