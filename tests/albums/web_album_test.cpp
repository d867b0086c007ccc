// The web album: names, counts and page text as plain functions, then whole generations into
// scratch folders over pictures made in the test.
#include "albums/web_album.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/file_options.h"
#include "formats/gif_writer.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// --- Counts and names ---

TEST(WebAlbumNamesTest, PageCount) {
  // A page holds cols x rows entries and a partly filled page counts as a whole one: 7 entries at
  // 3 x 2 need 2 pages. With 0 columns and 2 rows a page holds 2, so 5 entries need 3.
  struct Case {
    int entries, cols, rows, pages;
  } const cases[] = {
      {7, 3, 2, 2},  {1, 3, 2, 1}, {6, 3, 2, 1}, {12, 3, 2, 2},
      {13, 3, 2, 3}, {0, 3, 2, 0}, {1, 1, 1, 1}, {5, 0, 2, 3},  // no columns counts as one
      {5, 2, 0, 3},                                             // no rows counts as one
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebPageCount(c.entries, c.cols, c.rows), c.pages)
        << c.entries << " at " << c.cols << " x " << c.rows;
  for (int e = 1; e <= 6; ++e)
    EXPECT_EQ(WebPageCount(e, 3, 2), 1) << e;
  EXPECT_EQ(WebPageCountText(1), "1 page");
  EXPECT_EQ(WebPageCountText(2), "2 pages");
  EXPECT_EQ(WebPageCountText(0), "0 pages");
}

// The number is added only when the album has several pages, so a single page keeps the plain
// name. Any extension the user typed is replaced, since the name is cut at its first dot.
TEST(WebAlbumNamesTest, PageFileNames) {
  struct Case {
    const char* pageName;
    int page, pages;
    const char* file;
  } const cases[] = {
      {"album", 1, 1, "album.html"},
      {"album", 1, 3, "album_1.html"},
      {"album", 2, 3, "album_2.html"},
      {"myphotos.html", 1, 1, "myphotos.html"},
      {"myphotos.html", 1, 2, "myphotos_1.html"},
      {"myphotos.html", 2, 2, "myphotos_2.html"},
      {"my.photos.htm", 1, 1, "my.html"},  // up to the first dot
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebPageFileName(c.pageName, c.page, c.pages), c.file) << c.pageName;
}

// The two functions look at different dots. WebBaseName cuts at the first one, so "a.b.tif" gives
// "a.jpg" and different sources can end up with the same output name. IsJpegName judges by the
// last extension of the file name, ignoring case, so a folder called "a.jpg" does not count.
TEST(WebAlbumNamesTest, BaseNamesAndJpegs) {
  EXPECT_EQ(WebBaseName("beach.png"), "beach.jpg");
  EXPECT_EQ(WebBaseName("beach.gif"), "beach.jpg");
  EXPECT_EQ(WebBaseName("beach"), "beach.jpg");
  EXPECT_EQ(WebBaseName("a.b.tif"), "a.jpg");
  const std::pair<const char*, bool> cases[] = {
      {"/p/photo.jpg", true},
      {"/p/PHOTO.JPEG", true},
      {"x.Jpe", true},
      {"y.JFIF", true},
      {"photo.jpg.png", false},
      {"/p/jpg", false},
      {"/a.jpg/photo.png", false},
      {"photo.jpgx", false},
  };
  for (const auto& [path, jpeg] : cases)
    EXPECT_EQ(IsJpegName(path), jpeg) << path;
}

TEST(WebAlbumNamesTest, Colors) {
  EXPECT_EQ(WebColor(RGB(255, 255, 255)), "#FFFFFF");
  EXPECT_EQ(WebColor(RGB(0, 0, 0)), "#000000");
  // RGB keeps red in the lowest byte, so printing the stored number as hex would give CDAB12; the
  // channels have to be taken out one by one.
  EXPECT_EQ(WebColor(RGB(0x12, 0xAB, 0xCD)), "#12ABCD");  // red first, though stored low
}

// --- Page text ---

