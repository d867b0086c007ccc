#pragma once
// Rounding and clamping as the engine's arithmetic defines them: Round sends exact halves to the
// even neighbour, Trunc and integer division cut toward zero, channels clamp to 0..255.
#include <cmath>
#include <cstdint>

namespace orv {

// Nearest integer, halves to even (the default floating-point rounding mode).
inline int64_t Round(long double v) {
  return static_cast<int64_t>(std::nearbyint(v));
}
inline int64_t Round(double v) {
  return static_cast<int64_t>(std::nearbyint(v));
}

inline int64_t Trunc(long double v) {
  return static_cast<int64_t>(v);
}
inline int64_t Trunc(double v) {
  return static_cast<int64_t>(v);
}

constexpr int Clamp255(int v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace orv
