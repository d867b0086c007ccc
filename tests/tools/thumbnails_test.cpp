#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "tools/thumbnail_cache.h"
#include "tools/thumbnails.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr TColor kBackground = 15138814;  // the explorer's light yellow

// A 24-bit picture of two halves, red on the left and blue on the right.
void TwoHalves(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, x < w / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
}

// A smooth picture whose colours all stay far from black, so a lossy copy never reads as a
// black background.
void Gradient(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, RGB(80 + 120 * x / w, 80 + 120 * y / h, 140));
}

// Which pixels of a square are the background.
std::vector<bool> BackgroundMask(const TPixelGraphic& square, TColor background) {
  std::vector<bool> mask;
  for (int y = 0; y < square.Height(); ++y)
    for (int x = 0; x < square.Width(); ++x)
      mask.push_back(square.Pixels(x, y) == background);
  return mask;
}

TEST(ThumbnailPlacementTest, Table) {
  struct Case {
    int w, h, n;
    int width, height, left;
  } const cases[] = {
      {50, 40, 64, 50, 40, 7},       // smaller: unchanged, centred
      {63, 63, 64, 63, 63, 0},       // just below N on both sides
      {64, 10, 64, 64, 10, 0},       // one side reaches N: scaled (here by 1)
      {4000, 3000, 96, 96, 72, 0},   // landscape
      {3000, 4000, 96, 72, 96, 12},  // portrait
      {100, 100, 64, 64, 64, 0},     // square: the width rule
      {1000, 999, 128, 128, 127, 0},  // truncated, not rounded
      {999, 1000, 80, 79, 80, 0},    // 79.92 truncated; (80 - 79) div 2 = 0
      {1, 1000, 64, 1, 64, 31},      // thinner than 1:N keeps one pixel
      {300, 200, 256, 256, 170, 0},  // larger than N on one side only
      {0, 50, 64, 0, 0, 0},          // no picture
  };
  for (const Case& c : cases) {
    const TThumbPlacement p = ThumbnailPlacement(c.w, c.h, c.n);
    EXPECT_EQ(p.width, c.width) << c.w << "x" << c.h << " in " << c.n;
    EXPECT_EQ(p.height, c.height) << c.w << "x" << c.h << " in " << c.n;
    EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h << " in " << c.n;
  }
}

