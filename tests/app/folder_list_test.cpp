/*
 * Pins down how a string of type switches becomes a file mask, how the mask selects a folder's
 * files, and how the resulting rows are sorted by column. The first tests feed strings and sizes
 * straight to the helpers. The fixture then fills a temporary folder and passes it to ListFolder,
 * whose rows go on to SortRows under a TSortState that ClickColumn changes. Where ListFolder
 * follows the folder's own order, the tests sort the names before comparing them.
 */
#include "app/folder_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/test_util.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(FileTypesTest, SwitchesMakeTheMask) {
  struct Case {
    const char* types;
    const char* mask;
  };
  // Position n of the switch string stands for the nth pattern, and '0' and 'x' both leave it off:
  // "1x1" gives the first and third, jpg and bmp. The last three patterns stay on when the string
  // is too short to reach them, so "000000000111" sets tif, webp and heic by its own digits and
  // gets avif because position 13 is absent.
  const Case cases[] = {
      {kAllFileTypes,
       "*.jpg;*.gif;*.bmp;*.ico;*.wmf;*.avi;*.pcx;*.png;*.tga;*.tif;*.webp;*.heic;*.avif;"},
      // A value stored before the photo formats were listed leaves them on.
      {"11", "*.jpg;*.gif;*.webp;*.heic;*.avif;"},
      {"0000000000", "*.webp;*.heic;*.avif;"},
      {"", "*.webp;*.heic;*.avif;"},
      {"1x1", "*.jpg;*.bmp;*.webp;*.heic;*.avif;"},
      {"000000000111", "*.tif;*.webp;*.heic;*.avif;"},
      {"0000000000010", "*.heic;"},
      {"0000000000001111", "*.avif;"},  // only thirteen positions count
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileMaskFromTypes(c.types), c.mask) << c.types;
}

TEST(FileTypesTest, MaskPatternsAndMatching) {
  EXPECT_EQ(MaskPatterns("*.jpg;*.gif;"), (std::vector<std::string>{"*.jpg", "*.gif"}));
  EXPECT_EQ(MaskPatterns("*.a;tail"), (std::vector<std::string>{"*.a"}));
  EXPECT_TRUE(MaskPatterns("").empty());
  // The first pattern is cut from the full 200 characters and the rest is shortened to 100, which
  // hold 100 / 5 = 20 more patterns: 1 + 20 = 21.
  std::string longMask;
  for (int i = 0; i < 40; ++i)
    longMask += "*.ab;";                          // 200 characters
  EXPECT_EQ(MaskPatterns(longMask).size(), 21u);  // 100 characters kept after the first cut

  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A pattern must cover the whole name, so "x.jpg.bak" fails. Case is ignored, "?" takes exactly
  // one character and "*" may take none.
  const Case cases[] = {
      {"photo.JPG", "*.jpg", true},
      {"photo.jpeg", "*.jpg", false},
      {"a.jpg", "?.jpg", true},
      {"ab.jpg", "?.jpg", false},
      {".jpg", "*.jpg", true},
      {"x.jpg.bak", "*.jpg", false},
      {"IMG_1.Tif", "img*.tif", true},
      {"anything", "*", true},
      {"", "*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// Sizes are whole kilobytes plus one: 1023 / 1024 + 1 = 1 and 1024 / 1024 + 1 = 2. Types are the
// upper-cased text after the last dot, cut to three letters here.
TEST(FileTypesTest, ColumnTexts) {
  EXPECT_EQ(SizeText(0), "1");
  EXPECT_EQ(SizeText(1023), "1");
  EXPECT_EQ(SizeText(1024), "2");
  EXPECT_EQ(SizeText(uint64_t{5} << 30), "5242881");  // beyond 2 GB still counts
  EXPECT_EQ(TypeText("photo.jpeg"), "JPE");
  EXPECT_EQ(TypeText("noext"), "");
  EXPECT_EQ(TypeText("a.b.tif"), "TIF");
  EXPECT_EQ(TypeText("dot."), "");
}

class ListFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto make = [&](const std::string& name, size_t bytes) {
      // The temporary stream closes at the end of the statement, so each file has its full size
      // before a test lists the folder.
      std::ofstream(dir_ / name, std::ios::binary) << std::string(bytes, 'x');
    };
    make("a.jpg", 10);
    make("B.GIF", 3000);
    make("c.jpeg", 5);
    make("noext", 1);
    make(".hidden.jpg", 1);
    make("empty.png", 0);
    make("k.png", 1024);
    // The name matches "*.jpg", so only a check of the entry's kind can keep it out of the lists.
    fs::create_directory(dir_.Path() / "dir.jpg");
  }
  std::vector<std::string> Names(const std::vector<TFileRow>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows)
      names.push_back(r.name);
    return names;
  }
  test::TTempDir dir_{"folder_list"};
};

