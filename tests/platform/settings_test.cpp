/*
 * Checks that settings written through the store read back from a scratch folder, that absent or
 * malformed values give the caller's default, and that folder paths are normalised.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <filesystem>

#include "common/test_util.h"

namespace orv {
namespace {

// Settings go to a scratch folder instead of the user's configuration.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must run before the store opens its settings, since setPath does not affect QSettings
    // objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.Path().string()));
  }
  test::TTempDir dir_{"settings"};
};

TEST_F(SettingsTest, DefaultsWhenAbsentAndValuesWhenWritten) {
  EXPECT_EQ(ReadSetting("Width", SettingDefault("Width")), "620");
  EXPECT_EQ(ReadSetting("FileTypes", SettingDefault("FileTypes")), "1111111111");
  EXPECT_EQ(ReadSetting("JPG Editor", SettingDefault("JPG Editor")), "");
  WriteSetting("Seconds", "7");
  WriteSetting("BG Color", "255");
  // The default passed differs from the stored 7, so a fallback could not pass unnoticed.
  EXPECT_EQ(ReadSetting("Seconds", "4"), "7");
  EXPECT_EQ(ReadSetting("BG Color", "-1"), "255");
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "Marrowfield" / "OrvellaTrial.conf"));
}

TEST_F(SettingsTest, NumbersFallBackToTheDefault) {
  struct Case {
    const char* stored;
    int expected;
  };
  // The whole text must be a number: "7x" gives 4 rather than 7, and a leading space is refused
  // too, while -1 is an ordinary value.
  for (const Case& c : {Case{"12", 12}, Case{"-1", -1}, Case{"abc", 4}, Case{"", 4}, Case{"7x", 4},
                        Case{" 5", 4}}) {
    WriteSetting("Seconds", c.stored);
    EXPECT_EQ(ReadIntSetting("Seconds", 4), c.expected) << c.stored;
  }
  EXPECT_EQ(ReadIntSetting("Never Written", 33), 33);
}

TEST(PathsTest, SeparatorsAndOldDefaults) {
  EXPECT_EQ(AddBackslash("/pictures"), "/pictures/");
  EXPECT_EQ(AddBackslash("/pictures/"), "/pictures/");
  // An empty path becomes the root folder, not an empty string.
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(ExpandDefaultFolder("c:\\"), QDir::homePath().toStdString());
  EXPECT_EQ(ExpandDefaultFolder("C:\\"), QDir::homePath().toStdString());
  EXPECT_EQ(ExpandDefaultFolder("/srv/photos"), "/srv/photos");
}

}  // namespace
}  // namespace orv
