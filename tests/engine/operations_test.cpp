// Copies, stretched copies, rotation, mirroring and the soft border, checked pixel by pixel on
// small generated images.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/pixel_graphic.h"

namespace orv {
namespace {

using Colors = std::vector<TColor>;
using ColorAt = std::function<TColor(int x, int y)>;

// A distinct colour for every pixel of the small images used here (x, y below 9).
TColor Tag(int x, int y) {
  // For x and y from 0 to 8 red runs from 17 to 201, green from 29 to 229 and blue from 240 down
  // to 48, so no channel overflows. Red is at least 17, so a tag can't be mistaken for kMarker,
  // whose red is 1. Larger coordinates break this, which is why RawPattern reduces its own modulo
  // 9 before calling.
  return RGB(17 + 23 * x, 29 + 25 * y, 240 - 11 * x - 13 * y);
}

const TColor kMarker = RGB(1, 2, 3);  // "not written" in prefilled targets

// Sets the size and 24-bit format first, then asks `at` for the colour of each pixel in row order.
// Tests use it both to draw a source and to prefill a target, so a target's size is also decided
// here.
void Fill24(TPixelGraphic& g, int w, int h, const ColorAt& at) {
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixels(x, y, at(x, y));
}

// A line of colours as one row, or as one column when `vertical`.
void FillLine24(TPixelGraphic& g, const Colors& line, bool vertical) {
  // The line's length becomes the width or the height and the other side is 1. A stretch test can
  // then scale one axis while the other stays 1 to 1.
  const int n = static_cast<int>(line.size());
  Fill24(g, vertical ? 1 : n, vertical ? n : 1,
         [&](int x, int y) { return line[static_cast<size_t>(vertical ? y : x)]; });
}

// An 8-bit image whose pixel (x, y) has index y * w + x and colour Tag(x, y).
void FillTagged8(TPixelGraphic& g, int w, int h) {
  g.SetSize(w, h, TBitCount::bc8);
  // One palette entry per pixel, so w * h must fit an 8-bit index. The largest image made here is
  // 7 x 5, which needs 35 entries.
  g.SetPaletteCount(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Since no two pixels share an entry, a copy that picks the wrong pixel or the wrong palette
      // entry shows up as a wrong colour. Its colours equal those of Fill24 with Tag, so tests can
      // swap one source for the other.
      g.SetPaletteColor(y * w + x, Tag(x, y));
      g.SetPixelIndex(x, y, static_cast<uint32_t>(y * w + x));
    }
}

// Row by row, so pixel (x, y) ends up at position y * width + x. The list doesn't record the
// image's shape: 4 x 5 and 5 x 4 images give lists of equal length, so tests that may resize check
// width or height as well.
Colors PixelsOf(const TPixelGraphic& g) {
  Colors out;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      out.push_back(g.Pixels(x, y));
  return out;
}

// Same order as PixelsOf, but with the stored values: for palette images these are the indexes.
// Comparing them is stricter than comparing colours when two palette entries look alike.
std::vector<uint32_t> RawOf(const TPixelGraphic& g) {
  std::vector<uint32_t> out;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      out.push_back(g.PixelIndex(x, y));
  return out;
}

// Per channel: the sum of weight x channel over the taps, divided by `divisor` (truncating).
TColor Mix(std::initializer_list<std::pair<TColor, int>> taps, int divisor) {
  // The weights must add up to `divisor`, or a channel may leave 0..255. Example: Mix({{A, 1}, {B,
  // 1}}, 2) with A = (10, 100, 201) and B = (31, 250, 0) sums to (41, 350, 201) and gives (20,
  // 175, 100), halves being dropped.
  int r = 0, g = 0, b = 0;
  for (auto [c, w] : taps) {
    r += GetRValue(c) * w;
    g += GetGValue(c) * w;
    b += GetBValue(c) * w;
  }
  return RGB(static_cast<uint32_t>(r / divisor), static_cast<uint32_t>(g / divisor),
             static_cast<uint32_t>(b / divisor));
}

// Each channel moved from `from` toward `to` by level / 1024.
TColor Toward(TColor from, TColor to, int level) {
  // Level 0 gives `from` and level 1024 gives `to`. In between the result is cut to a whole
  // number: from 200 toward 10 at level 768 is (200 * 256 + 10 * 768) / 1024 = 57.5, so 57.
  // Applying it twice cuts twice, which the corner cases of the border tests depend on.
  auto ch = [&](int a, int b) {
    return static_cast<uint32_t>((a * (1024 - level) + b * level) / 1024);
  };
  return RGB(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
             ch(GetBValue(from), GetBValue(to)));
}

// The diffusion every dithering copy must reproduce: rows [y0, y1) top to bottom, columns
// [x0, x1) left to right on even rows and right to left on odd ones.
void DitherByHand(TPixelGraphic& g, int x0, int y0, int x1, int y1, const ColorAt& at) {
  // Dithering carries state between pixels, so the calls must keep this order: BeginDither once,
  // NextDitherRow before the pixels of each row, EndDither after the last. Nothing is clipped
  // here, so the caller must pass a rectangle that lies inside the image.
  g.BeginDither();
  for (int y = y0; y < y1; ++y) {
    g.NextDitherRow();
    for (int i = 0; i < x1 - x0; ++i) {
      // The direction follows the image's own row number, not the distance from y0. A rectangle
      // that starts on row 1 therefore begins right to left: with x0 = 2 and x1 = 7 the columns go
      // 6, 5, 4, 3, 2.
      const int x = (y & 1) ? x1 - 1 - i : x0 + i;
      const TColor c = at(x, y);
      g.SetPixelDithered(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  g.EndDither();
}

void MakePaletteImage(TPixelGraphic& g, int w, int h, TBitCount bits, TPaletteIdent kind,
                      bool dither) {
  // Pixels aren't written here. A test that looks at pixels the operation leaves alone must either
  // fill them itself or expect what SetSize leaves behind.
  g.SetSize(w, h, bits);
  g.SetPaletteIdent(kind);
  g.SetDither(dither);
}

// Records what an operation fires: "start", "step/max", "end", "change".
struct EventLog {
  std::vector<std::string> events;
  // Steps count from 0, so -1 matches none of them and the operation runs to its end.
  int abortAt = -1;

  // The handlers keep a pointer to this log, so it must not be moved or destroyed while operations
  // run on the image. Tests attach it after preparing the image, which keeps the events of the
  // preparation out of the list.
  void Attach(TPixelGraphic& g) {
    g.OnProgressStart = [this](TPixelGraphic&) { events.push_back("start"); };
    g.OnProgress = [this](TPixelGraphic&, int step, int max, bool& abort) {
      events.push_back(std::to_string(step) + "/" + std::to_string(max));
      // The event is stored before the abort is requested, so the aborting step is counted too:
      // abortAt = 1 gives two progress calls, steps 0 and 1.
      abort = step == abortAt;
    };
    g.OnProgressEnd = [this](TPixelGraphic&) { events.push_back("end"); };
    g.OnChange = [this](TPixelGraphic&) { events.push_back("change"); };
  }
  // Progress entries are recognised by their slash, which "start", "end" and "change" don't
  // contain.
  int ProgressCalls() const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
      return e.find('/') != std::string::npos;
    }));
  }
};

// start, one report per row 0..rows-1 with Max rows-1, end, change.
std::vector<std::string> RowEvents(int rows) {
  std::vector<std::string> out{"start"};
  for (int i = 0; i < rows; ++i)
    out.push_back(std::to_string(i) + "/" + std::to_string(rows - 1));
  out.push_back("end");
  out.push_back("change");
  return out;
}

// --- StretchCopy arithmetic ---

const TColor A = RGB(10, 100, 201), B = RGB(31, 250, 0), C = RGB(77, 3, 128), D = RGB(255, 54, 91),
             E = RGB(5, 6, 7);

// One resampling problem in one dimension. The source is a line of pixels, and the number of
// expected colours sets the scale, so adding an expected colour changes the case itself and not
// just its check.
struct StretchCase {
  const char* name;
  TStretchMode mode;
  Colors source;
  Colors expected;  // its length is the target length
};

// Weights follow from where a target pixel falls in the source. smPrecise averages the covered
// stretch when shrinking and blends two neighbours when enlarging, smMedium does the reverse, and
// smFast takes one pixel. Weights are written as whole numbers so that the truncation in Mix is
// exact.
std::vector<StretchCase> StretchCases() {
  using enum TStretchMode;
  // Box 3->2: each target pixel covers 1.5 source pixels, so the first takes A whole and B half,
  // weights 2 and 1 of 3. Linear 2->4: the centre of pixel 1 lies at 1.5 * 2 / 4 - 0.5 = 0.25, so
  // it takes 6/8 of A and 2/8 of B. Sampling 5->2 reads positions 5 * 0 / 2 = 0 and 5 * 1 / 2 = 2,
  // giving A and C.
  return {
      {"box 2->1", smPrecise, {A, B}, {Mix({{A, 1}, {B, 1}}, 2)}},
      {"box 4->1", smPrecise, {A, B, C, D}, {Mix({{A, 1}, {B, 1}, {C, 1}, {D, 1}}, 4)}},
      {"box 3->2", smPrecise, {A, B, C}, {Mix({{A, 2}, {B, 1}}, 3), Mix({{B, 1}, {C, 2}}, 3)}},
      // The last target pixel's right tap falls outside and repeats the edge pixel.
      {"linear 2->4",
       smPrecise,
       {A, B},
       {A, Mix({{A, 6}, {B, 2}}, 8), Mix({{A, 2}, {B, 6}}, 8), B}},
      // Target pixel 3's centre falls exactly on source pixel 1's centre: that pixel alone.
      {"linear 3->7",
       smPrecise,
       {A, B, C},
       {A, Mix({{A, 12}, {B, 2}}, 14), Mix({{A, 6}, {B, 8}}, 14), B, Mix({{B, 8}, {C, 6}}, 14),
        Mix({{B, 2}, {C, 12}}, 14), C}},
      {"sample 3->5", smFast, {A, B, C}, {A, A, B, B, C}},
      {"sample 2->4", smFast, {A, B}, {A, A, B, B}},
      {"sample 5->2", smFast, {A, B, C, D, E}, {A, C}},
      {"box enlarge 2->3", smMedium, {A, B}, {A, Mix({{A, 1}, {B, 1}}, 2), B}},
      {"box enlarge 2->5", smMedium, {A, B}, {A, A, Mix({{A, 1}, {B, 1}}, 2), B, B}},
      {"linear shrink 3->2",
       smMedium,
       {A, B, C},
       {Mix({{A, 3}, {B, 1}}, 4), Mix({{B, 1}, {C, 3}}, 4)}},
      {"linear shrink 4->2",
       smMedium,
       {A, B, C, D},
       {Mix({{A, 2}, {B, 2}}, 4), Mix({{C, 2}, {D, 2}}, 4)}},
  };
}

// Each case runs along a row and, transposed, along a column: both axes resample alike.
TEST(StretchCopyTest, ResamplingArithmeticPerMethodAndAxis) {
  for (const StretchCase& c : StretchCases()) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (vertical ? " vertical" : " horizontal"));
      TPixelGraphic source, target;
      FillLine24(source, c.source, vertical);
      // CopyFrom stretches to the size the target already has, so the target needs as many pixels
      // as there are expected colours. The marker fill makes a pixel that was left out fail the
      // comparison.
      FillLine24(target, Colors(c.expected.size(), kMarker), vertical);
      target.SetStretchMode(c.mode);
      target.CopyFrom(source);
      EXPECT_EQ(PixelsOf(target), c.expected);
    }
  }
}