TEST(WebAlbumTextTest, CaptionOptions) {
  const TWebOutputNames names{"beach.jpg", "tm_beach.jpg"};
  const std::string head =
      R"(<td align="center"><a href="beach.jpg"><img border="1" src="tm_beach.jpg")";
  EXPECT_EQ(WebCellLine(names, wcNone, "Trip: day one"), head + "></td>");
  EXPECT_EQ(WebCellLine(names, wcFilename, "Trip: day one"), head + "><BR>beach.jpg</td>");
  // The caption keeps only what follows the last backslash or colon, so "Trip: day one" leaves "
  // day one" with its leading blank.
  EXPECT_EQ(WebCellLine(names, wcCaption, "Trip: day one"), head + "><BR> day one</td>");
  EXPECT_EQ(WebCaptionText(wcCaption, "x.jpg", "C:\\pics\\sea"), "sea");
  EXPECT_EQ(WebCaptionText(wcCaption, "x.jpg", "a\\b:c"), "c");
  EXPECT_EQ(WebCaptionText(wcCaption, "x.jpg", "a/b"), "a/b");  // only backslash and colon cut
  EXPECT_EQ(WebCaptionText(wcCaption, "x.jpg", "plain"), "plain");
}

// Three encodings with different jobs. HtmlText makes text harmless inside markup and attributes,
// UrlEncoded percent-encodes each byte of a file name for a link, and Cp1252WithReferences fits
// UTF-8 text into the page's character set without touching markup.
TEST(WebAlbumTextTest, Escaping) {
  EXPECT_EQ(HtmlText("<script>alert(1)</script> & \"x\""),
            "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;");
  EXPECT_EQ(HtmlText("line\r\nbreak"), "line&#13;&#10;break");
  // The ampersand and quotes are percent-encoded as well, so the result can stand in a quoted
  // attribute without HtmlText.
  EXPECT_EQ(UrlEncoded("a&b \"c\".jpg"), "a%26b%20%22c%22.jpg");
  EXPECT_EQ(UrlEncoded("<x>#100%"), "%3Cx%3E%23100%25");
  // An unencoded colon could make the browser take "a" for a scheme, and a question mark would cut
  // the name off there.
  EXPECT_EQ(UrlEncoded("a:b?.jpg"), "a%3Ab%3F.jpg");  // no scheme, no query
  EXPECT_EQ(UrlEncoded("Caf\xC3\xA9-1_~.jpg"), "Caf%C3%A9-1_~.jpg");

  struct Case {
    const char* utf8;
    const char* cp1252;
  } const cases[] = {
      {"\xE6\x97\xA5", "&#26085;"},       // outside the code page
      {"Caf\xC3\xA9", "Caf\xE9"},         // Latin-1 part
      {"\xE2\x82\xAC 5", "\x80 5"},       // the euro sign's own byte
      {"\xC5\xA1", "\x9A"},               // s with caron
      {"\xF0\x9F\x98\x80", "&#128512;"},  // beyond the first plane
      {"\xFF!", "&#65533;!"},             // not UTF-8
      {"\xC0\xAF", "&#65533;&#65533;"},   // an overlong slash
      {"<b>bold</b>", "<b>bold</b>"},     // markup the user typed stays
  };
  // Characters that code page 1252 has become its single bytes, others become decimal references.
  // A byte that is not part of valid UTF-8 becomes U+FFFD, so the overlong pair C0 AF gives two
  // references.
  for (const Case& c : cases)
    EXPECT_EQ(Cp1252WithReferences(c.utf8), c.cp1252) << c.utf8;
}

TEST(WebAlbumTextTest, HeadWithBackgroundImageAndPageLinks) {
  TWebAlbumOptions o;
  o.PageName = "my album.html";
  o.UseBackgroundImage = true;
  o.BackgroundImage = "bg \"1\".jpg";
  o.ShowFrames = true;
  // Page 2 of 3: the current page stands as a plain number while the others are links. Lines are
  // picked by index, so a line added to the head before them shifts the 7 and the 11 used below.
  const std::vector<std::string> head = WebPageHead(o, 2, 3);
  EXPECT_EQ(head[7], "<body background=\"bg &quot;1&quot;.jpg\">");
  EXPECT_EQ(head[11],
            "<p>Page <a href=\"my%20album_1.html\">1</a> 2 "
            "<a href=\"my%20album_3.html\">3</a></p>");
  EXPECT_EQ(head.back(),
            "<table border=\"3\" width=\"1\" height = \"1\" cellspacing=\"0\" "
            "cellpadding=\"12\">");
  // UseBackgroundImage is still set here; with no file name the body tag takes the colour.
  o.BackgroundImage.clear();  // an empty field falls back to the colour
  EXPECT_EQ(WebPageHead(o, 1, 1)[7], "<body bgcolor=\"#FFFFFF\">");
}

