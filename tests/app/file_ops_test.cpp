#include "app/file_ops.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Writes beyond `bytes` fail (EFBIG) while the guard lives: a full disk without a disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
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
  EXPECT_EQ(FileSizeOf(P("missing")), -1);
  test::WriteFileBytes(P("empty"), {});
  test::WriteFileBytes(P("k"), Bytes(1024));
  EXPECT_EQ(FileSizeOf(P("empty")), 0);
  EXPECT_EQ(FileSizeOf(P("k")), 1024);
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(P("k"), when);
  EXPECT_EQ(FileModified(P("k")), when);

  test::WriteFileBytes(P(".dot"), {});
  EXPECT_TRUE(HasAttribute(P(".dot"), faHidden));
  EXPECT_FALSE(HasAttribute(P("k"), faHidden));
  EXPECT_FALSE(HasAttribute(P("k"), faReadOnly));
  fs::permissions(P("k"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(HasAttribute(P("k"), faReadOnly));
  EXPECT_FALSE(HasAttribute(P("k"), faReadOnly | faHidden));
  EXPECT_TRUE(HasAttribute(P("k"), 0));
}

TEST_F(FileOpsTest, CopyReplacesOnlyWhenComplete) {
  test::WriteFileBytes(P("src"), Bytes(20000));
  test::WriteFileBytes(P("dst"), {1, 2, 3});
  CopyOneFile(P("src"), P("dst"));
  EXPECT_EQ(test::ReadFileBytes(P("dst")), Bytes(20000));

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
    FileSizeLimit limit(8192);
    EXPECT_THROW(CopyOneFile(P("src"), P("dst")), EFCreateError);
  }
  EXPECT_EQ(test::ReadFileBytes(P("dst")), (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), {}), 2);
}

TEST_F(FileOpsTest, MoveWithinAndAcrossFileSystems) {
  test::WriteFileBytes(P("a"), Bytes(100));
  MoveOneFile(P("a"), P("b"));
  EXPECT_FALSE(fs::exists(P("a")));
  EXPECT_EQ(test::ReadFileBytes(P("b")), Bytes(100));

  const fs::path other = OtherFileSystem(dir_.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system to move across";
  const fs::path target = other / ("orv_move_" + std::to_string(::getpid()));
  fs::create_directories(target);
  struct Cleanup {
    fs::path p;
    ~Cleanup() { fs::remove_all(p); }
  } cleanup{target};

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