TEST(StretchCopyTest, AxesChooseTheirMethodsIndependently) {
  {
    // Linear enlarging 2 -> 4 across, box averaging 2 -> 1 down. The source rectangle is the
    // left two columns of three, so every column's taps lie inside the source.
    SCOPED_TRACE("smPrecise");
    TPixelGraphic source, target;
    const Colors top{A, B, E}, bottom{C, D, A};
    Fill24(source, 3, 2,
           [&](int x, int y) { return (y == 0 ? top : bottom)[static_cast<size_t>(x)]; });
    Fill24(target, 4, 1, [](int, int) { return kMarker; });
    target.SetStretchMode(TStretchMode::smPrecise);
    target.StretchCopy(0, 0, 4, 1, source, 0, 0, 2, 2);
    // Pixel 3 has its centre at source position 1.75, so it takes 6/8 of column 1 and 2/8 of
    // column 2. Column 2 lies outside the source rectangle but inside the image, and still
    // contributes: taps are limited by the image, not by the rectangle.
    auto across = [](const Colors& r) {
      return Colors{r[0], Mix({{r[0], 6}, {r[1], 2}}, 8), Mix({{r[0], 2}, {r[1], 6}}, 8),
                    Mix({{r[1], 6}, {r[2], 2}}, 8)};
    };
    const Colors h0 = across(top), h1 = across(bottom);
    Colors expected;
    // The result across is already cut to whole channel values before the two rows are averaged.
    // Doing the axes in the other order, or in one step, could give values that differ by one.
    for (size_t i = 0; i < 4; ++i)
      expected.push_back(Mix({{h0[i], 1}, {h1[i], 1}}, 2));
    EXPECT_EQ(PixelsOf(target), expected);
  }
  {
    // Linear shrinking 4 -> 2 across, box enlarging 2 -> 3 down.
    SCOPED_TRACE("smMedium");
    TPixelGraphic source, target;
    const Colors top{A, B, C, D}, bottom{D, C, B, A};
    Fill24(source, 4, 2,
           [&](int x, int y) { return (y == 0 ? top : bottom)[static_cast<size_t>(x)]; });
    Fill24(target, 2, 3, [](int, int) { return kMarker; });
    target.SetStretchMode(TStretchMode::smMedium);
    target.CopyFrom(source);
    auto across = [](const Colors& r) {
      return Colors{Mix({{r[0], 2}, {r[1], 2}}, 4), Mix({{r[2], 2}, {r[3], 2}}, 4)};
    };
    const Colors h0 = across(top), h1 = across(bottom);
    // Three rows from two: the middle one covers the last third of row 0 and the first third of
    // row 1 and so averages them evenly, while the outer rows lie within a single source row and
    // are copied.
    const Colors expected{
        h0[0], h0[1], Mix({{h0[0], 1}, {h1[0], 1}}, 2), Mix({{h0[1], 1}, {h1[1], 1}}, 2),
        h1[0], h1[1]};
    EXPECT_EQ(PixelsOf(target), expected);
  }
}

TEST(StretchCopyTest, EqualSizesCopyUnscaled) {
  TPixelGraphic source;
  Fill24(source, 4, 3, Tag);
  for (TStretchMode mode :
       {TStretchMode::smFast, TStretchMode::smMedium, TStretchMode::smPrecise}) {
    TPixelGraphic target;
    Fill24(target, 4, 3, [](int, int) { return kMarker; });
    target.SetStretchMode(mode);
    EventLog log;
    log.Attach(target);
    // Target and source rectangles are both 3 x 2, so the stretch mode must make no difference.
    // The offsets differ, however: target (1, 0) takes source (0, 1), and column 0 and row 2 of
    // the target stay as they were.
    target.StretchCopy(1, 0, 3, 2, source, 0, 1, 3, 2);
    // 24-bit rows move as a whole, without per-row progress.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "end", "change"}));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(target.Pixels(x, y), x >= 1 && y < 2 ? Tag(x - 1, y + 1) : kMarker)
            << x << "," << y;
  }
}

TEST(StretchCopyTest, EmptyOrInvertedRectanglesChangeNothing) {
  struct Case {
    int dw, dh, sw, sh;
  };
  // Cases such as {-2, 2, -2, 2} and {3, 0, 3, 0} have equal sizes on both sides. They check that
  // an empty or inverted rectangle is also turned away where no scaling would be needed.
  const Case cases[] = {{0, 2, 2, 2},  {2, 0, 2, 2}, {2, 2, 0, 2},   {2, 2, 2, -1},
                        {-2, 2, 2, 2}, {0, 0, 0, 0}, {-2, 2, -2, 2}, {3, 0, 3, 0}};
  TPixelGraphic source;
  Fill24(source, 3, 3, Tag);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh);
    TPixelGraphic target;
    Fill24(target, 3, 3, [](int, int) { return kMarker; });
    EventLog log;
    log.Attach(target);
    target.StretchCopy(0, 0, c.dw, c.dh, source, 0, 0, c.sw, c.sh);
    EXPECT_EQ(PixelsOf(target), Colors(9, kMarker));
    // Just the absence of progress reports is required here. Whether such a call fires start, end
    // or change is left open, unlike in the next test.
    EXPECT_EQ(log.ProgressCalls(), 0);
  }
}

TEST(StretchCopyTest, NothingHappensWithoutStorage) {
  // `empty` has had no size set. It's tried as the source and then as the target, and in both
  // roles the call must return without a single event, not even a change.
  TPixelGraphic empty, image;
  Fill24(image, 2, 2, Tag);
  EventLog log;
  log.Attach(image);
  image.StretchCopy(0, 0, 2, 2, empty, 0, 0, 4, 4);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(image.Pixels(1, 1), Tag(1, 1));
  EventLog emptyLog;
  emptyLog.Attach(empty);
  empty.StretchCopy(0, 0, 4, 4, image, 0, 0, 2, 2);
  EXPECT_TRUE(emptyLog.events.empty());
}

// --- Clipping ---

