// StretchCopy against a plain copy of its integer rule (64-bit sums, one division per value and
// pass), and the reciprocal division it uses instead, checked at the edges of its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/fixed_divide.h"
#include "engine/pixel_graphic.h"
#include "engine/row_resampler.h"
#include "engine/row_store.h"

namespace orv {
namespace {

// --- The reference rule ---

enum class TMethod { kSample, kLinear, kBox };

struct TTap {
  int s0 = 0, s1 = 0;
  int64_t w0 = 0, w1 = 0;
  bool valid = false;
};

struct TAxis {
  TMethod method = TMethod::kSample;
  int64_t divisor = 1;
  int64_t mid = 0;
  std::vector<TTap> taps;
};

TMethod ChooseMethod(TStretchMode mode, int source, int dest) {
  if (dest < source) {
    if (mode == TStretchMode::smMedium) return TMethod::kLinear;
    if (mode == TStretchMode::smPrecise) return TMethod::kBox;
  } else if (dest > source) {
    if (mode == TStretchMode::smPrecise) return TMethod::kLinear;
    if (mode == TStretchMode::smMedium) return TMethod::kBox;
  }
  return TMethod::kSample;
}

TTap MakeTap(TMethod method, int64_t sl, int64_t sw, int64_t dw, int64_t u, int size) {
  TTap t;
  auto inside = [size](int64_t s) { return s >= 0 && s < size; };
  int64_t s0 = 0, s1 = 0;
  switch (method) {
    case TMethod::kSample:
      s0 = s1 = sl + sw * u / dw;
      t.w0 = 1;
      t.valid = inside(s0);
      break;
    case TMethod::kLinear: {
      const int64_t centre = sw + 2 * u * sw;
      s0 = sl + (centre - dw) / (2 * dw);
      s1 = sl + (centre + dw) / (2 * dw);
      t.w0 = 2 * dw + (dw + 2 * (s0 - sl) * dw) - centre;
      t.w1 = 2 * dw - (dw + 2 * (s1 - sl) * dw) + centre;
      const bool single = dw + 2 * (s0 - sl) * dw == centre || s0 == s1;
      t.valid = inside(s0) && inside(s1);
      if (!t.valid && dw > sw && inside(s0) != inside(s1)) {
        s0 = std::clamp<int64_t>(s0, 0, size - 1);
        s1 = std::clamp<int64_t>(s1, 0, size - 1);
        t.valid = true;
      }
      if (single || s0 == s1) {
        s1 = s0;
        t.w0 = 2 * dw;
      }
      break;
    }
    case TMethod::kBox: {
      const int64_t end = sw * (u + 1);
      s0 = sl + sw * u / dw;
      s1 = sl + end / dw - (end % dw == 0 ? 1 : 0);
      t.w0 = dw * (s0 - sl + 1) - sw * u;
      t.w1 = end - (s1 - sl) * dw;
      if (s0 == s1) t.w0 = sw;
      t.valid = inside(s0) && inside(s1);
      break;
    }
  }
  t.s0 = static_cast<int>(std::clamp<int64_t>(s0, INT32_MIN, INT32_MAX));
  t.s1 = static_cast<int>(std::clamp<int64_t>(s1, INT32_MIN, INT32_MAX));
  return t;
}

TAxis MakeAxis(TStretchMode mode, int sl, int sw, int dw, int first, int last, int size) {
  TAxis a;
  a.method = ChooseMethod(mode, sw, dw);
  a.divisor = a.method == TMethod::kLinear ? 2 * int64_t{dw} : (a.method == TMethod::kBox ? sw : 1);
  a.mid = dw;
  for (int u = first; u <= last; ++u)
    a.taps.push_back(MakeTap(a.method, sl, sw, dw, u, size));
  return a;
}

// One source row's channel sums per target column, floored by the column divisor.
std::vector<int32_t> ReferenceRow(const uint8_t* src, const TAxis& columns) {
  std::vector<int32_t> out(3 * columns.taps.size());
  for (size_t i = 0; i < columns.taps.size(); ++i) {
    const TTap& t = columns.taps[i];
    if (!t.valid) continue;
    for (int c = 0; c < 3; ++c) {
      int64_t sum = src[3 * static_cast<size_t>(t.s0) + c] * t.w0;
      if (t.s1 != t.s0) {
        for (int s = t.s0 + 1; s < t.s1; ++s)
          sum += src[3 * static_cast<size_t>(s) + c] * columns.mid;
        sum += src[3 * static_cast<size_t>(t.s1) + c] * t.w1;
      }
      out[3 * i + c] = static_cast<int32_t>(sum / columns.divisor);
    }
  }
  return out;
}

// StretchCopy's pixels, written through the same colour store in the same order.
void ReferenceStretch(TPixelGraphic& target, int destLeft, int destTop, int destWidth,
                      int destHeight, const TPixelGraphic& source, int sourceLeft, int sourceTop,
                      int sourceWidth, int sourceHeight) {
  if (destWidth == sourceWidth && destHeight == sourceHeight) {
    target.CopyRect(destLeft, destTop, source, sourceLeft, sourceTop, sourceWidth, sourceHeight);
    return;
  }
  if (target.Empty() || source.Empty()) return;
  if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  const int x0 = std::max(destLeft, 0);
  const int x1 =
      static_cast<int>(std::min<int64_t>(int64_t{destLeft} + destWidth, target.Width()));
  const int y0 = std::max(destTop, 0);
  const int y1 =
      static_cast<int>(std::min<int64_t>(int64_t{destTop} + destHeight, target.Height()));
  const TStretchMode mode = target.StretchMode();
  const TAxis columns = MakeAxis(mode, sourceLeft, sourceWidth, destWidth, x0 - destLeft,
                                 x1 - 1 - destLeft, source.Width());
  const TAxis rows = MakeAxis(mode, sourceTop, sourceHeight, destHeight, y0 - destTop,
                              y1 - 1 - destTop, source.Height());
  TSourceRows sourceRows(source);
  std::map<int, std::vector<int32_t>> horizontal;
  auto row = [&](int s) -> const std::vector<int32_t>& {
    auto it = horizontal.find(s);
    if (it == horizontal.end())
      it = horizontal.emplace(s, ReferenceRow(sourceRows.Row(s), columns)).first;
    return it->second;
  };
  TRowStore store(target);
  for (int y = y0; y < y1; ++y) {
    const TTap& t = rows.taps[static_cast<size_t>(y - y0)];
    if (!t.valid) continue;
    std::vector<int64_t> totals(3 * columns.taps.size());
    auto add = [&](int s, int64_t weight) {
      const std::vector<int32_t>& h = row(s);
      for (size_t i = 0; i < totals.size(); ++i)
        totals[i] += h[i] * weight;
    };
    add(t.s0, t.w0);
    if (t.s1 != t.s0) {
      for (int s = t.s0 + 1; s < t.s1; ++s)
        add(s, rows.mid);
      add(t.s1, t.w1);
    }
    store.BeginRow(y);
    ForColumns(x0, x1, store.Reverse(y), [&](int x) {
      const size_t i = static_cast<size_t>(x - x0);
      if (!columns.taps[i].valid) return;
      const int64_t* v = &totals[3 * i];
      store.Store(x, static_cast<int>(v[2] / rows.divisor), static_cast<int>(v[1] / rows.divisor),
                  static_cast<int>(v[0] / rows.divisor));
    });
  }
}

// --- Cases ---

struct TStretchCase {
  std::string name;
  int sourceWidth, sourceHeight;
  TBitCount sourceBits;
  int targetWidth, targetHeight;
  TBitCount targetBits;
  int dl, dt, dw, dh;  // target rectangle
  int sl, st, sw, sh;  // source rectangle
};

// Random pixels; palette images get 256 random colours. With `bright`, every channel lies in
// 252..255, so sums come near their largest possible values.
void FillRandom(TPixelGraphic& g, int w, int h, TBitCount bits, std::mt19937& rng,
                bool bright = false) {
  g.SetSize(w, h, bits);
  const uint32_t mask = bright ? 0x030303 : 0xFFFFFF, base = bright ? 0xFCFCFC : 0;
  if (bits == TBitCount::bc8) {
    g.SetPaletteCount(256);
    for (int i = 0; i < 256; ++i)
      g.SetPaletteColor(i, base | (rng() & mask));
  }
  const size_t bytes = bits == TBitCount::bc24 ? 3 * static_cast<size_t>(w) : w;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = g.ScanLine(y);
    for (size_t i = 0; i < bytes; ++i)
      p[i] = static_cast<uint8_t>(bits == TBitCount::bc24 ? (base | (rng() & mask)) : rng());
  }
}

std::string Describe(const TStretchCase& c) {
  auto n = [](int v) { return std::to_string(v); };
  return c.name + ": source " + n(c.sourceWidth) + "x" + n(c.sourceHeight) + "/" +
         n(BitsOf(c.sourceBits)) + " [" + n(c.sl) + "," + n(c.st) + " " + n(c.sw) + "x" +
         n(c.sh) + "] -> target " + n(c.targetWidth) + "x" + n(c.targetHeight) + "/" +
         n(BitsOf(c.targetBits)) + " [" + n(c.dl) + "," + n(c.dt) + " " + n(c.dw) + "x" +
         n(c.dh) + "]";
}

// Runs one case in every mode and compares the whole target storage, untouched parts included.
void ExpectSameAsReference(const TStretchCase& c, std::mt19937& rng, bool bright = false) {
  TPixelGraphic source;
  FillRandom(source, c.sourceWidth, c.sourceHeight, c.sourceBits, rng, bright);
  for (TStretchMode mode :
       {TStretchMode::smFast, TStretchMode::smMedium, TStretchMode::smPrecise}) {
    SCOPED_TRACE(Describe(c) + " mode " + std::to_string(static_cast<int>(mode)));
    TPixelGraphic expected, actual;
    FillRandom(expected, c.targetWidth, c.targetHeight, c.targetBits, rng);
    actual.Assign(&expected);
    expected.SetStretchMode(mode);
    actual.SetStretchMode(mode);
    ReferenceStretch(expected, c.dl, c.dt, c.dw, c.dh, source, c.sl, c.st, c.sw, c.sh);
    actual.StretchCopy(c.dl, c.dt, c.dw, c.dh, source, c.sl, c.st, c.sw, c.sh);
    const std::vector<uint8_t> want = test::StorageOf(expected), got = test::StorageOf(actual);
    ASSERT_EQ(want.size(), got.size());
    const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
    EXPECT_TRUE(diff.first == want.end())
        << "first difference at storage byte " << (diff.first - want.begin());
  }
}

struct TShape {
  const char* name;
  int sw, sh, dw, dh;
};

// Both directions per axis, independently; sizes from a pixel or two to thousands.
const TShape kShapes[] = {
    {"shrink both, primes", 13, 11, 5, 7},
    {"enlarge both, non-integer", 7, 5, 23, 17},
    {"shrink x, enlarge y", 97, 5, 31, 23},
    {"enlarge x, shrink y", 5, 97, 23, 31},
    {"4000-ish to hundreds across", 4001, 3, 307, 2},
    {"4000-ish to hundreds down", 3, 3989, 2, 211},
    {"exactly a quarter", 4000, 8, 1000, 2},
    {"tiny to long row", 3, 2, 1009, 7},
    {"one pixel to many", 1, 1, 6, 5},
    {"many to one pixel", 257, 129, 1, 1},
    {"x unchanged, y shrinks", 17, 9, 17, 4},
    {"y unchanged, x enlarges", 6, 11, 29, 11},
    {"almost equal", 101, 103, 100, 104},
};

TEST(StretchFastTest, MatchesTheReferenceOnShapesAndPlacements) {
  std::mt19937 rng(20240611);
  for (const TShape& s : kShapes) {
    for (TBitCount bits : {TBitCount::bc24, TBitCount::bc8}) {
      // The whole source onto the whole target.
      ExpectSameAsReference({std::string(s.name) + ", whole", s.sw, s.sh, bits, s.dw, s.dh,
                             TBitCount::bc24, 0, 0, s.dw, s.dh, 0, 0, s.sw, s.sh},
                            rng);
      // A target rectangle hanging over the target's left and top edges, wider than the target,
      // and a source rectangle partly before the source: some taps have no source pixels.
      ExpectSameAsReference(
          {std::string(s.name) + ", partly outside", s.sw, s.sh, bits, s.dw * 2 / 3 + 1,
           s.dh * 2 / 3 + 1, TBitCount::bc24, -(s.dw / 4) - 1, -(s.dh / 5), s.dw, s.dh,
           -(s.sw / 7), -(s.sh / 6) - 1, s.sw, s.sh},
          rng);
      // A source rectangle inside a larger source and past its right and bottom edges, placed
      // at a random spot of a larger target.
      std::uniform_int_distribution<int> pad(0, 4);
      const int padX = pad(rng), padY = pad(rng);
      ExpectSameAsReference(
          {std::string(s.name) + ", offsets", s.sw + padX, s.sh + padY, bits, s.dw + 3,
           s.dh + 2, TBitCount::bc24, pad(rng) - 1, pad(rng) - 1, s.dw, s.dh, padX + 1,
           pad(rng), s.sw, s.sh},
          rng);
    }
  }
}

// Palette targets: the nearest entry, and error diffusion with its serpentine row order.
TEST(StretchFastTest, MatchesTheReferenceIntoPaletteTargets) {
  std::mt19937 rng(77);
  for (bool dither : {false, true}) {
    for (const TShape& s : {kShapes[0], kShapes[1], kShapes[2], kShapes[3]}) {
      SCOPED_TRACE(dither ? "dithered" : "nearest");
      TPixelGraphic source;
      FillRandom(source, s.sw, s.sh, TBitCount::bc24, rng);
      for (TStretchMode mode :
           {TStretchMode::smFast, TStretchMode::smMedium, TStretchMode::smPrecise}) {
        TPixelGraphic expected, actual;
        FillRandom(expected, s.dw + 2, s.dh + 1, TBitCount::bc8, rng);
        expected.SetDither(dither);
        expected.SetStretchMode(mode);
        actual.Assign(&expected);
        ReferenceStretch(expected, 1, -1, s.dw, s.dh, source, 0, 1, s.sw, s.sh);
        actual.StretchCopy(1, -1, s.dw, s.dh, source, 0, 1, s.sw, s.sh);
        EXPECT_EQ(test::StorageOf(expected), test::StorageOf(actual))
            << s.name << " mode " << static_cast<int>(mode);
      }
    }
  }
}

// Every size from one to five pixels per axis, with rectangles anywhere around both images.
TEST(StretchFastTest, MatchesTheReferenceOnRandomTinyRectangles) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> size(1, 5), offset(-3, 3);
  for (int i = 0; i < 300; ++i) {
    const TBitCount sourceBits = i % 2 ? TBitCount::bc8 : TBitCount::bc24;
    const TBitCount targetBits = i % 7 == 3 ? TBitCount::bc8 : TBitCount::bc24;
    TStretchCase c{"tiny " + std::to_string(i), size(rng), size(rng), sourceBits, size(rng),
                   size(rng), targetBits, offset(rng), offset(rng), size(rng), size(rng),
                   offset(rng), offset(rng), size(rng), size(rng)};
    ExpectSameAsReference(c, rng);
  }
}

