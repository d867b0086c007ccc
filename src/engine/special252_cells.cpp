#include "engine/special252_cells.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/palettes.h"

namespace orv {

namespace {

struct Box {
  int lo[3], hi[3];
  bool IsPoint() const { return lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]; }
};

struct Lists {
  std::array<uint32_t, kSpecial252CellCount + 1> start{};
  std::vector<uint8_t> entries;
};

int Channel(TColor c, int k) {
  return static_cast<int>((c >> (8 * k)) & 0xFF);
}

int Distance(TColor c, const int p[3]) {
  int d = 0;
  for (int k = 0; k < 3; ++k)
    d += (Channel(c, k) - p[k]) * (Channel(c, k) - p[k]);
  return d;
}

// The smallest value over the box of dist²(p, e) - dist²(p, f). The difference is linear in p,
// so its minimum lies at a corner, chosen per axis.
int MinDifference(const Box& b, TColor e, TColor f) {
  int s = 0;
  for (int k = 0; k < 3; ++k) {
    const int ek = Channel(e, k), fk = Channel(f, k);
    const int a = -2 * (ek - fk);
    s += (a > 0 ? a * b.lo[k] : a * b.hi[k]) + ek * ek - fk * fk;
  }
  return s;
}

// True when entry e wins (is nearest, lower index on ties) against f at some point of the box.
bool WinsSomewhere(const Box& b, const std::array<TColor, 252>& t, int e, int f) {
  const int m = MinDifference(b, t[e], t[f]);
  return m < 0 || (m == 0 && e < f);
}

// Adds to `found` every candidate that is the nearest entry for some colour of the box.
void Collect(const Box& b, const std::array<TColor, 252>& t, const std::vector<int>& candidates,
             std::vector<bool>& found) {
  // Cheap bound first: an entry whose nearest point is farther than some entry's farthest point
  // never wins. Then the exact pairwise test.
  int minFar = INT32_MAX;
  std::vector<int> nearBound(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    int near = 0, far = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = Channel(t[candidates[i]], k);
      const int dn = c < b.lo[k] ? b.lo[k] - c : (c > b.hi[k] ? c - b.hi[k] : 0);
      const int df = std::max(std::abs(b.lo[k] - c), std::abs(b.hi[k] - c));
      near += dn * dn;
      far += df * df;
    }
    nearBound[i] = near;
    minFar = std::min(minFar, far);
  }
  std::vector<int> rough;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (nearBound[i] <= minFar) rough.push_back(candidates[i]);
  std::vector<int> keep;
  for (int e : rough) {
    bool beaten = false;
    for (int f : rough)
      beaten = beaten || (f != e && !WinsSomewhere(b, t, e, f));
    if (!beaten) keep.push_back(e);
  }

  if (keep.size() == 1) {
    found[keep[0]] = true;
  } else if (keep.size() == 2) {
    // Two entries split the box along a plane: each wins where its side holds a point.
    for (int i = 0; i < 2; ++i)
      if (WinsSomewhere(b, t, keep[i], keep[1 - i])) found[keep[i]] = true;
  } else if (b.IsPoint()) {
    int best = INT32_MAX, winner = keep[0];
    for (int e : keep) {
      const int d = Distance(t[e], b.lo);
      if (d < best) best = d, winner = e;
    }
    found[winner] = true;
  } else {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
    const int mid = (b.lo[axis] + b.hi[axis]) / 2;
    Box low = b, high = b;
    low.hi[axis] = mid;
    high.lo[axis] = mid + 1;
    Collect(low, t, keep, found);
    Collect(high, t, keep, found);
  }
}

Lists MakeLists() {
  const std::array<TColor, 252>& t = Special252Table();
  std::vector<int> all(252);
  for (int i = 0; i < 252; ++i)
    all[i] = i;
  Lists lists;
  lists.entries.reserve(2400);
  for (int cell = 0; cell < kSpecial252CellCount; ++cell) {
    const int level[3] = {cell / 81, cell / 9 % 9, cell % 9};
    Box box{};
    int lattice[3];
    for (int k = 0; k < 3; ++k) {
      box.lo[k] = level[k] == 0 ? 0 : 32 * level[k] - 16;
      box.hi[k] = level[k] == 8 ? 255 : 32 * level[k] + 15;
      lattice[k] = std::min(32 * level[k], 255);
    }
    std::vector<bool> found(252, false);
    Collect(box, t, all, found);
    int first = 0;
    for (int e = 1; e < 252; ++e)
      if (Distance(t[e], lattice) < Distance(t[first], lattice)) first = e;
    lists.start[cell] = static_cast<uint32_t>(lists.entries.size());
    lists.entries.push_back(static_cast<uint8_t>(first));
    for (int e = 0; e < 252; ++e)
      if (found[e] && e != first) lists.entries.push_back(static_cast<uint8_t>(e));
  }
  lists.start[kSpecial252CellCount] = static_cast<uint32_t>(lists.entries.size());
  return lists;
}

}  // namespace

std::span<const uint8_t> Special252Candidates(int cell) {
  static const Lists lists = MakeLists();
  return std::span<const uint8_t>(lists.entries)
      .subspan(lists.start[cell], lists.start[cell + 1] - lists.start[cell]);
}

}  // namespace orv
