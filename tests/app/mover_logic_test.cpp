/*
 * Exercises the logic behind a file mover: building folder paths, transferring and deleting files,
 * sizing a preview, and listing files, folders and mount points. TransferFiles and DeleteFiles
 * report through hooks, which the tests bind to local vectors so that messages and names can be
 * compared in order. The transfer tests also look at the real folders afterwards, because a
 * correct message proves nothing about the files. The value TransferFiles returns is the last name
 * that got through, or the caller's own target when none did.
 */
#include "app/mover_logic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/folder_list.h"
#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// An empty text still creates the file, with zero length; the cases about empty files depend on
// that.
void Write(const fs::path& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The files of a folder with their contents.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // A map keyed by name makes the comparison independent of the order in which the directory is
  // read.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    files[e.path().filename().string()] = test::ReadFileText(e.path());
  return files;
}

// A folder on another file system than `here`, when the machine has one.
fs::path OtherFileSystem(const fs::path& here) {
  struct stat a {
  }, b{};
  // An empty path means that no second file system was found, and the caller then skips its test.
  if (stat(here.c_str(), &a) != 0) return {};
  // A different device number is what counts, since a rename cannot cross from one device to
  // another. The candidate must also be writable, because the test creates a folder in it.
  for (const char* candidate : {"/dev/shm", "/run", "/var/tmp"})
    if (stat(candidate, &b) == 0 && a.st_dev != b.st_dev && access(candidate, W_OK) == 0)
      return candidate;
  return {};
}

TEST(MoverPathsTest, JoinAddsOneSeparator) {
  struct Case {
    std::string folder, name, joined;
  };
  for (const Case& c : std::vector<Case>{{"/", "a.jpg", "/a.jpg"},
                                         {"/pics", "a.jpg", "/pics/a.jpg"},
                                         {"/pics/", "a.jpg", "/pics/a.jpg"},
                                         {"", "a.jpg", "a.jpg"},
                                         {"/pics", "sub/a.jpg", "/pics/sub/a.jpg"}})
    EXPECT_EQ(JoinFolder(c.folder, c.name), c.joined) << c.folder;
  // The trailing separator goes, except for the root, which consists of nothing else. In
  // "/a/./b/../c" the "." is dropped and "b/.." cancels out, leaving "/a/c".
  for (auto [folder, normal] : std::vector<std::pair<std::string, std::string>>{
           {"/", "/"}, {"/a/b/", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"//a", "/a"}})
    EXPECT_EQ(NormalFolder(folder), normal) << folder;
  // The chain runs from the root down to the folder itself, and the path is normalised first, so
  // "b" does not appear as a step in the last case.
  EXPECT_EQ(FolderChain("/"), Names{"/"});
  EXPECT_EQ(FolderChain("/home/ann/"), (Names{"/", "/home", "/home/ann"}));
  EXPECT_EQ(FolderChain("/a/./b/../c"), (Names{"/", "/a", "/a/c"}));
}

// The move and copy loop over a source and a destination folder, case by case.
class TransferTest : public ::testing::Test {
 protected:
  struct Result {
    std::string target;
    Names messages, deselected;
  };
  Result Run(TMoverOperation operation, const Names& selected, const std::string& target = "") {
    Result r;
    // The hooks write into the local result, so they are valid only during this call.
    const TTransferHooks hooks{[&](const std::string& m) { r.messages.push_back(m); },
                               [&](const std::string& n) { r.deselected.push_back(n); }};
    r.target = TransferFiles(operation, source_.Path().string(), selected,
                             destination_.Path().string(), target, hooks);
    return r;
  }
  // The full path of a file in the source folder; D does the same for the destination.
  std::string S(const std::string& name) { return source_ / name; }
  std::string D(const std::string& name) { return destination_ / name; }

  test::TTempDir source_{"mover_source"};
  test::TTempDir destination_{"mover_destination"};
};

