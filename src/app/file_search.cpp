/*
 * Searches folder trees for file names that match a pattern and hands the paths out in sorted
 * batches while the walk goes on. TWalker goes depth first with its own stack: Read lists and
 * sorts one folder, the loop in WalkRoot then takes its items in turn, adding files to the pending
 * batch and entering sub-folders. Callers join the batches with MergeSearchResults, which relies
 * on the same order, SearchPathLess, that the walker sorts by. The last part sorts mounted volumes
 * into local, network and pseudo ones, to choose which roots to search or offer.
 */
#include "app/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include "app/folder_list.h"
#include "engine/text.h"

namespace orv {

// A blank pattern, or one with a slash, leaves parts_ empty, and Matches then accepts no name.
TSearchPattern::TSearchPattern(std::string_view typed) {
  const size_t first = typed.find_first_not_of(" \t");
  if (first == std::string_view::npos) return;
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  if (typed.find('/') != std::string_view::npos) return;  // never part of a name
  std::vector<std::string> patterns = PatternAliases(typed);
  // As on the systems this pattern language comes from, ".*" also means "no extension".
  if (typed.size() > 2 && typed.ends_with(".*"))
    patterns.emplace_back(typed.substr(0, typed.size() - 2));
  // Typing "photo.*" adds "photo" as a second pattern, so a file without an extension is found
  // too. A name needs to match just one of the patterns.
  for (std::string& pattern : patterns) {
    TPart part;
    // True when the leading star is the only wildcard: "*.jpg" keeps the suffix ".JPG", and "*"
    // alone keeps an empty suffix, which fits every name.
    part.suffixOnly =
        pattern.starts_with('*') && pattern.find_first_of("*?", 1) == std::string::npos;
    if (part.suffixOnly) part.suffix = UpperAscii(std::string_view(pattern).substr(1));
    part.pattern = std::move(pattern);
    parts_.push_back(std::move(part));
  }
}

bool TSearchPattern::Matches(std::string_view name) const {
  for (const TPart& part : parts_) {
    if (!part.suffixOnly) {
      if (MatchesPattern(name, part.pattern)) return true;
      continue;
    }
    // The common "*.ext": the tail compared directly, no back-tracking.
    const std::string& suffix = part.suffix;
    // Without this check the subtraction below would wrap around for a name shorter than the
    // suffix.
    if (name.size() < suffix.size()) continue;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    if (std::equal(tail.begin(), tail.end(), suffix.begin(),
                   [](char a, char b) { return UpperAscii(a) == b; }))
      return true;
  }
  return false;
}

// Compares bytes with ASCII case folded, then puts the shorter path first, and lets the raw bytes
// decide between paths that differ only in case. Such paths therefore stay distinct and have a
// fixed order, and equal paths give false, as sorting requires.
bool SearchPathLess(std::string_view a, std::string_view b) {
  // Paths share long prefixes, so the first differing byte is found eight bytes at a time;
  // bytes that are equal are equal case-folded too.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a.data() + i, 8);
    std::memcpy(&wb, b.data() + i, 8);
    if (wa != wb) {
      // On a little-endian machine the lowest differing bit lies in the first differing byte: a
      // difference in byte 3 gives 24 to 31 zero bits, and divided by 8 that is 3. Elsewhere the
      // byte loop below searches the block from its start.
      if constexpr (std::endian::native == std::endian::little)
        i += static_cast<size_t>(std::countr_zero(wa ^ wb)) / 8;
      break;
    }
  }
  // The first differing byte may differ only in case, so the loop goes on until the folded bytes
  // differ. The unsigned comparison puts bytes from 0x80 up after ASCII.
  for (; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Both lists must already be in SearchPathLess order; the merge gives a wrong order otherwise.
void MergeSearchResults(std::vector<std::string>& sorted, std::vector<std::string> batch) {
  if (sorted.empty()) {
    sorted = std::move(batch);
    return;
  }
  if (batch.empty()) return;
  // Has to be worked out before the insert, which moves the strings out of the batch.
  const bool after = SearchPathLess(sorted.back(), batch.front());  // the walk's usual case
  // Kept as an offset because the insert may reallocate and so invalidate iterators.
  const auto middle = static_cast<std::ptrdiff_t>(sorted.size());
  sorted.insert(sorted.end(), std::make_move_iterator(batch.begin()),
                std::make_move_iterator(batch.end()));
  if (!after)
    std::inplace_merge(sorted.begin(), sorted.begin() + middle, sorted.end(), SearchPathLess);
}

namespace {

// Folders deeper than this are read and closed again, and their sub-folders opened by full
// path, so a very deep tree cannot run the process out of descriptors.
constexpr size_t kHeldFolders = 64;
// One buffer serves the whole walk: Read finishes a folder before any of its sub-folders is
// entered, so two listings never need it at once.
constexpr size_t kEntryBuffer = 64 * 1024;

// Owns one file descriptor, with -1 for none. It can be moved but not copied, so a descriptor is
// closed once. Move assignment swaps, which leaves the old descriptor to be closed by the other
// object's destructor.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~TDescriptor() { Close(); }
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A folder being walked: its matching files and its sub-folders, in the order of the result
// list, so the walk hands its finds out already sorted (see Read).
struct TFolder {
  // Empty once Read has closed it for a deep folder; Enter then opens sub-folders by path.
  TDescriptor fd;
  dev_t device = 0;
  std::string path;                // with a trailing separator
  std::vector<std::string> items;  // file names, and folder names with a separator after them
  // Index of the next item to take; the walk resumes here after coming back from a sub-folder.
  size_t next = 0;
};

// The standard library has no hash for pairs. The multiplication spreads inode numbers, which are
// often close together, before the device is mixed in.
struct TNodeHash {
  size_t operator()(const std::pair<dev_t, ino_t>& node) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(node.second) * 0x9E3779B97F4A7C15ULL ^
                                 static_cast<uint64_t>(node.first));
  }
};

// "/mnt/usb//" becomes "/mnt/usb", while "/" stays as it is.
std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// Carries out one search. It keeps references to the request, the stop flag and the callback, so
// all three must outlive it.
class TWalker {
 public:
  TWalker(const TSearchRequest& request, const std::atomic<bool>& stop,
          const std::function<void(TSearchBatch&&)>& onBatch)
      : request_(request),
        stop_(stop),
        onBatch_(onBatch),
        pattern_(request.pattern),
        buffer_(new char[kEntryBuffer]) {
    // Stored without a trailing separator because Enter looks a folder up before adding its own.
    for (const std::string& mount : request.enterMounts)
      enterMounts_.insert(WithoutSeparator(mount));
  }

