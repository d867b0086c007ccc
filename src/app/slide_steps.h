#pragma once
// Where "Next" and "Previous" move in the file list: the neighbour of the focused item, wrapping
// at both ends; with no focused item, the first (Next) or the last (Previous).

namespace orv {

// `focused` is the focused item's index or -1. Returns -1 for an empty list.
constexpr int NextPosition(int count, int focused) {
  if (count <= 0) return -1;
  const int next = focused >= 0 ? focused + 1 : 0;
  return next > count - 1 ? 0 : next;
}

constexpr int PreviousPosition(int count, int focused) {
  if (count <= 0) return -1;
  const int previous = focused >= 0 ? focused - 1 : count - 1;
  return previous < 0 ? count - 1 : previous;
}

}  // namespace orv
