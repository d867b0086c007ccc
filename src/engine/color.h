#pragma once
// Colour values: 32 bits, red in the low byte, then green, then blue, top byte zero.
#include <cstdint>

namespace orv {

using TColor = uint32_t;

constexpr TColor RGB(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr uint8_t GetRValue(TColor c) {
  return static_cast<uint8_t>(c);
}
constexpr uint8_t GetGValue(TColor c) {
  return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t GetBValue(TColor c) {
  return static_cast<uint8_t>(c >> 16);
}
constexpr TColor Gray(uint32_t v) {
  return RGB(v, v, v);
}

// A colour-table entry as stored in DIB headers and BMP files: blue, green, red, 0.
constexpr uint32_t ColorToRGBQuad(TColor c) {
  return GetBValue(c) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         (static_cast<uint32_t>(GetRValue(c)) << 16);
}
constexpr TColor RGBQuadToColor(uint32_t q) {
  return RGB((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF);
}

}  // namespace orv
