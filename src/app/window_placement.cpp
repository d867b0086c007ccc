#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace orv {

namespace {

// One axis: a length within [1, room] and a start that keeps [start, start + length) inside
// [origin, origin + room). Wide arithmetic: stored values may be anywhere in int's range.
void PlaceAxis(int storedStart, int storedLength, int fallbackLength, int origin, int room,
               int& start, int& length) {
  room = std::max(room, 1);
  const int wanted = storedLength > 0 ? storedLength : fallbackLength;
  length = std::clamp(wanted, 1, room);
  const int64_t last = int64_t{origin} + room - length;
  start = static_cast<int>(std::clamp<int64_t>(storedStart, origin, last));
}

}  // namespace

TWindowRect PlaceOnScreen(const TWindowRect& stored, const TWindowRect& screen,
                          const TWindowRect& fallback) {
  TWindowRect r;
  PlaceAxis(stored.left, stored.width, fallback.width, screen.left, screen.width, r.left, r.width);
  PlaceAxis(stored.top, stored.height, fallback.height, screen.top, screen.height, r.top, r.height);
  return r;
}

}  // namespace orv
