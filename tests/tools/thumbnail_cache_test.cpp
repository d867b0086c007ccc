#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "tools/md5.h"
#include "tools/thumbnail_cache.h"
#include "tools/thumbnails.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr TColor kBackground = 15138814;
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kRed = RGB(255, 0, 0);

TEST(MD5Test, RFC1321Vectors) {
  struct Case {
    std::string text;
    const char* digest;
  } const cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The freedesktop thumbnail specification's example URI.
      {"file:///home/jens/photos/me.png", "c6ee772d9e49320e97ec29a7eb5b1697"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MD5Hex(c.text), c.digest) << c.text;
    // Fed in uneven pieces, across block boundaries, the digest is the same.
    TMD5 md5;
    for (size_t at = 0; at < c.text.size(); at += 7)
      md5.Update(std::string_view(c.text).substr(at, 7));
    std::string hex;
    for (const uint8_t b : md5.Finish()) {
      static constexpr char kHex[] = "0123456789abcdef";
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    EXPECT_EQ(hex, c.digest) << c.text;
  }
}

TEST(ThumbnailCacheNamesTest, URIsPathsAndRoots) {
  EXPECT_EQ(ThumbnailURI("/tmp/a b/\xC3\xBC" "ber.jpg"), "file:///tmp/a%20b/%C3%BCber.jpg");
  EXPECT_EQ(ThumbnailURI("/x/A-z_0.9~/p.png"), "file:///x/A-z_0.9~/p.png");
  EXPECT_EQ(ThumbnailURI("/x/100%#?&+=,;@!'().png"),
            "file:///x/100%25%23%3F%26%2B%3D%2C%3B%40%21%27%28%29.png");
  EXPECT_EQ(ThumbnailURI("/x/./y/../z.png"), "file:///x/z.png");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(ThumbnailURI("rel.png"), ThumbnailURI(cwd + "/rel.png"));

  EXPECT_EQ(ThumbnailCachePath("/c", "file:///home/jens/photos/me.png", 128),
            "/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(ThumbnailCachePath("/c", "file:///home/jens/photos/me.png", 256),
            "/c/large/c6ee772d9e49320e97ec29a7eb5b1697.png");
  for (const auto& [size, side] : {std::pair{64, 128}, {128, 128}, {129, 256}, {256, 256}})
    EXPECT_EQ(ThumbnailCacheSide(size), side) << size;

  EXPECT_EQ(ThumbnailCacheRoot("/mine"), "/mine");
  {
    test::TScopedEnv xdg("XDG_CACHE_HOME", "/xdg/cache");
    test::TScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(ThumbnailCacheRoot(), "/xdg/cache/thumbnails");
  }
  {
    test::TScopedEnv xdg("XDG_CACHE_HOME", "relative/cache");  // not absolute: not used
    test::TScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(ThumbnailCacheRoot(), "/home/u/.cache/thumbnails");
  }
  {
    test::TScopedEnv xdg("XDG_CACHE_HOME", "");
    test::TScopedEnv home("HOME", "");
    EXPECT_EQ(ThumbnailCacheRoot(), "");
  }
  EXPECT_TRUE(IsInsideThumbnailCache("/c/thumbs", "/c/thumbs/normal/x.png"));
  EXPECT_TRUE(IsInsideThumbnailCache("/c/thumbs", "/c/other/../thumbs/x.png"));
  EXPECT_FALSE(IsInsideThumbnailCache("/c/thumbs", "/c/thumbs2/x.png"));
  EXPECT_FALSE(IsInsideThumbnailCache("/c/thumbs", "/c/x.png"));
  EXPECT_FALSE(IsInsideThumbnailCache("", "/c/x.png"));
}

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  // A uniform picture file of the colour.
  std::string MakeFile(const std::string& name, TColor color, int w = 300, int h = 200) {
    TPixelGraphic g;
    g.SetSize(w, h, TBitCount::bc24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixels(x, y, color);
    g.SaveToFile(dir_ / name);
    return dir_ / name;
  }
  // Writes a uniform entry of the colour for `file` as `key` says.
  static bool WriteEntry(const std::string& entry, const TThumbnailCacheKey& key, TColor color,
                         int w, int h, int fileWidth, int fileHeight) {
    TPixelGraphic g;
    g.SetSize(w, h, TBitCount::bc24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixels(x, y, color);
    return WriteThumbnailCache(entry, key, g, fileWidth, fileHeight);
  }
  TThumbnailBuilder::TOptions Options(int size = 96) const {
    TThumbnailBuilder::TOptions o;
    o.size = size;
    o.background = kBackground;
    o.threads = 1;
    o.cacheRoot = Root();
    return o;
  }
  // The one thumbnail of a list of one file.
  TThumbnailItem Build(const std::string& file, int size = 96) const {
    TThumbnailBuilder builder({file}, Options(size));
    TThumbnailItem item;
    EXPECT_TRUE(builder.WaitNext(item, 20000));
    return item;
  }
  std::string Root() const { return dir_ / "cache"; }
  std::string EntryOf(const std::string& file, int side = 128) const {
    return ThumbnailCachePath(Root(), ThumbnailURI(file), side);
  }
  static uint32_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  test::TTempDir dir_{"thumb_cache"};
};

// An entry written by us reads back with its keys, pixels and the picture's size; the files it
// makes are private to the user.
TEST_F(ThumbnailCacheTest, WritesAndReadsEntries) {
  const std::string file = MakeFile("p.bmp", kBlue);
  const auto key = ThumbnailCacheKey(file);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->uri, ThumbnailURI(file));
  EXPECT_EQ(key->size, fs::file_size(file));
  const std::string entry = EntryOf(file);
  ASSERT_TRUE(WriteEntry(entry, *key, kRed, 128, 85, 300, 200));
  EXPECT_EQ(ModeOf(entry), 0600u);
  EXPECT_EQ(ModeOf(Root()), 0700u);
  EXPECT_EQ(ModeOf(Root() + "/normal"), 0700u);
  // Nothing but the entry is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Root() + "/normal"), fs::directory_iterator()),
            1);
  const std::string bytes = test::ReadFileText(entry);
  for (const char* text : {"Thumb::URI", "Thumb::MTime", "Thumb::Size", "Software", "Orvella"})
    EXPECT_NE(bytes.find(text), std::string::npos) << text;

  TPixelGraphic back;
  int fw = 0, fh = 0;
  ASSERT_TRUE(ReadThumbnailCache(entry, *key, kBackground, back, fw, fh));
  EXPECT_EQ(back.Width(), 128);
  EXPECT_EQ(back.Height(), 85);
  EXPECT_EQ(back.Pixels(5, 5), kRed);
  EXPECT_EQ(fw, 300);
  EXPECT_EQ(fh, 200);

  // Keys that differ make the entry invalid.
  TThumbnailCacheKey stale = *key;
  stale.mtime += 1;
  EXPECT_FALSE(ReadThumbnailCache(entry, stale, kBackground, back, fw, fh));
  TThumbnailCacheKey other = *key;
  other.uri += "x";
  EXPECT_FALSE(ReadThumbnailCache(entry, other, kBackground, back, fw, fh));
  EXPECT_FALSE(ReadThumbnailCache(entry + ".missing", *key, kBackground, back, fw, fh));
}

