// Quarter turns checked against the rule they have always followed, written out plainly below:
// each target row reads its pixels one by one from a source column (or row) and goes through the
// colour store in row order. The engine's turn walks the picture in blocks for speed; every byte
// of the result, every event and the point where an abort or a bad palette index stops it must
// stay as the plain rule has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/progress_bracket.h"
#include "engine/row_store.h"

namespace orv {
namespace {

// --- The plain rule ---

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct QuarterMap {
  bool swap;       // source x follows the target row, source y the target column
  int64_t bx, sx;  // source x = bx + sx * (swap ? y : x)
  int64_t by, sy;  // source y = by + sy * (swap ? x : y)
};

// k quarter turns clockwise; centres of pixels map onto each other, shifted half a pixel toward
// the top left where the sizes differ in parity.
QuarterMap MakeMap(int k, int64_t sw, int64_t sh, int64_t tw, int64_t th) {
  switch (k) {
    case 1:
      return {true, FloorDiv(sw - th, 2), 1, FloorDiv(tw + sh - 2, 2), -1};
    case 2:
      return {false, FloorDiv(tw + sw - 2, 2), -1, FloorDiv(th + sh - 2, 2), -1};
    case 3:
      return {true, FloorDiv(th + sw - 2, 2), -1, FloorDiv(sh - tw, 2), 1};
    default:
      return {false, FloorDiv(sw - tw, 2), 1, FloorDiv(sh - th, 2), 1};
  }
}

void Inside(int64_t base, int64_t step, int64_t size, int64_t limit, int64_t& lo, int64_t& hi) {
  if (step > 0) {
    lo = -base;
    hi = size - base;
  } else {
    lo = base - size + 1;
    hi = base + 1;
  }
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, limit);
}

// A quarter turn of `source` into `t` (angle a multiple of 90), one target row at a time.
void ReferenceQuarterTurn(TPixelGraphic& t, const TPixelGraphic& source, double angle,
                          bool enlarge) {
  TPGUpdateGuard update(t);
  const int sw = source.Width(), sh = source.Height();
  const int k = static_cast<int>(((static_cast<int64_t>(angle / 90.0) % 4) + 4) % 4);
  if (enlarge) t.SetSize(k % 2 ? sh : sw, k % 2 ? sw : sh, t.BitCount());
  if (t.Empty() || source.Empty()) return;
  const QuarterMap m = MakeMap(k, sw, sh, t.Width(), t.Height());
  int64_t rowLo, rowHi, colLo, colHi;
  if (m.swap) {
    Inside(m.bx, m.sx, sw, t.Height(), rowLo, rowHi);
    Inside(m.by, m.sy, sh, t.Width(), colLo, colHi);
  } else {
    Inside(m.by, m.sy, sh, t.Height(), rowLo, rowHi);
    Inside(m.bx, m.sx, sw, t.Width(), colLo, colHi);
  }
  if (rowLo >= rowHi || colLo >= colHi) return;
  const int x0 = static_cast<int>(colLo), x1 = static_cast<int>(colHi);
  const bool bytes24 = t.BitCount() == TBitCount::bc24 && source.BitCount() == TBitCount::bc24;
  TSourceRows rows(source);
  TProgressBracket progress(t);
  TRowStore store(t);
  const int firstRow = static_cast<int>(rowLo), rowCount = static_cast<int>(rowHi - rowLo);
  for (int y = firstRow; y < rowHi; ++y) {
    store.BeginRow(y);
    if (!m.swap) {
      const uint8_t* src = rows.Row(static_cast<int>(m.by + m.sy * y));
      auto at = [&](int x) { return src + 3 * (m.bx + m.sx * x); };
      if (bytes24 && m.sx == 1) {
        std::memcpy(t.ScanLine(y) + 3 * x0, at(x0), 3 * static_cast<size_t>(x1 - x0));
      } else {
        ForColumns(x0, x1, store.Reverse(y), [&](int x) {
          const uint8_t* p = at(x);
          store.Store(x, p[2], p[1], p[0]);
        });
      }
    } else {
      const int64_t sx = m.bx + m.sx * y;
      ForColumns(x0, x1, store.Reverse(y), [&](int x) {
        const int sy = static_cast<int>(m.by + m.sy * x);
        if (bytes24) {
          const uint8_t* p = source.ScanLine(sy) + 3 * sx;
          store.Store(x, p[2], p[1], p[0]);
        } else {
          store.Store(x, rows.Color(static_cast<int>(sx), sy));
        }
      });
    }
    if (t.Progress(y - firstRow, rowCount - 1)) break;
  }
}

// --- Fixtures ---

std::mt19937& Random() {
  static std::mt19937 random(20240611);
  return random;
}

// Random storage bytes; palette pictures get indexes below `indexLimit` only.
void FillRandom(TPixelGraphic& g, int indexLimit = 256) {
  if (g.Empty()) return;
  std::uniform_int_distribution<int> byte(0, 255), index(0, indexLimit - 1);
  if (g.BitCount() == TBitCount::bc24 || indexLimit >= (1 << g.BitCountNum())) {
    uint8_t* bits = g.Bits();
    for (int64_t i = 0; i < g.ImageSize(); ++i)
      bits[i] = static_cast<uint8_t>(byte(Random()));
    return;
  }
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      g.SetPixelIndex(x, y, static_cast<uint32_t>(index(Random())));
}

struct Format {
  const char* name;
  TBitCount bits;
  TPaletteIdent kind;  // pUnknown: random colours, as many as `colors`
  int colors = 0;
  bool dither = false;
};

void Make(TPixelGraphic& g, const Format& f, int w, int h) {
  g.SetSize(w, h, f.bits);
  g.SetDither(f.dither);
  if (f.bits == TBitCount::bc24) return;
  if (f.kind != TPaletteIdent::pUnknown) {
    g.SetPaletteIdent(f.kind);
    return;
  }
  g.SetPaletteCount(f.colors);
  std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFF);
  for (int i = 0; i < f.colors; ++i)
    g.SetPaletteColor(i, color(Random()));
}

