/*
 * Checks the file search from its parts up to whole walks over a real folder tree. Patterns decide
 * which names match, one path order governs sorting and merging, and SearchFiles walks the roots
 * and hands over sorted batches, while SearchFilesSorted returns one finished list. The fixture's
 * tree holds hidden entries, links and a loop, and seven files in it match "*.jpg", a number many
 * checks rely on. The last tests sort mounted volumes into kinds and derive from them the roots to
 * search and to offer.
 */
#include "app/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// The names must be given in the search's own order, because the result is compared with the found
// list element by element.
std::vector<std::string> Paths(const fs::path& root, std::initializer_list<const char*> names) {
  std::vector<std::string> paths;
  for (const char* name : names)
    paths.push_back((root / name).string());
  return paths;
}

TEST(SearchPatternTest, NamesAPatternCatches) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A pattern has to cover the whole name, so "*.jpg" does not catch "photo.jpg.bak". Case is
  // ignored, "?" stands for one character, and an empty or blank pattern matches nothing.
  const Case cases[] = {
      {"photo.JPG", "*.jpg", true},
      {"photo.jpeg", "*.JPG", true},  // the listed types' aliases
      {"photo.jfif", "*.jpg", true},
      {"scan.tiff", "*.tif", true},
      {"photo.png", "*.jpg", false},
      {"photo.jpg.bak", "*.jpg", false},
      {"README", "*.*", true},  // ".*" also means no extension
      {"a.b.c", "*.*", true},
      {"photo", "photo.*", true},
      {"photo.x", "photo.*", true},
      {"photox", "photo.*", false},
      {"abc.gif", "a?c.gif", true},
      {"abd.gif", "a?c.gif", false},
      {"IMG_1.tga", "img*.TGA", true},
      {"x.tga", "img*.tga", false},
      {"anything", "*", true},
      {"a", "*ab", false},  // shorter than the tail
      {"photo.jpg", "*O.JPG", true},
      {"x.jpg", "  *.jpg\t", true},  // blanks around the pattern are dropped
      {"x.jpg", "", false},
      {"x.jpg", "   ", false},
      {"x.jpg", "*/x.jpg", false},  // no name holds a separator
  };
  for (const Case& c : cases)
    EXPECT_EQ(TSearchPattern(c.pattern).Matches(c.name), c.match)
        << c.name << " / '" << c.pattern << "'";
}

TEST(SearchOrderTest, PathsCompareCaseFoldedThenByBytes) {
  const std::string deep = "/long/prefix/abcdefgh/";  // past the eight-byte steps
  // Case is ignored first, so "IMG.jpg" sorts before "Z.jpg". Paths equal but for case fall back
  // to byte order, which puts "B.jpg" before "b.jpg". The separator is compared as a plain byte:
  // "/" (0x2F) comes before "0" (0x30), so files under /a precede those under /A0.
  const std::vector<std::string> expected = {
      "/a/B.jpg",       "/a/b.jpg",     "/a/c.jpg",         "/a/sub/a.jpg",
      "/A0/x.jpg",      "/ab/x.jpg",    deep + "a.jpg",     deep + "IMG.jpg",
      deep + "img.JPG", deep + "Z.jpg", deep + "Z.jpg.bak", deep + "z.jpg.bak"};
  std::vector<std::string> merged;
  MergeSearchResults(
      merged, {"/a/c.jpg", "/a/sub/a.jpg", "/ab/x.jpg", deep + "IMG.jpg", deep + "Z.jpg.bak"});
  // Both lists are sorted on their own, and their entries alternate in the result, so appending
  // the second to the first would fail.
  MergeSearchResults(merged, {"/a/B.jpg", "/a/b.jpg", "/A0/x.jpg", deep + "a.jpg", deep + "img.JPG",
                              deep + "Z.jpg", deep + "z.jpg.bak"});
  EXPECT_EQ(merged, expected);
  for (size_t i = 0; i + 1 < expected.size(); ++i) {
    // Each neighbouring pair is tried both ways round. Together with the check of a path against
    // itself this tests for a strict order, which std::sort requires of its comparison.
    EXPECT_TRUE(SearchPathLess(expected[i], expected[i + 1])) << expected[i];
    EXPECT_FALSE(SearchPathLess(expected[i + 1], expected[i])) << expected[i];
  }
  EXPECT_FALSE(SearchPathLess(deep, deep));
}