// Divisors and weights too large for the 32-bit path (the plain division takes over) and at
// its very limits: a tap's largest sum 255 * weight just fits 31 bits, just misses, or would
// pass 32 bits. Bright sources bring the sums close to those largest values.
TEST(StretchFastTest, MatchesTheReferenceAtTheLimitsOfThe32BitSums) {
  constexpr int kLinearFits = 4210752;  // 255 * 2 * 4210752 = 2^31 - 128
  constexpr int kBoxFits = 8421504;     // 255 * 8421504 = 2^31 - 128
  constexpr int kHuge = INT32_MAX;
  const TStretchCase cases[] = {
      // Linear enlargement: the divisor is twice the target length.
      {"linear x fits", 5, 3, TBitCount::bc24, 40, 3, TBitCount::bc24, -kLinearFits / 2, 0,
       kLinearFits, 3, 0, 0, 5, 3},
      {"linear x misses", 5, 3, TBitCount::bc24, 40, 3, TBitCount::bc24, -kLinearFits / 2, 0,
       kLinearFits + 1, 3, 0, 0, 5, 3},
      {"linear x thrice", 5, 3, TBitCount::bc24, 40, 3, TBitCount::bc24, -kLinearFits, 0,
       3 * kLinearFits, 3, 0, 0, 5, 3},
      {"linear x huge", 5, 3, TBitCount::bc8, 40, 3, TBitCount::bc24, -(1 << 30), 0, kHuge, 3, 0,
       0, 5, 3},
      {"linear y fits", 3, 5, TBitCount::bc24, 3, 40, TBitCount::bc24, 0, -kLinearFits / 2, 3,
       kLinearFits, 0, 0, 3, 5},
      {"linear y misses", 3, 5, TBitCount::bc24, 3, 40, TBitCount::bc24, 0, -kLinearFits / 2, 3,
       kLinearFits + 1, 0, 0, 3, 5},
      {"linear y thrice", 3, 5, TBitCount::bc24, 3, 40, TBitCount::bc24, 0, -kLinearFits, 3,
       3 * kLinearFits, 0, 0, 3, 5},
      {"linear y huge", 3, 5, TBitCount::bc24, 3, 40, TBitCount::bc24, 0, -(1 << 30), 3, kHuge,
       0, 0, 3, 5},
      // Box enlargement: the divisor is the source length, far beyond the source.
      {"box x fits", 7, 2, TBitCount::bc24, 12, 2, TBitCount::bc24, 0, 0, kBoxFits + 1000, 3, 0,
       0, kBoxFits, 2},
      {"box x misses", 7, 2, TBitCount::bc24, 12, 2, TBitCount::bc24, 0, 0, kBoxFits + 1000, 3,
       0, 0, kBoxFits + 1, 2},
      {"box x thrice", 7, 2, TBitCount::bc24, 12, 2, TBitCount::bc24, 0, 0, 3 * kBoxFits + 9, 3,
       0, 0, 3 * kBoxFits, 2},
      {"box y fits", 2, 7, TBitCount::bc24, 2, 12, TBitCount::bc24, 0, 0, 3, kBoxFits + 1000, 0,
       0, 2, kBoxFits},
      {"box y misses", 2, 7, TBitCount::bc24, 2, 12, TBitCount::bc24, 0, 0, 3, kBoxFits + 1000,
       0, 0, 2, kBoxFits + 1},
      {"box y thrice", 2, 7, TBitCount::bc24, 2, 12, TBitCount::bc24, 0, 0, 3, 3 * kBoxFits + 9,
       0, 0, 2, 3 * kBoxFits},
      // Shrinking across by a hair, enlarging down by a hair.
      {"box both huge", 6, 6, TBitCount::bc8, 9, 9, TBitCount::bc24, -3, -5, kHuge - 7, kHuge,
       -1, -2, kHuge, kHuge - 9},
      // Sampling with lengths near the int range.
      {"sample huge", 6, 6, TBitCount::bc24, 9, 9, TBitCount::bc24, -(1 << 30), -(1 << 29),
       kHuge, kHuge - 1, 1, 0, kHuge - 2, 1 << 30},
  };
  std::mt19937 rng(31);
  for (const TStretchCase& c : cases)
    for (bool bright : {false, true})
      ExpectSameAsReference(c, rng, bright);
}