// Two targets made alike with the same random contents.
void MakeTwins(TPixelGraphic& a, TPixelGraphic& b, const Format& f, int w, int h) {
  Make(a, f, w, h);
  FillRandom(a);
  b.Assign(&a);
}

std::vector<uint8_t> Storage(const TPixelGraphic& g) {
  if (g.Empty()) return {};
  return {g.Bits(), g.Bits() + g.ImageSize()};
}

// Everything an operation fires, with the abort answered at row `abortAt`.
struct Events {
  std::vector<std::string> seen;
  int abortAt = -1;

  void Attach(TPixelGraphic& g) {
    g.OnProgressStart = [this](TPixelGraphic&) { seen.push_back("start"); };
    g.OnProgress = [this](TPixelGraphic&, int step, int max, bool& abort) {
      seen.push_back(std::to_string(step) + "/" + std::to_string(max));
      abort = step == abortAt;
    };
    g.OnProgressEnd = [this](TPixelGraphic&) { seen.push_back("end"); };
    g.OnChange = [this](TPixelGraphic&) { seen.push_back("change"); };
  }
};

// Turns `source` into twin targets by the plain rule and by the engine and compares storage,
// size and events.
void ExpectSameTurn(const TPixelGraphic& source, const Format& target, int tw, int th, double angle,
                    bool enlarge, int abortAt = -1) {
  TPixelGraphic expected, actual;
  MakeTwins(expected, actual, target, tw, th);
  Events expectedEvents, actualEvents;
  expectedEvents.abortAt = actualEvents.abortAt = abortAt;
  expectedEvents.Attach(expected);
  actualEvents.Attach(actual);
  ReferenceQuarterTurn(expected, source, angle, enlarge);
  actual.Rotate(source, angle, enlarge);
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  EXPECT_TRUE(Storage(actual) == Storage(expected));
  EXPECT_EQ(actualEvents.seen, expectedEvents.seen);
}

const double kAngles[] = {90, 180, 270, -90, 450, 0, -180};

// Target sizes beside the turned source's: equal, smaller, larger, of the other parity in one or
// both directions, wider but shorter.
const std::pair<int, int> kSizeSteps[] = {{0, 0},  {-3, -2}, {4, 6}, {1, 0},
                                          {0, -1}, {5, -4},  {-1, 3}};

