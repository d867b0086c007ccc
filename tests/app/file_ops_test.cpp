/*
 * Runs the file operations on real files in temporary folders and checks both the result of a call
 * and what is left on disk after a failure. Copies and moves are made to fail partway by lowering
 * the process's file size limit, and moves between devices use a second file system if one can be
 * found. The later suites check permission bits under a fixed umask and renames onto names already
 * taken.
 */
#include "app/file_ops.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <tuple>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Writes beyond `bytes` fail (EFBIG) while the guard lives: a full disk without a disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. It is ignored before the limit drops, so
    // that an oversized write returns an error the code under test can report.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard one keeps its value, since an unprivileged process
    // could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the limit goes back first, so the signal's old handling does not
  // return while the low limit still applies.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  // Neighbouring bytes differ (7, 38, 69 and so on, wrapping at 256), so lost or shifted data
  // shows up in a comparison, which a block of equal bytes would hide.
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 31 + 7);
  return b;
}

// A folder on another file system than the temporary folder, when the machine has one.
fs::path OtherFileSystem(const fs::path& here) {
  struct stat a {
  }, b{};
  if (stat(here.c_str(), &a) != 0) return {};
  for (const char* candidate : {"/dev/shm", "/run", "/var/tmp"}) {
    // A different device number means another file system. The folder must also be writable, and
    // an empty path tells the caller that none was found.
    if (stat(candidate, &b) == 0 && a.st_dev != b.st_dev && access(candidate, W_OK) == 0)
      return candidate;
  }
  return {};
}

class FileOpsTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) { return dir_ / name; }
  test::TTempDir dir_{"file_ops"};
};