  TSearchOutcome Run() {
    // Starts the clock, so that the first batch is due one interval from now.
    lastBatch_ = std::chrono::steady_clock::now();
    for (const std::string& root : request_.roots) {
      if (Ended()) break;
      WalkRoot(root);
    }
    // Runs after a stop or a reached cap as well, so files already found are still delivered.
    if (!pending_.empty()) Send();
    return outcome_;
  }

 private:
  // The first reason to end is kept: a stop request after the cap was reached does not replace it.
  // Relaxed order is enough, since the flag is read for its own value alone.
  bool Ended() {
    if (outcome_.end == TSearchEnd::kComplete && stop_.load(std::memory_order_relaxed))
      outcome_.end = TSearchEnd::kStopped;
    return outcome_.end != TSearchEnd::kComplete;
  }

  void WalkRoot(const std::string& root) {
    if (root.empty()) return;
    // The root itself may be reached through a link: the user named it.
    TDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
      ++outcome_.skippedFolders;
      return;
    }
    // visited_ lasts across roots, so with "/home" and "/home/a" both given, the shared folder is
    // searched once.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<TFolder> stack(1);
    stack.back().fd = std::move(fd);
    stack.back().device = st.st_dev;
    stack.back().path = root.back() == '/' ? root : root + '/';
    Read(stack.back(), 1);
    while (!stack.empty() && !Ended()) {
      TFolder& top = stack.back();
      if (top.next == top.items.size()) {
        stack.pop_back();
        continue;
      }
      // The index moves on before a sub-folder is entered, so its parent continues with the
      // following item afterwards. Both `top` and `item` may dangle after the push_back below and
      // must not be used past it.
      const std::string& item = top.items[top.next++];
      if (item.back() != '/') {
        Add(top.path, item);
        continue;
      }
      TFolder child;
      if (Enter(top, item.substr(0, item.size() - 1), child)) {
        stack.push_back(std::move(child));
        Read(stack.back(), stack.size());
      }
    }
  }

  // Opens a sub-folder without following a link; false when it is not to be searched.
  bool Enter(const TFolder& parent, const std::string& name, TFolder& child) {
    // O_NOFOLLOW makes the open fail when a link has taken the folder's place since it was listed.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    child.path = parent.path + name;
    // Opening relative to the parent's descriptor needs just the name, so the length of the full
    // path does not matter while the parent is held open.
    child.fd = TDescriptor(parent.fd.Get() >= 0 ? ::openat(parent.fd.Get(), name.c_str(), kFlags)
                                                : ::open(child.path.c_str(), kFlags));
    struct stat st {};
    if (child.fd.Get() < 0 || ::fstat(child.fd.Get(), &st) != 0) {
      ++outcome_.skippedFolders;  // no permission, gone meanwhile, path too long
      return false;
    }
    // Another device number means a mount point. It is entered only when the request lists it, and
    // is otherwise passed over without counting as skipped.
    if (st.st_dev != parent.device && enterMounts_.count(child.path) == 0) return false;
    // Device and inode identify a folder whatever its path, so one that is reachable by two mounts
    // is read once and a loop of mounts ends.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return false;
    child.device = st.st_dev;
    child.path += '/';
    return true;
  }

