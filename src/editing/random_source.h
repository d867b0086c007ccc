#pragma once
// The program's one pseudo-random source for the effects: a 32-bit linear congruential
// generator whose seed starts at 0 with the program and is never reseeded, so a given sequence
// of effect runs gives the same pictures on every run.
#include <cstdint>

namespace orv {

// A draw below `n` (0 when n is 0); advances the seed.
uint32_t Random(uint32_t n);

// The seed, for tests that need a known start.
uint32_t RandSeed();
void SetRandSeed(uint32_t seed);

}  // namespace orv
