// The real program: a second start with a file hands it to the running one and ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <filesystem>

#include "common/test_util.h"

namespace orv {
namespace {

TEST(ProgramTest, SecondStartHandsItsFileToTheFirst) {
  test::TTempDir home("program_home");
  // The hand-over socket lives in the temporary folder: a private one keeps this test away
  // from an Orvella the user may be running.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString dir = QString::fromStdString(home.Path().string());
  env.insert("TMPDIR", dir);
  env.insert("HOME", dir);
  env.insert("XDG_CONFIG_HOME", dir + "/config");
  env.insert("XDG_DATA_HOME", dir + "/data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  test::WriteFileBytes(home / "picture.bmp", {'B', 'M'});

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(ORV_PROGRAM_PATH, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  const std::string socket = home / ("orvella-" + std::to_string(::getuid()));
  for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i) QThread::msleep(50);
  ASSERT_TRUE(std::filesystem::exists(socket)) << "the first program never listened";

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(ORV_PROGRAM_PATH, {QString::fromStdString(home / "picture.bmp")});
  ASSERT_TRUE(second.waitForFinished(30000)) << "the second program opened its own window";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished(10000);
}

}  // namespace
}  // namespace orv