TEST(StretchCopyTest, SampledCopiesWriteOnlyWhereTargetAndSourceExist) {
  struct Case {
    int dl, dt, dw, dh, sl, st, sw, sh;
  };
  // The target is 5 x 5 and the source 4 x 4, so each case can be checked against these limits.
  // Together they cross the four edges of both images.
  const Case cases[] = {
      {-1, 2, 4, 4, 0, 0, 2, 2},     // target rectangle over the left and bottom edges
      {2, -3, 4, 6, 0, 0, 3, 4},     // over the right and top edges
      {0, 0, 5, 5, -1, 0, 2, 2},     // source rectangle starts left of the source
      {0, 0, 5, 4, 2, 3, 3, 2},      // and reaches past its right and bottom
      {-2, -2, 9, 9, -1, -1, 6, 6},  // everything overhangs
  };
  TPixelGraphic source;
  Fill24(source, 4, 4, Tag);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "dest " << c.dl << "," << c.dt << " " << c.dw << "x" << c.dh << " source "
                 << c.sl << "," << c.st << " " << c.sw << "x" << c.sh);
    TPixelGraphic target;
    Fill24(target, 5, 5, [](int, int) { return kMarker; });
    target.SetStretchMode(TStretchMode::smFast);
    target.StretchCopy(c.dl, c.dt, c.dw, c.dh, source, c.sl, c.st, c.sw, c.sh);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        TColor want = kMarker;
        // Offsets are counted from the full target rectangle, not from its visible part. Clipping
        // must not change the scale: a rectangle that starts at -2 shows at column 0 what belongs
        // to its third column.
        const int u = x - c.dl, v = y - c.dt;
        if (u >= 0 && u < c.dw && v >= 0 && v < c.dh) {
          // The division comes before the source origin is added, so it works on values that
          // aren't negative and rounds down even for a rectangle that starts left of the source.
          // In the last case x = 0 gives u = 2 and sx = -1 + 6 * 2 / 9 = 0, while x = -1 + 0 would
          // already be outside.
          const int sx = c.sl + c.sw * u / c.dw, sy = c.st + c.sh * v / c.dh;
          if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) want = Tag(sx, sy);
        }
        EXPECT_EQ(target.Pixels(x, y), want) << x << "," << y;
      }
  }
}

TEST(StretchCopyTest, BoxFootprintsReachingOutsideTheSourceAreSkipped) {
  TPixelGraphic source, target;
  FillLine24(source, {A, B, C, D}, false);
  FillLine24(target, Colors(4, kMarker), false);
  target.SetStretchMode(TStretchMode::smPrecise);
  // Target pixel 0 covers source columns -2..-1, pixel 1 covers 0..1.
  target.StretchCopy(0, 0, 2, 1, source, -2, 0, 4, 1);
  // Pixel 0 keeps its marker since its footprint lies outside the source; pixels 2 and 3 keep
  // theirs since the target rectangle is two pixels wide.
  EXPECT_EQ(PixelsOf(target), (Colors{kMarker, Mix({{A, 1}, {B, 1}}, 2), kMarker, kMarker}));

  // Rows: a footprint of source rows 3..4 is only half inside and is skipped without progress.
  TPixelGraphic column, tall;
  FillLine24(column, {A, B, C, D}, true);
  FillLine24(tall, Colors(2, kMarker), true);
  tall.SetStretchMode(TStretchMode::smPrecise);
  EventLog log;
  log.Attach(tall);
  tall.StretchCopy(0, 0, 1, 2, column, 0, 3, 1, 4);
  // Row 1 would cover source rows 5..6, which don't exist at all, so neither row is written. A
  // partly covered footprint is dropped as a whole, not averaged over the part that exists.
  EXPECT_EQ(PixelsOf(tall), Colors(2, kMarker));
  EXPECT_EQ(log.ProgressCalls(), 0);
}

// With one tap outside, the outside tap moves onto the edge pixel, which then carries the whole
// weight: the edge repeats instead of darkening (6a/8 instead of a).
TEST(StretchCopyTest, LinearEnlargeRepeatsTheEdgePixel) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    TPixelGraphic source, target;
    FillLine24(source, {A, B}, vertical);
    FillLine24(target, Colors(4, kMarker), vertical);
    target.SetStretchMode(TStretchMode::smPrecise);
    // Source rectangle -1..0 enlarged 2 -> 4: pixel 0 has both taps outside (skipped),
    // pixels 1 and 2 have their left tap outside (edge repeat), pixel 3 blends columns 0 and 1.
    if (vertical) {
      target.StretchCopy(0, 0, 1, 4, source, 0, -1, 1, 2);
    } else {
      target.StretchCopy(0, 0, 4, 1, source, -1, 0, 2, 1);
    }
    // The four target centres fall at source positions -1.25, -0.75, -0.25 and 0.25. The first
    // lies between pixels -2 and -1, the next two between -1 and 0, and the last between 0 and 1,
    // where the usual 6/8 and 2/8 apply.
    EXPECT_EQ(PixelsOf(target), (Colors{kMarker, A, A, Mix({{A, 6}, {B, 2}}, 8)}));
  }
}

// --- CopyRect ---

struct RectCase {
  // Target corner, source corner and the size they share, since CopyRect doesn't scale. Both
  // CopyRect clipping tests use it.
  int dl, dt, sl, st, w, h;
};

TEST(CopyRectTest, PartialOverlapInEveryDirection) {
  // With a 5 x 4 target and a 4 x 3 source, {4, 3, 3, 2, 5, 5} leaves one pixel, target (4, 3)
  // from source (3, 2). {-1, 2, 1, -1, 9, 9} shifts columns by 2 and rows by 3, so the target's
  // last row gets source columns 2 and 3 of row 0.
  const RectCase cases[] = {
      {0, 0, 0, 0, 4, 3}, {2, 1, 0, 0, 4, 3},   {-2, -1, 0, 0, 4, 3}, {0, 0, -1, -2, 4, 3},
      {1, 1, 2, 1, 4, 3}, {-1, 2, 1, -1, 9, 9}, {4, 3, 3, 2, 5, 5},   {1, 0, 0, 0, 2, 7},
  };
  TPixelGraphic source24, source8;
  Fill24(source24, 4, 3, Tag);
  FillTagged8(source8, 4, 3);
  // Both sources show the same picture, so one expectation serves for both. They're worth separate
  // runs because 24-bit rows are moved whole while palette rows are converted and reported one by
  // one.
  for (const TPixelGraphic* source : {&source24, &source8}) {
    for (const RectCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << source->BitCountNum() << "-bit source, dest " << c.dl << "," << c.dt
                   << " source " << c.sl << "," << c.st << " " << c.w << "x" << c.h);
      TPixelGraphic target;
      Fill24(target, 5, 4, [](int, int) { return kMarker; });
      target.CopyRect(c.dl, c.dt, *source, c.sl, c.st, c.w, c.h);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          // Target and source positions differ by a fixed shift, so clipping one side must cut the
          // other by the same amount. A pixel is expected to change only if it lies in the
          // rectangle, the target and the source at once.
          const int sx = x - c.dl + c.sl, sy = y - c.dt + c.st;
          const bool inRect = x >= c.dl && x < c.dl + c.w && y >= c.dt && y < c.dt + c.h;
          const bool inSource = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
          EXPECT_EQ(target.Pixels(x, y), inRect && inSource ? Tag(sx, sy) : kMarker)
              << x << "," << y;
        }
    }
  }
}

TEST(CopyRectTest, NoUsableColumnsOnlyNotifiesChange) {
  const RectCase cases[] = {
      {5, 0, 0, 0, 4, 3},   // right of the target
      {-4, 0, 0, 0, 4, 3},  // left of the target
      {0, 0, 4, 0, 4, 3},   // right of the source
      {0, 0, -4, 0, 4, 3},  // left of the source
      {0, 0, 0, 0, 0, 3},   // no width
  };
  TPixelGraphic source;
  FillTagged8(source, 4, 3);
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "dest " << c.dl << " source " << c.sl << " w " << c.w);
    TPixelGraphic target;
    Fill24(target, 5, 4, [](int, int) { return kMarker; });
    EventLog log;
    log.Attach(target);
    target.CopyRect(c.dl, c.dt, source, c.sl, c.st, c.w, c.h);
    // With storage on both sides but no column in common, the copy still fires a change, yet no
    // start or end. Handlers can't rely on a start before each change.
    EXPECT_EQ(log.events, std::vector<std::string>{"change"});
    EXPECT_EQ(PixelsOf(target), Colors(20, kMarker));
  }
  // Rows entirely outside: nothing written, no row reported.
  TPixelGraphic target;
  Fill24(target, 5, 4, [](int, int) { return kMarker; });
  EventLog log;
  log.Attach(target);
  // The first call begins at row 4, just below the last target row; the second begins at row 3,
  // just below the last source row. Columns overlap in both, so this is a different path from the
  // cases above, and just progress and pixels are checked.
  target.CopyRect(0, 4, source, 0, 0, 4, 3);
  target.CopyRect(0, 0, source, 0, 3, 4, 3);
  EXPECT_EQ(log.ProgressCalls(), 0);
  EXPECT_EQ(PixelsOf(target), Colors(20, kMarker));
}

