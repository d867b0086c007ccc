#pragma once
// Finding files by a name pattern below one or more folders, apart from the search window: the
// patterns, the walk (on whatever thread calls it; it never changes the process's current
// folder), the order results are listed in, and which mounted file systems "All Drives" covers.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// How many results a search keeps before it ends as full.
inline constexpr size_t kSearchResultCap = 100000;

// A typed name pattern, with "*" and "?", matched case-insensitively. It also catches the
// listed types' aliases ("*.jpg" also .jpeg, .jpe and .jfif), and a pattern ending in ".*" also
// catches names without an extension, so "*.*" is every name. Leading and trailing blanks are
// dropped; an empty pattern, or one holding a "/", catches nothing.
class TSearchPattern {
 public:
  explicit TSearchPattern(std::string_view typed);
  bool Matches(std::string_view name) const;

 private:
  struct TPart {
    std::string pattern;
    std::string suffix;  // upper-cased, for a "*" followed by plain text: compared directly
    bool suffixOnly = false;
  };
  std::vector<TPart> parts_;
};

// The order of the result list: full paths compared with the letters a to z case-folded, the
// bytes as they are breaking ties, so the order is total and the same in every locale.
bool SearchPathLess(std::string_view a, std::string_view b);
// Merges `batch` into `sorted`, both in SearchPathLess order.
void MergeSearchResults(std::vector<std::string>& sorted, std::vector<std::string> batch);

struct TSearchRequest {
  std::vector<std::string> roots;  // searched in this order; one that cannot be entered is skipped
  std::string pattern;             // as typed (see TSearchPattern)
  size_t cap = kSearchResultCap;
  // Mount points below a root that the walk may go into. Any other folder on another file
  // system than the folder holding it is left out: "All Drives" walks each file system as a
  // root of its own, and /proc or a network share below a searched folder stays out of it.
  std::vector<std::string> enterMounts;
  // A batch goes out when this much time has passed since the last one (and at the end); zero
  // sends one after every folder.
  std::chrono::milliseconds batchInterval{50};
};

struct TSearchBatch {
  // Found since the last batch, sorted by SearchPathLess. Below one root the walk finds files in
  // list order, so a batch usually just follows the one before; the receiver merges.
  std::vector<std::string> paths;
  std::string folder;  // the folder last searched, with a trailing separator
};

enum class TSearchEnd { kComplete, kStopped, kCapReached };

struct TSearchOutcome {
  size_t found = 0;
  TSearchEnd end = TSearchEnd::kComplete;
  size_t skippedFolders = 0;  // folders (roots among them) that could not be opened or read
};

// Walks the roots and their sub-folders for ordinary files (and links to them) whose names
// match: names starting with "." are neither listed nor entered, links to folders are never
// followed, and a folder reached twice (a bind mount) is searched once. Folders that cannot be
// read are skipped. `stop` is checked at every entry; when it is set the walk ends and what was
// found so far is still handed out. Every result goes to `onBatch` exactly once. Within a root
// the walk goes in list order (each folder's files and sub-folders sorted), so a full list
// keeps the files that come first.
TSearchOutcome SearchFiles(const TSearchRequest& request, const std::atomic<bool>& stop,
                           const std::function<void(TSearchBatch&&)>& onBatch);

// Everything SearchFiles finds, sorted.
std::vector<std::string> SearchFilesSorted(const TSearchRequest& request,
                                           TSearchOutcome* outcome = nullptr);

// A mounted file system as the system lists it.
struct TMountedVolume {
  std::string root;    // its mount point
  std::string fsType;  // "ext4", "nfs4", "fuse.sshfs", ...
  std::string device;  // "/dev/sda1", "server:/export", "//server/share", "proc", ...
};

enum class TVolumeKind {
  kLocal,    // holds the user's files
  kPseudo,   // kernel and memory file systems, package images (proc, sysfs, tmpfs, squashfs, ...)
  kNetwork,  // shares on other machines (nfs, cifs, sshfs, ...): slow, and perhaps not there
};

TVolumeKind ClassifyVolume(const TMountedVolume& volume);

// The mount points "All Drives" searches: the local file systems, each mount point once, in
// path order.
std::vector<std::string> SearchableRoots(const std::vector<TMountedVolume>& volumes);

// The mount points the drive box offers: the local ones, then the network ones, each in path
// order and once.
std::vector<std::string> OfferedRoots(const std::vector<TMountedVolume>& volumes);

}  // namespace orv
