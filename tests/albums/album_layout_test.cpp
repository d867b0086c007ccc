#include "albums/album_layout.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(AlbumLayout, FramesFillThePageInsideTheMargins) {
  // A letter page at 600 dpi: 5100 x 6600 dots, one-inch margins.
  TFrameSetup setup;  // 3 rows, 2 columns
  const auto frames = AlbumPageLayout(600, 5100, 6600, {}, setup);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], (TFrameRect{600, 600, 2550, 2400}));
  EXPECT_EQ(frames[3], (TFrameRect{2550, 2400, 4500, 4200}));
  EXPECT_EQ(frames[5], (TFrameRect{2550, 4200, 4500, 6000}));
  setup.Rows = 9;  // more than the layout holds
  setup.Cols = 0;
  EXPECT_EQ(AlbumPageLayout(600, 5100, 6600, {}, setup).size(), 6u);
}

TEST(AlbumLayout, APictureIsLimitedByItsFrameAndCentred) {
  const TFrameRect frame{600, 600, 2550, 2400};  // 1950 x 1800
  struct Case {
    double aspect;
    TFrameRect expected;
  } cases[] = {
      {0.5, {750, 1087, 2400, 1912}},   // wide: 1650 x 825, centred vertically
      {2.0, {1200, 750, 1950, 2250}},   // tall: 1500 high, 750 wide, centred horizontally
      {1.0, {825, 750, 2325, 2250}},    // square limited by the height
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlbumImageRect(frame, 150, c.aspect), c.expected) << c.aspect;
  // Halves round to even: 0.5 x 1651 = 825.5 -> 826.
  EXPECT_EQ(AlbumImageRect({0, 0, 1951, 5000}, 150, 0.5).Height(), 826);
  // A border wider than the frame still leaves a picture of at least a dot.
  const TFrameRect tiny = AlbumImageRect({0, 0, 100, 100}, 500, 1.0);
  EXPECT_GE(tiny.Width(), 1);
  EXPECT_GE(tiny.Height(), 1);
}

TEST(AlbumLayout, CaptionsAndPageCounts) {
  const TCaptionPos pos = AlbumCaptionPos({600, 600, 2550, 2400}, 301, 41);
  EXPECT_EQ(pos.X, 1575 - 150);
  EXPECT_EQ(pos.Y, 2400 - 62);  // Round(61.5) = 62

  const TAlbumEntry entry{"/photos/trip/beach.jpg", "Trip: day one"};
  EXPECT_EQ(AlbumCaptionText(entry, 0), "");
  EXPECT_EQ(AlbumCaptionText(entry, 1), "beach.jpg");
  EXPECT_EQ(AlbumCaptionText(entry, 2), "Trip: day one");

  const TFrameSetup setup;  // 3 x 2
  struct Count {
    int entries;
    int pages;
  } counts[] = {{0, 0}, {1, 1}, {6, 1}, {7, 2}, {8, 2}, {12, 2}, {13, 3}};
  for (const Count& c : counts)
    EXPECT_EQ(AlbumPageCount(c.entries, setup), c.pages) << c.entries;
}

}  // namespace
}  // namespace orv