// --- Cases ---

const Format kTrue{"24-bit", TBitCount::bc24, TPaletteIdent::pTrueColor};

TEST(QuarterTurnTest, TrueColourMatchesThePlainRuleForEverySizeAndTarget) {
  // Thin pictures, sizes around the blocks the turn works in, primes, a few hundred pixels.
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 37},  {37, 1},  {2, 3},   {7, 11},
                                       {15, 17}, {31, 33}, {32, 32}, {33, 31}, {63, 65},
                                       {64, 64}, {65, 63}, {97, 5},  {3, 131}, {129, 127}};
  for (auto [sw, sh] : sizes) {
    TPixelGraphic source;
    Make(source, kTrue, sw, sh);
    FillRandom(source);
    for (double angle : kAngles) {
      const bool quarter = static_cast<int>(angle / 90) % 2 != 0;
      const int turnedW = quarter ? sh : sw, turnedH = quarter ? sw : sh;
      SCOPED_TRACE(testing::Message() << sw << "x" << sh << " by " << angle);
      ExpectSameTurn(source, kTrue, 3, 2, angle, true);
      for (auto [dw, dh] : kSizeSteps) {
        const int tw = std::max(1, turnedW + dw), th = std::max(1, turnedH + dh);
        SCOPED_TRACE(testing::Message() << "into " << tw << "x" << th);
        ExpectSameTurn(source, kTrue, tw, th, angle, false);
      }
    }
  }
}

TEST(QuarterTurnTest, LargerTrueColourPictures) {
  const std::pair<int, int> sizes[] = {{300, 200}, {257, 191}};
  for (auto [sw, sh] : sizes) {
    TPixelGraphic source;
    Make(source, kTrue, sw, sh);
    FillRandom(source);
    for (double angle : {90.0, 270.0, 180.0}) {
      SCOPED_TRACE(testing::Message() << sw << "x" << sh << " by " << angle);
      ExpectSameTurn(source, kTrue, 1, 1, angle, true);
      ExpectSameTurn(source, kTrue, sh - 37, sw + 21, angle, false);
      ExpectSameTurn(source, kTrue, sh + 1, sw - 1, angle, false);
    }
  }
}

TEST(QuarterTurnTest, PaletteAndMixedDepthsMatchThePlainRule) {
  const Format gray{"gray", TBitCount::bc8, TPaletteIdent::pGray256};
  const Format special252Dither{"252 colours dithered", TBitCount::bc8, TPaletteIdent::pSpecial252,
                                0, true};
  // Without a palette an 8-bit index stands for the colour of the same number.
  const Format indexIsColor{"index as colour", TBitCount::bc8, TPaletteIdent::pTrueColor};
  const Format random8{"random 8-bit", TBitCount::bc8, TPaletteIdent::pUnknown, 200};
  const Format random8Dither{"random 8-bit dithered", TBitCount::bc8, TPaletteIdent::pUnknown, 40,
                             true};
  const Format sys16{"16 colours", TBitCount::bc4, TPaletteIdent::pSys16};
  const Format mono{"black and white", TBitCount::bc1, TPaletteIdent::pBlackWhite};
  const Format monoDither{"black and white dithered", TBitCount::bc1, TPaletteIdent::pBlackWhite, 0,
                          true};
  struct Case {
    Format source, target;
  };
  const Case cases[] = {
      {random8, random8},
      {random8, random8Dither},
      {random8, kTrue},
      {kTrue, gray},
      {kTrue, special252Dither},
      {kTrue, mono},
      {kTrue, monoDither},
      {sys16, gray},
      {mono, kTrue},
      {mono, monoDither},
      {sys16, random8Dither},
      {indexIsColor, kTrue},
  };
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {13, 1}, {33, 31}, {70, 45}};
  for (const Case& c : cases) {
    for (auto [sw, sh] : sizes) {
      TPixelGraphic source;
      Make(source, c.source, sw, sh);
      FillRandom(source, c.source.kind == TPaletteIdent::pUnknown ? c.source.colors : 256);
      for (double angle : {90.0, 270.0, 180.0, -90.0}) {
        SCOPED_TRACE(testing::Message() << c.source.name << " " << sw << "x" << sh << " into "
                                        << c.target.name << " by " << angle);
        const bool quarter = static_cast<int>(angle / 90) % 2 != 0;
        const int turnedW = quarter ? sh : sw, turnedH = quarter ? sw : sh;
        ExpectSameTurn(source, c.target, 2, 2, angle, true);
        ExpectSameTurn(source, c.target, turnedW + 3, std::max(1, turnedH - 2), angle, false);
      }
    }
  }
}