// --- Pictures ---

TEST(WebAlbumPictureTest, ScaledSizes) {
  struct Case {
    int w, h, size, sw, sh;
  } const cases[] = {
      {640, 480, 96, 96, 72},    {480, 640, 96, 72, 96}, {500, 500, 96, 96, 96},
      {800, 600, 400, 400, 300}, {30, 20, 96, 96, 64},  // smaller pictures grow
      {10000, 10, 96, 96, 1},                           // never a side of 0
  };
  // The longer side becomes the requested size and the other follows in proportion: 640 x 480 at
  // 96 gives 480 * 96 / 640 = 72. For 10000 x 10 the short side would be about 0.1 and is raised
  // to 1.
  for (const Case& c : cases)
    EXPECT_EQ(WebScaledSize(c.w, c.h, c.size), std::make_pair(c.sw, c.sh)) << c.w << " x " << c.h;
}

TEST(WebAlbumPictureTest, SharpeningChangesTheScaledPicture) {
  TPixelGraphic g;
  // The source is an 8-bit grey picture, yet both results must be 24-bit, whether sharpened or
  // not.
  test::FillPattern(g, 64, 48, TBitCount::bc8, TPaletteIdent::pGray256);
  const auto plain = WebScaledImage(g, 32, false, 60);
  const auto sharp = WebScaledImage(g, 32, true, 60);
  ASSERT_EQ(plain->Width(), 32);
  ASSERT_EQ(plain->Height(), 24);
  EXPECT_EQ(plain->BitCount(), TBitCount::bc24);
  EXPECT_EQ(sharp->BitCount(), TBitCount::bc24);
  EXPECT_EQ(sharp->Width(), 32);
  // Size and depth are equal, so a difference in the stored pixels can only come from the
  // sharpening.
  EXPECT_NE(test::StorageOf(*plain), test::StorageOf(*sharp));
}

// --- Whole generations ---

// A picture whose neighbours differ, saved through our writers (the extension picks the format).
void WritePicture(const std::string& path, int w, int h) {
  // The colour changes with each step in x and y, so the picture has detail for scaling and JPEG
  // compression to work on.
  TPixelGraphic g;
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, RGB((x * 7) & 0xFF, (y * 5) & 0xFF, (x + y) & 0xFF));
  g.SaveToFile(path);
}

// Decodes the whole file, so it also proves that the output is a readable picture and not merely
// present.
std::pair<int, int> SizeOf(const std::string& path) {
  TPixelGraphic g;
  g.LoadFromFile(path);
  return {g.Width(), g.Height()};
}

// Pages are compared byte for byte, and each line, the last one included, ends in CR LF.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// Gives each test its own source and output folders and hooks that record what the generator
// reports. A test adds pictures, adjusts the options, calls Generate and then looks at the files
// and the records. The records are not reset between two calls of Generate in one test, so a test
// that runs twice clears what it compares again.
class WebAlbumGenerationTest : public ::testing::Test {
 protected:
  WebAlbumGenerationTest() {
    // This folder does not exist yet, so a plain run also covers its creation by the generator.
    options.OutputFolder = (out.Path() / "album").string();
    hooks.Progress = [this](int position, int max) { progress.emplace_back(position, max); };
    hooks.Message = [this](const std::string& m) { messages.push_back(m); };
    // Returning false asks the generator to stop. With stopAfter = 2 the first call returns true
    // (1 < 2) and the second false; a negative value never stops.
    hooks.ProcessEvents = [this] {
      ++cells;
      return stopAfter < 0 || cells < stopAfter;
    };
    hooks.OpenResult = [this](const std::string& p) { opened.push_back(p); };
  }
  // A run writes its JPEG settings into the global FileOptions and leaves them there, so the state
  // from before is put back for the tests that follow.
  ~WebAlbumGenerationTest() override { FileOptions = savedOptions_; }