class FileSearchTest : public ::testing::Test {
 protected:
  // root/  a.jpg B.JPG c.png d.jpeg .hidden.jpg
  //        sub/e.jpg  sub/deeper/f.Jpg  .private/g.jpg  x.jpg/h.jpg (a folder named like a file)
  //        loop -> root, tosub -> sub, away -> a folder outside (folder links),
  //        link.jpg -> sub/e.jpg, dangling.jpg -> none
  void SetUp() override {
    // Folders are made on the way by Touch. The hidden file and the one in a hidden folder would
    // match "*.jpg" by name, so finding either means that hidden entries were not skipped.
    for (const char* name : {"a.jpg", "B.JPG", "c.png", "d.jpeg", ".hidden.jpg", "sub/e.jpg",
                             "sub/deeper/f.Jpg", ".private/g.jpg", "x.jpg/h.jpg"})
      Touch(Root() / name);
    Touch(Away() / "far.jpg");
    fs::create_directory_symlink(Away(), Root() / "away");
    fs::create_directory_symlink(Root(), Root() / "loop");
    fs::create_directory_symlink(Root() / "sub", Root() / "tosub");
    // One link leads to a file and one to nothing. The first is found under its own path, in
    // addition to the file it points to; the second must not turn up.
    fs::create_symlink(Root() / "sub" / "e.jpg", Root() / "link.jpg");
    fs::create_symlink(Root() / "none.jpg", Root() / "dangling.jpg");
  }

  // This folder lies beside the fixture's temporary folder, not in it, so it has to be removed
  // separately.
  void TearDown() override { fs::remove_all(Away()); }

  fs::path Root() const { return dir_.Path(); }
  // A folder outside the tree that a link inside leads to.
  fs::path Away() const { return dir_.Path().string() + "_away"; }

  // The cap and the batch interval keep their defaults; tests that need other values set them
  // afterwards.
  TSearchRequest Request(const char* pattern) const {
    TSearchRequest request;
    request.roots = {Root().string()};
    request.pattern = pattern;
    return request;
  }

  test::TTempDir dir_{"search"};
};

TEST_F(FileSearchTest, FindsMatchingFilesSortedSkippingHiddenAndFolderLinks) {
  // The working directory belongs to the whole process, so it is recorded here and compared after
  // the search, which must leave it as it was.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  TSearchOutcome outcome;
  const std::vector<std::string> found = SearchFilesSorted(Request("*.jpg"), &outcome);
  // Each file once: the loop and the link to "sub" are not followed; the link to a file counts.
  EXPECT_EQ(found, Paths(Root(), {"a.jpg", "B.JPG", "d.jpeg", "link.jpg", "sub/deeper/f.Jpg",
                                  "sub/e.jpg", "x.jpg/h.jpg"}));
  EXPECT_EQ(outcome.found, found.size());
  EXPECT_EQ(outcome.end, TSearchEnd::kComplete);
  EXPECT_EQ(outcome.skippedFolders, 0u);
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);

  // The wider pattern adds just one file, which also shows that hidden entries stay out when the
  // pattern catches any name.
  EXPECT_EQ(SearchFilesSorted(Request("*.*")).size(), found.size() + 1);  // with c.png
  EXPECT_TRUE(SearchFilesSorted(Request("")).empty());
}

