/*
 * Moves a mixed list of files from one temporary folder into another in a single call, then checks
 * the message for each file refused, what is left in both folders, and the name handed back to the
 * caller.
 */
#include "app/dropped_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(DroppedFilesTest, MovesWhatItCanAndReportsTheRest) {
  test::TTempDir from("drop_from"), into("drop_into");
  test::WriteFileBytes(from / "new.jpg", {1, 2, 3});
  test::WriteFileBytes(from / "taken.jpg", {4});
  test::WriteFileBytes(into / "taken.jpg", {5, 5});
  test::WriteFileBytes(from / "empty.jpg", {});
  // With ".png" the name has 204 bytes, long but still within the usual limit of 255 for one name.
  const std::string longName(200, 'n');
  test::WriteFileBytes(from / (longName + ".png"), {7});

  const TDropResult r =
      MoveDroppedFiles({from / "taken.jpg", from / "empty.jpg", from / "missing.jpg",
                        from / "new.jpg", from / (longName + ".png")},
                       into.Path().string(), "before.jpg");
  // Asserted, not just expected, because the lines below index the messages. They come in the
  // order of the dropped files, not grouped by reason.
  ASSERT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.messages[0], "file " + (into / "taken.jpg") +
                               " already exists. Select another directory before moving");
  EXPECT_EQ(r.messages[1], (from / "empty.jpg") +
                               " has a size of zero. This may be because it is not yet closed.");
  EXPECT_EQ(r.messages[2], (from / "missing.jpg") +
                               " has a size of zero. This may be because it is not yet closed.");
  // Both files untouched where the name was taken; the others moved, long names in full.
  EXPECT_EQ(test::ReadFileBytes(into / "taken.jpg"), (std::vector<uint8_t>{5, 5}));
  EXPECT_TRUE(fs::exists(from / "taken.jpg"));
  EXPECT_TRUE(fs::exists(from / "empty.jpg"));
  EXPECT_TRUE(fs::exists(into / "new.jpg"));
  EXPECT_FALSE(fs::exists(from / "new.jpg"));
  EXPECT_TRUE(fs::exists(into / (longName + ".png")));
  // Two files were moved, and the later one in the list gives the name.
  EXPECT_EQ(r.targetName, longName + ".png");

  // With nothing dropped, the name passed in comes back unchanged.
  const TDropResult none = MoveDroppedFiles({}, into.Path().string(), "kept.jpg");
  EXPECT_EQ(none.targetName, "kept.jpg");
}

}  // namespace
}  // namespace orv