  // Entries for pictures made in the source folder: name -> width x height.
  void AddPictures(const std::vector<std::pair<std::string, std::pair<int, int>>>& pictures,
                   const std::string& caption = "") {
    for (const auto& [name, size] : pictures) {
      WritePicture(src / name, size.first, size.second);
      entries.push_back({src / name, caption});
    }
  }
  TWebAlbumResult Generate() { return GenerateWebAlbum(entries, options, hooks); }
  std::string Out(const std::string& name) const { return options.OutputFolder + "/" + name; }
  std::string Page(const std::string& name) const { return test::ReadFileText(Out(name)); }

  // Initialised before the constructor body runs, so it holds the settings as they were before the
  // test changed anything.
  TFileOptions savedOptions_ = FileOptions;
  test::TTempDir src{"web_src"};
  test::TTempDir out{"web_out"};
  std::vector<TAlbumEntry> entries;
  TWebAlbumOptions options;
  TWebAlbumHooks hooks;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> messages, opened;
  int cells = 0;
  int stopAfter = -1;
};

// The cell as it looks without a caption. The name goes in unencoded, so this suits only plain
// names such as "p1".
std::string Cell(const std::string& base) {
  return "<td align=\"center\"><a href=\"" + base + ".jpg\"><img border=\"1\" src=\"tm_" + base +
         ".jpg\"></td>";
}

// The whole expected page for the title "Trip", header "Holiday" and footer "Footer"; a test using
// it must set these three options. The rows must bring their own <tr> lines, and an empty
// pageLinks leaves that line out, as on a single page.
std::vector<std::string> PageLines(const std::string& pageLinks,
                                   const std::vector<std::string>& rows) {
  std::vector<std::string> lines = {
      "<html>",
      "<head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
      "<meta name=\"GENERATOR\" content=\"Orvella Internet ThumbOrv\">",
      "<meta name=\"ProgId\" content=\"Orvella Document\">",
      "<title>Trip</title>",
      "</head>",
      "<body bgcolor=\"#FFFFFF\">",
      "<div align=\"center\">",
      "<center>",
      "<font color=\"#000000\">"};
  if (!pageLinks.empty()) lines.push_back(pageLinks);
  lines.push_back("<h1>Holiday</h1>");
  lines.push_back(
      "<table border=\"0\" width=\"1\" height = \"1\" cellspacing=\"0\" cellpadding=\"12\">");
  lines.insert(lines.end(), rows.begin(), rows.end());
  for (const char* tail :
       {"</table>", "<I>Footer</I>", "</font>", "</center>", "</div>", "</body>", "</html>"})
    lines.push_back(tail);
  return lines;
}

// Seven entries at the default 3 x 2 give a full first page and one picture on the second. The
// pages, progress values, opened file and JPEG settings are all compared exactly.
TEST_F(WebAlbumGenerationTest, SevenEntriesMakeTwoPagesExactly) {
  for (int i = 1; i <= 7; ++i)
    AddPictures({{"p" + std::to_string(i) + ".png", {8, 6}}});
  options.Title = "Trip";
  options.Header = "Holiday";
  options.Footer = "Footer";
  options.ImageQuality = 55;
  options.Progressive = false;
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);

  EXPECT_EQ(Page("myphotos_1.html"),
            Crlf(PageLines("<p>Page 1 <a href=\"myphotos_2.html\">2</a></p>",
                           {"<tr>", Cell("p1"), Cell("p2"), Cell("p3"), "</tr>", "<tr>", Cell("p4"),
                            Cell("p5"), Cell("p6"), "</tr>"})));
  // The second row is written although it has no cells, so each page has the same number of rows.
  EXPECT_EQ(Page("myphotos_2.html"),
            Crlf(PageLines("<p>Page <a href=\"myphotos_1.html\">1</a> 2</p>",
                           {"<tr>", Cell("p7"), "</tr>", "<tr>", "</tr>"})));
  EXPECT_FALSE(fs::exists(Out("myphotos.html")));
  for (int i = 1; i <= 7; ++i) {
    const std::string n = "p" + std::to_string(i) + ".jpg";
    EXPECT_EQ(SizeOf(Out(n)), std::make_pair(8, 6)) << n;
    // Thumbnails grow to 96 on the longer side, here by a factor of 12, while the picture itself
    // keeps its size.
    EXPECT_EQ(SizeOf(Out("tm_" + n)), std::make_pair(96, 72)) << n;
  }
  // Progress starts at 0, rises by one per entry and goes back to 0 at the end, which makes nine
  // reports for seven entries.
  std::vector<std::pair<int, int>> expected = {{0, 7}};
  for (int k = 1; k <= 7; ++k)
    expected.emplace_back(k, 7);
  expected.emplace_back(0, 7);
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(cells, 7);
  // Only the first page is opened, under its numbered name.
  EXPECT_EQ(opened, std::vector<std::string>{Out("myphotos_1.html")});
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(FileOptions.JPEGWriteQuality, 55);  // the settings stay
  EXPECT_FALSE(FileOptions.JPEGWriteProgressive);
}

