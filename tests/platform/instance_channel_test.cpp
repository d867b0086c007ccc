#include "platform/instance_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Kept short: a socket path may not be longer than 107 bytes.
std::string UniqueName() {
  static int counter = 0;
  return "orvt" + std::to_string(::getpid()) + "n" + std::to_string(counter++);
}

// Sets an environment variable (none: removes it) for one scope.
class TEnvVar {
 public:
  TEnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name).toStdString();
    Set(value);
  }
  ~TEnvVar() { Set(old_); }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      qputenv(name_, QByteArray::fromStdString(*value));
    else
      qunsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 07777) == 0700;
}

// The file's identity: a replaced socket file gets a new one. 0 when there is no file.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void MakeFolder(const fs::path& path, fs::perms mode) {
  fs::create_directory(path);
  fs::permissions(path, mode, fs::perm_options::replace);
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
  return address;
}

// A socket file nobody listens on any more, as an owner that was killed leaves it.
void LeaveDeadSocket(const std::string& path) {
  ASSERT_LT(path.size(), sizeof(sockaddr_un::sun_path));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_un address = SocketAddress(path);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd, 1) == 0;
  ::close(fd);
  ASSERT_TRUE(bound) << path;
  ASSERT_NE(InodeOf(path), 0u);
}

// A lock file as an owner that was killed leaves it: it names a process that has ended.
void LeaveDeadLock(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  std::ofstream(path) << child << "\norvella\n\n";
}

// Runs `work` on another thread, as another process would, while this thread's event loop
// serves the listening channel; returns what `work` returned.
template <typename F>
auto WhileServing(F work) {
  auto result = std::async(std::launch::async, std::move(work));
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return result.get();
}