TEST(MakeThumbnailTest, ScalesPlacesAndFillsTheRest) {
  TPixelGraphic source, square;
  TwoHalves(source, 200, 100);
  MakeThumbnail(source, 64, kBackground, square);
  ASSERT_EQ(square.Width(), 64);
  ASSERT_EQ(square.Height(), 64);
  EXPECT_EQ(square.BitCount(), TBitCount::bc24);
  EXPECT_EQ(square.Pixels(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(square.Pixels(63, 31), RGB(0, 0, 255));
  EXPECT_EQ(square.Pixels(0, 32), kBackground);  // below the 64 x 32 picture
  EXPECT_EQ(square.Pixels(63, 63), kBackground);

  // A small picture is copied as it is, centred at the top.
  TPixelGraphic small;
  test::FillPattern(small, 21, 10, TBitCount::bc24, TPaletteIdent::pTrueColor);
  MakeThumbnail(small, 64, kBackground, square);
  const int left = (64 - 21) / 2;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 21; ++x)
      ASSERT_EQ(square.Pixels(left + x, y), small.Pixels(x, y)) << x << "," << y;
  EXPECT_EQ(square.Pixels(left - 1, 0), kBackground);
  EXPECT_EQ(square.Pixels(left + 21, 0), kBackground);
  EXPECT_EQ(square.Pixels(left, 10), kBackground);

  // A palette picture goes in as its colours.
  TPixelGraphic gray;
  test::FillPattern(gray, 30, 30, TBitCount::bc8, TPaletteIdent::pGray256);
  MakeThumbnail(gray, 80, kBackground, square);
  EXPECT_EQ(square.Pixels(25 + 3, 4), gray.Pixels(3, 4));
}

// A source decoded smaller takes the place its file's size gives.
TEST(MakeThumbnailTest, PlacementFollowsTheFileSize) {
  TPixelGraphic full, reduced, a, b;
  TwoHalves(full, 400, 200);
  TwoHalves(reduced, 50, 25);
  MakeThumbnail(full, 96, kBackground, a);
  MakeThumbnail(reduced, 96, kBackground, b, 400, 200);
  EXPECT_EQ(test::StorageOf(a), test::StorageOf(b));
  // Told a file size below N, the source is placed at that size.
  TwoHalves(reduced, 40, 20);
  MakeThumbnail(reduced, 96, kBackground, b, 40, 20);
  EXPECT_EQ(b.Pixels(28, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixels(27, 0), kBackground);
}

TEST(MakeThumbnailTest, QuestionMark) {
  TPixelGraphic mark;
  MakeQuestionMark(mark);
  EXPECT_EQ(mark.BitCount(), TBitCount::bc24);
  EXPECT_EQ(mark.Width(), 32);
  EXPECT_EQ(mark.Height(), 32);
  // Ink on paper: the middle of the stem and the dot differ from the corners inside the frame.
  EXPECT_NE(mark.Pixels(15, 22), mark.Pixels(2, 2));
  EXPECT_NE(mark.Pixels(15, 27), mark.Pixels(2, 2));
  EXPECT_EQ(mark.Pixels(15, 25), mark.Pixels(2, 2));  // the gap above the dot
}

TEST(ThumbnailFileNameTest, Table) {
  struct Case {
    const char *prefix, *name, *type, *expected;
  } const cases[] = {
      {"thm_", "photo.final.jpg", "tif", "thm_photo.tif"},
      {"thm_", "photo.jpg", "jpg", "thm_photo.jpg"},
      {"", "photo.jpg", "jpg", "photo.jpg"},
      {"thm_", "README", "bmp", "thm_bmp"},
      {"t", ".hidden.png", "png", "t.png"},
      {"thm_", "trailing.", "png", "thm_trailing.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbnailFileName(c.prefix, c.name, c.type), c.expected) << c.name;
}

TEST(ClassifyThumbnailTargetTest, SourcesOthersAndFreeNames) {
  const test::TTempDir dir("thumb_target");
  std::ofstream(dir / "a.jpg") << "a";
  std::ofstream(dir / "other.bmp") << "o";
  fs::create_directory(dir.Path() / "sub");
  fs::create_symlink(dir.Path() / "a.jpg", dir.Path() / "link.jpg");
  fs::create_symlink(dir.Path() / "gone.jpg", dir.Path() / "dangling.jpg");
  fs::create_hard_link(dir.Path() / "a.jpg", dir.Path() / "hard.jpg");
  const std::vector<std::string> sources = {dir / "a.jpg"};
  struct Case {
    std::string target;
    TThumbTarget expected;
  } const cases[] = {
      {dir / "a.jpg", TThumbTarget::SourceOfJob},
      {(dir.Path() / "sub" / ".." / "a.jpg").string(), TThumbTarget::SourceOfJob},
      {dir / "link.jpg", TThumbTarget::SourceOfJob},  // writing through it would hit the source
      {dir / "hard.jpg", TThumbTarget::SourceOfJob},  // the same file under another name
      {dir / "other.bmp", TThumbTarget::Exists},
      {dir / "dangling.jpg", TThumbTarget::Exists},
      {dir / "new.jpg", TThumbTarget::Free},
      {(dir.Path() / "nowhere" / "new.jpg").string(), TThumbTarget::Free},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyThumbnailTarget(c.target, sources), c.expected) << c.target;
  // A source named relatively is the same file.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.Path());
  EXPECT_EQ(ClassifyThumbnailTarget(dir / "a.jpg", {"a.jpg"}), TThumbTarget::SourceOfJob);
  fs::current_path(cwd);
}

// With FastLoad and a size hint, JPEG pictures decode at 1/2, 1/4 or 1/8, the longer side kept
// at least twice the hint; the file's size stays known, and thumbnails come out in the same place.
TEST(ScaledJPEGTest, DecodeScaleAndFileSize) {
  const test::TTempDir dir("thumb_jpeg");
  TPixelGraphic g;
  Gradient(g, 1600, 1200);
  g.SaveToFile(dir / "wide.jpg");
  Gradient(g, 601, 901);
  g.SaveToFile(dir / "tall.jpg");
  g.SetSize(400, 300, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  g.SaveToFile(dir / "gray.jpg");
  struct Case {
    const char* file;
    bool fast;
    int hint;
    int width, height, fileWidth, fileHeight;
  } const cases[] = {
      {"wide.jpg", true, 64, 200, 150, 1600, 1200},    // 1/8
      {"wide.jpg", true, 100, 200, 150, 1600, 1200},   // 1/8: 200 is twice 100
      {"wide.jpg", true, 101, 400, 300, 1600, 1200},   // 1/4
      {"wide.jpg", true, 256, 800, 600, 1600, 1200},   // 1/2
      {"wide.jpg", true, 400, 800, 600, 1600, 1200},   // exactly twice the hint still counts
      {"wide.jpg", true, 401, 1600, 1200, 1600, 1200},  // no scale leaves enough
      {"wide.jpg", true, 0, 1600, 1200, 1600, 1200},    // no hint
      {"wide.jpg", false, 64, 1600, 1200, 1600, 1200},  // no FastLoad
      {"tall.jpg", true, 64, 151, 226, 601, 901},       // 1/4, sides rounded up
      {"gray.jpg", true, 32, 100, 75, 400, 300},        // grey pictures too
  };
  for (const Case& c : cases) {
    TPixelGraphic p;
    p.SetFastLoad(c.fast);
    p.SetLoadSizeHint(c.hint);
    p.LoadFromFile(dir / c.file);
    const std::string what = std::string(c.file) + " hint " + std::to_string(c.hint);
    EXPECT_EQ(p.Width(), c.width) << what;
    EXPECT_EQ(p.Height(), c.height) << what;
    EXPECT_EQ(p.FileWidth(), c.fileWidth) << what;
    EXPECT_EQ(p.FileHeight(), c.fileHeight) << what;
  }

  for (const char* file : {"wide.jpg", "tall.jpg"})
    for (const int n : {64, 80, 96, 128, 256}) {
      TPixelGraphic full, scaled, a, b;
      full.LoadFromFile(dir / file);
      scaled.SetFastLoad(true);
      scaled.SetLoadSizeHint(n);
      scaled.LoadFromFile(dir / file);
      ASSERT_LE(scaled.Width(), full.Width());
      MakeThumbnail(full, n, RGB(0, 0, 0), a);
      MakeThumbnail(scaled, n, RGB(0, 0, 0), b, scaled.FileWidth(), scaled.FileHeight());
      EXPECT_EQ(BackgroundMask(a, RGB(0, 0, 0)), BackgroundMask(b, RGB(0, 0, 0)))
          << file << " in " << n;
    }

  // Every other reader loads at full size and reports it.
  TPixelGraphic bmp;
  TwoHalves(bmp, 300, 200);
  bmp.SaveToFile(dir / "p.bmp");
  bmp.SetFastLoad(true);
  bmp.SetLoadSizeHint(32);
  bmp.LoadFromFile(dir / "p.bmp");
  EXPECT_EQ(bmp.Width(), 300);
  EXPECT_EQ(bmp.FileWidth(), 300);
  EXPECT_EQ(bmp.FileHeight(), 200);
}

// --- The builder ---

class ThumbnailBuilderTest : public ::testing::Test {
 protected:
  // Files named 00.bmp, 01.bmp, ..., each a different width so that its thumbnail says which.
  std::vector<std::string> MakeFiles(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      TPixelGraphic g;
      TwoHalves(g, 10 + i, 8);
      paths.push_back(dir_ / (std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bmp"));
      g.SaveToFile(paths.back());
    }
    return paths;
  }
  static TThumbnailBuilder::TOptions NoCache(int threads) {
    TThumbnailBuilder::TOptions o;
    o.size = 64;
    o.background = kBackground;
    o.threads = threads;
    o.useCache = false;
    return o;
  }
  // The width of the picture inside a square (its first row's pixels that are not background).
  static int PictureWidth(const TPixelGraphic& square) {
    int w = 0;
    for (int x = 0; x < square.Width(); ++x)
      w += square.Pixels(x, 0) != kBackground;
    return w;
  }
  test::TTempDir dir_{"thumb_builder"};
};

// Items come strictly in list order whatever finishes first; files that do not load keep their
// place with the question mark.
TEST_F(ThumbnailBuilderTest, HandsOutInOrderWithStandIns) {
  std::vector<std::string> paths = MakeFiles(12);
  std::ofstream(dir_ / "broken.jpg") << "\xFF\xD8 not a picture";
  paths.insert(paths.begin() + 3, dir_ / "broken.jpg");
  paths.insert(paths.begin() + 7, dir_ / "missing.png");
  TPixelGraphic mark, standIn;
  MakeQuestionMark(mark);
  MakeThumbnail(mark, 64, kBackground, standIn);
  for (const int threads : {1, 2, 4}) {
    TThumbnailBuilder builder(paths, NoCache(threads));
    std::vector<TThumbnailItem> items;
    for (int guard = 0; guard < 2000 && !builder.Finished(); ++guard) {
      TThumbnailItem item;
      if (builder.WaitNext(item, 50)) items.push_back(std::move(item));
    }
    ASSERT_TRUE(builder.Finished()) << threads;
    ASSERT_EQ(items.size(), paths.size()) << threads;
    TThumbnailItem none;
    EXPECT_FALSE(builder.WaitNext(none, 0));
    int picture = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(items[i].index, i);
      ASSERT_NE(items[i].square, nullptr);
      EXPECT_EQ(items[i].square->Width(), 64);
      if (i == 3 || i == 7) {
        EXPECT_FALSE(items[i].loaded) << i;
        EXPECT_FALSE(items[i].error.empty()) << i;
        EXPECT_EQ(test::StorageOf(*items[i].square), test::StorageOf(standIn)) << i;
      } else {
        EXPECT_TRUE(items[i].loaded) << i;
        EXPECT_EQ(PictureWidth(*items[i].square), 10 + picture++) << i;
      }
    }
  }
}

TEST_F(ThumbnailBuilderTest, EmptyListStopAndEarlyDestruction) {
  {
    TThumbnailBuilder builder({}, NoCache(2));
    EXPECT_TRUE(builder.Finished());
    TThumbnailItem item;
    EXPECT_FALSE(builder.WaitNext(item, 10));
  }
  const std::vector<std::string> paths = MakeFiles(16);
  {
    TThumbnailBuilder builder(paths, NoCache(2));
    TThumbnailItem item;
    ASSERT_TRUE(builder.WaitNext(item, 10000));
    builder.Stop();
    EXPECT_FALSE(builder.WaitNext(item, 10));
    for (int guard = 0; guard < 1000 && !builder.Finished(); ++guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(builder.Finished());
  }
  // Destroyed while workers wait for room: the destructor stops and joins them.
  { TThumbnailBuilder builder(paths, NoCache(2)); }
}

// Workers run at most two finished items per worker ahead of the reader. The cache entries they
// write show how far they got.
TEST_F(ThumbnailBuilderTest, LookAheadIsBounded) {
  const std::vector<std::string> paths = MakeFiles(8);
  TThumbnailBuilder::TOptions options = NoCache(1);
  options.useCache = true;
  options.cacheRoot = dir_ / "cache";
  const auto written = [&] {
    size_t count = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.Path() / "cache" / "normal", ec))
      count += e.path().extension() == ".png";
    return count;
  };
  const auto waitFor = [&](size_t count) {
    for (int guard = 0; guard < 2000 && written() < count; ++guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  TThumbnailBuilder builder(paths, options);
  waitFor(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(written(), 2u);
  TThumbnailItem item;
  ASSERT_TRUE(builder.WaitNext(item, 10000));
  waitFor(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(written(), 3u);
}

// Real-world files: every JPEG a full decode reads also reads scaled, with the file's size known
// and the same thumbnail geometry; broken files fail or load, never worse. The whole corpus goes
// through the builder twice (writing, then reading the cache) with every item in its place.
TEST(ThumbnailCorpusTest, ScaledDecodesAndTheBuilder) {
  const fs::path root = ORV_CORPUS_DIR;
  if (!fs::exists(root / "jpeg")) GTEST_SKIP() << "no corpus at " << root;
  int scaled = 0;
  for (const fs::path& file : test::CorpusFiles(root / "jpeg")) {
    TPixelGraphic full;
    full.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    bool fullLoaded = true;
    try {
      full.LoadFromFile(file.string());
    } catch (const EPixelGraphic&) {
      fullLoaded = false;
    }
    for (const int n : {64, 256}) {
      TPixelGraphic small;
      small.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
      small.SetFastLoad(true);
      small.SetLoadSizeHint(n);
      try {
        small.LoadFromFile(file.string());
      } catch (const EPixelGraphic&) {
        EXPECT_FALSE(fullLoaded) << file;
        continue;
      }
      if (!fullLoaded) continue;
      EXPECT_EQ(small.FileWidth(), full.Width()) << file;
      EXPECT_EQ(small.FileHeight(), full.Height()) << file;
      const TThumbPlacement a = ThumbnailPlacement(full.Width(), full.Height(), n);
      const TThumbPlacement b = ThumbnailPlacement(small.FileWidth(), small.FileHeight(), n);
      EXPECT_EQ(std::tie(a.width, a.height, a.left), std::tie(b.width, b.height, b.left)) << file;
      scaled += small.Width() < full.Width();
    }
  }
  EXPECT_GT(scaled, 0);

  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  const test::TTempDir cache("thumb_corpus");
  for (const bool warm : {false, true}) {
    TThumbnailBuilder::TOptions options;
    options.size = 96;
    options.threads = 2;
    options.cacheRoot = cache.Path().string();
    TThumbnailBuilder builder(paths, options);
    size_t next = 0, fromCache = 0;
    for (int guard = 0; guard < 100000 && !builder.Finished(); ++guard) {
      TThumbnailItem item;
      if (!builder.WaitNext(item, 100)) continue;
      ASSERT_EQ(item.index, next++);
      ASSERT_NE(item.square, nullptr);
      EXPECT_EQ(item.square->Width(), 96);
      fromCache += item.fromCache;
    }
    EXPECT_EQ(next, paths.size());
    if (warm) {
      EXPECT_GT(fromCache, 0u);
    }
  }
}

}  // namespace
}  // namespace orv