TEST(CopyRectTest, EmptyImagesFireNothing) {
  TPixelGraphic empty, image;
  Fill24(image, 2, 2, Tag);
  EventLog log, emptyLog;
  log.Attach(image);
  emptyLog.Attach(empty);
  // A missing image is treated differently from an empty overlap: here not even the change event
  // is fired, on whichever side the image is empty.
  image.CopyRect(0, 0, empty, 0, 0, 2, 2);
  empty.CopyRect(0, 0, image, 0, 0, 2, 2);
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(emptyLog.events.empty());
}

TEST(CopyRectTest, TrueColorRowsMoveWithoutProgressReports) {
  TPixelGraphic source, target;
  Fill24(source, 4, 3, Tag);
  Fill24(target, 4, 3, [](int, int) { return kMarker; });
  EventLog log;
  log.Attach(target);
  target.CopyRect(0, 0, source, 0, 0, 4, 3);
  // Without a progress report there's no call in which a handler could ask to abort, so this kind
  // of copy runs to its end. Tests that need reports from CopyRect use a palette source for that
  // reason.
  EXPECT_EQ(log.events, (std::vector<std::string>{"start", "end", "change"}));
  EXPECT_EQ(PixelsOf(target), PixelsOf(source));
}

TEST(CopyRectTest, IntoPaletteTargetWithoutDitherTakesNearestEntries) {
  TPixelGraphic source, target;
  FillLine24(source,
             {RGB(100, 100, 200), RGB(250, 10, 10), RGB(0, 0, 0), RGB(255, 255, 255),
              RGB(0, 128, 0), RGB(200, 200, 30)},
             false);
  MakePaletteImage(target, 6, 1, TBitCount::bc4, TPaletteIdent::pSys16, false);
  target.CopyRect(0, 0, source, 0, 0, 6, 1);
  // These indexes are written out by hand instead of being derived with SetPixels, so the test
  // pins the choice of the nearest entry itself. Other palette tests take that choice as given.
  EXPECT_EQ(RawOf(target), (std::vector<uint32_t>{8, 9, 0, 15, 2, 11}));
}

// A colourful gradient that forces real error diffusion into small palettes.
TColor Gradient(int x, int y) {
  // On the 9 x 5 source used here blue lies between 116 and 224 and green ends at 226. Red passes
  // 255 at one pixel, (8, 4), where 104 + 160 = 264 becomes 8. The casts need values that aren't
  // negative, which for blue holds as long as y stays small.
  return RGB(static_cast<uint32_t>(13 * x + 40 * y) % 256, static_cast<uint32_t>(90 + 17 * x) % 256,
             static_cast<uint32_t>(200 - 21 * y + 3 * x) % 256);
}

TEST(CopyRectTest, IntoPaletteTargetWithDitherDiffusesInSerpentineOrder) {
  struct Case {
    const char* name;
    int dl, dt, w, h;
  };
  const Case cases[] = {
      {"whole", 0, 0, 9, 5}, {"offset", 1, 1, 7, 3}, {"odd first row", 2, 1, 5, 4}};
  TPixelGraphic source;
  Fill24(source, 9, 5, Gradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic target, expected;
    // Both images start with the same index, so pixels outside the copied rectangle compare equal
    // exactly when the copy leaves them alone.
    for (TPixelGraphic* g : {&target, &expected}) {
      MakePaletteImage(*g, 9, 5, TBitCount::bc4, TPaletteIdent::pSys16, true);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
          g->SetPixelIndex(x, y, 3);
    }
    target.CopyRect(c.dl, c.dt, source, 0, 0, c.w, c.h);
    // The hand-made version doesn't clip, so the limits are cut to the image here; the present
    // rectangles all fit. The colour lookup shifts back by the target offset, while the direction
    // of a row still depends on the target row, which is what the cases starting on row 1 check.
    DitherByHand(expected, c.dl, c.dt, std::min(9, c.dl + c.w), std::min(5, c.dt + c.h),
                 [&](int x, int y) { return Gradient(x - c.dl, y - c.dt); });
    EXPECT_EQ(RawOf(target), RawOf(expected));
  }
}

// --- Copies into palette targets ---

TEST(OperationsPaletteTest, CopyFromIntoPaletteTargetsMatchesNearestOrDiffusion) {
  struct Case {
    const char* name;
    TBitCount bits;
    TPaletteIdent kind;
    bool dither;
    int w, h;  // target size; the source is 9 x 5
  };
  // The 9 x 5 targets match the source and need no scaling. The others enlarge one axis and shrink
  // the other, 13 x 4 and 12 x 3 across and 6 x 7 down, so diffusion has to work on resampled
  // rows.
  const Case cases[] = {
      {"gray256", TBitCount::bc8, TPaletteIdent::pGray256, false, 9, 5},
      {"gray256 dither", TBitCount::bc8, TPaletteIdent::pGray256, true, 9, 5},
      {"black/white", TBitCount::bc1, TPaletteIdent::pBlackWhite, false, 9, 5},
      {"black/white dither", TBitCount::bc1, TPaletteIdent::pBlackWhite, true, 9, 5},
      {"gray256 dither stretched", TBitCount::bc8, TPaletteIdent::pGray256, true, 13, 4},
      {"black/white dither stretched", TBitCount::bc1, TPaletteIdent::pBlackWhite, true, 6, 7},
      {"sys16 stretched", TBitCount::bc4, TPaletteIdent::pSys16, false, 12, 3},
  };
  TPixelGraphic source;
  Fill24(source, 9, 5, Gradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The colours the copy must store: the resampled picture, as a true-colour copy gives it.
    TPixelGraphic resampled;
    // The reference comes from the same stretch into a 24-bit target, so this test checks the
    // conversion to the palette and relies on the stretch tests for the resampling. Neither image
    // sets a stretch mode, so both use the same default.
    Fill24(resampled, c.w, c.h, [](int, int) { return kMarker; });
    resampled.CopyFrom(source);
    TPixelGraphic target, expected;
    MakePaletteImage(target, c.w, c.h, c.bits, c.kind, c.dither);
    MakePaletteImage(expected, c.w, c.h, c.bits, c.kind, c.dither);
    target.CopyFrom(source);
    auto at = [&](int x, int y) { return resampled.Pixels(x, y); };
    // Diffusion depends on the order of the pixels and goes through the serpentine helper. Without
    // it the pixels are independent, and SetPixels finds the nearest entry for each in whatever
    // order.
    if (c.dither) {
      DitherByHand(expected, 0, 0, c.w, c.h, at);
    } else {
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          expected.SetPixels(x, y, at(x, y));
    }
    EXPECT_EQ(RawOf(target), RawOf(expected));
  }
}

TEST(OperationsPaletteTest, DiffusionIsVisibleInTheResult) {
  // Greys land exactly on a 256-grey palette; a flat mid grey mixes black and white.
  TPixelGraphic greys, gray256;
  // Greys run from 0 to 15 * 16 + 2 = 242 and each has its own entry in the palette. There's no
  // rounding error to pass on, so the index must equal the grey value although dithering is
  // switched on.
  Fill24(greys, 16, 3, [](int x, int y) { return Gray(static_cast<uint32_t>(x * 16 + y)); });
  MakePaletteImage(gray256, 16, 3, TBitCount::bc8, TPaletteIdent::pGray256, true);
  gray256.CopyFrom(greys);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(gray256.PixelIndex(x, y), static_cast<uint32_t>(x * 16 + y));

  TPixelGraphic flat, bw;
  Fill24(flat, 16, 4, [](int, int) { return Gray(128); });
  MakePaletteImage(bw, 16, 4, TBitCount::bc1, TPaletteIdent::pBlackWhite, true);
  bw.CopyFrom(flat);
  const std::vector<uint32_t> raw = RawOf(bw);
  const auto whites = std::count(raw.begin(), raw.end(), 1u);
  // Nearest matching alone would turn the flat grey into one colour, giving 0 or 64 white pixels
  // out of 64. The wide limits rule that out without fixing the exact pattern.
  EXPECT_GT(whites, 10);
  EXPECT_LT(whites, 54);
}

// --- Progress and abort ---

struct ProgressCase {
  // `prepare` brings a target into its starting state and `run` performs the operation under test.
  // They're separate so that the event log can be attached between them, and so that the abort
  // test can prepare two equal targets.
  const char* name;
  std::function<void(TPixelGraphic& target)> prepare;
  std::function<void(TPixelGraphic& target)> run;
  // The expected number of progress reports. The abort test leaves this and the next field at 0
  // and false, since it doesn't read them.
  int reports;
  bool leadingChange;  // the operation resizes the target first, which notifies on its own
};