TEST_F(WebAlbumGenerationTest, UpToSixEntriesMakeOnePageWithoutLinks) {
  AddPictures({{"a.png", {8, 6}}, {"b.png", {8, 6}}});
  options.Title = "Trip";
  options.Header = "Holiday";
  options.Footer = "Footer";
  // With DisplayResults off the OpenResult hook must not be called, even though the run succeeds.
  options.DisplayResults = false;
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  EXPECT_EQ(Page("myphotos.html"),
            Crlf(PageLines("", {"<tr>", Cell("a"), Cell("b"), "</tr>", "<tr>", "</tr>"})));
  EXPECT_FALSE(fs::exists(Out("myphotos_1.html")));
  EXPECT_TRUE(opened.empty());
}

TEST_F(WebAlbumGenerationTest, ThumbnailsAndSharedBaseNames) {
  AddPictures({{"wide.bmp", {640, 480}},
               {"tall.bmp", {480, 640}},
               {"square.bmp", {500, 500}},
               {"beach.png", {40, 30}}});
  // GIF holds at most 256 colours, hence an 8-bit source made here instead of the 24-bit one from
  // WritePicture.
  TPixelGraphic gif;
  test::FillPattern(gif, 20, 10, TBitCount::bc8, TPaletteIdent::pGray256);
  ASSERT_EQ(WriteGIFFile(gif, src / "beach.gif", false, false, 0), 0);
  // Follows beach.png, and both are cut to beach.jpg. The second overwrites the picture and
  // thumbnail of the first, so the page shows the same cell twice.
  entries.push_back({src / "beach.gif", ""});
  options.CaptionOption = wcFilename;
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);

  EXPECT_EQ(SizeOf(Out("tm_wide.jpg")), std::make_pair(96, 72));
  EXPECT_EQ(SizeOf(Out("tm_tall.jpg")), std::make_pair(72, 96));
  EXPECT_EQ(SizeOf(Out("tm_square.jpg")), std::make_pair(96, 96));
  EXPECT_EQ(SizeOf(Out("beach.jpg")), std::make_pair(20, 10));  // the later entry wins
  EXPECT_EQ(SizeOf(Out("tm_beach.jpg")), std::make_pair(96, 48));
  const std::string page = Page("myphotos.html");
  const std::string beachCell =
      "<td align=\"center\"><a href=\"beach.jpg\"><img border=\"1\" "
      "src=\"tm_beach.jpg\"><BR>beach.jpg</td>\r\n";
  const size_t first = page.find(beachCell);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(page.find(beachCell, first + 1), std::string::npos);
}

TEST_F(WebAlbumGenerationTest, JpegsAreCopiedUnlessTooLarge) {
  AddPictures({{"big.jpg", {800, 600}}, {"photo.jpg.png", {50, 40}}});
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  // Equal bytes prove that the file was copied; encoding it again would lose quality and change
  // them.
  EXPECT_EQ(test::ReadFileBytes(Out("big.jpg")), test::ReadFileBytes(src / "big.jpg"));
  // Named like a JPEG but a PNG inside: rewritten as a JPEG.
  const auto photo = test::ReadFileBytes(Out("photo.jpg"));
  // A JPEG file starts with the bytes FF D8, which shows that the content was converted along with
  // the name.
  ASSERT_GE(photo.size(), 2u);
  EXPECT_EQ(photo[0], 0xFF);
  EXPECT_EQ(photo[1], 0xD8);
  EXPECT_EQ(SizeOf(Out("photo.jpg")), std::make_pair(50, 40));

  // 800 is now above the limit, so the picture can no longer be copied and is scaled to 400 x 300.
  // This second run replaces the copy from the first.
  options.MaxSize = 400;
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  EXPECT_EQ(SizeOf(Out("big.jpg")), std::make_pair(400, 300));
}

