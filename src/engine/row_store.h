#pragma once
// Row-level helpers shared by the image operations: the colour store into a target and colour
// rows read from a source. Internal to the engine.
#include <cstdint>
#include <vector>

#include "engine/pixel_graphic.h"
#include "engine/progress_bracket.h"

namespace orv {

// Writes colours into one target row at a time. 24-bit targets take the bytes; palette targets
// diffuse the error (Dither on) or take the nearest entry. While diffusing, the caller must
// visit each row's pixels in serpentine order (Reverse(y)). Diffusion ends with the store.
class TRowStore {
 public:
  explicit TRowStore(TPixelGraphic& target);
  ~TRowStore();
  TRowStore(const TRowStore&) = delete;
  TRowStore& operator=(const TRowStore&) = delete;

  bool Dithering() const { return mode_ == Mode::kDither; }
  bool Direct() const { return mode_ == Mode::kDirect; }
  // True when row y must be visited right to left.
  bool Reverse(int y) const { return Dithering() && (y & 1); }

  void BeginRow(int y);
  void Store(int x, int r, int g, int b) {
    switch (mode_) {
      case Mode::kDirect: {
        uint8_t* p = row_ + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        break;
      }
      case Mode::kDither:
        target_.SetPixelDithered(x, y_, r, g, b);
        break;
      case Mode::kNearest:
        target_.WriteRaw(x, y_, target_.NearestIndex(RGB(r, g, b)));
        break;
    }
  }
  void Store(int x, TColor c) { Store(x, GetRValue(c), GetGValue(c), GetBValue(c)); }

 private:
  enum class Mode { kDirect, kDither, kNearest };
  TPixelGraphic& target_;
  Mode mode_;
  uint8_t* row_ = nullptr;
  int y_ = 0;
};

// Rows of a source as blue, green, red bytes: 24-bit rows in place, palette rows unpacked
// through their palette.
// The palette index of pixel x of a 1-, 4- or 8-bit row.
template <TBitCount Bits>
inline uint32_t IndexAt(const uint8_t* row, int64_t x) {
  if constexpr (Bits == TBitCount::bc1)
    return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  else if constexpr (Bits == TBitCount::bc4)
    return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4u;
  else
    return row[x];
}

class TSourceRows {
 public:
  explicit TSourceRows(const TPixelGraphic& source);
  // Row y (0 = top) as 3 bytes per pixel; valid until the next call.
  const uint8_t* Row(int y);
  // The colour of one pixel.
  TColor Color(int x, int y) const;
  // A palette source's colour for `index` as blue, green, red in the low three bytes; false
  // for an index past the palette.
  bool IndexColor(uint32_t index, uint32_t& bgr) const {
    bgr = lut_[index];
    return valid_[index];
  }

 private:
  const TPixelGraphic& source_;
  std::vector<uint8_t> buffer_;
  int bufferedRow_ = -1;
  uint32_t lut_[256];
  bool valid_[256];
};

// Calls f(x) for x in [x0, x1), right to left when `reverse`.
template <typename F>
inline void ForColumns(int x0, int x1, bool reverse, F&& f) {
  if (reverse) {
    for (int x = x1 - 1; x >= x0; --x)
      f(x);
  } else {
    for (int x = x0; x < x1; ++x)
      f(x);
  }
}

}  // namespace orv

namespace orv {


}  // namespace orv