  // Lists one folder into its items, sorts them and offers the pending batch. An end of the search
  // noticed halfway returns at once with the items unsorted, which does no harm because the walk
  // then takes no more of them.
  void Read(TFolder& folder, size_t depth) {
    const int fd = folder.fd.Get();
    for (;;) {
      const ssize_t bytes = ::getdents64(fd, buffer_.get(), kEntryBuffer);
      if (bytes == 0) break;
      if (bytes < 0) {
        if (errno == EINTR) continue;
        ++outcome_.skippedFolders;  // keeps what was read before
        break;
      }
      for (ssize_t at = 0; at < bytes;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + at);
        // Records vary in length, so each one tells where the next begins.
        at += entry->d_reclen;
        if (Ended()) return;
        Take(folder, entry->d_name, entry->d_type);
      }
    }
    // Must wait until the listing is done, because Take still examines entries through this
    // descriptor. The stack thus holds at most 63 folders open, plus the one being read.
    if (depth >= kHeldFolders) folder.fd.Close();
    // Full paths below one folder differ only from here on, and a folder's paths continue with
    // its name and a separator: sorting these tails sorts the whole list.
    std::sort(folder.items.begin(), folder.items.end(), SearchPathLess);
    // This folder's own files are not pending yet: the batch carries earlier finds, and the path
    // tells how far the walk has come.
    SendWhenDue(folder.path);
  }

  void Take(TFolder& folder, const char* cname, unsigned char type) {
    if (cname[0] == '.') return;  // hidden, and "." and ".."
    const std::string_view name(cname);
    // Some file systems do not report the type, so it is asked for here, without following a link
    // so that a link is still seen as one.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(folder.fd.Get(), cname, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folder.items.emplace_back(name);
      // The separator marks the item as a folder for WalkRoot and makes it sort as its full paths
      // do: "a.jpg" comes before "a/", since a dot sorts before a slash.
      folder.items.back() += '/';
      return;
    }
    // The name is tested before a link is examined, which saves a system call for each link that
    // does not match.
    if ((type != DT_REG && type != DT_LNK) || !pattern_.Matches(name)) return;
    if (type == DT_LNK) {  // a link counts when it leads to an ordinary file
      struct stat st {};
      // Flag 0 follows the link, so a broken one fails here and is dropped, and one to a folder is
      // neither listed nor entered.
      if (::fstatat(folder.fd.Get(), cname, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    }
    folder.items.emplace_back(name);
  }

  void Add(const std::string& folder, const std::string& name) {
    // The cap counts as reached only when one more file turns up: with a cap of 2, two matches end
    // as complete, and a third ends the search with `found` still 2.
    if (outcome_.found == request_.cap) {
      outcome_.end = TSearchEnd::kCapReached;
      return;
    }
    ++outcome_.found;
    std::string path;
    path.reserve(folder.size() + name.size());
    pending_.push_back(std::move(path.append(folder).append(name)));
  }

  void SendWhenDue(const std::string& folder) {
    // Recorded even when no batch is due, so the next one names the folder read last.
    folder_ = folder;
    const auto now = std::chrono::steady_clock::now();
    // An interval of zero sends after every folder. A due batch goes out even without paths, to
    // report progress.
    if (request_.batchInterval.count() > 0 && now - lastBatch_ < request_.batchInterval) return;
    lastBatch_ = now;
    Send();
  }

  void Send() {
    // In order already, unless the batch spans two roots.
    if (!std::is_sorted(pending_.begin(), pending_.end(), SearchPathLess))
      std::sort(pending_.begin(), pending_.end(), SearchPathLess);
    TSearchBatch batch{std::move(pending_), folder_};
    // A moved-from vector has no promised contents, so it is emptied before it is filled again.
    pending_.clear();
    onBatch_(std::move(batch));
  }

  const TSearchRequest& request_;
  const std::atomic<bool>& stop_;
  const std::function<void(TSearchBatch&&)>& onBatch_;
  const TSearchPattern pattern_;
  std::unique_ptr<char[]> buffer_;
  std::set<std::string> enterMounts_;
  std::unordered_set<std::pair<dev_t, ino_t>, TNodeHash> visited_;
  std::vector<std::string> pending_;
  std::string folder_;
  std::chrono::steady_clock::time_point lastBatch_;
  TSearchOutcome outcome_;
};

}  // namespace

