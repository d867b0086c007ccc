/*
 * Moves, copies, deletes and lists files, and works out folder chains and mount points.
 * TransferFiles and DeleteFiles take one file at a time, report trouble through a hook and carry
 * on with the next, so one bad file does not end the batch. Both listings go through FolderNames,
 * which sorts the names and throws when the folder cannot be read. Paths are compared as text, so
 * the mount functions first bring them into one form with NormalFolder, which IsUnder relies on.
 * No state is kept between calls.
 */
#include "app/mover_logic.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "app/file_ops.h"
#include "app/folder_list.h"
#include "engine/text.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Any entry counts, a dangling link or a folder too: a rename would replace or fail on it.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Names sort by their upper-cased letters, ties by their bytes, so the order is total.
bool NameBefore(const std::string& a, const std::string& b) {
  // "a.jpg" and "A.jpg" tie when upper-cased, and their bytes then put "A.jpg" first.
  const std::string ua = UpperAscii(a), ub = UpperAscii(b);
  return ua != ub ? ua < ub : a < b;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// True when `path` is `root` or lies below it.
bool IsUnder(std::string_view path, std::string_view root) {
  // The root already ends in the separator, so the rule below would look for a second one and
  // refuse "/home".
  if (root == "/") return StartsWith(path, "/");
  // The separator after the root keeps "/media/usb2" from counting as below "/media/usb". The
  // index is in range because a path that starts with the root without equalling it is longer.
  return path == root || (StartsWith(path, root) && path[root.size()] == '/');
}

// Moves without ever replacing: a rename that refuses a taken name, and where a rename cannot
// (another file system) the checked copy-then-delete.
void MoveNoReplace(const std::string& source, const std::string& destination) {
  if (RenameNoReplace(source, destination)) return;
  // A refused rename can mean that the name was taken after TransferFiles looked. Checking again
  // keeps such a case away from the copy, which is meant for places a rename cannot reach.
  if (PathExists(destination)) throw EFCantMove("Cannot move file " + source);
  MoveOneFile(source, destination);
}

void Tell(const std::function<void(const std::string&)>& show, const std::string& message) {
  if (show) show(message);
}

}  // namespace

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // The root folder already ends in a separator, so "/" and "a" give "/a" and not "//a".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string NormalFolder(const std::string& folder) {
  // Works on the text alone and resolves no links: "/a/b/../c/" becomes "/a/c". The loop below
  // stops at one character so that "/" survives.
  std::string normal = fs::path(folder).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/')
    normal.pop_back();
  return normal;
}

// --- Moving and copying ---

std::string ExistsMessage(const std::string& destination) {
  return "file " + destination + " already exists. Select another directory before moving";
}

std::string ZeroSizeMessage(const std::string& source) {
  return source + " has a size of zero. This may be because it is not yet closed.";
}

std::string MoveErrorMessage(const std::string& source) {
  return "error moving file " + source;
}

std::string TransferFiles(TMoverOperation operation, const std::string& sourceFolder,
                          const std::vector<std::string>& selectedNames,
                          const std::string& destinationFolder, const std::string& targetName,
                          const TTransferHooks& hooks) {
  // The result is the last name that got through, or the caller's own targetName when none did.
  std::string target = targetName;
  // Without a destination nothing is transferred and no name is deselected.
  if (destinationFolder.empty()) return target;
  for (const std::string& name : selectedNames) {
    const std::string source = JoinFolder(sourceFolder, name);
    const std::string destination = JoinFolder(destinationFolder, name);
    try {
      if (PathExists(destination)) {
        Tell(hooks.ShowMessage, ExistsMessage(destination));
      } else if (FileSizeOf(source) <= 0) {
        Tell(hooks.ShowMessage, ZeroSizeMessage(source));
      } else {
        if (operation == TMoverOperation::Move)
          MoveNoReplace(source, destination);
        else
          CopyOneFile(source, destination);
        // Reached only when the move or copy did not throw, so a failed file never becomes the
        // target.
        target = name;
      }
    } catch (const std::exception&) {
      Tell(hooks.ShowMessage, MoveErrorMessage(source));
    }
    // Runs whatever the outcome, so names that were refused or failed lose their selection too.
    if (hooks.Deselect) hooks.Deselect(name);
  }
  return target;
}

std::optional<size_t> FirstCaptionWithPrefix(const std::vector<std::string>& captions,
                                             std::string_view prefix) {
  const std::string upper = UpperAscii(prefix);
  // The first match in list order wins; an empty prefix matches the first caption.
  for (size_t i = 0; i < captions.size(); ++i)
    if (StartsWith(UpperAscii(captions[i]), upper)) return i;
  return std::nullopt;
}

// --- Deleting ---

std::vector<std::string> DeletionTargets(const std::string& folder,
                                         const std::vector<std::string>& selectedNames,
                                         const std::string& currentName) {
  std::vector<std::string> paths;
  // The current file counts only when nothing is selected; with neither, the list is empty.
  if (selectedNames.empty()) {
    if (!currentName.empty()) paths.push_back(JoinFolder(folder, currentName));
    return paths;
  }
  for (const std::string& name : selectedNames)
    paths.push_back(JoinFolder(folder, name));
  return paths;
}

std::string DeleteQuestion(const std::vector<std::string>& paths) {
  return paths.size() == 1 ? "Delete file " + paths.front() + "?" : "Delete selected files?";
}

