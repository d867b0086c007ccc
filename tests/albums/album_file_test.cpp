/*
 * Checks the byte layout of an album file and how its bytes turn back into an album. Tests build a
 * TAlbum, serialise it with AlbumFileBytes and compare the bytes, or what ParseAlbum makes of
 * them, while WriteAlbumFile and ReadAlbumFile run on real files. The format is a fixed-width
 * header followed by one line per entry: path, tab, caption, CR LF. Text that is not valid UTF-8
 * is read as code page 1252, except for a path that names an existing file. The tests that touch
 * the disk use their own folder under the temporary directory and remove it at the end.
 */
#include "albums/album_file.h"
#include "albums/cp1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orv {
namespace {

namespace fs = std::filesystem;

// The fields must fill exactly 67 bytes: rows, columns and border 3 each, print flag and caption
// option 1 each, font name 40, size 2, colour 12, bold and italic 1 each. With the 1000 blanks the
// entries start at byte 1067.
std::string Header(const std::string& first67) {
  return first67 + std::string(1000, ' ');
}

TEST(AlbumFile, NewAlbumWithOneEntryHasTheFixedHeader) {
  TAlbum album;
  album.Entries.push_back({"C:\\a.jpg", "x"});
  const std::string expected =
      Header("  3  2150" "0" "0" + std::string(35, ' ') + "Arial" + " 8" +
             std::string(11, ' ') + "0" + "0" + "0") +
      "C:\\a.jpg\tx\r\n";
  EXPECT_EQ(AlbumFileBytes(album), expected);
  EXPECT_EQ(AlbumFileBytes(album).substr(0, 11), "  3  215000");
  // The entry's line takes 8 path bytes, a tab, 1 caption byte and CR LF, which makes 12.
  EXPECT_EQ(AlbumFileBytes(album).size(), kAlbumHeaderSize + 12);
}

TEST(AlbumFile, EverySettingAndEntryRoundTrips) {
  TAlbum album;
  album.Frames = {6, 1, 500, true, 2};
  album.Font = {"Times New Roman", 24, -16777208, true, true};
  album.Entries = {{"/home/ann/Bilder/Köln Dom.jpg", "Trip: day one"},
                   {"/tmp/日本/写真.png", ""},
                   {"/tmp/plain.bmp", "caption with \"quotes\" & <b>marks</b>"}};
  const std::string bytes = AlbumFileBytes(album);
  // The font name stands right-aligned in its 40 bytes.
  EXPECT_EQ(bytes.substr(11, 40), std::string(25, ' ') + "Times New Roman");
  // The colour begins at 53, after 11 + 40 + 2 bytes; its minus sign counts towards the 12.
  EXPECT_EQ(bytes.substr(53, 12), "   -16777208");
  const TAlbum back = ParseAlbum(bytes);
  EXPECT_EQ(back.Frames.Rows, 6);
  EXPECT_EQ(back.Frames.Cols, 1);
  EXPECT_EQ(back.Frames.Border, 500);
  EXPECT_TRUE(back.Frames.PrintFrames);
  EXPECT_EQ(back.Frames.CaptionOption, 2);
  EXPECT_EQ(back.Font.Name, "Times New Roman");
  EXPECT_EQ(back.Font.Size, 24);
  EXPECT_EQ(back.Font.Color, -16777208);
  EXPECT_TRUE(back.Font.Bold);
  EXPECT_TRUE(back.Font.Italic);
  ASSERT_EQ(back.Entries.size(), album.Entries.size());
  for (size_t i = 0; i < album.Entries.size(); ++i) {
    EXPECT_EQ(back.Entries[i].Path, album.Entries[i].Path);
    EXPECT_EQ(back.Entries[i].Caption, album.Entries[i].Caption);
  }
}

TEST(AlbumFile, AnOlderWindowsAlbumReadsAsCodePage1252) {
  const std::string bytes = Header("  2  3100" "1" "2" + std::string(25, ' ') +
                                   "Times New Roman" + "10" + std::string(9, ' ') + "255" + "1" +
                                   "0") +
                            "C:\\Fotos\\K\xf6ln.jpg\tCaf\xe9 \x80 5\r\n" + "C:\\b.jpg\t\r\n";
  const TAlbum album = ParseAlbum(bytes);
  EXPECT_EQ(album.Frames.Rows, 2);
  EXPECT_EQ(album.Frames.Cols, 3);
  EXPECT_EQ(album.Frames.Border, 100);
  EXPECT_TRUE(album.Frames.PrintFrames);
  EXPECT_EQ(album.Frames.CaptionOption, 2);
  EXPECT_EQ(album.Font.Size, 10);
  EXPECT_EQ(album.Font.Color, 255);
  EXPECT_TRUE(album.Font.Bold);
  EXPECT_FALSE(album.Font.Italic);
  ASSERT_EQ(album.Entries.size(), 2u);
  // A lone F6 before an ASCII letter is not UTF-8, so it is decoded as code page 1252 and comes
  // back as the two bytes C3 B6.
  EXPECT_EQ(album.Entries[0].Path, "C:\\Fotos\\K\xc3\xb6ln.jpg");
  EXPECT_EQ(album.Entries[0].Caption, "Caf\xc3\xa9 \xe2\x82\xac 5");
  EXPECT_EQ(album.Entries[1].Caption, "");
}

TEST(AlbumFile, APathThatIsNotUtf8IsKeptWhenItNamesAFile) {
  const fs::path folder = fs::temp_directory_path() / "orv_album_raw_name";
  fs::create_directories(folder);
  const std::string raw = (folder / "bild\xe4.jpg").string();  // Latin-1 bytes on disk
  std::ofstream(raw) << "x";
  TAlbum album;
  // Both names hold the byte E4, but only the first exists on disk. It keeps its raw bytes and so
  // can still be opened; the other is converted, E4 becoming C3 A4.
  album.Entries = {{raw, ""}, {(folder / "gone\xe4.jpg").string(), ""}};
  const TAlbum back = ParseAlbum(AlbumFileBytes(album));
  ASSERT_EQ(back.Entries.size(), 2u);
  EXPECT_EQ(back.Entries[0].Path, raw);
  EXPECT_EQ(back.Entries[1].Path, (folder / "gone\xc3\xa4.jpg").string());
  fs::remove_all(folder);
}

TEST(AlbumFile, ShortFilesYieldTheEntriesReadSoFar) {
  TAlbum album;
  album.Entries = {{"/a.jpg", "one"}, {"/b.jpg", "two"}};
  // Each entry's line is 12 bytes long: 6 for the path, a tab, 3 for the caption, CR LF. A cut
  // inside the path drops the entry, while a cut inside the caption keeps it with the part that
  // was read.
  const std::string bytes = AlbumFileBytes(album);
  struct Case {
    size_t length;
    size_t entries;
    std::string lastCaption;
  } cases[] = {
      {kAlbumHeaderSize, 0, ""},                   // right after the reserved blanks
      {kAlbumHeaderSize + 3, 0, ""},               // inside the first path
      {kAlbumHeaderSize + 9, 1, "on"},             // inside the first caption
      {kAlbumHeaderSize + 12, 1, "one"},           // after the first entry's line
      {bytes.size() - 1, 2, "two"},                // the last LF missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const TAlbum back = ParseAlbum(std::string_view(bytes).substr(0, c.length));
    ASSERT_EQ(back.Entries.size(), c.entries);
    if (c.entries > 0) {
      EXPECT_EQ(back.Entries.back().Caption, c.lastCaption);
    }
  }
  // A complete header without entries is an empty album, but a header one byte short is an error.
  EXPECT_THROW(ParseAlbum(std::string_view(bytes).substr(0, kAlbumHeaderSize - 1)), EAlbumFile);
  EXPECT_THROW(ParseAlbum(""), EAlbumFile);
}

TEST(AlbumFile, ValuesOutsideTheirFieldsAreClampedOrRefused) {
  TAlbum album;
  // Rows 9 become 6, columns 0 become 1, border 5000 becomes 500 and caption option 7 becomes 2.
  album.Frames = {9, 0, 5000, false, 7};
  album.Font.Name = std::string(38, 'a') + "\xc3\xa9\xc3\xa9";  // 42 bytes, cut between chars
  album.Font.Size = 100;
  // Tab, CR and LF separate fields and lines, so in a caption each becomes one blank before the
  // text is cut to kAlbumFieldMax.
  album.Entries = {{"/a.jpg", "tab\there\r\nnext" + std::string(3000, 'x')}};
  const std::string bytes = AlbumFileBytes(album);
  ASSERT_EQ(bytes.substr(0, 11), "  6  1500" "0" "2");
  const TAlbum back = ParseAlbum(bytes);
  EXPECT_EQ(back.Font.Name, std::string(38, 'a') + "\xc3\xa9");
  EXPECT_EQ(back.Font.Size, 24);
  ASSERT_EQ(back.Entries.size(), 1u);
  EXPECT_EQ(back.Entries[0].Caption.substr(0, 14), "tab here  next");
  EXPECT_EQ(back.Entries[0].Caption.size(), kAlbumFieldMax);

  // Changing a path would make it name another file, so a separator in it or too great a length
  // throws instead.
  for (const std::string& path :
       {std::string("/a\tb.jpg"), std::string("/a\nb.jpg"), "/" + std::string(2000, 'p')}) {
    TAlbum bad;
    bad.Entries = {{path, ""}};
    EXPECT_THROW(AlbumFileBytes(bad), EAlbumFile);
  }
  // Header fields that hold no number read as the defaults, and grids as 1..6.
  std::string odd = bytes;
  // Three fields of 3 bytes: "  0" is raised to 1 row, "abc" gives the default 2 columns, and "
  // 12" is a border of 12.
  odd.replace(0, 9, "  0abc 12");
  const TAlbum fixed = ParseAlbum(odd);
  EXPECT_EQ(fixed.Frames.Rows, 1);
  EXPECT_EQ(fixed.Frames.Cols, 2);
  EXPECT_EQ(fixed.Frames.Border, 12);
}

TEST(AlbumFile, WritingRefusesAnEmptyAlbumAndKeepsTheOldFileOnFailure) {
  const fs::path folder = fs::temp_directory_path() / "orv_album_write";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string path = (folder / "trip.alb").string();
  try {
    WriteAlbumFile(TAlbum{}, path);
    FAIL() << "an empty album was written";
  } catch (const EAlbumFile& e) {
    EXPECT_STREQ(e.what(), "You need to have entries in the Album to save");
  }
  EXPECT_FALSE(fs::exists(path));

  TAlbum album;
  album.Entries = {{"/a.jpg", "one"}};
  WriteAlbumFile(album, path);
  EXPECT_EQ(ReadAlbumFile(path).Entries.at(0).Caption, "one");
  // This save fails over an existing file, whose old entry must still be readable afterwards.
  TAlbum bad;
  bad.Entries = {{"/a\tb.jpg", ""}};
  EXPECT_THROW(WriteAlbumFile(bad, path), EAlbumFile);
  EXPECT_EQ(ReadAlbumFile(path).Entries.at(0).Caption, "one");
  EXPECT_THROW(WriteAlbumFile(album, (folder / "no" / "such.alb").string()), EAlbumFile);
  EXPECT_THROW(ReadAlbumFile((folder / "missing.alb").string()), EAlbumFile);
  fs::remove_all(folder);
}

TEST(AlbumFile, Utf8Check) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"plain", true},         {"K\xc3\xb6ln", true},     {"\xe2\x82\xac", true},
               {"\xf0\x9f\x98\x80", true}, {"K\xf6ln", false},     {"\xc3", false},
               {"\xc0\xaf", false},     {"\xed\xa0\x80", false},   {"\xf4\x90\x80\x80", false}};
  // The refused texts are a stray Latin-1 byte, a sequence cut short, an overlong slash, a
  // surrogate and a code point above U+10FFFF.
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orv