TEST_F(TransferTest, EachSelectedFileIsMovedCopiedOrRefusedAndDeselected) {
  struct Case {
    const char* what;
    TMoverOperation operation;
    std::map<std::string, std::string> source, destination;  // before
    Names selected;
    std::map<std::string, std::string> sourceAfter, destinationAfter;
    // The target is the last file that was really transferred, not the last one selected. In the
    // mixed case e.jpg is selected last but refused, so the result is b.jpg.
    std::string target;                 // "" stays the caller's "start"
    std::vector<std::string> messages;  // with S:/D: for the folders
  };
  const TMoverOperation move = TMoverOperation::Move, copy = TMoverOperation::Copy;
  const std::vector<Case> cases = {
      {"move two",
       move,
       {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}},
       {},
       {"a.jpg", "c.jpg"},
       {{"b.jpg", "B"}},
       {{"a.jpg", "A"}, {"c.jpg", "C"}},
       "c.jpg",
       {}},
      {"copy two",
       copy,
       {{"a.jpg", "A"}, {"b.jpg", "B"}},
       {},
       {"a.jpg", "b.jpg"},
       {{"a.jpg", "A"}, {"b.jpg", "B"}},
       {{"a.jpg", "A"}, {"b.jpg", "B"}},
       "b.jpg",
       {}},
      {"name taken: refused, nothing replaced",
       copy,
       {{"a.jpg", "new"}},
       {{"a.jpg", "old"}},
       {"a.jpg"},
       {{"a.jpg", "new"}},
       {{"a.jpg", "old"}},
       "",
       {"file D:a.jpg already exists. Select another directory before moving"}},
      {"moving onto a taken name",
       move,
       {{"a.jpg", "new"}},
       {{"a.jpg", "old"}},
       {"a.jpg"},
       {{"a.jpg", "new"}},
       {{"a.jpg", "old"}},
       "",
       {"file D:a.jpg already exists. Select another directory before moving"}},
      {"empty file",
       move,
       {{"e.jpg", ""}},
       {},
       {"e.jpg"},
       {{"e.jpg", ""}},
       {},
       "",
       {"S:e.jpg has a size of zero. This may be because it is not yet closed."}},
      {"gone meanwhile",
       copy,
       {},
       {},
       {"gone.jpg"},
       {},
       {},
       "",
       {"S:gone.jpg has a size of zero. This may be because it is not yet closed."}},
      {"mixed, in list order",
       move,
       {{"a.jpg", "A"}, {"b.jpg", "B"}, {"e.jpg", ""}},
       {{"a.jpg", "old"}},
       {"a.jpg", "b.jpg", "e.jpg"},
       {{"a.jpg", "A"}, {"e.jpg", ""}},
       {{"a.jpg", "old"}, {"b.jpg", "B"}},
       "b.jpg",
       {"file D:a.jpg already exists. Select another directory before moving",
        "S:e.jpg has a size of zero. This may be because it is not yet closed."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the fixture's two folders, so both are emptied first; a leftover file would
    // show up in the comparison or count as a taken name.
    for (const auto& e : fs::directory_iterator(source_.Path()))
      fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(destination_.Path()))
      fs::remove(e.path());
    for (const auto& [name, text] : c.source)
      Write(S(name), text);
    for (const auto& [name, text] : c.destination)
      Write(D(name), text);
    const Result r = Run(c.operation, c.selected, "start");
    EXPECT_EQ(r.target, c.target.empty() ? "start" : c.target);
    // Refused files are deselected as well, in the order of the selection.
    EXPECT_EQ(r.deselected, c.selected);
    Names expected;
    // Taken by value, because the tags are replaced in the copy while the table stays as it is.
    for (std::string m : c.messages) {
      // Appending an empty name leaves a trailing separator, so "D:a.jpg" turns into the
      // destination folder, one "/" and "a.jpg".
      for (auto [tag, folder] : {std::pair{"S:", &source_}, std::pair{"D:", &destination_}})
        if (const size_t at = m.find(tag); at != std::string::npos)
          m.replace(at, 2, (folder->Path() / "").string());
      expected.push_back(m);
    }
    EXPECT_EQ(r.messages, expected);
    EXPECT_EQ(Contents(source_.Path()), c.sourceAfter);
    EXPECT_EQ(Contents(destination_.Path()), c.destinationAfter);
  }
}

