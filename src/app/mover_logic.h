#pragma once
// The file mover's logic apart from its window: how its paths are joined, the move and copy
// loop, what a deletion acts on and asks, the preview box's sizes, the source folder's lists and
// the mount points its drive box offers. Files are touched through the shared file routines;
// what the user is told goes through the callers' hooks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/preview_fit.h"

namespace orv {

// The preview box's side in pixels.
inline constexpr int kMoverBox = 145;

// `folder` and `name` with one separator between them: a folder that already ends in one (the
// root) adds none, so the root gives "/name", never "//name". An empty folder gives `name`.
std::string JoinFolder(const std::string& folder, const std::string& name);

// A folder as the mover keeps it: lexically normal, without a separator at the end except for
// the root.
std::string NormalFolder(const std::string& folder);

// --- Moving and copying ---

// The operation of the "Move" (tag 1) and "Copy" (tag 2) buttons.
enum class TMoverOperation { Move = 1, Copy = 2 };

std::string ExistsMessage(const std::string& destination);
std::string ZeroSizeMessage(const std::string& source);
std::string MoveErrorMessage(const std::string& source);

struct TTransferHooks {
  // Tells the user why a file was not moved or copied.
  std::function<void(const std::string& message)> ShowMessage;
  // Called for every file processed, moved or not, in list order.
  std::function<void(const std::string& name)> Deselect;
};

// Moves or copies the selected files (names in list order) from `sourceFolder` into
// `destinationFolder`. A file whose name the destination already holds, and a file that is empty
// or gone, is left alone with a message; a move never replaces a file (a rename that cannot
// replace, else a copy and then the source deleted); a failed copy leaves no partial file.
// Returns the name of the last file moved or copied, else `targetName`. With no destination
// folder nothing happens.
std::string TransferFiles(TMoverOperation operation, const std::string& sourceFolder,
                          const std::vector<std::string>& selectedNames,
                          const std::string& destinationFolder, const std::string& targetName,
                          const TTransferHooks& hooks);

// The first caption that begins with `prefix` (letters compared without case), where the main
// list puts its selection after a move; none when no caption does.
std::optional<size_t> FirstCaptionWithPrefix(const std::vector<std::string>& captions,
                                             std::string_view prefix);

// --- Deleting ---

// The full paths a deletion acts on: the selected files in list order, or the current (focused)
// file alone when none is selected; none when there is neither.
std::vector<std::string> DeletionTargets(const std::string& folder,
                                         const std::vector<std::string>& selectedNames,
                                         const std::string& currentName);

// The question before deleting `paths`: the one file by its full path, else "Delete selected
// files?".
std::string DeleteQuestion(const std::vector<std::string>& paths);

struct TDeleteHooks {
  // Moves one file to the trash; false when it could not.
  std::function<bool(const std::string& path)> Recycle;
  std::function<void(const std::string& message)> ShowMessage;
};

// Deletes each path, for good when `deletionMode` is 1, else to the trash; each failure is
// reported and the others still go.
void DeleteFiles(const std::vector<std::string>& paths, int deletionMode,
                 const TDeleteHooks& hooks);

// --- The preview box ---

// A picture fitted into the 145-pixel box, aspect kept, halves rounded to even: 400 x 200 gives
// 145 x 72.
TViewerSize FitToMoverBox(int width, int height);

// The viewer's size for a picture: its own when it fits inside the box, else fitted.
TViewerSize MoverViewerSize(int width, int height);

// The size panel after a picture loaded: its text, then " (W x H)".
std::string MoverSizeText(const std::string& panelText, int width, int height);

// --- The source lists ---

// The files of `folder` the file list shows: every regular file whose name matches one of the
// mask's patterns (with their aliases), hidden files too, sorted by name without regard to case.
// Raises EFolderReadError when the folder cannot be read.
std::vector<std::string> ListMoverFiles(const std::filesystem::path& folder, std::string_view mask);

// The folders the folder list shows under `folder`: its subfolders that are not hidden, sorted
// like the files. Raises EFolderReadError when the folder cannot be read.
std::vector<std::string> SubFolders(const std::filesystem::path& folder);

// The folders from the root down to `folder` ("/", "/home", "/home/ann"), which the folder list
// shows open above the subfolders.
std::vector<std::string> FolderChain(const std::string& folder);

// --- Mount points ---

struct TMountPoint {
  std::string path;
  std::string fsType;
  std::string device;
};

// The mount points worth offering: real file systems only, not the kernel's and devices' pseudo
// file systems (/proc, /sys, /dev, /run apart from removable media under /run/media) and not
// the loop-mounted snap packages. The root always comes first; the rest sorted, each once.
std::vector<std::string> RealMountPoints(const std::vector<TMountPoint>& mounts);

// The mount point (of `mounts`) that holds `folder`: the longest one it lies under, else "/".
std::string MountRootOf(const std::string& folder, const std::vector<std::string>& mounts);

}  // namespace orv
