#pragma once
// The colour depth of the screen, which decides the palette of a view's display copy. It can be
// forced (by the program, by tests, or by the user through ORVELLA_SCREEN_DEPTH) so that the
// palette paths stay reachable on today's true-colour screens.

namespace orv {

// Bits per pixel of the primary screen, at most 24 (24 without a screen); a forced value wins.
int ScreenColorDepth();

// Forces the depth ScreenColorDepth reports (4, 8 or 24; values above 24 count as 24); 0 goes
// back to the real screen. ORVELLA_SCREEN_DEPTH, read once at the first call of either function,
// gives the starting value.
void ForceScreenColorDepth(int bits);

}  // namespace orv
