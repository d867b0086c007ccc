#include "app/bookmarks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/file_ops.h"
#include "common/test_util.h"

namespace orv {
namespace {

using test::ReadFileText;
using test::TTempDir;
using Lines = std::vector<std::string>;

void WriteText(const std::string& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(Bookmarks, ReadsAnyLineEnd) {
  TTempDir dir("bm");
  struct Case {
    const char* text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"/a\r\n/b\r\n", {"/a", "/b"}},
      {"/a\n/b", {"/a", "/b"}},        // LF only, no end on the last line
      {"/a\r/b\r", {"/a", "/b"}},      // CR only
      {"/a\r\n\r\n/b\n", {"/a", "", "/b"}},  // an empty line is an empty bookmark
      {"/a\n\r/b", {"/a", "", "/b"}},  // LF then CR are two line ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(dir / "bookmrks.dat", c.text);
    Lines lines = {"old"};
    ASSERT_TRUE(LoadBookmarks(dir / "bookmrks.dat", lines));
    EXPECT_EQ(lines, c.lines);
  }
  Lines kept = {"kept"};
  EXPECT_FALSE(LoadBookmarks(dir / "missing.dat", kept));
  EXPECT_EQ(kept, Lines{"kept"});
}

TEST(Bookmarks, WritesCrLfAndReplaces) {
  TTempDir dir("bm");
  const std::string file = dir / "bookmrks.dat";
  WriteText(file, "/old\n/older\n/oldest\n");
  SaveBookmarks(file, {"/home/a", "", "/home/b"});
  EXPECT_EQ(ReadFileText(file), "/home/a\r\n\r\n/home/b\r\n");
  Lines back;
  ASSERT_TRUE(LoadBookmarks(file, back));
  EXPECT_EQ(back, (Lines{"/home/a", "", "/home/b"}));
  // Nothing beside the file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  EXPECT_THROW(SaveBookmarks(dir / "no/such/folder/bookmrks.dat", {"/x"}), EFCreateError);
}

TEST(Bookmarks, DuplicatesAreExactFolders) {
  const Lines lines = {"/home/Pictures", "/tmp"};
  EXPECT_TRUE(IsBookmarked(lines, "/tmp"));
  EXPECT_TRUE(IsBookmarked(lines, "/home/Pictures"));
  // Folders that differ in case are two folders here.
  EXPECT_FALSE(IsBookmarked(lines, "/HOME/pictures"));
  EXPECT_FALSE(IsBookmarked(lines, "/tmp/x"));
  EXPECT_FALSE(IsBookmarked({}, "/tmp"));
}

TEST(Bookmarks, FileInTheDataFolderImportedOnceFromBesideTheProgram) {
  TTempDir dir("bm");
  const std::string data = dir / "data/Marrowfield/OrvellaTrial";
  const std::string file = BookmarkFilePath(data);
  EXPECT_EQ(file, data + "/bookmrks.dat");
  const std::string old = dir / "bin/bookmrks.dat";
  EXPECT_FALSE(ImportOldBookmarks(old, file));  // nothing to import
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::create_directories(dir / "bin");
  SaveBookmarks(old, {"/old/a", "/old/b"});
  EXPECT_TRUE(ImportOldBookmarks(old, file));  // the data folder is made on the way
  Lines lines;
  ASSERT_TRUE(LoadBookmarks(file, lines));
  EXPECT_EQ(lines, (Lines{"/old/a", "/old/b"}));
  // Once the new file exists, the old one no longer counts.
  SaveBookmarks(file, {"/new"});
  EXPECT_FALSE(ImportOldBookmarks(old, file));
  ASSERT_TRUE(LoadBookmarks(file, lines));
  EXPECT_EQ(lines, Lines{"/new"});
  EXPECT_TRUE(std::filesystem::exists(old));
}

TEST(Bookmarks, EditorSteps) {
  struct Case {
    const char* step;
    int selected;
    Lines after;
    int selectedAfter;
  };
  const Lines start = {"a", "b", "c"};
  const Case cases[] = {
      {"up", 0, {"a", "b", "c"}, 0},    // the first line cannot go up
      {"up", 2, {"a", "c", "b"}, 1},    // the moved line stays selected
      {"down", 2, {"a", "b", "c"}, 2},  // the last line cannot go down
      {"down", 0, {"b", "a", "c"}, 1},
      {"delete", 2, {"a", "b"}, 0},     // the first line is selected, not a neighbour
      {"delete", 1, {"a", "c"}, 0},
      {"up", -1, {"a", "b", "c"}, -1},  // nothing selected: nothing happens
      {"delete", -1, {"a", "b", "c"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.selected));
    TBookmarkEditList list{start, c.selected};
    const std::string step = c.step;
    if (step == "up") list.Up();
    if (step == "down") list.Down();
    if (step == "delete") list.Delete();
    EXPECT_EQ(list.lines, c.after);
    EXPECT_EQ(list.selected, c.selectedAfter);
  }
  TBookmarkEditList one{{"a"}, 0};
  one.Delete();
  EXPECT_TRUE(one.lines.empty());
  EXPECT_EQ(one.selected, -1);
}

}  // namespace
}  // namespace orv
