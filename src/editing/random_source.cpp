#include "editing/random_source.h"

namespace orv {

namespace {

// The effects' whole random state. Never reseeded by the program, so the same sequence of
// effect runs gives the same pictures on every run.
uint32_t seed = 0;

}  // namespace

uint32_t Random(uint32_t n) {
  seed = seed * 134775813u + 1u;  // unsigned: wraps modulo 2^32
  return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

uint32_t RandSeed() {
  return seed;
}

void SetRandSeed(uint32_t value) {
  seed = value;
}

}  // namespace orv