TEST_F(FileSearchTest, RootsAreSearchedOnceAndAMissingOneIsSkipped) {
  TSearchRequest request = Request("*.jpg");
  // A root with a trailing separator, a root that does not exist, a root below one searched.
  request.roots = {(Root() / "nothing").string(), (Root() / "sub").string() + "/", Root().string()};
  TSearchOutcome outcome;
  const std::vector<std::string> found = SearchFilesSorted(request, &outcome);
  EXPECT_EQ(found, Paths(Root(), {"a.jpg", "B.JPG", "d.jpeg", "link.jpg", "sub/deeper/f.Jpg",
                                  "sub/e.jpg", "x.jpg/h.jpg"}));
  // Counts the root that does not exist. It does not make the search fail.
  EXPECT_EQ(outcome.skippedFolders, 1u);
}

TEST_F(FileSearchTest, StopEndsTheWalkAndKeepsWhatWasFound) {
  TSearchRequest request = Request("*.jpg");
  request.batchInterval = std::chrono::milliseconds(0);  // a batch after every folder
  std::atomic<bool> stop{false};
  std::vector<std::string> kept;
  const TSearchOutcome outcome = SearchFiles(request, stop, [&](TSearchBatch&& batch) {
    EXPECT_EQ(batch.folder.back(), '/');
    EXPECT_TRUE(std::is_sorted(batch.paths.begin(), batch.paths.end(), SearchPathLess));
    kept.insert(kept.end(), batch.paths.begin(), batch.paths.end());
    // The flag is raised from inside the callback once files have arrived, so the stop falls in
    // the middle of a walk at a known point, with no second thread or timing involved.
    if (!kept.empty()) stop = true;
  });
  EXPECT_EQ(outcome.end, TSearchEnd::kStopped);
  EXPECT_FALSE(kept.empty());
  // A full walk finds seven files, so a smaller number proves that folders were left unread.
  EXPECT_LT(kept.size(), 7u);
  EXPECT_EQ(outcome.found, kept.size());

  // Stopped before it starts: nothing.
  kept.clear();
  // The flag is still set from the walk above. If a batch came all the same, the swap would fill
  // the list and the last check would fail.
  const TSearchOutcome early =
      SearchFiles(request, stop, [&](TSearchBatch&& batch) { kept.swap(batch.paths); });
  EXPECT_EQ(early.end, TSearchEnd::kStopped);
  EXPECT_EQ(early.found, 0u);
  EXPECT_TRUE(kept.empty());
}

TEST_F(FileSearchTest, TheCapKeepsTheFirstFilesAndEndsOnlyWhenAnotherComes) {
  const std::vector<std::string> all = SearchFilesSorted(Request("*.jpg"));
  struct Case {
    size_t cap;
    size_t found;
    TSearchEnd end;
  };
  // Seven files match. A cap of 7 still ends as complete, because no eighth file comes to exceed
  // it, while a cap of 0 is reached at the first match with nothing kept.
  const Case cases[] = {{0, 0, TSearchEnd::kCapReached},
                        {3, 3, TSearchEnd::kCapReached},
                        {7, 7, TSearchEnd::kComplete},
                        {8, 7, TSearchEnd::kComplete}};
  for (const Case& c : cases) {
    TSearchRequest request = Request("*.jpg");
    request.cap = c.cap;
    TSearchOutcome outcome;
    // What a cap keeps is the start of the sorted list, not whichever files the walk met first: a
    // cap of 3 gives a.jpg, B.JPG and d.jpeg.
    EXPECT_EQ(SearchFilesSorted(request, &outcome),
              std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.found)))
        << c.cap;
    EXPECT_EQ(outcome.found, c.found) << c.cap;
    EXPECT_EQ(outcome.end, c.end) << c.cap;
  }
}