TEST(OperationsProgressTest, OneReportPerRowBetweenStartAndEndThenChange) {
  TPixelGraphic source24, source8, source75;
  Fill24(source24, 4, 3, Tag);
  FillTagged8(source8, 4, 3);
  Fill24(source75, 7, 5, Tag);
  // Counts are those of the rows written: a 4 x 3 image turned by 90 degrees has 4 rows, and 7 x 5
  // turned by 30 degrees needs 9. MirrorVertical reports columns, so a 6 x 2 image gives 6. The
  // stretch sizes differ from the source and CopyRect has a palette source, because plain 24-bit
  // copies report no rows.
  const ProgressCase cases[] = {
      {"StretchCopy 24-bit", [](TPixelGraphic& t) { Fill24(t, 5, 6, Tag); },
       [&](TPixelGraphic& t) { t.CopyFrom(source24); }, 6, false},
      {"StretchCopy palette",
       [](TPixelGraphic& t) {
         MakePaletteImage(t, 3, 4, TBitCount::bc8, TPaletteIdent::pGray256, true);
       },
       [&](TPixelGraphic& t) { t.CopyFrom(source24); }, 4, false},
      {"CopyRect palette source", [](TPixelGraphic& t) { Fill24(t, 4, 3, Tag); },
       [&](TPixelGraphic& t) { t.CopyRect(0, 0, source8, 0, 0, 4, 3); }, 3, false},
      {"CopyRect clipped rows", [](TPixelGraphic& t) { Fill24(t, 4, 5, Tag); },
       [&](TPixelGraphic& t) { t.CopyRect(0, 2, source8, 0, 0, 4, 9); }, 3, false},
      {"Rotate 90", [](TPixelGraphic& t) { Fill24(t, 1, 1, Tag); },
       [&](TPixelGraphic& t) { t.Rotate(source24, 90, true); }, 4, false},
      {"Rotate 30", [](TPixelGraphic& t) { Fill24(t, 1, 1, Tag); },
       [&](TPixelGraphic& t) { t.Rotate(source75, 30, true); }, 9, false},
      {"MirrorHorizontal", [](TPixelGraphic& t) { Fill24(t, 3, 5, Tag); },
       [](TPixelGraphic& t) { t.MirrorHorizontal(); }, 5, false},
      {"MirrorVertical", [](TPixelGraphic& t) { Fill24(t, 6, 2, Tag); },
       [](TPixelGraphic& t) { t.MirrorVertical(); }, 6, false},
      {"MakeBorder", [](TPixelGraphic& t) { Fill24(t, 4, 3, Tag); },
       [&](TPixelGraphic& t) { t.MakeBorder(source24, false, 2, kMarker); }, 3, true},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic target;
    c.prepare(target);
    EventLog log;
    log.Attach(target);
    c.run(target);
    std::vector<std::string> expected = RowEvents(c.reports);
    // MakeBorder notifies once for its resize, before "start", even though the target already has
    // the source's size.
    if (c.leadingChange) expected.insert(expected.begin(), "change");
    EXPECT_EQ(log.events, expected);
  }
}

// Rows whose source row is missing are skipped, and progress counts only the rows written.
TEST(OperationsProgressTest, StepsCountOnlyHandledRows) {
  TPixelGraphic source;
  FillTagged8(source, 4, 3);
  {
    SCOPED_TRACE("CopyRect, source rectangle starting two rows above the source");
    TPixelGraphic target;
    Fill24(target, 4, 5, [](int, int) { return kMarker; });
    EventLog log;
    log.Attach(target);
    target.CopyRect(0, 0, source, 0, -2, 4, 5);  // target rows 2..4 handled
    // Both the step and the maximum leave out the two skipped rows: the reports are 0/2, 1/2, 2/2
    // and not 2/4 to 4/4. The number of usable rows must therefore be known before the first
    // report.
    EXPECT_EQ(log.events, RowEvents(3));
  }
  {
    SCOPED_TRACE("StretchCopy, source rectangle reaching below the source");
    TPixelGraphic target;
    Fill24(target, 2, 4, [](int, int) { return kMarker; });
    target.SetStretchMode(TStretchMode::smFast);
    EventLog log;
    log.Attach(target);
    target.StretchCopy(0, 0, 2, 4, source, 0, 1, 4, 4);  // source rows 1, 2 exist: target rows 0..1
    EXPECT_EQ(log.events, RowEvents(2));
  }
}

TEST(OperationsProgressTest, AbortLeavesLaterRowsUnchanged) {
  TPixelGraphic source24, source8, square;
  Fill24(source24, 7, 5, Tag);
  FillTagged8(source8, 7, 5);
  Fill24(square, 5, 5, Tag);
  auto prefilled = [](TPixelGraphic& t, int w, int h) {
    Fill24(t, w, h, [](int, int) { return kMarker; });
  };
  // These cases write from row 0 to the last row and keep the target's size, so a step number
  // equals a row number and the picture before and after can be compared pixel by pixel. For
  // Rotate 90 this is why enlarging is off and the images are square.
  const ProgressCase cases[] = {
      {"StretchCopy", [&](TPixelGraphic& t) { prefilled(t, 9, 6); },
       [&](TPixelGraphic& t) { t.CopyFrom(source24); }, 0, false},
      {"StretchCopy dithered",
       [](TPixelGraphic& t) {
         MakePaletteImage(t, 9, 6, TBitCount::bc4, TPaletteIdent::pSys16, true);
       },
       [&](TPixelGraphic& t) { t.CopyFrom(source24); }, 0, false},
      {"CopyRect", [&](TPixelGraphic& t) { prefilled(t, 7, 5); },
       [&](TPixelGraphic& t) { t.CopyRect(0, 0, source8, 0, 0, 7, 5); }, 0, false},
      {"Rotate 90", [&](TPixelGraphic& t) { prefilled(t, 5, 5); },
       [&](TPixelGraphic& t) { t.Rotate(square, 90, false); }, 0, false},
      {"Rotate 30", [&](TPixelGraphic& t) { prefilled(t, 7, 5); },
       [&](TPixelGraphic& t) { t.Rotate(source24, 30, false); }, 0, false},
      {"MirrorHorizontal", [](TPixelGraphic& t) { Fill24(t, 6, 5, Tag); },
       [](TPixelGraphic& t) { t.MirrorHorizontal(); }, 0, false},
      // The resize clears the picture; the rows not reached stay cleared.
      {"MakeBorder", [](TPixelGraphic& t) { t.SetSize(7, 5, TBitCount::bc24); },
       [&](TPixelGraphic& t) { t.MakeBorder(source24, true, 3, kMarker); }, 0, false},
  };
  const int abortAt = 1;
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic full, aborted;
    c.prepare(full);
    c.prepare(aborted);
    // Taken after `prepare` and before the handlers are attached; this is what the rows after the
    // abort must still hold. For MakeBorder it's the cleared picture, which equals what its resize
    // leaves.
    const std::vector<uint32_t> before = RawOf(aborted);
    c.run(full);
    EventLog log;
    log.abortAt = abortAt;
    log.Attach(aborted);
    c.run(aborted);
    // The report comes after its row is written, and no further one may follow the abort. With
    // abortAt = 1 there are two reports and rows 0 and 1 are finished.
    EXPECT_EQ(log.ProgressCalls(), abortAt + 1);
    const std::vector<uint32_t> done = RawOf(full), now = RawOf(aborted);
    const int w = full.Width();
    for (size_t i = 0; i < now.size(); ++i) {
      const int y = static_cast<int>(i) / w;
      // Finished rows must equal those of a full run, the dithered ones included, so aborting may
      // not alter rows that are already done. Position i belongs to row i / w, as RawOf lists the
      // image row by row.
      EXPECT_EQ(now[i], y <= abortAt ? done[i] : before[i]) << "pixel " << i % w << "," << y;
    }
  }
}

// --- Source and target the same image ---