// Captions and file names are data and must appear as text, whereas the title is the user's own
// HTML and keeps its tags. Both still go through the conversion to code page 1252.
TEST_F(WebAlbumGenerationTest, NamesAndCaptionsCannotAddMarkup) {
  AddPictures({{"a&b \"c\".jpg", {16, 12}}}, "<script>alert('x')</script>");
  AddPictures({{"<img src=x onerror=alert(1)>.png", {16, 12}}}, "caf\xC3\xA9 \xE6\x97\xA5");
  options.CaptionOption = wcCaption;
  options.Title = "\xE6\x97\xA5 <i>ok</i>";
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  const std::string page = Page("myphotos.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"a%26b%20%22c%22.jpg\"><img border=\"1\" "
                      "src=\"tm_a%26b%20%22c%22.jpg\"><BR>&lt;script&gt;alert('x')&lt;/script&gt;"
                      "</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E.jpg\">"),
            std::string::npos);
  // One caption with both outcomes: the accented letter fits the code page as byte E9, the other
  // character becomes a decimal reference.
  EXPECT_NE(page.find("<BR>caf\xE9 &#26085;</td>"), std::string::npos);
  EXPECT_NE(page.find("<title>&#26085; <i>ok</i></title>"), std::string::npos);  // as typed
  for (const char c : page)  // windows-1252 bytes only: no UTF-8 lead bytes of CJK text
    EXPECT_NE(static_cast<unsigned char>(c), 0xE6);
  // The encoding belongs to the links alone; on disk the files carry the real characters.
  EXPECT_TRUE(fs::exists(Out("a&b \"c\".jpg")));
  EXPECT_TRUE(fs::exists(Out("tm_a&b \"c\".jpg")));
}

// When the output goes into the source folder, no picture of the album may be overwritten. A base
// name is given a number if either its picture or its "tm_" thumbnail would land on a source.
TEST_F(WebAlbumGenerationTest, OutputIntoTheSourceFolderKeepsEverySource) {
  options.OutputFolder = src.Path().string();
  AddPictures({{"beach.jpg", {64, 48}},
               {"beach.png", {32, 24}},
               {"tm_sun.jpg", {20, 20}},
               {"sun.png", {30, 20}}});
  // The bytes of each source are kept here, so that even a rewrite with the same dimensions would
  // be noticed.
  std::map<std::string, std::vector<uint8_t>> before;
  for (const TAlbumEntry& e : entries)
    before[e.Path] = test::ReadFileBytes(e.Path);
  options.CaptionOption = wcFilename;
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  for (const auto& [path, bytes] : before)
    EXPECT_EQ(test::ReadFileBytes(path), bytes) << path;
  const std::string page = Page("myphotos.html");
  // Both beach entries share the new name: beach.jpg is itself a source, so the output moves to
  // beach_1.jpg, where the PNG's 32 x 24 picture ends up last.
  EXPECT_NE(page.find("<a href=\"beach_1.jpg\"><img border=\"1\" src=\"tm_beach_1.jpg\">"
                      "<BR>beach_1.jpg</td>"),
            std::string::npos);
  // sun.jpg is free, but its thumbnail would be the source tm_sun.jpg.
  EXPECT_NE(page.find("<a href=\"sun_1.jpg\"><img border=\"1\" src=\"tm_sun_1.jpg\">"),
            std::string::npos);
  EXPECT_EQ(SizeOf(src / "beach_1.jpg"), std::make_pair(32, 24));  // the later entry wins
  EXPECT_TRUE(messages.empty());

  // A page that would replace a picture of the album is not written either.
  fs::rename(src / "sun.png", src / "myphotos.html");
  entries.back().Path = src / "myphotos.html";
  // The old path is gone after the rename, so the record has to follow the file or the comparison
  // below would look for a missing one.
  before.erase(src / "sun.png");
  before[src / "myphotos.html"] = test::ReadFileBytes(src / "myphotos.html");
  EXPECT_THROW(Generate(), EWebAlbum);
  for (const auto& [path, bytes] : before)
    EXPECT_EQ(test::ReadFileBytes(path), bytes) << path;
}