// A valid entry is what the builder shows: a red entry for a blue file gives a red thumbnail,
// placed by the file's size.
TEST_F(ThumbnailCacheTest, ValidEntryIsUsed) {
  const std::string file = MakeFile("blue.bmp", kBlue, 300, 200);
  const auto key = ThumbnailCacheKey(file);
  ASSERT_TRUE(WriteEntry(EntryOf(file), *key, kRed, 128, 85, 300, 200));
  const TThumbnailItem item = Build(file);
  ASSERT_TRUE(item.loaded);
  EXPECT_TRUE(item.fromCache);
  EXPECT_EQ(item.square->Pixels(0, 0), kRed);
  EXPECT_EQ(item.square->Pixels(95, 63), kRed);     // 96 x 64 from 300 x 200
  EXPECT_EQ(item.square->Pixels(0, 64), kBackground);

  // An entry that does not tell the picture's size: the file's header does. The entry's own
  // 128 x 128 would make a 96 x 96 thumbnail instead.
  ASSERT_TRUE(WriteEntry(EntryOf(file), *key, kRed, 128, 128, 0, 0));
  const TThumbnailItem fromHeader = Build(file);
  EXPECT_TRUE(fromHeader.fromCache);
  EXPECT_EQ(fromHeader.square->Pixels(0, 63), kRed);
  EXPECT_EQ(fromHeader.square->Pixels(0, 64), kBackground);

  // A "large" entry serves a small thumbnail when there is no "normal" one.
  fs::remove(EntryOf(file));
  ASSERT_TRUE(WriteEntry(EntryOf(file, 256), *key, kRed, 256, 170, 300, 200));
  EXPECT_TRUE(Build(file).fromCache);
}

