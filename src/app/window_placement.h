#pragma once
// Stored window geometry comes from a settings file anyone can edit. Before a window uses it,
// it is brought onto the screen: never larger than the screen's free area, never off it.
namespace orv {

struct TWindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TWindowRect&) const = default;
};

// `stored` placed inside `screen` (the screen's free area): a size that is not positive takes
// `fallback`'s, a size larger than the screen shrinks to it, and the window is moved just far
// enough for all of it to be on the screen.
TWindowRect PlaceOnScreen(const TWindowRect& stored, const TWindowRect& screen,
                          const TWindowRect& fallback);

}  // namespace orv