// --- The reciprocal ---

void ExpectExact(uint64_t d, uint32_t n) {
  const TReciprocal r(d);
  ASSERT_EQ(r.Divide(n), n / d) << n << " / " << d;
}

// Rows pushed one by one give what resampling the whole 24-bit source gives, for every shape
// (the same size too) and mode; rows never pushed count as black.
TEST(RowResamplerTest, EqualsStretchCopyOfTheWholeSource) {
  std::mt19937 rng(4242);
  auto same = [](const TPixelGraphic& a, const TPixelGraphic& b) {
    return a.ImageSize() == b.ImageSize() &&
           std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits());
  };
  std::vector<TShape> shapes(std::begin(kShapes), std::end(kShapes));
  shapes.push_back({"the same size", 19, 13, 19, 13});
  for (const TShape& s : shapes)
    for (TStretchMode mode :
         {TStretchMode::smFast, TStretchMode::smMedium, TStretchMode::smPrecise}) {
      SCOPED_TRACE(std::string(s.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      TPixelGraphic source;
      FillRandom(source, s.sw, s.sh, TBitCount::bc24, rng);
      TPixelGraphic whole, streamed;
      for (TPixelGraphic* g : {&whole, &streamed}) {
        g->SetStretchMode(mode);
        g->SetSize(s.dw, s.dh, TBitCount::bc24);
      }
      whole.StretchCopy(0, 0, s.dw, s.dh, source, 0, 0, s.sw, s.sh);
      {
        TRowResampler resampler(streamed, s.sw, s.sh);
        for (int y = 0; y < s.sh; ++y) resampler.PushRow(source.ScanLine(y));
        resampler.PushRow(source.ScanLine(0));  // one too many is ignored
        resampler.Finish();
      }
      EXPECT_TRUE(same(whole, streamed));

      // Half the rows: the rest black, as in a picture whose read stopped.
      TPixelGraphic cut;
      cut.SetSize(s.sw, s.sh, TBitCount::bc24);
      for (int y = 0; y < s.sh / 2; ++y)
        std::copy(source.ScanLine(y), source.ScanLine(y) + 3 * s.sw, cut.ScanLine(y));
      whole.StretchCopy(0, 0, s.dw, s.dh, cut, 0, 0, s.sw, s.sh);
      TRowResampler half(streamed, s.sw, s.sh);
      for (int y = 0; y < s.sh / 2; ++y) half.PushRow(source.ScanLine(y));
      half.Finish();
      EXPECT_TRUE(same(whole, streamed));
    }
}

TEST(ReciprocalTest, ExactAtTheEdgesOfItsRange) {
  constexpr uint32_t kMax = TReciprocal::kMaxNumerator;
  std::vector<uint64_t> divisors = {1,        2,        3,          5,          7,
                                    255,      256,      257,        6000,       65535,
                                    65536,    65537,    1000001,    8421504,    (1u << 20) + 1,
                                    kMax / 3, kMax / 2, (1u << 30), kMax - 1,   kMax,
                                    uint64_t{kMax} + 1};
  for (uint64_t d = 1; d <= 2048; ++d)
    divisors.push_back(d);
  for (int b = 2; b <= 31; ++b)
    for (int64_t delta : {-1, 1})
      divisors.push_back(static_cast<uint64_t>((int64_t{1} << b) + delta));
  for (uint64_t d : divisors) {
    SCOPED_TRACE(d);
    const uint64_t top = uint64_t{kMax} / d;  // the largest quotient
    std::vector<uint64_t> numerators = {0, 1, d - 1, d, d + 1, kMax, kMax - 1, top * d,
                                        top * d - 1};
    for (uint64_t k : {uint64_t{2}, uint64_t{3}, uint64_t{255}, top / 2, top - 1, top})
      for (int64_t delta : {-1, 0, 1})
        numerators.push_back(k * d + static_cast<uint64_t>(delta));
    for (uint64_t n : numerators)
      if (n <= kMax) ExpectExact(d, static_cast<uint32_t>(n));
  }
  // Small divisors meet every remainder many times in the top of the range.
  for (uint64_t d : {1, 3, 7, 255, 6000})
    for (uint32_t n = kMax - 200000; n != 0 && n <= kMax; ++n)
      ExpectExact(d, n);
}

TEST(ReciprocalTest, AgreesWithDivisionOnRandomPairs) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 200000; ++i) {
    // Divisors spread over every bit length, numerators over the whole range.
    const int bits = static_cast<int>(rng() % 32);
    const uint64_t d = std::clamp<uint64_t>(rng() >> (64 - std::max(bits, 1)), 1,
                                            TReciprocal::kMaxDivisor);
    const uint32_t n = static_cast<uint32_t>(rng() & TReciprocal::kMaxNumerator);
    ExpectExact(d, n);
  }
}

TEST(ReciprocalTest, MultiplierFitsAndFoldsAtCompileTime) {
  static_assert(TReciprocal(3).Divide(TReciprocal::kMaxNumerator) == 715827882);
  static_assert(TReciprocal(1).Divide(TReciprocal::kMaxNumerator) == TReciprocal::kMaxNumerator);
  static_assert(TReciprocal(TReciprocal::kMaxDivisor).Divide(TReciprocal::kMaxNumerator) == 0);
  // Powers of two shift only; others need at most 32 bits.
  EXPECT_EQ(TReciprocal(1u << 12).Magic(), 1u << 31);
  EXPECT_EQ(TReciprocal((1u << 30) + 1).Magic(), 4294967293u);  // the largest one
}

}  // namespace
}  // namespace orv
