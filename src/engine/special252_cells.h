#pragma once
// Candidate lists that make nearest-colour lookups into the special 252-colour table exact
// without searching all 252 entries.
//
// A colour's cell is (R', G', B') with c' = (c + 16) / 32, the nearest of the table's nine
// channel levels; cell number 81 R' + 9 G' + B'. Each cell lists every entry that is the nearest
// one (lowest index among equals) for at least one colour of the cell, starting with the nearest
// entry of the cell's own lattice colour, the others in index order.
#include <cstdint>
#include <span>

#include "engine/color.h"

namespace orv {

inline constexpr int kSpecial252CellCount = 729;

constexpr int Special252Cell(TColor c) {
  return 81 * ((GetRValue(c) + 16) / 32) + 9 * ((GetGValue(c) + 16) / 32) +
         (GetBValue(c) + 16) / 32;
}

// The candidate entries of a cell, computed once on first use.
std::span<const uint8_t> Special252Candidates(int cell);

}  // namespace orv