TEST_F(FileOpsTest, SizesTimesAndAttributes) {
  // A missing file gives -1, which keeps it apart from an existing file of size 0.
  EXPECT_EQ(FileSizeOf(P("missing")), -1);
  test::WriteFileBytes(P("empty"), {});
  test::WriteFileBytes(P("k"), Bytes(1024));
  EXPECT_EQ(FileSizeOf(P("empty")), 0);
  EXPECT_EQ(FileSizeOf(P("k")), 1024);
  // Set three hours back, so a function that returned the current time would fail.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(P("k"), when);
  EXPECT_EQ(FileModified(P("k")), when);

  test::WriteFileBytes(P(".dot"), {});
  EXPECT_TRUE(HasAttribute(P(".dot"), faHidden));
  EXPECT_FALSE(HasAttribute(P("k"), faHidden));
  EXPECT_FALSE(HasAttribute(P("k"), faReadOnly));
  fs::permissions(P("k"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(HasAttribute(P("k"), faReadOnly));
  // All bits of the mask must be set: this file is read-only but not hidden, so asking for both
  // fails. By the same rule a mask of 0 holds.
  EXPECT_FALSE(HasAttribute(P("k"), faReadOnly | faHidden));
  EXPECT_TRUE(HasAttribute(P("k"), 0));
}

TEST_F(FileOpsTest, CopyReplacesOnlyWhenComplete) {
  test::WriteFileBytes(P("src"), Bytes(20000));
  test::WriteFileBytes(P("dst"), {1, 2, 3});
  CopyOneFile(P("src"), P("dst"));
  EXPECT_EQ(test::ReadFileBytes(P("dst")), Bytes(20000));

  // Caught by hand because the message is checked as well as the type.
  try {
    CopyOneFile(P("missing"), P("x"));
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + P("missing"));
  }
  EXPECT_THROW(CopyOneFile(P("src"), P("no/such/folder/x")), EFCreateError);

  // A write that fails halfway: the old destination stays and nothing partial is left.
  test::WriteFileBytes(P("dst"), {9, 9, 9});
  {
    // The source has 20000 bytes, so the write breaks off after 8192. The limit covers the whole
    // process, hence the small scope.
    FileSizeLimit limit(8192);
    EXPECT_THROW(CopyOneFile(P("src"), P("dst")), EFCreateError);
  }
  EXPECT_EQ(test::ReadFileBytes(P("dst")), (std::vector<uint8_t>{9, 9, 9}));
  // Just "src" and "dst" remain; a leftover temporary file would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), {}), 2);
}

TEST_F(FileOpsTest, MoveWithinAndAcrossFileSystems) {
  test::WriteFileBytes(P("a"), Bytes(100));
  MoveOneFile(P("a"), P("b"));
  EXPECT_FALSE(fs::exists(P("a")));
  EXPECT_EQ(test::ReadFileBytes(P("b")), Bytes(100));

  const fs::path other = OtherFileSystem(dir_.Path());
  // The move within one file system has been checked by now, so skipping loses only the part that
  // needs two.
  if (other.empty()) GTEST_SKIP() << "no second file system to move across";
  const fs::path target = other / ("orv_move_" + std::to_string(::getpid()));
  fs::create_directories(target);
  // Removes the folder on the other file system on every way out of the test, including a failed
  // assertion.
  struct Cleanup {
    fs::path p;
    ~Cleanup() { fs::remove_all(p); }
  } cleanup{target};

  // A plain rename cannot cross file systems, so the contents have to be copied and the source
  // deleted afterwards.
  MoveOneFile(P("b"), (target / "b").string());
  EXPECT_FALSE(fs::exists(P("b")));
  EXPECT_EQ(test::ReadFileBytes(target / "b"), Bytes(100));

  // Read-only sources are not copied and deleted.
  test::WriteFileBytes(P("ro"), Bytes(10));
  fs::permissions(P("ro"), fs::perms::owner_read);
  EXPECT_THROW(MoveOneFile(P("ro"), (target / "ro").string()), EFCantMove);
  EXPECT_TRUE(fs::exists(P("ro")));

  // A copy that fails keeps the source.
  test::WriteFileBytes(P("big"), Bytes(50000));
  {
    FileSizeLimit limit(8192);
    EXPECT_THROW(MoveOneFile(P("big"), (target / "big").string()), EFCreateError);
  }
  EXPECT_EQ(test::ReadFileBytes(P("big")), Bytes(50000));
  EXPECT_FALSE(fs::exists(target / "big"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Read-only clears every write bit; clearing it gives the owner write permission back and group
// and others theirs as the umask allows, other bits untouched.
TEST(FileAttributesTest, ReadOnlyRoundTrip) {
  test::TTempDir dir("attributes");
  const std::string file = dir / "a.jpg", hidden = dir / ".b.jpg";
  test::WriteFileBytes(file, {1});
  test::WriteFileBytes(hidden, {1});
  // A fixed umask makes the results predictable. With 002, clearing read-only adds write for owner
  // and group but not for others: 0444 becomes 0664 and 0500 becomes 0720.
  const mode_t oldMask = ::umask(002);
  for (const auto& [start, readOnly, want] :
       {std::tuple{0664, true, 0444}, std::tuple{0755, true, 0555}, std::tuple{0444, false, 0664},
        std::tuple{0500, false, 0720}, std::tuple{0640, false, 0660}}) {
    ::chmod(file.c_str(), static_cast<mode_t>(start));
    ASSERT_TRUE(SetReadOnly(file, readOnly));
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(want)) << std::oct << start;
    EXPECT_EQ(FileAttributes(file), readOnly ? faReadOnly : 0);
  }
  ::umask(oldMask);
  EXPECT_EQ(FileAttributes(hidden), faHidden);
  EXPECT_EQ(FileAttributes(dir / "missing"), -1);
  EXPECT_FALSE(SetReadOnly(dir / "missing", true));
}

// A rename never replaces a file; it may move the file into another folder.
TEST(RenameTest, NeverReplacesAnExistingFile) {
  test::TTempDir dir("rename");
  fs::create_directory(dir.Path() / "sub");
  test::WriteFileBytes(dir / "a.jpg", {1});
  test::WriteFileBytes(dir / "b.png", {2});
  // POSIX rename() would silently replace the target here, so both files are read back to show
  // that neither changed.
  EXPECT_FALSE(RenameNoReplace(dir / "a.jpg", dir / "b.png"));
  EXPECT_EQ(test::ReadFileBytes(dir / "a.jpg"), std::vector<uint8_t>{1});
  EXPECT_EQ(test::ReadFileBytes(dir / "b.png"), std::vector<uint8_t>{2});
  EXPECT_FALSE(RenameNoReplace(dir / "a.jpg", dir / "sub"));  // a folder is taken too
  EXPECT_FALSE(RenameNoReplace(dir / "missing.jpg", dir / "c.jpg"));
  EXPECT_FALSE(RenameNoReplace(dir / "a.jpg", dir / "nofolder/c.jpg"));
  EXPECT_TRUE(RenameNoReplace(dir / "a.jpg", dir / "c.png"));
  EXPECT_FALSE(fs::exists(dir / "a.jpg"));
  EXPECT_TRUE(RenameNoReplace(dir / "c.png", dir / "sub/d.png"));
  EXPECT_EQ(test::ReadFileBytes(dir / "sub/d.png"), std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace orv