TEST_F(TransferTest, FailuresAreReportedAndKeepTheSource) {
  Write(S("a.jpg"), "A");
  Write(S("b.jpg"), "B");
  // The copy round uses the same two files, which works only because the failed move has left them
  // in place.
  for (TMoverOperation op : {TMoverOperation::Move, TMoverOperation::Copy}) {
    SCOPED_TRACE(static_cast<int>(op));
    Names messages, deselected;
    // The destination does not exist, so both files fail. The second message shows that the first
    // failure does not end the loop, and the wording is the same for a copy as for a move.
    const std::string target =
        TransferFiles(op, source_.Path().string(), {"a.jpg", "b.jpg"}, D("no such folder"), "keep",
                      {[&](const std::string& m) { messages.push_back(m); },
                       [&](const std::string& n) { deselected.push_back(n); }});
    EXPECT_EQ(target, "keep");
    EXPECT_EQ(messages,
              (Names{"error moving file " + S("a.jpg"), "error moving file " + S("b.jpg")}));
    EXPECT_EQ(deselected, (Names{"a.jpg", "b.jpg"}));
    EXPECT_EQ(Contents(source_.Path()).size(), 2u);
  }
  // Without a destination folder nothing is touched, nothing deselected.
  Names deselected;
  // An empty destination ends the call before any file is handled, unlike the missing folder
  // above, where each file is tried, reported and deselected.
  EXPECT_EQ(TransferFiles(TMoverOperation::Move, source_.Path().string(), {"a.jpg"}, "", "t",
                          {nullptr, [&](const std::string& n) { deselected.push_back(n); }}),
            "t");
  EXPECT_TRUE(deselected.empty());
  EXPECT_TRUE(fs::exists(S("a.jpg")));
}

// The root as a folder: one separator, whichever side it is on.
TEST_F(TransferTest, TheRootJoinsWithOneSeparator) {
  Write(S("tmp"), "a file named like the root's folder");
  Names messages;
  // The name collides with the existing /tmp, so the copy is refused and the test writes nothing
  // to the root folder. Joining "/" and "tmp" must give "/tmp", not "//tmp".
  TransferFiles(TMoverOperation::Copy, source_.Path().string() + "/", {"tmp"}, "/", "",
                {[&](const std::string& m) { messages.push_back(m); }, nullptr});
  EXPECT_EQ(messages, Names{"file /tmp already exists. Select another directory before moving"});
  Write(S("empty"), "");
  messages.clear();
  // Here the source folder already ends in a separator, and the message must still show just one
  // before the name.
  TransferFiles(TMoverOperation::Copy, source_.Path().string() + "/", {"empty"},
                destination_.Path().string(), "",
                {[&](const std::string& m) { messages.push_back(m); }, nullptr});
  EXPECT_EQ(messages, Names{S("empty") + " has a size of zero. This may be because it is not yet "
                                         "closed."});
}