TEST(OperationsTest, OperatingOnItselfReadsAnUnchangedCopy) {
  struct Case {
    const char* name;
    std::function<void(TPixelGraphic& g)> onSelf;
    std::function<void(TPixelGraphic& g, const TPixelGraphic& copy)> onCopy;
  };
  // Each pair makes the same call, once with the image as its own source and once with an equal
  // but separate source. In the shifted copy, for example, (1, 1) receives (0, 0) but is also the
  // source of (2, 2), so writing in place from the top would spread wrong pixels.
  const Case cases[] = {
      {"CopyRect shifted", [](TPixelGraphic& g) { g.CopyRect(1, 1, g, 0, 0, 4, 3); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.CopyRect(1, 1, s, 0, 0, 4, 3); }},
      {"StretchCopy equal sizes",
       [](TPixelGraphic& g) { g.StretchCopy(0, 1, 4, 3, g, 1, 0, 4, 3); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.StretchCopy(0, 1, 4, 3, s, 1, 0, 4, 3); }},
      {"StretchCopy enlarged", [](TPixelGraphic& g) { g.StretchCopy(0, 0, 5, 4, g, 1, 1, 3, 2); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.StretchCopy(0, 0, 5, 4, s, 1, 1, 3, 2); }},
      {"Rotate 90", [](TPixelGraphic& g) { g.Rotate(g, 90, true); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.Rotate(s, 90, true); }},
      {"Rotate 20", [](TPixelGraphic& g) { g.Rotate(g, 20, false); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.Rotate(s, 20, false); }},
      {"MakeBorder", [](TPixelGraphic& g) { g.MakeBorder(g, false, 2, kMarker); },
       [](TPixelGraphic& g, const TPixelGraphic& s) { g.MakeBorder(s, false, 2, kMarker); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic self, other, copy;
    Fill24(self, 5, 4, Tag);
    Fill24(other, 5, 4, Tag);
    Fill24(copy, 5, 4, Tag);
    c.onSelf(self);
    c.onCopy(other, copy);
    // Rotate 90 turns 5 x 4 into 4 x 5, so the source has to be kept before the target is resized.
    // The width is compared first because PixelsOf loses the shape.
    EXPECT_EQ(self.Width(), other.Width());
    EXPECT_EQ(PixelsOf(self), PixelsOf(other));
  }
}

// --- Rotate ---

// Where target (x, y) takes its pixel in an enlarged quarter turn by k x 90 degrees clockwise.
std::pair<int, int> QuarterSource(int k, int x, int y, int sw, int sh) {
  // The lookup runs from target to source. For a clockwise turn of a 4 x 3 image, target (0, 0)
  // shows source (0, 2), the bottom left corner. For k = 1 and k = 3 the target is sh wide and sw
  // high, which keeps these positions inside the source.
  switch (k) {
    case 1:
      return {y, sh - 1 - x};
    case 2:
      return {sw - 1 - x, sh - 1 - y};
    case 3:
      return {sw - 1 - y, x};
    default:
      return {x, y};
  }
}

TEST(RotateTest, QuarterTurnsWithEnlargeMoveEveryPixelExactlyOnce) {
  const std::pair<int, int> sizes[] = {{4, 3}, {5, 3}, {4, 4}, {1, 1}, {2, 7}, {3, 8}};
  // Angles are reduced to whole turns modulo 4, negative ones included: 990 is two full turns plus
  // 270, so k = 3, and -270 is the same as 90.
  const std::pair<double, int> angles[] = {{0, 0},   {90, 1},  {180, 2},  {270, 3}, {-90, 3},
                                           {450, 1}, {360, 0}, {-180, 2}, {990, 3}, {-270, 1}};
  // Quarter turns must be exact in both settings. If they were blended like other angles, the tags
  // would mix and the comparison would fail.
  for (bool interpolation : {true, false}) {
    for (auto [sw, sh] : sizes) {
      TPixelGraphic source;
      Fill24(source, sw, sh, Tag);
      for (auto [angle, k] : angles) {
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " by " << angle
                                        << (interpolation ? " interpolated" : ""));
        TPixelGraphic target;
        Fill24(target, 2, 2, [](int, int) { return kMarker; });
        target.SetRotateInterpolation(interpolation);
        target.Rotate(source, angle, true);
        EXPECT_EQ(target.RotateInterpolation(), interpolation);
        // An odd number of quarter turns swaps width and height. The test stops here on a wrong
        // size, as QuarterSource would then point outside the source.
        ASSERT_EQ(target.Width(), k % 2 ? sh : sw);
        ASSERT_EQ(target.Height(), k % 2 ? sw : sh);
        Colors seen;
        for (int y = 0; y < target.Height(); ++y)
          for (int x = 0; x < target.Width(); ++x) {
            const auto [sx, sy] = QuarterSource(k, x, y, sw, sh);
            EXPECT_EQ(target.Pixels(x, y), Tag(sx, sy)) << x << "," << y;
            seen.push_back(target.Pixels(x, y));
          }
        // Tags are distinct, so equal sorted lists mean that each source pixel appears once and
        // none is lost or doubled. This holds without trusting QuarterSource.
        Colors all = PixelsOf(source);
        std::sort(all.begin(), all.end());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, all);
      }
    }
  }
}

TEST(RotateTest, QuarterTurnsWithoutEnlargeAreCentredAndKeepUncoveredPixels) {
  // Each entry names the source pixel y * sw + x a target pixel shows, -1 where the target
  // keeps its contents. With sizes of different parity the sampled source position rounds
  // down, toward the source's top left.
  struct Case {
    int sw, sh, tw, th;
    double angle;
    // Row by row, tw entries to a row. Entry 7 with a source 3 wide stands for column 7 % 3 = 1
    // and row 7 / 3 = 2.
    std::vector<int> grid;
  };
  // If the sizes differ by an odd number, the spare row and column can't be shared evenly, and
  // their side changes with the angle. A 2 x 2 source in a 3 x 3 target leaves the top and left
  // free at 0 degrees, the top and right at 90, and the bottom and right at 180.
  const Case cases[] = {
      {2, 2, 3, 3, 0, {-1, -1, -1, -1, 0, 1, -1, 2, 3}},
      {2, 2, 3, 3, 90, {-1, -1, -1, 2, 0, -1, 3, 1, -1}},
      {2, 2, 3, 3, 180, {3, 2, -1, 1, 0, -1, -1, -1, -1}},
      {2, 2, 3, 3, 270, {-1, 1, 3, -1, 0, 2, -1, -1, -1}},
      {3, 3, 2, 2, 0, {0, 1, 3, 4}},
      {3, 3, 2, 2, 180, {4, 3, 1, 0}},
      {4, 4, 2, 2, 90, {9, 5, 10, 6}},
      {3, 2, 4, 4, 90, {-1, -1, -1, -1, -1, 3, 0, -1, -1, 4, 1, -1, -1, 5, 2, -1}},
      {3, 3, 5, 5, -90, {-1, -1, -1, -1, -1, -1, 2,  5,  8,  -1, -1, 1, 4,
                         7,  -1, -1, 0,  3,  6,  -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th << " by " << c.angle);
    TPixelGraphic source, target;
    Fill24(source, c.sw, c.sh, Tag);
    Fill24(target, c.tw, c.th, [](int, int) { return kMarker; });
    target.Rotate(source, c.angle, false);
    ASSERT_EQ(target.Width(), c.tw);
    ASSERT_EQ(target.Height(), c.th);
    Colors expected;
    for (int i : c.grid)
      expected.push_back(i < 0 ? kMarker : Tag(i % c.sw, i / c.sw));
    EXPECT_EQ(PixelsOf(target), expected);
  }
}

TEST(RotateTest, QuarterTurnsOfPaletteImages) {
  {
    // Palette source into a true-colour target, both through rows and through columns.
    TPixelGraphic source;
    FillTagged8(source, 4, 3);
    for (auto [angle, k] : {std::pair{90.0, 1}, {180.0, 2}, {270.0, 3}}) {
      SCOPED_TRACE(angle);
      TPixelGraphic target;
      // The target has no size of its own yet, and Rotate with enlarging gives it one. CopyRect
      // and StretchCopy differ here: they leave an empty target alone.
      target.Rotate(source, angle, true);
      for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
          const auto [sx, sy] = QuarterSource(k, x, y, 4, 3);
          EXPECT_EQ(target.Pixels(x, y), Tag(sx, sy)) << x << "," << y;
        }
    }
  }
  {
    // System colours into a 16-colour target: indexes survive exactly, dithering or not.
    TPixelGraphic sys, source;
    sys.SetSize(1, 1, TBitCount::bc4);
    sys.SetPaletteIdent(TPaletteIdent::pSys16);
    // The 15 pixels use the system colours 0 to 14 once each. Since each colour is in the target
    // palette, there's no error to diffuse, and the dithered run must give the same indexes as the
    // nearest one.
    Fill24(source, 5, 3, [&](int x, int y) { return sys.PaletteColors((x + 5 * y) % 16); });
    for (bool dither : {false, true}) {
      SCOPED_TRACE(dither ? "dither" : "nearest");
      TPixelGraphic target;
      MakePaletteImage(target, 1, 1, TBitCount::bc4, TPaletteIdent::pSys16, dither);
      target.Rotate(source, 90, true);
      ASSERT_EQ(target.Width(), 3);
      for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
          const auto [sx, sy] = QuarterSource(1, x, y, 5, 3);
          EXPECT_EQ(target.PixelIndex(x, y), static_cast<uint32_t>((sx + 5 * sy) % 16));
        }
    }
  }
}

TEST(RotateTest, EnlargedSizeHoldsTheTurnedCorners) {
  struct Case {
    int sw, sh;
    double angle;
    int tw, th;
  };
  // The corners turn by the same map that samples the source; the size spans the floor of the
  // smallest to the ceiling of the largest turned coordinate.
  const Case cases[] = {
      {7, 5, 30, 9, 9},    // x from 0 to 8.56, y from -3.5 to 4.33
      {7, 5, -30, 10, 8},  // x from -2.5 to 6.06, y from 0 to 7.83
      {4, 4, 45, 6, 6},
      {10, 1, 60, 6, 10},  // x from 0 to 5.87, y from -8.66 to 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " by " << c.angle);
    TPixelGraphic source, target;
    Fill24(source, c.sw, c.sh, Tag);
    // An 8-bit target with a 24-bit source shows that the resize keeps the target's own format.
    target.SetSize(1, 1, TBitCount::bc8);
    target.SetPaletteIdent(TPaletteIdent::pGray256);
    target.Rotate(source, c.angle, true);
    EXPECT_EQ(target.Width(), c.tw);
    EXPECT_EQ(target.Height(), c.th);
    EXPECT_EQ(target.BitCount(), TBitCount::bc8);
  }
}

