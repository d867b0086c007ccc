// orvella-cli web-album: its arguments and a run over a small album.
#include "cli/web_album_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "albums/album_file.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

// Checks the path from command-line words to a published web album. ParseWebAlbumArgs fills a
// TWebAlbumCommand and returns a problem text, or nothing on success; RunWebAlbum then reads the
// album file the command names and writes pages and thumbnails. The first test covers parsing
// alone, the second runs the command on generated bitmaps in a temporary folder.
TEST(WebAlbumCommand, ArgumentsAndTheirErrors) {
  TWebAlbumCommand c;
  ASSERT_FALSE(ParseWebAlbumArgs({"trip.alb", "--out", "/tmp/web", "--thumb", "128", "--max",
                                  "400", "--cols", "4", "--quality", "90", "--title", "Trip"},
                                 c));
  EXPECT_EQ(c.album, "trip.alb");
  EXPECT_EQ(c.options.OutputFolder, "/tmp/web");
  EXPECT_EQ(c.options.ThumbnailSize, 128);
  EXPECT_EQ(c.options.MaxSize, 400);
  EXPECT_EQ(c.cols, 4);
  // An option not given stays empty, which keeps it distinct from any number the user could pass.
  EXPECT_FALSE(c.rows.has_value());
  EXPECT_EQ(c.options.ImageQuality, 90);
  EXPECT_EQ(c.options.Title, "Trip");
  EXPECT_FALSE(c.options.DisplayResults);

  // The numeric cases fall just outside a range or carry trailing text: 7 exceeds 6 columns, and
  // "9x" is refused although it starts with a digit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"--out", "/tmp/web"}, "web-album needs an album file"},
      {{"a.alb"}, "web-album needs --out DIR"},
      {{"a.alb", "b.alb", "--out", "x"}, "web-album takes one album file"},
      {{"a.alb", "--out"}, "--out needs a value"},
      {{"a.alb", "--out", "x", "--thumb", "20"}, "--thumb takes a number from 32 to 256"},
      {{"a.alb", "--out", "x", "--cols", "7"}, "--cols takes a number from 1 to 6"},
      {{"a.alb", "--out", "x", "--quality", "9x"}, "--quality takes a number from 10 to 100"},
      {{"a.alb", "--out", "x", "--colour", "red"}, "unknown option --colour"},
  };
  // A fresh command per case keeps values from an earlier parse out; "(none)" makes a wrongly
  // accepted list show up as a mismatch.
  for (const auto& [args, problem] : bad) {
    TWebAlbumCommand d;
    EXPECT_EQ(ParseWebAlbumArgs(args, d).value_or("(none)"), problem);
  }
}

TEST(WebAlbumCommand, PublishesAnAlbumFileWithItsFrameSetup) {
  test::TTempDir dir{"web_album_cli"};
  TAlbum album;
  album.Frames.Cols = 3;
  album.Frames.Rows = 2;
  album.Frames.CaptionOption = 2;
  // Seven pictures on pages of 3 x 2 = 6 frames need two pages, the second holding only caption 6.
  for (int i = 0; i < 7; ++i) {
    const std::string path = (dir.Path() / ("p" + std::to_string(i) + ".bmp")).string();
    TPixelGraphic g;
    g.SetSize(64, 48, TBitCount::bc24);
    g.SaveToFile(path);
    album.Entries.push_back({path, "caption " + std::to_string(i)});
  }
  const std::string albumFile = (dir.Path() / "trip.alb").string();
  WriteAlbumFile(album, albumFile);
  TWebAlbumCommand c;
  ASSERT_FALSE(ParseWebAlbumArgs({albumFile, "--out", (dir.Path() / "web").string()}, c));
  std::vector<std::string> reports;
  EXPECT_EQ(RunWebAlbum(c, [&](const std::string& r) { reports.push_back(r); }), 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(fs::exists(dir.Path() / "web" / "myphotos_1.html"));
  EXPECT_TRUE(fs::exists(dir.Path() / "web" / "myphotos_2.html"));
  EXPECT_FALSE(fs::exists(dir.Path() / "web" / "myphotos_3.html"));
  EXPECT_NE(test::ReadFileText(dir.Path() / "web" / "myphotos_2.html").find("<BR>caption 6</td>"),
            std::string::npos);
  TPixelGraphic thumb;
  thumb.LoadFromFile((dir.Path() / "web" / "tm_p0.jpg").string());
  // Without --thumb the 64x48 picture is enlarged by 1.5 to 96x72, keeping its proportions.
  EXPECT_EQ(thumb.Width(), 96);
  EXPECT_EQ(thumb.Height(), 72);

  // A missing picture is reported and the run fails.
  album.Entries.push_back({(dir.Path() / "gone.bmp").string(), ""});
  // The run reads the album from disk, so the added entry counts only once the file is rewritten.
  WriteAlbumFile(album, albumFile);
  c.cols = 6;
  c.rows = 6;
  EXPECT_ANY_THROW(RunWebAlbum(c, [&](const std::string& r) { reports.push_back(r); }));
  // The lambda joins parsing and running into the single statement EXPECT_THROW takes.
  EXPECT_THROW(
      [&] {
        TWebAlbumCommand missing;
        ParseWebAlbumArgs({(dir.Path() / "none.alb").string(), "--out", "x"}, missing);
        RunWebAlbum(missing, [](const std::string&) {});
      }(),
      EAlbumFile);
}

}  // namespace
}  // namespace orv::cli
