/*
 * Runs PlaceOnScreen over a table of stored window rectangles, each with a screen and the
 * rectangle that must come back. The rows cover sizes too large, zero or negative, positions off
 * an edge, and a screen that does not start at zero.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <limits>

namespace orv {
namespace {

// Adding a width to kMax overflows int, so these values strain the edge arithmetic.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Stored geometry from a settings file anyone can edit always ends up whole on the screen.
TEST(WindowPlacementTest, StoredGeometryEndsUpOnTheScreen) {
  const TWindowRect fallback{0, 0, 620, 460};
  const TWindowRect screen{0, 0, 1920, 1040};
  const TWindowRect second{1920, 0, 1280, 1000};  // a screen right of the first
  // Rectangles are left, top, width, height. One past an edge moves back just far enough: 1920 -
  // 800 = 1120, 1040 - 600 = 440. A screen without area still gives 1 x 1.
  const struct {
    const char* name;
    TWindowRect stored, screen, want;
  } cases[] = {
      {"inside stays", {100, 50, 800, 600}, screen, {100, 50, 800, 600}},
      {"30000 x 30000 shrinks", {10, 10, 30000, 30000}, screen, {0, 0, 1920, 1040}},
      {"int max everywhere", {kMax, kMax, kMax, kMax}, screen, {0, 0, 1920, 1040}},
      {"int min position", {kMin, kMin, 800, 600}, screen, {0, 0, 800, 600}},
      {"far right moves back", {5000, 100, 800, 600}, screen, {1120, 100, 800, 600}},
      {"half off the bottom", {100, 900, 800, 600}, screen, {100, 440, 800, 600}},
      {"zero size takes the fallback", {100, 100, 0, 0}, screen, {100, 100, 620, 460}},
      {"negative size takes the fallback", {100, 100, -5, kMin}, screen, {100, 100, 620, 460}},
      {"second screen", {2000, 100, 800, 600}, second, {2000, 100, 800, 600}},
      {"left of the second screen", {0, 100, 800, 600}, second, {1920, 100, 800, 600}},
      {"screen smaller than the fallback", {0, 0, 0, 0}, {0, 0, 300, 200}, {0, 0, 300, 200}},
      {"screen without area", {40, 40, 800, 600}, {0, 0, 0, 0}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceOnScreen(c.stored, c.screen, fallback), c.want) << c.name;
}

}  // namespace
}  // namespace orv