TEST(RotateTest, FortyFiveDegreesLeaveTheCornersOfASameSizeTarget) {
  // Odd sizes have a centre pixel and even sizes have their centre between pixels, and the sides
  // also differ in two entries, so rounding around the centre is tried in several ways.
  const std::pair<int, int> sizes[] = {{9, 9}, {10, 10}, {16, 12}, {11, 14}};
  for (bool interpolation : {true, false}) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << (interpolation ? " interpolated" : ""));
      TPixelGraphic source, target;
      // With a single colour, blending inside the picture gives that colour again. The centre
      // check therefore holds with and without interpolation.
      Fill24(source, w, h, [](int, int) { return RGB(200, 150, 100); });
      Fill24(target, w, h, [](int, int) { return kMarker; });
      target.SetRotateInterpolation(interpolation);
      target.Rotate(source, 45, false);
      // In a 9 x 9 image a corner pixel is 4 * 1.41 = 5.66 away from the centre, while the square
      // turned by 45 degrees reaches just 4.5 in that direction. The corners must keep the marker
      // in full, not a blend.
      EXPECT_EQ(target.Pixels(0, 0), kMarker);
      EXPECT_EQ(target.Pixels(w - 1, 0), kMarker);
      EXPECT_EQ(target.Pixels(0, h - 1), kMarker);
      EXPECT_EQ(target.Pixels(w - 1, h - 1), kMarker);
      EXPECT_EQ(target.Pixels(w / 2, h / 2), RGB(200, 150, 100));
    }
  }
}

TEST(RotateTest, NearestSamplingWhenInterpolationIsOff) {
  TPixelGraphic source, target;
  Fill24(source, 9, 9, Tag);
  Fill24(target, 9, 9, [](int, int) { return kMarker; });
  target.SetRotateInterpolation(false);
  target.Rotate(source, 45, false);
  EXPECT_FALSE(target.RotateInterpolation());
  // Clockwise: the pixel up and to the right of the centre lands right of it.
  EXPECT_EQ(target.Pixels(4, 4), Tag(4, 4));
  // One step right of the centre is looked up at (0.71, -0.71) in the source, which rounds to one
  // right and one up: (5, 3). One step down is looked up at (0.71, 0.71), so (5, 5).
  EXPECT_EQ(target.Pixels(5, 4), Tag(5, 3));
  EXPECT_EQ(target.Pixels(4, 5), Tag(5, 5));
  // A colour that's neither the marker nor in the source could come from blending alone, so this
  // loop shows that pixels are taken whole.
  const Colors sourceColors = PixelsOf(source);
  for (TColor c : PixelsOf(target))
    EXPECT_TRUE(c == kMarker ||
                std::find(sourceColors.begin(), sourceColors.end(), c) != sourceColors.end())
        << std::hex << c;
}

TEST(RotateTest, BilinearEdgesBlendWithTheTargetsOwnColour) {
  const TColor fill = RGB(0, 100, 255), paint = RGB(240, 20, 0);
  TPixelGraphic source, target;
  Fill24(source, 9, 9, [&](int, int) { return paint; });
  Fill24(target, 9, 9, [&](int, int) { return fill; });
  target.Rotate(source, 30, false);
  // Interpolation was not switched on here, so this line also pins that it's the default.
  EXPECT_TRUE(target.RotateInterpolation());
  EXPECT_EQ(target.Pixels(4, 4), paint);
  EXPECT_EQ(target.Pixels(5, 4), paint);
  EXPECT_EQ(target.Pixels(0, 0), fill);
  // Red rises from fill to paint while green and blue fall, so the limits must work in both
  // directions. A value outside them would mean weights that don't add up to one or a third colour
  // mixed in at the edge.
  auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  int blended = 0;
  for (TColor c : PixelsOf(target)) {
    EXPECT_TRUE(between(GetRValue(c), GetRValue(fill), GetRValue(paint)) &&
                between(GetGValue(c), GetGValue(fill), GetGValue(paint)) &&
                between(GetBValue(c), GetBValue(fill), GetBValue(paint)))
        << std::hex << c;
    // Without this count, nearest sampling would pass the test too, since its pixels are either
    // fill or paint.
    if (c != fill && c != paint) ++blended;
  }
  EXPECT_GT(blended, 0);
}

TEST(RotateTest, FreeAngleIntoPaletteTarget) {
  TPixelGraphic source, target;
  Fill24(source, 9, 9, [](int, int) { return Gray(120); });
  MakePaletteImage(target, 9, 9, TBitCount::bc8, TPaletteIdent::pGray256, false);
  target.SetRotateInterpolation(false);
  target.Rotate(source, 45, false);
  EXPECT_EQ(target.PixelIndex(4, 4), 120u);
  // The target was not filled after its size was set. The turned picture misses the corners, so
  // they keep the index 0 that SetSize leaves.
  EXPECT_EQ(target.PixelIndex(0, 0), 0u);
  EXPECT_EQ(target.PixelIndex(8, 8), 0u);
  EXPECT_EQ(target.PaletteIdent(), TPaletteIdent::pGray256);
}

TEST(RotateTest, NotifiesChangeOnceAtTheEnd) {
  TPixelGraphic source, target;
  Fill24(source, 3, 2, Tag);
  EventLog log;
  log.Attach(target);
  target.Rotate(source, 90, true);  // resizes, which must not notify on its own
  // A 3 x 2 image turned by 90 degrees has 3 rows. The list starts with "start", in contrast to
  // MakeBorder, whose resize puts a change in front.
  EXPECT_EQ(log.events, RowEvents(3));
}

// --- Mirroring ---

// A raw value for every pixel that fits the format and differs between neighbours.
uint32_t RawPattern(TBitCount bits, int x, int y) {
  // The remainders keep Tag within its range, though they repeat after nine columns. Mixing the
  // column number into the third byte tells those repeats apart; columns go up to 140 here, so the
  // value stays within 24 bits.
  if (bits == TBitCount::bc24) return Tag(x % 9, y % 9) ^ static_cast<uint32_t>(x << 16);
  // The mask keeps the low bits that fit the depth: in 4-bit images (3, 1) gives 15 + 3 + 1 + 1 =
  // 20, stored as 4. Without x / 3 a 1-bit row would alternate strictly, and one of odd width
  // would look the same after mirroring. With it, row 0 at width 11 is 1,0,1,1,0,1,1,0,1,1,0,
  // which does change.
  const uint32_t mask = (1u << BitsOf(bits)) - 1;
  return static_cast<uint32_t>(x * 5 + y * 3 + 1 + x / 3) & mask;
}

// Pixels are stored through SetPixelIndex, without a search for the nearest colour, so what is
// read back with PixelIndex can be compared with RawPattern directly. A 24-bit image gets no
// palette kind.
void FillRaw(TPixelGraphic& g, int w, int h, TBitCount bits) {
  g.SetSize(w, h, bits);
  switch (bits) {
    case TBitCount::bc1:
      g.SetPaletteIdent(TPaletteIdent::pBlackWhite);
      break;
    case TBitCount::bc4:
      g.SetPaletteIdent(TPaletteIdent::pSys16);
      break;
    case TBitCount::bc8:
      g.SetPaletteIdent(TPaletteIdent::pGray256);
      break;
    case TBitCount::bc24:
      break;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, RawPattern(bits, x, y));
}

constexpr TBitCount kAllBits[] = {TBitCount::bc1, TBitCount::bc4, TBitCount::bc8, TBitCount::bc24};

TEST(MirrorTest, ReversesRawValuesAndKeepsThePalette) {
  for (TBitCount bits : kAllBits) {
    // With 8 pixels to a byte at 1 bit and 2 at 4 bits, these lengths include full bytes, one
    // pixel more than a full byte, and odd counts that leave a byte partly used. There the padding
    // must not be mirrored into the picture.
    for (int n : {1, 2, 3, 8, 9, 17}) {
      SCOPED_TRACE(testing::Message() << BitsOf(bits) << " bits, " << n);
      TPixelGraphic h, v;
      FillRaw(h, n, 3, bits);
      FillRaw(v, 3, n, bits);
      // One saved palette serves for both images, because FillRaw gives images of the same depth
      // the same palette kind.
      const std::vector<TColor> palette(h.Palette().begin(), h.Palette().end());
      // MirrorHorizontal reverses the columns within each row and MirrorVertical the order of the
      // rows. The tested length n is therefore the width of `h` and the height of `v`.
      h.MirrorHorizontal();
      v.MirrorVertical();
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < 3; ++b) {
          EXPECT_EQ(h.PixelIndex(a, b), RawPattern(bits, n - 1 - a, b)) << a << "," << b;
          EXPECT_EQ(v.PixelIndex(b, a), RawPattern(bits, b, n - 1 - a)) << b << "," << a;
        }
      EXPECT_EQ(std::vector<TColor>(h.Palette().begin(), h.Palette().end()), palette);
      EXPECT_EQ(std::vector<TColor>(v.Palette().begin(), v.Palette().end()), palette);
    }
  }
}