// Another file system: the move copies and deletes; a read-only file is refused and stays.
TEST_F(TransferTest, MovesAcrossFileSystemsCopyThenDelete) {
  const fs::path other = OtherFileSystem(source_.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  // The process id keeps test runs that are active at the same time out of each other's folder.
  const fs::path target = other / ("orv_mover_" + std::to_string(::getpid()));
  fs::create_directories(target);
  // This folder lies outside the fixture's temporary folders, so a destructor removes it, even if
  // the test is left early by an exception.
  struct Cleanup {
    fs::path p;
    ~Cleanup() { fs::remove_all(p); }
  } cleanup{target};
  Write(S("a.jpg"), "AAAA");
  Write(S("ro.jpg"), "RO");
  // Within one file system a rename asks for write access to the folder, not to the file. Across
  // file systems the file's own missing write permission makes the move refuse it.
  fs::permissions(S("ro.jpg"), fs::perms::owner_read);
  Names messages;
  const std::string last = TransferFiles(
      TMoverOperation::Move, source_.Path().string(), {"a.jpg", "ro.jpg"}, target.string(), "",
      {[&](const std::string& m) { messages.push_back(m); }, {}});
  // ro.jpg comes last in the selection but fails, so the target stays at a.jpg.
  EXPECT_EQ(last, "a.jpg");
  EXPECT_FALSE(fs::exists(S("a.jpg")));
  EXPECT_EQ(test::ReadFileText(target / "a.jpg"), "AAAA");
  EXPECT_EQ(messages, Names{"error moving file " + S("ro.jpg")});
  EXPECT_TRUE(fs::exists(S("ro.jpg")));
  // A refused move must leave no copy behind, or the file would exist in both places.
  EXPECT_FALSE(fs::exists(target / "ro.jpg"));
}

TEST(MoverMainListTest, FirstCaptionWithPrefix) {
  const Names captions{"apple.jpg", "Banana.png", "banana2.png", "cherry.gif"};
  // Case is ignored and the first hit wins: "banana" fits items 1 and 2 and gives 1, while the
  // longer "banana2" fits item 2 alone.
  EXPECT_EQ(FirstCaptionWithPrefix(captions, "banana"), 1u);
  EXPECT_EQ(FirstCaptionWithPrefix(captions, "banana2"), 2u);
  EXPECT_EQ(FirstCaptionWithPrefix(captions, ""), 0u);  // no target: the first item
  EXPECT_EQ(FirstCaptionWithPrefix(captions, "date"), std::nullopt);
  // An empty prefix gives index 0 only when there is an item to point at.
  EXPECT_EQ(FirstCaptionWithPrefix({}, ""), std::nullopt);
}

// The question names what is deleted: the selection, or the focused file when none is selected.
TEST(MoverDeleteTest, TargetsAndQuestion) {
  struct Case {
    std::string folder;
    Names selected;
    std::string current;
    Names paths;
    std::string question;
  };
  // A selection takes precedence over the focused file: the first case deletes a.jpg although
  // b.jpg has the focus. One target is named in the question, several get the general wording, and
  // with neither a selection nor a focus the list is empty.
  const std::vector<Case> cases = {
      {"/p", {"a.jpg"}, "b.jpg", {"/p/a.jpg"}, "Delete file /p/a.jpg?"},
      {"/p", {}, "b.jpg", {"/p/b.jpg"}, "Delete file /p/b.jpg?"},
      {"/p", {"a.jpg", "c.jpg"}, "a.jpg", {"/p/a.jpg", "/p/c.jpg"}, "Delete selected files?"},
      {"/", {"a.jpg"}, "", {"/a.jpg"}, "Delete file /a.jpg?"},
      {"/p", {}, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    const Names paths = DeletionTargets(c.folder, c.selected, c.current);
    EXPECT_EQ(paths, c.paths);
    // With no targets there is nothing to ask, so the question is not requested for an empty list.
    if (!paths.empty()) {
      EXPECT_EQ(DeleteQuestion(paths), c.question);
    }
  }
}

TEST(MoverDeleteTest, EachFailureIsReportedAndTheOthersGo) {
  test::TTempDir dir{"mover_delete"};
  // Mode 0 goes through the trash hook, mode 1 deletes directly. The files are written anew in
  // each round because the round before has removed them.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    for (const char* name : {"a.jpg", "b.jpg"})
      Write(dir / name, "x");
    Names recycled, messages;
    const TDeleteHooks hooks{[&](const std::string& p) {
                               recycled.push_back(p);
                               // Returning false plays the part of a trash that refuses the file.
                               // The other files are really removed, so the same existence checks
                               // hold in both modes.
                               if (p == dir / "missing.jpg") return false;
                               fs::remove(p);
                               return true;
                             },
                             [&](const std::string& m) { messages.push_back(m); }};
    // The missing file stands in the middle, so the disappearance of b.jpg shows that the loop
    // goes on after a failure.
    DeleteFiles({dir / "a.jpg", dir / "missing.jpg", dir / "b.jpg"}, mode, hooks);
    EXPECT_FALSE(fs::exists(dir / "a.jpg"));
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
    if (mode == 0) {
      EXPECT_EQ(recycled, (Names{dir / "a.jpg", dir / "missing.jpg", dir / "b.jpg"}));
      EXPECT_EQ(messages, Names{"Error moving " + (dir / "missing.jpg") + " to recycle bin"});
    } else {
      EXPECT_TRUE(recycled.empty());  // for good: the trash is not asked
      EXPECT_EQ(messages, Names{"error deleting file " + (dir / "missing.jpg")});
    }
  }
}

TEST(MoverPreviewTest, PicturesFitTheBox) {
  struct Case {
    int w, h;
    TViewerSize fitted, viewer;
  };
  // The box is 145 by 145. FitToMoverBox brings the longer side to 145 and scales the other: 200 x
  // 145 / 400 = 72.5 becomes 72, and 1 x 145 / 3 = 48.3 becomes 48. MoverViewerSize does this only
  // if a side exceeds 145, so 3 x 1 stays as it is while 146 x 10 shrinks to 145 x 10.
  const std::vector<Case> cases = {
      {400, 200, {145, 72}, {145, 72}},  // 72.5 goes to the even neighbour
      {200, 400, {72, 145}, {72, 145}},   {290, 147, {145, 74}, {145, 74}},  // 73.5 goes to 74
      {3, 1, {145, 48}, {3, 1}},  // small pictures keep their size
      {100, 100, {145, 145}, {100, 100}}, {145, 145, {145, 145}, {145, 145}},
      {146, 10, {145, 10}, {145, 10}},    {10, 146, {10, 145}, {10, 145}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(FitToMoverBox(c.w, c.h), c.fitted);
    EXPECT_EQ(MoverViewerSize(c.w, c.h), c.viewer);
  }
  EXPECT_EQ(MoverSizeText("12K", 400, 200), "12K (400 x 200)");
}

TEST(MoverListsTest, FilesIncludeHiddenOnesFoldersExcludeThem) {
  test::TTempDir dir{"mover_lists"};
  for (const char* name : {"b.JPG", "a.jpeg", ".hidden.jpg", "C.gif", "notes.txt", "d.tiff"})
    Write(dir / name, "x");
  // folder.jpg matches the mask by name but may appear only among the folders.
  for (const char* name : {"zeta", "Alpha", ".git", "folder.jpg"})
    fs::create_directory(dir / name);
  // a.jpeg and d.tiff come in through the jpg and tif patterns. The files of all patterns are
  // merged into one order that ignores case, so C.gif stands between b.JPG and d.tiff.
  EXPECT_EQ(ListMoverFiles(dir.Path(), "*.jpg;*.gif;*.tif;"),
            (Names{".hidden.jpg", "a.jpeg", "b.JPG", "C.gif", "d.tiff"}));
  // Matching ignores case, so both patterns find the same three files, and the repeats have to be
  // dropped.
  EXPECT_EQ(ListMoverFiles(dir.Path(), "*.jpg;*.JPG;"),  // each file once
            (Names{".hidden.jpg", "a.jpeg", "b.JPG"}));
  EXPECT_EQ(ListMoverFiles(dir.Path(), "*.gif"), Names{});  // no ";": nothing searched
  EXPECT_EQ(SubFolders(dir.Path()), (Names{"Alpha", "folder.jpg", "zeta"}));
  EXPECT_THROW(ListMoverFiles(dir.Path() / "missing", "*.jpg;"), EFolderReadError);
  EXPECT_THROW(SubFolders(dir.Path() / "missing"), EFolderReadError);
}

TEST(MoverMountsTest, OnlyRealFileSystemsAreOffered) {
  // The file system type decides for proc, cgroup2, devpts, tmpfs and autofs, which are left out.
  // For squashfs the source matters too: the one on a loop device is dropped, the one on /dev/sr0
  // stays.
  const std::vector<TMountPoint> mounts = {
      {"/proc", "proc", "proc"},
      {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
      {"/dev/pts", "devpts", "devpts"},
      {"/dev/shm", "tmpfs", "shm"},
      {"/run/user/1000", "tmpfs", "tmpfs"},
      {"/run/media/ann/USB", "vfat", "/dev/sdb1"},
      {"/snap/core/123", "squashfs", "/dev/loop3"},
      {"/media/cd", "squashfs", "/dev/sr0"},  // a disc image is a real file system
      {"/home", "ext4", "/dev/sda2"},
      {"/home/", "ext4", "/dev/sda2"},  // mounted twice
      {"/", "overlay", "overlay"},
      {"/boot/efi", "vfat", "/dev/sda1"},
      {"/mnt/net", "autofs", "systemd-1"},
  };
  const Names real = RealMountPoints(mounts);
  // The result is sorted, and "/home/" falls together with "/home", so the folder is offered once.
  EXPECT_EQ(real, (Names{"/", "/boot/efi", "/home", "/media/cd", "/run/media/ann/USB"}));
  // The root is offered even when no mounts are known.
  EXPECT_EQ(RealMountPoints({}), Names{"/"});

  // The deepest mount point containing the path wins, compared by whole folder names: "/homework"
  // starts with the letters of "/home" but belongs to "/".
  EXPECT_EQ(MountRootOf("/home/ann/pics", real), "/home");
  EXPECT_EQ(MountRootOf("/home", real), "/home");
  EXPECT_EQ(MountRootOf("/homework", real), "/");
  EXPECT_EQ(MountRootOf("/run/media/ann/USB/x", real), "/run/media/ann/USB");
  EXPECT_EQ(MountRootOf("/etc", real), "/");
}

}  // namespace
}  // namespace orv
