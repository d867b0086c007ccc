// The real program: every later start hands over to the running one and ends, whatever its
// arguments, also while the running one is too busy to answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <filesystem>

#include "common/test_util.h"

namespace orv {
namespace {

// The file's identity: a replaced socket file gets a new one. 0 when there is no file.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Starts the program once more and expects it to hand over and end at once, not to open a
// window of its own.
void ExpectHandOver(const QProcessEnvironment& env, const QStringList& arguments) {
  QProcess later;
  later.setProcessEnvironment(env);
  later.start(ORV_PROGRAM_PATH, arguments);
  ASSERT_TRUE(later.waitForStarted(10000));
  if (!later.waitForFinished(30000)) {
    later.kill();
    later.waitForFinished(10000);
    FAIL() << "the later start opened its own window";
  }
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0);
}

TEST(ProgramTest, EveryLaterStartHandsOverToTheFirst) {
  test::TTempDir home("program_home");
  // Private home, temporary and runtime folders keep this test away from an Orvella the user
  // may be running.
  const QString dir = QString::fromStdString(home.Path().string());
  const std::filesystem::path runtime = home.Path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", dir);
  env.insert("HOME", dir);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("XDG_CONFIG_HOME", dir + "/config");
  env.insert("XDG_DATA_HOME", dir + "/data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  test::WriteFileBytes(home / "picture.bmp", {'B', 'M'});
  const QString picture = QString::fromStdString(home / "picture.bmp");
  const QString missing = QString::fromStdString(home / "missing.bmp");

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(ORV_PROGRAM_PATH, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  const std::string socket = (runtime / "orvella.sock").string();
  for (int i = 0; i < 600 && InodeOf(socket) == 0; ++i)
    QThread::msleep(50);
  ASSERT_NE(InodeOf(socket), 0u) << "the first program never listened";
  EXPECT_TRUE(std::filesystem::exists(runtime / "orvella.lock"));
  const ino_t inode = InodeOf(socket);

  struct TCase {
    const char* label;
    QStringList arguments;
  };
  const std::vector<TCase> cases = {
      {"a file that exists", {picture}},
      {"a file that does not exist", {missing}},
      {"two files", {picture, picture}},
      {"no file", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectHandOver(env, c.arguments);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(InodeOf(socket), inode) << "the first program's socket was replaced";
  }

  {
    // A running program that is too busy to answer (here: stopped) still owns the channel:
    // the later start leaves its text waiting and ends, and the socket stays.
    SCOPED_TRACE("the first is busy");
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    ExpectHandOver(env, {picture});
    EXPECT_EQ(InodeOf(socket), inode) << "the busy program's socket was replaced";
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
  }

  {
    SCOPED_TRACE("after all of those");
    ExpectHandOver(env, {picture});
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(InodeOf(socket), inode);
  }
  first.kill();
  first.waitForFinished(10000);
}

}  // namespace
}  // namespace orv