// Serves events until `received` holds `count` texts, or gives up after a generous while.
void ServeUntil(const std::vector<std::string>& received, size_t count) {
  QElapsedTimer timer;
  timer.start();
  while (received.size() < count && timer.elapsed() < 10000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

// A later start on its own channel object: hands `text` over or reports why not.
TInstanceStart LaterStart(const std::string& name, const std::string& text, int waitMs = 5000) {
  TInstanceChannel later(name);
  return later.HandOverOrListen(text, {}, waitMs);
}

// Every test gets its own runtime folder and temporary folder, so it never meets a channel of
// a real program or of another test.
class InstanceChannelTest : public ::testing::Test {
 protected:
  InstanceChannelTest()
      : runtime_("ic_run"),
        temp_("ic_tmp"),
        xdg_("XDG_RUNTIME_DIR", runtime_.Path().string()),
        tmpdir_("TMPDIR", temp_.Path().string()) {
    fs::permissions(runtime_.Path(), fs::perms::owner_all, fs::perm_options::replace);
  }

  // The private folder used when the runtime folder cannot be.
  std::string FallbackFolder(const std::string& name) const {
    return temp_ / (name + "-" + std::to_string(::getuid()));
  }

  std::function<void(const std::string&)> Collect() {
    return [this](const std::string& text) { received_.push_back(text); };
  }

  test::TTempDir runtime_;
  test::TTempDir temp_;
  TEnvVar xdg_;
  TEnvVar tmpdir_;
  std::vector<std::string> received_;
};

// Where the channel lives for each kind of XDG_RUNTIME_DIR: there when it is a private folder
// of ours, else in a private folder it makes in the temporary folder.
TEST_F(InstanceChannelTest, LivesInTheRuntimeFolderOnlyWhenItIsPrivate) {
  struct TCase {
    const char* label;
    std::function<std::optional<std::string>(const fs::path& scratch)> runtime;
    bool used;
    bool needsRoot = false;
  };
  const std::vector<TCase> cases = {
      {"a private folder",
       [](const fs::path& s) {
         MakeFolder(s / "run", fs::perms::owner_all);
         return (s / "run").string();
       },
       true},
      {"unset", [](const fs::path&) { return std::nullopt; }, false},
      {"empty", [](const fs::path&) { return std::string(); }, false},
      {"a relative path",
       [](const fs::path& s) {
         MakeFolder(s / "run", fs::perms::owner_all);
         return fs::relative(s / "run").string();
       },
       false},
      {"a file",
       [](const fs::path& s) {
         test::WriteFileBytes(s / "run", {});
         fs::permissions(s / "run", fs::perms::owner_all, fs::perm_options::replace);
         return (s / "run").string();
       },
       false},
      {"open to the group",
       [](const fs::path& s) {
         MakeFolder(s / "run",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         return (s / "run").string();
       },
       false},
      {"open to everyone",
       [](const fs::path& s) {
         MakeFolder(s / "run", fs::perms::all);
         return (s / "run").string();
       },
       false},
      {"a link to a private folder",
       [](const fs::path& s) {
         MakeFolder(s / "real", fs::perms::owner_all);
         fs::create_directory_symlink(s / "real", s / "run");
         return (s / "run").string();
       },
       false},
      {"another user's folder",
       [](const fs::path& s) {
         MakeFolder(s / "run", fs::perms::owner_all);
         if (::chown((s / "run").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         return (s / "run").string();
       },
       false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && ::getuid() != 0) continue;
    test::TTempDir scratch("ic_xdg");
    const std::optional<std::string> runtime = c.runtime(scratch.Path());
    TEnvVar xdg("XDG_RUNTIME_DIR", runtime);
    const std::string name = UniqueName();
    TInstanceChannel channel(name);
    const std::string folder = c.used ? *runtime : FallbackFolder(name);
    EXPECT_EQ(channel.Folder().toStdString(), folder);
    EXPECT_EQ(channel.ServerName().toStdString(), folder + "/" + name + ".sock");
    EXPECT_EQ(channel.LockFileName().toStdString(), folder + "/" + name + ".lock");
    EXPECT_TRUE(IsPrivateFolder(folder));
    ASSERT_TRUE(channel.Listen({}));
    EXPECT_NE(InodeOf(channel.ServerName().toStdString()), 0u);
    EXPECT_TRUE(fs::exists(channel.LockFileName().toStdString()));
  }
}

// A fallback folder someone else could read, swap or own is not used: the program runs
// without a channel and never touches what it found.
TEST_F(InstanceChannelTest, RefusesAFallbackFolderThatIsNotPrivate) {
  struct TCase {
    const char* label;
    std::function<void(const fs::path& folder, const fs::path& scratch)> make;
    bool needsRoot = false;
  };
  const std::vector<TCase> cases = {
      {"open to the group",
       [](const fs::path& f, const fs::path&) {
         MakeFolder(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       }},
      {"open to everyone",
       [](const fs::path& f, const fs::path&) { MakeFolder(f, fs::perms::all); }},
      {"writable by others only",
       [](const fs::path& f, const fs::path&) {
         MakeFolder(f, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
       }},
      {"a link to a private folder",
       [](const fs::path& f, const fs::path& s) {
         MakeFolder(s / "real", fs::perms::owner_all);
         fs::create_directory_symlink(s / "real", f);
       }},
      {"a file", [](const fs::path& f, const fs::path&) { test::WriteFileBytes(f, {}); }},
      {"another user's folder",
       [](const fs::path& f, const fs::path&) {
         MakeFolder(f, fs::perms::owner_all);
         if (::chown(f.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       true},
  };
  TEnvVar noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && ::getuid() != 0) continue;
    test::TTempDir scratch("ic_bad");
    const std::string name = UniqueName();
    const fs::path folder = FallbackFolder(name);
    c.make(folder, scratch.Path());
    struct stat before {};
    ASSERT_EQ(::lstat(folder.c_str(), &before), 0);

    TInstanceChannel channel(name);
    EXPECT_FALSE(channel.Available());
    EXPECT_TRUE(channel.ServerName().isEmpty());
    EXPECT_FALSE(channel.Own());
    EXPECT_FALSE(channel.Listen({}));
    EXPECT_FALSE(channel.SendToRunning("[Open(\"/x\")]", 200));
    EXPECT_EQ(channel.HandOverOrListen("[Open(\"/x\")]", {}, 200), TInstanceStart::Alone);

    struct stat after {};
    ASSERT_EQ(::lstat(folder.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    const fs::path inside = fs::is_symlink(folder) ? scratch.Path() / "real" : folder;
    if (fs::is_directory(inside)) {
      EXPECT_TRUE(fs::is_empty(inside)) << "it left files there";
    }
  }
}

// The first start listens; every later start hands its text over and the first gets it whole,
// the activation (an empty text) included.
TEST_F(InstanceChannelTest, LaterStartsHandTheirTextToTheFirst) {
  const std::string name = UniqueName();
  TInstanceChannel first(name);
  ASSERT_EQ(first.HandOverOrListen("[Open(\"/unused\")]", Collect()), TInstanceStart::Listening);
  EXPECT_TRUE(first.IsOwner());

  const std::vector<std::string> texts = {
      "[Open(\"/pics/a.jpg\")]",
      std::string(kInstanceActivateText),
      "[Open(\"/pics/\xC3\xA9t\xC3\xA9 " + std::string(3000, 'x') + ".png\")]",
      "[Open(\"/pics/missing.bmp\")]",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WhileServing([&] { return LaterStart(name, texts[i]); }), TInstanceStart::HandedOver);
    ServeUntil(received_, i + 1);
  }
  EXPECT_EQ(received_, texts);
  EXPECT_TRUE(first.IsOwner());
}

TEST_F(InstanceChannelTest, SendingWithoutAnOwnerReachesNobody) {
  TInstanceChannel lonely(UniqueName());
  EXPECT_FALSE(lonely.SendToRunning("[Open(\"/x\")]", 200));
  EXPECT_EQ(InodeOf(lonely.ServerName().toStdString()), 0u);
  EXPECT_FALSE(lonely.IsOwner());
}

// A start that does not own the channel never removes or replaces the owner's socket, whether
// the owner listens already or is still starting up (a socket file of a dead predecessor is
// there and nobody answers), however long the owner has run; the owner goes on receiving after
// that start has gone.
TEST_F(InstanceChannelTest, ANonOwnerNeverRemovesTheSocket) {
  struct TCase {
    const char* label;
    bool listening;
  };
  for (const TCase c :
       {TCase{"the owner is starting up", false}, TCase{"the owner listens", true}}) {
    SCOPED_TRACE(c.label);
    received_.clear();
    const std::string name = UniqueName();
    TInstanceChannel first(name);
    ASSERT_TRUE(first.Own());
    const std::string socket = first.ServerName().toStdString();
    if (c.listening)
      ASSERT_TRUE(first.Listen(Collect()));
    else
      LeaveDeadSocket(socket);
    const ino_t inode = InodeOf(socket);
    // The owner has run for an hour: its lock is as good as new.
    const fs::path lock = first.LockFileName().toStdString();
    fs::last_write_time(lock, fs::last_write_time(lock) - std::chrono::hours(1));

    {
      TInstanceChannel second(name);
      EXPECT_FALSE(second.Own());
      EXPECT_FALSE(second.Listen({}));
      EXPECT_EQ(InodeOf(socket), inode) << "a non-owner replaced the socket";
      const TInstanceStart start =
          WhileServing([&] { return second.HandOverOrListen("[Open(\"/b\")]", {}, 300); });
      EXPECT_EQ(start, c.listening ? TInstanceStart::HandedOver : TInstanceStart::Alone);
      EXPECT_FALSE(second.IsOwner());
      EXPECT_EQ(InodeOf(socket), inode) << "a non-owner replaced the socket";
    }
    EXPECT_EQ(InodeOf(socket), inode) << "a non-owner removed the socket when it ended";
    EXPECT_TRUE(fs::exists(first.LockFileName().toStdString()));
    EXPECT_TRUE(first.IsOwner());

    if (!c.listening) {
      ASSERT_TRUE(first.Listen(Collect()));
    }
    EXPECT_EQ(WhileServing([&] { return LaterStart(name, "[Open(\"/c\")]"); }),
              TInstanceStart::HandedOver);
    ServeUntil(received_, c.listening ? 2 : 1);
    ASSERT_FALSE(received_.empty());
    EXPECT_EQ(received_.back(), "[Open(\"/c\")]");
  }
}

// A start that comes while the owner holds the lock but does not listen yet keeps trying and
// hands over once the owner listens.
TEST_F(InstanceChannelTest, ALaterStartWaitsForAnOwnerThatIsStartingUp) {
  const std::string name = UniqueName();
  TInstanceChannel first(name);
  ASSERT_TRUE(first.Own());
  auto later =
      std::async(std::launch::async, [&] { return LaterStart(name, "[Open(\"/early\")]", 30000); });
  QThread::msleep(300);
  ASSERT_TRUE(first.Listen(Collect()));
  while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(later.get(), TInstanceStart::HandedOver);
  ServeUntil(received_, 1);
  EXPECT_EQ(received_, std::vector<std::string>{"[Open(\"/early\")]"});
}

// What an owner leaves when it ends or dies does not keep the next start from owning the
// channel, and later starts hand over to the new owner.
TEST_F(InstanceChannelTest, TheNextStartTakesOverFromAnOwnerThatIsGone) {
  struct TCase {
    const char* label;
    std::function<void(const std::string& name, const TInstanceChannel& paths)> leave;
  };
  const std::vector<TCase> cases = {
      {"it ended normally",
       [](const std::string& name, const TInstanceChannel&) {
         TInstanceChannel gone(name);
         ASSERT_TRUE(gone.Listen({}));
       }},
      {"it died: socket left, lock free",
       [](const std::string&, const TInstanceChannel& p) {
         LeaveDeadSocket(p.ServerName().toStdString());
       }},
      {"it died: socket and lock file left",
       [](const std::string&, const TInstanceChannel& p) {
         LeaveDeadSocket(p.ServerName().toStdString());
         LeaveDeadLock(p.LockFileName().toStdString());
       }},
      {"it died before listening: lock file left",
       [](const std::string&, const TInstanceChannel& p) {
         LeaveDeadLock(p.LockFileName().toStdString());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    received_.clear();
    const std::string name = UniqueName();
    TInstanceChannel heir(name);
    c.leave(name, heir);
    ASSERT_EQ(heir.HandOverOrListen("[Open(\"/mine\")]", Collect(), 2000),
              TInstanceStart::Listening);
    EXPECT_TRUE(heir.IsOwner());
    EXPECT_EQ(WhileServing([&] { return LaterStart(name, "[Open(\"/next\")]"); }),
              TInstanceStart::HandedOver);
    ServeUntil(received_, 1);
    EXPECT_EQ(received_, std::vector<std::string>{"[Open(\"/next\")]"});
  }
}

// A listening end that belongs to another user is sent nothing, and the start runs alone
// rather than waiting for it. Needs root, to listen as another user.
TEST_F(InstanceChannelTest, NothingIsSentToAnotherUsersSocket) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can listen as another user";
  const std::string name = UniqueName();
  TInstanceChannel owner(name);
  ASSERT_TRUE(owner.Own());
  test::TTempDir open("ic_open");
  fs::permissions(open.Path(), fs::perms::all, fs::perm_options::replace);
  const std::string foreign = open / "s";
  const sockaddr_un address = SocketAddress(foreign);
  constexpr int kAttempts = 2;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user's listener; its exit code says whether anybody sent it a byte.
    ::alarm(60);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
      ::_exit(4);
    for (int i = 0; i < kAttempts; ++i) {
      const int connection = ::accept(fd, nullptr, nullptr);
      if (connection < 0) ::_exit(5);
      char byte = 0;
      if (::read(connection, &byte, 1) > 0) ::_exit(1);
      ::close(connection);
    }
    ::_exit(0);
  }
  for (int i = 0; i < 400 && InodeOf(foreign) == 0; ++i)
    QThread::msleep(25);
  ASSERT_NE(InodeOf(foreign), 0u) << "the other user's listener never started";
  const std::string socket = owner.ServerName().toStdString();
  ASSERT_EQ(::rename(foreign.c_str(), socket.c_str()), 0);
  const ino_t inode = InodeOf(socket);

  {
    TInstanceChannel later(name);
    EXPECT_FALSE(later.SendToRunning("[Open(\"/secret\")]"));
    EXPECT_EQ(later.HandOverOrListen("[Open(\"/secret\")]", {}, 30000), TInstanceStart::Alone);
  }
  EXPECT_EQ(InodeOf(socket), inode);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the other user's listener was not reached " << kAttempts
                                 << " times";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's listener was sent something";
}

}  // namespace
}  // namespace orv
