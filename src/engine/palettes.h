#pragma once
// The predefined palettes: the 16 system colours, the grey ramps, the colour cubes and the
// special 252-colour table. Identification and SetPaletteIdent both take them from here.
#include <array>
#include <span>

#include "engine/color.h"
#include "engine/types.h"

namespace orv {

// The 16 system colours in system order.
extern const std::array<TColor, 16> SystemColors16;

// Entries 0..15 the system colours, 16..124 the 5-level cube colours that are not system
// colours, 125..251 the fixed light, pastel and mid tones.
const std::array<TColor, 252>& Special252Table();

// The palette a kind installs, for pBlackWhite..pSpecial252; empty for every other kind.
std::span<const TColor> PredefinedPalette(TPaletteIdent kind);

}  // namespace orv