// Targets so wide that few of their rows, or only one, fit the turn's working buffer.
TEST(QuarterTurnTest, VeryWideTargets) {
  const Format grayDither{"gray dithered", TBitCount::bc8, TPaletteIdent::pGray256, 0, true};
  const std::pair<int, int> sizes[] = {{2, 180001}, {5, 100003}};
  for (auto [sw, sh] : sizes) {
    TPixelGraphic source;
    Make(source, kTrue, sw, sh);
    FillRandom(source);
    for (double angle : {90.0, 270.0}) {
      SCOPED_TRACE(testing::Message() << sw << "x" << sh << " by " << angle);
      ExpectSameTurn(source, kTrue, 1, 1, angle, true);
      ExpectSameTurn(source, grayDither, sh - 3, sw + 1, angle, false);
    }
  }
}

TEST(QuarterTurnTest, AbortStopsAfterTheSameRow) {
  TPixelGraphic source24, source8;
  Make(source24, kTrue, 90, 70);
  FillRandom(source24);
  const Format gray{"gray dithered", TBitCount::bc8, TPaletteIdent::pGray256, 0, true};
  Make(source8, gray, 90, 70);
  FillRandom(source8);
  // First row, inside a block of rows, at a block's edge, the last row.
  for (int abortAt : {0, 5, 31, 32, 63, 64, 89}) {
    for (double angle : {90.0, 270.0, 180.0}) {
      SCOPED_TRACE(testing::Message() << "abort at " << abortAt << ", by " << angle);
      ExpectSameTurn(source24, kTrue, 1, 1, angle, true, abortAt);
      ExpectSameTurn(source24, gray, 70, 90, angle, false, abortAt);
      ExpectSameTurn(source8, kTrue, 71, 88, angle, false, abortAt);
    }
  }
}

// An index past the palette has no colour: the turn fails where the plain rule fails, with the
// rows before it written.
TEST(QuarterTurnTest, IndexPastThePaletteFailsAtTheSamePixel) {
  const Format small{"8 colours", TBitCount::bc8, TPaletteIdent::pUnknown, 8};
  TPixelGraphic source;
  Make(source, small, 50, 40);
  FillRandom(source, 8);
  source.SetPixelIndex(17, 23, 200);
  for (const Format& target : {kTrue, Format{"gray", TBitCount::bc8, TPaletteIdent::pGray256}}) {
    for (double angle : {90.0, 270.0, 180.0}) {
      SCOPED_TRACE(testing::Message() << target.name << " by " << angle);
      TPixelGraphic expected, actual;
      MakeTwins(expected, actual, target, 40, 50);
      Events expectedEvents, actualEvents;
      expectedEvents.Attach(expected);
      actualEvents.Attach(actual);
      EXPECT_THROW(ReferenceQuarterTurn(expected, source, angle, false), EPGInvalidPaletteIndex);
      EXPECT_THROW(actual.Rotate(source, angle, false), EPGInvalidPaletteIndex);
      EXPECT_TRUE(Storage(actual) == Storage(expected));
      EXPECT_EQ(actualEvents.seen, expectedEvents.seen);
    }
  }
}

TEST(QuarterTurnTest, EmptySourceOrTarget) {
  TPixelGraphic empty, source;
  Make(source, kTrue, 5, 3);
  FillRandom(source);
  for (double angle : {90.0, 180.0}) {
    SCOPED_TRACE(angle);
    ExpectSameTurn(empty, kTrue, 4, 4, angle, false);
    ExpectSameTurn(empty, kTrue, 4, 4, angle, true);
    ExpectSameTurn(source, kTrue, 0, 0, angle, false);
  }
}

}  // namespace
}  // namespace orv