TEST(MirrorTest, EmptyImageFiresNothing) {
  TPixelGraphic g;
  EventLog log;
  log.Attach(g);
  g.MirrorHorizontal();
  g.MirrorVertical();
  EXPECT_TRUE(log.events.empty());
}

TEST(MirrorTest, AbortInMirrorVerticalLeavesLaterColumnsUnchanged) {
  // Wide enough for several internal bands, with aborts inside, at the end of and after a band.
  for (TBitCount bits : kAllBits) {
    // Steps are column numbers here. The last value, 140, is the last column of the image, so that
    // abort comes after the work is done and the whole picture must be mirrored.
    for (int abortAt : {0, 5, 7, 8, 62, 63, 64, 69, 140}) {
      SCOPED_TRACE(testing::Message() << BitsOf(bits) << " bits, abort at " << abortAt);
      const int w = 141, h = 5;
      TPixelGraphic g;
      FillRaw(g, w, h, bits);
      EventLog log;
      log.abortAt = abortAt;
      log.Attach(g);
      g.MirrorVertical();
      EXPECT_EQ(log.ProgressCalls(), abortAt + 1);
      // An error would usually hit many pixels, so the first one is reported by position and the
      // rest are just counted. Columns up to abortAt must be mirrored over their full height and
      // later ones untouched; a column with one half swapped fails either way.
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (g.PixelIndex(x, y) != RawPattern(bits, x, x <= abortAt ? h - 1 - y : y) &&
              wrong++ == 0)
            ADD_FAILURE() << "first wrong pixel " << x << "," << y;
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(MirrorTest, AbortInMirrorHorizontalLeavesLaterRowsUnchanged) {
  for (TBitCount bits : kAllBits) {
    SCOPED_TRACE(BitsOf(bits));
    TPixelGraphic g;
    FillRaw(g, 11, 6, bits);
    EventLog log;
    // Rows 0 to 2 are reversed over their full width and rows 3 to 5 stay as drawn, so here the
    // unit of work is the row.
    log.abortAt = 2;
    log.Attach(g);
    g.MirrorHorizontal();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x)
        EXPECT_EQ(g.PixelIndex(x, y), RawPattern(bits, y <= 2 ? 10 - x : x, y)) << x << "," << y;
  }
}

// --- MakeBorder ---

TEST(BorderTest, NarrowBordersAndTinyImagesOnlyFill) {
  struct Case {
    int w, h, border;
  };
  // The fade runs over border - 1 steps, so a border of 1 has none, and 0 or less gives no border
  // to fade. Sides of 2 pixels are too small for one as well. In these cases the target takes the
  // source's size but none of its pixels.
  const Case cases[] = {{6, 5, 1}, {6, 5, 0}, {6, 5, -3}, {2, 100, 5}, {100, 2, 5}, {2, 2, 2}};
  for (bool oval : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.w << "x" << c.h << " border " << c.border << (oval ? " oval" : ""));
      TPixelGraphic source, target;
      Fill24(source, c.w, c.h, Tag);
      EventLog log;
      log.Attach(target);
      target.MakeBorder(source, oval, c.border, kMarker);
      EXPECT_EQ(target.Width(), c.w);
      EXPECT_EQ(target.Height(), c.h);
      EXPECT_EQ(PixelsOf(target), Colors(static_cast<size_t>(c.w * c.h), kMarker));
      EXPECT_EQ(log.ProgressCalls(), 0);
      EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "start"), 0);
      // The resize may notify on its own before the fill, so the test looks at the last event and
      // not at the whole list.
      EXPECT_EQ(log.events.back(), "change");
    }
  }
}

TEST(BorderTest, RectangleFadesRowsThenColumns) {
  const TColor paint = RGB(200, 100, 40), color = RGB(10, 250, 90);
  // A border of 5 fades in quarters: at distance d from the edge the level is 1024 * (4 - d) / 4,
  // so 1024, 768, 512, 256 and finally 0. With H = 10 the bottom border is rows 5 to 9, of which
  // row 5 has level 0.
  const int W = 11, H = 10, w = 5;
  TPixelGraphic source, target;
  Fill24(source, W, H, [&](int, int) { return paint; });
  target.MakeBorder(source, false, w, color);
  ASSERT_EQ(target.Width(), W);
  struct Case {
    int x, y;
    TColor expected;
  };
  // Corners go through the row fade first and the column fade on its result. For red at (1, 1),
  // 200 becomes 57, and 57 toward 10 at 768 is 21.75, so 21. As both steps cut the fraction,
  // swapping them can change a value where the two levels differ.
  const Case cases[] = {
      {5, 0, color},  // outermost row
      {5, 1, Toward(paint, color, 768)},
      {5, 3, Toward(paint, color, 256)},
      {5, 4, paint},  // the border's inner row
      {5, 5, paint},
      {5, 6, Toward(paint, color, 256)},  // bottom border: rows 6..9
      {5, 9, color},
      {0, 5, color},  // outermost columns
      {10, 5, color},
      {2, 5, Toward(paint, color, 512)},
      {7, 5, Toward(paint, color, 256)},
      {0, 0, color},
      {1, 1, Toward(Toward(paint, color, 768), color, 768)},  // corners get both
      {9, 2, Toward(Toward(paint, color, 512), color, 768)},
      {6, 8, Toward(paint, color, 768)},  // bottom rows only, no column blend
  };
  for (const Case& c : cases)
    EXPECT_EQ(target.Pixels(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(BorderTest, OvalKeepsTheCentreAndFillsTheCorners) {
  const TColor paint = RGB(200, 100, 40), color = RGB(10, 250, 90);
  TPixelGraphic source, target;
  Fill24(source, 21, 15, [&](int, int) { return paint; });  // semi-axes 10 and 7
  target.MakeBorder(source, true, 4, color);
  struct Case {
    int x, y;
    TColor expected;
  };
  // As in the rectangle the ramp is border - 1 long, here 3. Points on or outside the ellipse take
  // the border colour in full, and (6, 7), four columns in from the left, is already untouched.
  const Case cases[] = {
      {10, 7, paint},
      {6, 7, paint},
      {0, 0, color},
      {20, 0, color},
      {0, 14, color},
      {20, 14, color},
      {0, 7, color},  // on the ellipse: distance 0
      {10, 0, color},
      {1, 7, Toward(paint, color, 738)},  // distance sqrt(0.7): floor((3 - 0.837) * 1024 / 3)
  };
  for (const Case& c : cases)
    EXPECT_EQ(target.Pixels(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(BorderTest, PaletteTargetStoresNearestEntries) {
  TPixelGraphic source, target;
  Fill24(source, 7, 7, [](int, int) { return Gray(200); });
  // MakeBorder takes the size from the source but keeps the target's depth and palette, so a 1 x 1
  // target is enough to choose the format.
  MakePaletteImage(target, 1, 1, TBitCount::bc8, TPaletteIdent::pGray256, false);
  target.MakeBorder(source, false, 3, Gray(0));
  EXPECT_EQ(target.BitCount(), TBitCount::bc8);
  EXPECT_EQ(target.PaletteIdent(), TPaletteIdent::pGray256);
  EXPECT_EQ(target.PixelIndex(3, 0), 0u);
  EXPECT_EQ(target.PixelIndex(3, 1), 100u);  // halfway to black
  EXPECT_EQ(target.PixelIndex(3, 3), 200u);
  // A border of 3 has the levels 1024, 512 and 0. At (1, 1) the row fade halves 200 to 100 and the
  // column fade halves that to 50.
  EXPECT_EQ(target.PixelIndex(1, 1), 50u);

  // With diffusion the result equals diffusing the true-colour border by hand.
  TPixelGraphic truecolor, dithered, expected;
  truecolor.MakeBorder(source, true, 3, Gray(0));
  MakePaletteImage(dithered, 7, 7, TBitCount::bc1, TPaletteIdent::pBlackWhite, true);
  MakePaletteImage(expected, 7, 7, TBitCount::bc1, TPaletteIdent::pBlackWhite, true);
  dithered.MakeBorder(source, true, 3, Gray(0));
  // The colours passed on are those after the blend, not the source's. Diffusing the source first
  // and fading afterwards would give a different pattern.
  DitherByHand(expected, 0, 0, 7, 7, [&](int x, int y) { return truecolor.Pixels(x, y); });
  EXPECT_EQ(RawOf(dithered), RawOf(expected));
}

}  // namespace
}  // namespace orv