// A source that cannot be decoded ends the run with an exception, but the closing steps still
// happen first: progress returns to 0 and OpenResult is called. Files made before the failure
// stay, later entries are not processed, and the page is not written.
TEST_F(WebAlbumGenerationTest, UnreadableSourceEndsTheGenerationAfterFinishing) {
  AddPictures({{"good.png", {8, 6}}});
  test::WriteFileBytes(src / "bad.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
  entries.push_back({src / "bad.png", ""});
  AddPictures({{"later.png", {8, 6}}});
  try {
    Generate();
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_EQ(progress.back(), std::make_pair(0, 3));
  EXPECT_EQ(opened, std::vector<std::string>{Out("myphotos.html")});
  EXPECT_TRUE(fs::exists(Out("good.jpg")));
  EXPECT_FALSE(fs::exists(Out("later.jpg")));
  EXPECT_FALSE(fs::exists(Out("myphotos.html")));
}

TEST_F(WebAlbumGenerationTest, FailedWritesAreReported) {
  AddPictures({{"p1.png", {8, 6}}, {"p2.png", {8, 6}}, {"p3.jpg", {8, 6}}});
  // A folder with the output's name makes the write fail whatever rights the test runs with.
  // p2.png goes through the encoder and p3.jpg through the plain copy, so both ways of writing are
  // covered.
  fs::create_directories(Out("p2.jpg"));  // nothing can be written there
  fs::create_directories(Out("p3.jpg"));
  ASSERT_EQ(Generate(), TWebAlbumResult::Done);
  // A picture that cannot be written costs one message and the run goes on to its thumbnail and
  // the next entry.
  EXPECT_EQ(messages, (std::vector<std::string>{"Error writing file: " + Out("p2.jpg"),
                                                "Error writing file: " + Out("p3.jpg")}));
  EXPECT_TRUE(fs::exists(Out("tm_p3.jpg")));  // went on
  EXPECT_TRUE(fs::exists(Out("myphotos.html")));
  for (const auto& e : fs::directory_iterator(options.OutputFolder))  // no temporary left
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();

  // A thumbnail that cannot be written ends the generation.
  messages.clear();
  // The page from the first run must go, or the check at the end would find that one. The old
  // thumbnail has to make room too, since a folder cannot be created where a file stands.
  fs::remove(Out("myphotos.html"));
  fs::remove(Out("tm_p1.jpg"));
  fs::create_directories(Out("tm_p1.jpg"));
  try {
    Generate();
    FAIL() << "no exception";
  } catch (const EWebAlbum& e) {
    EXPECT_EQ(std::string(e.what()), "Error writing file: " + Out("tm_p1.jpg"));
  }
  EXPECT_FALSE(fs::exists(Out("myphotos.html")));
}

TEST_F(WebAlbumGenerationTest, FolderAndEntryChecks) {
  // No entries have been added yet; the run ends with one message before anything else is reported
  // or opened.
  EXPECT_EQ(Generate(), TWebAlbumResult::NoEntries);
  EXPECT_EQ(messages,
            std::vector<std::string>{"You need to have some image files added to the Album list!"});
  EXPECT_TRUE(opened.empty());

  AddPictures({{"a.png", {8, 6}}});
  messages.clear();
  // The parent "two" is missing, so creating "levels" fails. The empty progress list below shows
  // that the folder is checked before the first progress report.
  options.OutputFolder = (out.Path() / "two" / "levels").string();  // one level is made only
  EXPECT_EQ(Generate(), TWebAlbumResult::CannotCreateFolder);
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot create " + options.OutputFolder});
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(progress.empty());

  options.OutputFolder = (out.Path() / "one").string();
  EXPECT_EQ(Generate(), TWebAlbumResult::Done);
  EXPECT_TRUE(fs::exists(Out("myphotos.html")));
}

// A stop differs from a failed source: progress is reset as well, but nothing is opened and no
// exception is thrown.
TEST_F(WebAlbumGenerationTest, StopsWhenAsked) {
  AddPictures({{"a.png", {8, 6}}, {"b.png", {8, 6}}, {"c.png", {8, 6}}});
  stopAfter = 2;
  EXPECT_EQ(Generate(), TWebAlbumResult::Stopped);
  EXPECT_EQ(cells, 2);
  // The stop takes effect before the third picture, and the page is left out because its cells are
  // incomplete.
  EXPECT_FALSE(fs::exists(Out("c.jpg")));
  EXPECT_FALSE(fs::exists(Out("myphotos.html")));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(progress.back(), std::make_pair(0, 3));
}

}  // namespace
}  // namespace orv
