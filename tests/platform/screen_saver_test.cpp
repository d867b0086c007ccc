// The screen saver hold against a stand-in service on a private session bus (CTest starts one
// with dbus-run-session); without a bus the tests skip.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "platform/screen_saver.h"

namespace orv {
namespace {

const char kService[] = "org.orvella.TestScreenSaver";

// Answers as a desktop's screen saver service does and records the calls.
class TFakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  QStringList calls;
  uint next = 41;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    calls << "Inhibit " + application + ": " + reason;
    return ++next;
  }
  void UnInhibit(uint cookie) { calls << QString("UnInhibit %1").arg(cookie); }
};

class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = QDBusConnection::sessionBus();
    if (!bus_.isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(bus_.registerService(kService));
    ASSERT_TRUE(bus_.registerObject("/org/freedesktop/ScreenSaver", &fake_,
                                    QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    if (!bus_.isConnected()) return;
    bus_.unregisterObject("/org/freedesktop/ScreenSaver");
    bus_.unregisterService(kService);
  }

  QDBusConnection bus_{QString()};
  TFakeScreenSaver fake_;
};

TEST_F(ScreenSaverTest, HoldsOnceAndGivesTheCookieBack) {
  {
    TScreenSaverInhibitor hold(kService);
    EXPECT_FALSE(hold.Held());
    EXPECT_TRUE(hold.Hold("Orvella", "Slide show"));
    EXPECT_TRUE(hold.Held());
    EXPECT_TRUE(hold.Hold("Orvella", "Slide show"));  // held already: not asked again
    hold.Release();
    EXPECT_FALSE(hold.Held());
    hold.Release();
    EXPECT_EQ(fake_.calls, QStringList({"Inhibit Orvella: Slide show", "UnInhibit 42"}));
    // A hold still kept when the window goes is given back.
    EXPECT_TRUE(hold.Hold("Orvella", "Slide show"));
  }
  EXPECT_EQ(fake_.calls.size(), 4);
  EXPECT_EQ(fake_.calls.back(), "UnInhibit 43");
}

TEST_F(ScreenSaverTest, AMissingServiceLeavesNothingHeld) {
  TScreenSaverInhibitor hold("org.orvella.NoSuchService");
  EXPECT_FALSE(hold.Hold("Orvella", "Slide show"));
  EXPECT_FALSE(hold.Held());
  hold.Release();
  EXPECT_TRUE(fake_.calls.isEmpty());
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "screen_saver_test.moc"