TEST_F(FileSearchTest, BatchesComeSortedAndMergeIntoTheListOrder) {
  // Names around the separator's place in the order, and folders differing only in case,
  // whose files interleave in the list.
  for (const char* name : {"Dir/zzz.jpg", "dir/aaa.jpg", "dir/mmm.jpg", "Dir.jpg", "dir0.jpg",
                           "di.jpg", "dir-x/b.jpg", "Dir/ABC.jpg"})
    Touch(Root() / "mix" / name);
  TSearchRequest request = Request("*.jpg");
  // The first root holds the eight files made above and the second holds two, which gives the
  // total of 10 checked below.
  request.roots = {(Root() / "mix").string(), (Root() / "sub").string()};
  request.batchInterval = std::chrono::milliseconds(0);
  const std::atomic<bool> stop{false};
  std::vector<std::string> merged;
  size_t batches = 0;
  SearchFiles(request, stop, [&](TSearchBatch&& batch) {
    ++batches;
    EXPECT_TRUE(std::is_sorted(batch.paths.begin(), batch.paths.end(), SearchPathLess));
    // Merging each batch as it comes must give the same list as sorting everything at the end. The
    // folders "Dir" and "dir" make this hard: ignoring case, their files run aaa, ABC, mmm, zzz,
    // so neither batch can be inserted as one block.
    MergeSearchResults(merged, std::move(batch.paths));
  });
  // With the interval at zero, folders come in separate batches. A single batch would let the test
  // pass without any real merging.
  EXPECT_GT(batches, 3u);
  std::vector<std::string> expected = merged;
  std::sort(expected.begin(), expected.end(), SearchPathLess);
  EXPECT_EQ(merged, expected);
  EXPECT_EQ(merged.size(), 10u);
  // "di.jpg" comes first because "." sorts before the "r" of the other names, and "mix" sorts
  // before "sub".
  EXPECT_EQ(merged.front(), (Root() / "mix/di.jpg").string());
}

TEST_F(FileSearchTest, AFolderThatGoesOrTurnsIntoALinkIsSkippedAndTheWalkGoesOn) {
  Touch(Root() / "gone" / "lost.jpg");
  Touch(Root() / "swapped" / "old.jpg");
  TSearchRequest request = Request("*.jpg");
  request.batchInterval = std::chrono::milliseconds(0);
  const std::atomic<bool> stop{false};
  std::vector<std::string> found;
  bool changed = false;
  const TSearchOutcome outcome = SearchFiles(request, stop, [&](TSearchBatch&& batch) {
    found.insert(found.end(), batch.paths.begin(), batch.paths.end());
    // The tree is changed once, during the first batch; later batches are just collected.
    if (changed) return;
    // The root has been read; its sub-folders change before the walk enters them.
    changed = true;
    fs::remove_all(Root() / "gone");
    fs::remove_all(Root() / "swapped");
    // The walk has already seen "swapped" as a real folder. If it followed the link now in its
    // place, it would leave the tree and find far.jpg.
    fs::create_directory_symlink(Away(), Root() / "swapped");
  });
  std::sort(found.begin(), found.end(), SearchPathLess);
  EXPECT_EQ(found, Paths(Root(), {"a.jpg", "B.JPG", "d.jpeg", "link.jpg", "sub/deeper/f.Jpg",
                                  "sub/e.jpg", "x.jpg/h.jpg"}));
  // One for the folder that is gone and one for the folder that became a link. Links that were
  // there from the start are passed over without being counted.
  EXPECT_EQ(outcome.skippedFolders, 2u);
  EXPECT_EQ(outcome.end, TSearchEnd::kComplete);
}

TEST_F(FileSearchTest, AnUnreadableFolderIsSkipped) {
  // The superuser can read a folder whatever its permission bits say, so nothing would be skipped
  // and the test would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Touch(Root() / "closed" / "in.jpg");
  fs::permissions(Root() / "closed", fs::perms::none);
  TSearchOutcome outcome;
  const std::vector<std::string> found = SearchFilesSorted(Request("*.jpg"), &outcome);
  // Access is given back before the checks, so that the folder can be opened again when the tree
  // is removed.
  fs::permissions(Root() / "closed", fs::perms::owner_all);
  EXPECT_EQ(found.size(), 7u);
  EXPECT_EQ(outcome.skippedFolders, 1u);
}

