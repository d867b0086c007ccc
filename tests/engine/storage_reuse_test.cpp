#include "engine/storage_reuse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// Fills a picture with non-zero bytes and returns where its pixels live.
const uint8_t* Scribble(TPixelGraphic& g) {
  std::memset(g.Bits(), 0xA5, static_cast<size_t>(g.ImageSize()));
  return g.Bits();
}

struct TStep {
  int width, height;
  bool reusesLast;  // takes the storage of the last large picture released before it
};

bool AllZero(const TPixelGraphic& g) {
  const uint8_t* p = g.Bits();
  for (int64_t i = 0; i < g.ImageSize(); ++i)
    if (p[i] != 0) return false;
  return true;
}

// Makes and drops a picture per step inside the caller's reuse scope.
void ExpectReuse(std::initializer_list<TStep> steps) {
  const uint8_t* last = nullptr;
  for (const TStep& s : steps) {
    TPixelGraphic g;
    g.SetSize(s.width, s.height, TBitCount::bc24);
    EXPECT_EQ(g.Bits() == last, s.reusesLast) << s.width << " x " << s.height;
    EXPECT_TRUE(AllZero(g)) << s.width << " x " << s.height;
    const uint8_t* bits = Scribble(g);
    // A small picture is not kept: the large block before it stays.
    if (g.ImageSize() >= (int64_t{1} << 20)) last = bits;
  }
}

// Inside a reuse scope the next picture of about the same size takes the storage the last large
// one released, cleared as every new picture is; a larger picture, or one that would use less
// than three quarters of the block, gets storage of its own. Leaving the scope frees the kept
// block (the leak checker would see it otherwise).
TEST(StorageReuse, ABatchWorkerReusesTheLastLargePictureCleared) {
  const TStorageReuse reuse;
  ExpectReuse({{1000, 700, false},
               {1000, 600, true},
               {1000, 700, false},
               {1000, 700, true},
               {400, 300, false},
               {1000, 700, true}});
  // A picture that changes size within one object gives its block back the same way.
  TPixelGraphic g;
  g.SetSize(1000, 700, TBitCount::bc24);
  const uint8_t* last = Scribble(g);
  g.SetSize(0, 0, TBitCount::bc24);
  g.SetSize(1000, 700, TBitCount::bc24);
  EXPECT_EQ(g.Bits(), last);
  EXPECT_TRUE(AllZero(g));
}

// Large pictures get storage of their own, aligned for the kernel's large pages and zero; a kept
// one serves the next only where it is held alike (the same mapped length), so it always goes
// back as it was made.
TEST(StorageReuse, LargePicturesAreMappedAlignedAndReusedAlike) {
  {
    TPixelGraphic g;
    g.SetSize(1500, 1000, TBitCount::bc24);  // 4.5 MB
#if defined(__linux__)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.Bits()) % (uintptr_t{2} << 20), 0u);
#endif
    EXPECT_TRUE(AllZero(g));
    Scribble(g);
    g.SetSize(10, 10, TBitCount::bc24);
    g.SetSize(1500, 1000, TBitCount::bc24);
    EXPECT_TRUE(AllZero(g));
  }
  const TStorageReuse reuse;
  ExpectReuse({{2000, 1000, false},   // 6 MB
               {2000, 990, true},     // the same three large pages
               {2000, 1000, true},    // back up within them
               {2000, 700, false},    // 4.2 MB: less than three quarters of them
               {2000, 1000, true},    // the 4.2 MB picture's block is three large pages too
               {1000, 600, false}});  // 1.8 MB, from the heap: not a mapping's
}

#if defined(__SANITIZE_ADDRESS__)
// A large picture's mapping runs on to its last large page; the sanitizer still sees a read past
// the picture, also after the block was kept and handed to a smaller picture.
TEST(StorageReuseDeathTest, ReadingPastALargePictureIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto readPast = [](const TPixelGraphic& g) {
    const volatile uint8_t* p = g.Bits();
    return p[g.ImageSize()];
  };
  TPixelGraphic g;
  g.SetSize(1500, 1000, TBitCount::bc24);
  EXPECT_DEATH(readPast(g), "AddressSanitizer");
  const TStorageReuse reuse;
  g.SetSize(0, 0, TBitCount::bc24);
  g.SetSize(1500, 990, TBitCount::bc24);  // the kept block, less of it in use
  EXPECT_DEATH(readPast(g), "AddressSanitizer");
  g.Bits()[g.ImageSize() - 1] = 1;  // the picture's own last byte is fine
}
#endif

}  // namespace
}  // namespace orv
