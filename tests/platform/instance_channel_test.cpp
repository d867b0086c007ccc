#include "platform/instance_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

namespace orv {
namespace {

std::string UniqueName() {
  return "orvella-test-" + std::to_string(::getpid()) + "-" +
         std::to_string(QElapsedTimer().msecsSinceReference());
}

TEST(InstanceChannelTest, ASecondStartHandsItsMacroToTheFirst) {
  const std::string name = UniqueName();
  TInstanceChannel first(name);
  std::vector<std::string> received;
  ASSERT_TRUE(first.Listen([&](const std::string& text) { received.push_back(text); }));

  // The second start talks over the real socket from another thread, as another process would.
  bool sent = false;
  std::thread second([&] {
    TInstanceChannel other(name);
    sent = other.SendToRunning("[Open(\"/pics/a.jpg\")]");
  });
  QElapsedTimer timer;
  timer.start();
  while (received.empty() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  second.join();
  EXPECT_TRUE(sent);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], "[Open(\"/pics/a.jpg\")]");
}

TEST(InstanceChannelTest, NobodyListening) {
  TInstanceChannel lonely(UniqueName());
  EXPECT_FALSE(lonely.SendToRunning("[Open(\"/x\")]", 200));
}

}  // namespace
}  // namespace orv