TEST_F(FileSearchTest, AVeryDeepTreeIsWalkedToTheBottom) {
  // Deeper than the folders the walk keeps open.
  fs::path deep = Root() / "deep";
  // A hundred nested folders, with the one matching file at the very bottom. Its pattern has no
  // wildcard and so matches just that name.
  for (int i = 0; i < 100; ++i)
    deep /= "d";
  Touch(deep / "bottom.jpg");
  EXPECT_EQ(SearchFilesSorted(Request("bottom.jpg")),
            std::vector<std::string>{(deep / "bottom.jpg").string()});
}

TEST(MountedVolumeTest, KindsOfFileSystems) {
  struct Case {
    TMountedVolume volume;
    TVolumeKind kind;
  };
  // Each volume is given as its root, its file system type and its device. None of the three
  // settles the kind alone: an unknown type below /dev is pseudo because of its root, squashfs is
  // pseudo although it sits on a block device, and plain "fuse" counts as network because its
  // device reads like host:/folder. The type is compared without regard to case.
  const Case cases[] = {
      {{"/", "ext4", "/dev/sda2"}, TVolumeKind::kLocal},
      {{"/home", "btrfs", "/dev/nvme0n1p3"}, TVolumeKind::kLocal},
      {{"/media/usb", "vfat", "/dev/sdb1"}, TVolumeKind::kLocal},
      {{"/mnt/win", "fuseblk", "/dev/sdc1"}, TVolumeKind::kLocal},
      {{"/", "overlay", "overlay"}, TVolumeKind::kLocal},  // a container's root
      {{"/proc", "proc", "proc"}, TVolumeKind::kPseudo},
      {{"/sys/fs/cgroup", "cgroup2", "cgroup2"}, TVolumeKind::kPseudo},
      {{"/tmp", "tmpfs", "tmpfs"}, TVolumeKind::kPseudo},
      {{"/dev/mqueue", "anything", "x"}, TVolumeKind::kPseudo},  // below /dev
      {{"/snap/core/1", "squashfs", "/dev/loop3"}, TVolumeKind::kPseudo},
      {{"/srv/nfs", "nfs4", "server:/export"}, TVolumeKind::kNetwork},
      {{"/mnt/share", "CIFS", "//server/share"}, TVolumeKind::kNetwork},
      {{"/mnt/ssh", "fuse.sshfs", "me@host:"}, TVolumeKind::kNetwork},
      {{"/mnt/other", "fuse", "host:/folder"}, TVolumeKind::kNetwork},  // by its device
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyVolume(c.volume), c.kind) << c.volume.root << " " << c.volume.fsType;
}

TEST(MountedVolumeTest, RootsAllDrivesSearchesAndTheDriveBoxOffers) {
  const std::vector<TMountedVolume> volumes = {
      {"/home/", "ext4", "/dev/sda3"}, {"/proc", "proc", "proc"},
      {"/", "ext4", "/dev/sda2"},      {"/mnt/nas", "nfs", "nas:/photos"},
      {"/home", "ext4", "/dev/sda3"},  {"relative", "ext4", "/dev/sda9"},
      {"/boot", "vfat", "/dev/sda1"}};
  // "/home/" and "/home" are one root, the relative path is dropped, and the result is sorted.
  // Pseudo volumes appear in neither list; the network volume is offered but is not among the
  // roots searched for all drives.
  EXPECT_EQ(SearchableRoots(volumes), (std::vector<std::string>{"/", "/boot", "/home"}));
  EXPECT_EQ(OfferedRoots(volumes), (std::vector<std::string>{"/", "/boot", "/home", "/mnt/nas"}));
}

}  // namespace
}  // namespace orv