TEST_F(ListFolderTest, MaskPatternsAndAllFiles) {
  // All thirteen positions are given, which turns webp, heic and avif off. c.jpeg comes in through
  // the jpg pattern and therefore precedes B.GIF.
  EXPECT_EQ(Names(ListFolder(dir_.Path(), FileMaskFromTypes("1100000000000"), false)),
            (std::vector<std::string>{"a.jpg", "c.jpeg", "B.GIF"}));  // pattern by pattern
  EXPECT_TRUE(ListFolder(dir_.Path(), "", false).empty());
  std::vector<std::string> all = Names(ListFolder(dir_.Path(), "", true));
  // Directory order is unspecified. This sort compares bytes, so capitals come first, unlike the
  // order SortRows gives.
  std::sort(all.begin(), all.end());
  // Folders and hidden files never show, whatever the mask.
  EXPECT_EQ(all,
            (std::vector<std::string>{"B.GIF", "a.jpg", "c.jpeg", "empty.png", "k.png", "noext"}));
  EXPECT_THROW(ListFolder(dir_.Path() / "missing", "*.jpg;", false), EFolderReadError);
}

TEST_F(ListFolderTest, JpegAndTiffSpellingsListWithTheirType) {
  // h.tiffy and i.jpegs only begin like known spellings and must stay out: an alias has to match
  // the whole ending.
  for (const char* name : {"d.JFIF", "e.jpe", "f.tiff", "g.tif", "h.tiffy", "i.jpegs"})
    std::ofstream(dir_ / name) << "x";
  // The JPEG pattern's aliases follow in the folder's order, after the pattern's own files.
  std::vector<std::string> jpeg = Names(ListFolder(dir_.Path(), "*.jpg;", false));
  std::sort(jpeg.begin(), jpeg.end());
  EXPECT_EQ(jpeg, (std::vector<std::string>{"a.jpg", "c.jpeg", "d.JFIF", "e.jpe"}));
  std::vector<std::string> tiff =
      Names(ListFolder(dir_.Path(), FileMaskFromTypes("0000000001000"), false));
  std::sort(tiff.begin(), tiff.end());
  EXPECT_EQ(tiff, (std::vector<std::string>{"f.tiff", "g.tif"}));
  for (const char* name : {"j.heif", "k.HIF", "l.heic", "m.webp", "n.avif"})
    std::ofstream(dir_ / name) << "x";
  std::vector<std::string> heif =
      Names(ListFolder(dir_.Path(), FileMaskFromTypes("0000000000010"), false));
  std::sort(heif.begin(), heif.end());
  EXPECT_EQ(heif, (std::vector<std::string>{"j.heif", "k.HIF", "l.heic"}));
  // Other patterns stand for themselves only.
  EXPECT_EQ(PatternAliases("*.gif"), (std::vector<std::string>{"*.gif"}));
  EXPECT_EQ(PatternAliases("*.JPG").size(), 4u);
}

TEST_F(ListFolderTest, AnUnreadableFolderRaisesWithItsName) {
  // A link to itself fails for every user; a folder without permission only for non-root.
  fs::create_directory_symlink("loop", dir_.Path() / "loop");
  std::vector<fs::path> folders = {dir_.Path() / "missing", dir_.Path() / "loop"};
  const fs::path locked = dir_.Path() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::none);
  if (::geteuid() != 0) folders.push_back(locked);
  for (const fs::path& folder : folders) {
    // A plain EXPECT_THROW would not give access to the message, which must name the folder that
    // failed.
    try {
      ListFolder(folder, "*.jpg;", false);
      ADD_FAILURE() << "no error for " << folder;
    } catch (const EFolderReadError& e) {
      EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
    }
  }
  fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ListFolderTest, SortingByEachColumn) {
  std::vector<TFileRow> rows = ListFolder(dir_.Path(), "", true);
  // A fresh state sorts by name, ascending and without regard to case, which puts B.GIF between
  // a.jpg and c.jpeg.
  TSortState state;
  SortRows(rows, state);
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"a.jpg", "B.GIF", "c.jpeg", "empty.png", "k.png", "noext"}));
  ClickColumn(state, 1);
  EXPECT_TRUE(state.ascending);
  SortRows(rows, state);
  // The files other than B.GIF and k.png all show size 1, so only the last two places are checked.
  EXPECT_EQ(rows.back().name, "B.GIF");  // 3000 bytes: 2 + 1
  EXPECT_EQ(rows[rows.size() - 2].name, "k.png");
  ClickColumn(state, 1);
  EXPECT_FALSE(state.ascending);
  SortRows(rows, state);
  EXPECT_EQ(rows.front().name, "B.GIF");
  // The size column was left descending; choosing a different column starts ascending again.
  ClickColumn(state, 2);
  EXPECT_TRUE(state.ascending);
  EXPECT_EQ(state.column, 2);
  SortRows(rows, state);
  // The key is the type followed by the name: GIFB.GIF, JPEC.JPEG, JPGA.JPG, NOEXT, PNG...
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"B.GIF", "c.jpeg", "a.jpg", "noext", "empty.png", "k.png"}));

  // Equal times order by name.
  const auto when = fs::file_time_type::clock::now();
  for (const auto& r : rows)
    fs::last_write_time(dir_.Path() / r.name, when);
  fs::last_write_time(dir_.Path() / "noext", when - std::chrono::hours(1));
  // The rows are listed again so that they carry the times just set on disk.
  rows = ListFolder(dir_.Path(), "", true);
  ClickColumn(state, 3);
  SortRows(rows, state);
  EXPECT_EQ(Names(rows),
            (std::vector<std::string>{"noext", "a.jpg", "B.GIF", "c.jpeg", "empty.png", "k.png"}));
}

}  // namespace
}  // namespace orv