// Runs the whole search on the calling thread, callbacks included, and returns when it has ended.
// Only the stop flag is meant to be changed from elsewhere meanwhile.
TSearchOutcome SearchFiles(const TSearchRequest& request, const std::atomic<bool>& stop,
                           const std::function<void(TSearchBatch&&)>& onBatch) {
  return TWalker(request, stop, onBatch).Run();
}

std::vector<std::string> SearchFilesSorted(const TSearchRequest& request, TSearchOutcome* outcome) {
  std::vector<std::string> found;
  // Nothing sets this flag, so the search ends only when complete or at the cap.
  const std::atomic<bool> stop{false};
  TSearchRequest quiet = request;
  quiet.batchInterval = std::chrono::hours(1);  // one batch at the end is enough here
  const TSearchOutcome result = SearchFiles(quiet, stop, [&](TSearchBatch&& batch) {
    // Still merges, because a search of more than an hour sends several batches.
    MergeSearchResults(found, std::move(batch.paths));
  });
  if (outcome != nullptr) *outcome = result;
  return found;
}

// --- Mounted volumes ---

namespace {

// Kernel and memory file systems, and read-only package images (snaps), hold no pictures of
// the user's.
constexpr std::string_view kPseudoTypes[] = {
    "autofs",      "binfmt_misc",   "bpf",     "cgroup",    "cgroup2",    "configfs",
    "debugfs",     "devfs",         "devpts",  "devtmpfs",  "efivarfs",   "fuse.lxcfs",
    "fuse.portal", "fuse.snapfuse", "fusectl", "hugetlbfs", "mqueue",     "nfsd",
    "nsfs",        "proc",          "pstore",  "ramfs",     "rpc_pipefs", "securityfs",
    "selinuxfs",   "squashfs",      "sysfs",   "tmpfs",     "tracefs",    "usbfs"};

// Shares on other machines: a walk over them is slow and may hang on a lost connection.
constexpr std::string_view kNetworkTypes[] = {"9p",
                                              "afs",
                                              "ceph",
                                              "cifs",
                                              "coda",
                                              "davfs",
                                              "fuse.curlftpfs",
                                              "fuse.davfs2",
                                              "fuse.glusterfs",
                                              "fuse.gvfsd-fuse",
                                              "fuse.rclone",
                                              "fuse.s3fs",
                                              "fuse.smbnetfs",
                                              "fuse.sshfs",
                                              "gfs2",
                                              "glusterfs",
                                              "lustre",
                                              "ncpfs",
                                              "nfs",
                                              "nfs4",
                                              "ocfs2",
                                              "smb3",
                                              "smbfs"};

// "/proc" and "/proc/bus" are below "/proc", but "/process" is not.
bool Below(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

template <size_t N>
bool Listed(const std::string_view (&table)[N], std::string_view value) {
  return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

std::vector<std::string> RootsOf(const std::vector<TMountedVolume>& volumes, TVolumeKind kind) {
  std::vector<std::string> roots;
  for (const TMountedVolume& v : volumes)
    if (!v.root.empty() && v.root[0] == '/' && ClassifyVolume(v) == kind)
      roots.push_back(WithoutSeparator(v.root));
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

}  // namespace

// The tests run from the most to the least specific, and the first that fits decides: a tmpfs is
// pseudo wherever it is mounted, and what fits no test is local. The type is lowered because the
// tables are in lower case.
TVolumeKind ClassifyVolume(const TMountedVolume& volume) {
  const std::string type = LowerAscii(volume.fsType);
  if (Listed(kPseudoTypes, type) || Below(volume.root, "/proc") || Below(volume.root, "/sys") ||
      Below(volume.root, "/dev"))
    return TVolumeKind::kPseudo;
  if (Listed(kNetworkTypes, type) || volume.device.starts_with("//")) return TVolumeKind::kNetwork;
  // "server:/export", "user@host:folder"; a local device is a path.
  if (!volume.device.empty() && volume.device[0] != '/' &&
      volume.device.find(':') != std::string::npos)
    return TVolumeKind::kNetwork;
  return TVolumeKind::kLocal;
}

std::vector<std::string> SearchableRoots(const std::vector<TMountedVolume>& volumes) {
  return RootsOf(volumes, TVolumeKind::kLocal);
}

// Local roots come first and network ones after them, each group sorted by itself; pseudo volumes
// are left out.
std::vector<std::string> OfferedRoots(const std::vector<TMountedVolume>& volumes) {
  std::vector<std::string> roots = RootsOf(volumes, TVolumeKind::kLocal);
  for (std::string& root : RootsOf(volumes, TVolumeKind::kNetwork))
    roots.push_back(std::move(root));
  return roots;
}

}  // namespace orv