void DeleteFiles(const std::vector<std::string>& paths, int deletionMode,
                 const TDeleteHooks& hooks) {
  for (const std::string& path : paths) {
    try {
      // Only mode 1 deletes for good; every other value goes to the Recycle hook.
      if (deletionMode == 1) {
        std::error_code ec;
        // remove returns false without an error when the path does not exist, so a file that is
        // already gone is reported as well.
        if (!fs::remove(path, ec) || ec) Tell(hooks.ShowMessage, "error deleting file " + path);
      } else if (!hooks.Recycle || !hooks.Recycle(path)) {
        Tell(hooks.ShowMessage, "Error moving " + path + " to recycle bin");
      }
    } catch (const std::exception&) {
      Tell(hooks.ShowMessage, "error deleting file " + path);
    }
  }
}

// --- The preview box ---

TViewerSize FitToMoverBox(int width, int height) {
  // The video box of the preview pane has the same side and the same rule.
  return FitAviToBox(width, height);
}

TViewerSize MoverViewerSize(int width, int height) {
  // One side over the limit is enough to fit the picture; a smaller one keeps its own size and is
  // not enlarged.
  if (width > kMoverBox || height > kMoverBox) return FitToMoverBox(width, height);
  return {width, height};
}

std::string MoverSizeText(const std::string& panelText, int width, int height) {
  return panelText + " (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// --- The source lists ---

namespace {

// The entries of a folder that `keep` accepts, by name; raises EFolderReadError.
template <class Keep>
std::vector<std::string> FolderNames(const fs::path& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code listError;
  fs::directory_iterator it(folder, listError);
  for (; !listError && it != fs::directory_iterator(); it.increment(listError)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && keep(*it, name)) names.push_back(name);
  }
  // Covers both opening and stepping. The names gathered before a failure are dropped, so a caller
  // never gets part of a folder as if it were the whole.
  if (listError)
    throw EFolderReadError("Cannot read folder " + folder.string() + ": " + listError.message());
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

}  // namespace

std::vector<std::string> ListMoverFiles(const fs::path& folder, std::string_view mask) {
  // All aliases go into one list, so a file that fits several patterns appears once and the result
  // is in name order, whereas ListFolder goes pattern by pattern.
  std::vector<std::string> aliases;
  for (const std::string& pattern : MaskPatterns(mask))
    for (std::string& alias : PatternAliases(pattern))
      aliases.push_back(std::move(alias));
  return FolderNames(folder, [&](const fs::directory_entry& e, const std::string& name) {
    std::error_code ec;
    return e.is_regular_file(ec) &&
           std::any_of(aliases.begin(), aliases.end(),
                       [&](const std::string& a) { return MatchesPattern(name, a); });
  });
}

std::vector<std::string> SubFolders(const fs::path& folder) {
  return FolderNames(folder, [](const fs::directory_entry& e, const std::string& name) {
    std::error_code ec;
    // The first character exists because FolderNames drops empty names before it asks. The folder
    // test follows links, so a link to a folder is included.
    return name[0] != '.' && e.is_directory(ec);
  });
}

std::vector<std::string> FolderChain(const std::string& folder) {
  std::vector<std::string> chain;
  fs::path walked;
  // "/a/b" has the parts "/", "a" and "b", which give the chain "/", "/a", "/a/b", outermost
  // first.
  for (const fs::path& part : fs::path(NormalFolder(folder))) {
    walked /= part;
    chain.push_back(NormalFolder(walked.string()));
  }
  return chain;
}

// --- Mount points ---

std::vector<std::string> RealMountPoints(const std::vector<TMountPoint>& mounts) {
  // File systems the kernel makes up for its own state; none holds the user's pictures.
  static const char* const kPseudoTypes[] = {
      "proc",       "sysfs",   "devtmpfs",  "devpts",        "cgroup",      "cgroup2",
      "securityfs", "debugfs", "tracefs",   "pstore",        "bpf",         "configfs",
      "fusectl",    "mqueue",  "hugetlbfs", "autofs",        "binfmt_misc", "efivarfs",
      "rpc_pipefs", "nsfs",    "selinuxfs", "fuse.snapfuse", "fuse.portal", "fuse.gvfsd-fuse"};
  // The root is put in by hand, so it is there even when the mount list lacks it. The loop skips
  // it, and the sort starts one place later to keep it first.
  std::vector<std::string> real{"/"};
  for (const TMountPoint& m : mounts) {
    const std::string path = NormalFolder(m.path);
    if (path.empty() || path[0] != '/' || path == "/") continue;
    if (std::any_of(std::begin(kPseudoTypes), std::end(kPseudoTypes),
                    [&](const char* t) { return m.fsType == t; }))
      continue;
    // Testing the path also catches types not named above, such as a tmpfs on /dev/shm.
    if (IsUnder(path, "/proc") || IsUnder(path, "/sys") || IsUnder(path, "/dev")) continue;
    // Keeps "/run/media/disk" but drops "/run/user/1000".
    if (IsUnder(path, "/run") && !IsUnder(path, "/run/media")) continue;
    // Snap packages: each a squashfs image on a loop device under /snap.
    if (IsUnder(path, "/snap") || IsUnder(path, "/var/lib/snapd")) continue;
    if (m.fsType == "squashfs" && StartsWith(m.device, "/dev/loop")) continue;
    real.push_back(path);
  }
  std::sort(real.begin() + 1, real.end());
  // unique removes only equal neighbours, so a mount point listed twice is dropped only because
  // the sort came first.
  real.erase(std::unique(real.begin() + 1, real.end()), real.end());
  return real;
}

std::string MountRootOf(const std::string& folder, const std::vector<std::string>& mounts) {
  const std::string path = NormalFolder(folder);
  std::string best = "/";
  for (const std::string& m : mounts) {
    const std::string mount = NormalFolder(m);
    // The longest fitting mount wins: "/media/usb/a" belongs to "/media/usb" even when "/media" is
    // listed too. When none fits, "/" remains.
    if (mount.size() > best.size() && IsUnder(path, mount)) best = mount;
  }
  return best;
}

}  // namespace orv