// Entries that are stale, name another file or are not PNG pictures are ignored; the thumbnail
// comes from the file and a valid entry replaces them.
TEST_F(ThumbnailCacheTest, InvalidEntriesAreIgnoredAndRewritten) {
  const std::string file = MakeFile("blue.bmp", kBlue, 300, 200);
  const auto key = ThumbnailCacheKey(file);
  ASSERT_TRUE(key.has_value());
  const std::string entry = EntryOf(file);
  TThumbnailCacheKey stale = *key, other = *key;
  stale.mtime -= 10;
  other.uri = ThumbnailURI(dir_ / "other.bmp");

  const auto writeStale = [&] { return WriteEntry(entry, stale, kRed, 128, 85, 300, 200); };
  const auto writeOther = [&] { return WriteEntry(entry, other, kRed, 128, 85, 300, 200); };
  const auto writeGarbage = [&] {
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n garbage";
    return true;
  };
  const auto writeCut = [&] {
    WriteEntry(entry, *key, kRed, 128, 85, 300, 200);
    const std::vector<uint8_t> whole = test::ReadFileBytes(entry);
    test::WriteFileBytes(entry, {whole.begin(), whole.begin() + whole.size() / 2});
    return true;
  };
  const auto writeEmpty = [&] {
    std::ofstream(entry, std::ios::trunc).close();
    return true;
  };
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"stale", writeStale}, {"other URI", writeOther}, {"garbage", writeGarbage},
      {"cut short", writeCut}, {"empty", writeEmpty}};
  for (const auto& [what, write] : cases) {
    fs::create_directories(fs::path(entry).parent_path());
    ASSERT_TRUE(write()) << what;
    const TThumbnailItem item = Build(file);
    ASSERT_TRUE(item.loaded) << what;
    EXPECT_FALSE(item.fromCache) << what;
    EXPECT_EQ(item.square->Pixels(10, 10), kBlue) << what;
    TPixelGraphic back;
    int fw = 0, fh = 0;
    ASSERT_TRUE(ReadThumbnailCache(entry, *key, kBackground, back, fw, fh)) << what;
    EXPECT_EQ(back.Pixels(10, 10), kBlue) << what;
    EXPECT_EQ(back.Width(), 128) << what;
    EXPECT_EQ(back.Height(), 85) << what;
    EXPECT_EQ(ModeOf(entry), 0600u) << what;
  }

  // The next build uses the rewritten entry, and it looks the same as the file's.
  const TThumbnailItem fresh = Build(file);
  EXPECT_TRUE(fresh.fromCache);
  TThumbnailBuilder::TOptions noCache = Options();
  noCache.useCache = false;
  TThumbnailBuilder direct({file}, noCache);
  TThumbnailItem plain;
  ASSERT_TRUE(direct.WaitNext(plain, 20000));
  EXPECT_EQ(test::StorageOf(*fresh.square), test::StorageOf(*plain.square));
}

// Large thumbnails use and write the 256-pixel entries; pictures inside the cache are never
// cached; a cache that cannot be written costs nothing but the entry.
TEST_F(ThumbnailCacheTest, LargeEntriesOwnFilesAndUnwritableCache) {
  const std::string file = MakeFile("wide.bmp", kBlue, 600, 300);
  const TThumbnailItem large = Build(file, 256);
  ASSERT_TRUE(large.loaded);
  TPixelGraphic back;
  int fw = 0, fh = 0;
  ASSERT_TRUE(ReadThumbnailCache(EntryOf(file, 256), *ThumbnailCacheKey(file), kBackground, back,
                                 fw, fh));
  EXPECT_EQ(back.Width(), 256);
  EXPECT_EQ(back.Height(), 128);
  EXPECT_FALSE(fs::exists(EntryOf(file, 128)));

  // A picture inside the cache folder.
  fs::create_directories(Root() + "/normal");
  const std::string inside = Root() + "/normal/pic.bmp";
  fs::copy_file(file, inside);
  EXPECT_TRUE(Build(inside).loaded);
  EXPECT_FALSE(fs::exists(EntryOf(inside)));

  // A cache root that is a file: the thumbnail still comes, nothing is written.
  std::ofstream(dir_ / "notadir") << "x";
  TThumbnailBuilder::TOptions options = Options();
  options.cacheRoot = dir_ / "notadir";
  TThumbnailBuilder builder({file}, options);
  TThumbnailItem item;
  ASSERT_TRUE(builder.WaitNext(item, 20000));
  EXPECT_TRUE(item.loaded);
  EXPECT_FALSE(WriteEntry(dir_ / "notadir/normal/x.png", *ThumbnailCacheKey(file), kRed, 4, 4, 8,
                          8));
}

}  // namespace
}  // namespace orv
