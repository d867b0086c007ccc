// Mirroring in place. Raw pixel values move, so palette images keep their palette and no colour
// is converted.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/pixel_graphic.h"
#include "engine/row_store.h"

namespace orv {

void TPixelGraphic::MirrorHorizontal() {
  if (Empty()) return;
  {
    TProgressBracket progress(*this);
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = RowPtr(y);
      switch (bitCount_) {
        case TBitCount::bc8:
          std::reverse(row, row + width_);
          break;
        case TBitCount::bc24:
          for (int a = 0, b = width_ - 1; a < b; ++a, --b)
            std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
          break;
        default:
          for (int a = 0, b = width_ - 1; a < b; ++a, --b) {
            const uint32_t va = ReadRaw(a, y);
            WriteRaw(a, y, ReadRaw(b, y));
            WriteRaw(b, y, va);
          }
          break;
      }
      if (Progress(y, height_ - 1)) break;
    }
  }
  Changed();
}

void TPixelGraphic::MirrorVertical() {
  if (Empty()) return;
  // Columns are mirrored a band at a time by swapping row segments; progress still counts
  // single columns, and an abort inside a band swaps back the columns after it.
  const int bits = BitsOf(bitCount_);
  const int band = std::max(64, 8 / bits * 8);  // whole bytes for 1- and 4-bit images
  auto swapColumns = [&](int from, int to) {    // columns [from, to)
    const bool byteAligned =
        int64_t{from} * bits % 8 == 0 && (int64_t{to} * bits % 8 == 0 || to == width_);
    for (int a = 0, b = height_ - 1; a < b; ++a, --b) {
      if (byteAligned) {
        const int64_t first = int64_t{from} * bits / 8;
        const int64_t last = (int64_t{to} * bits + 7) / 8;
        std::swap_ranges(RowPtr(a) + first, RowPtr(a) + last, RowPtr(b) + first);
      } else {
        for (int x = from; x < to; ++x) {
          const uint32_t va = ReadRaw(x, a);
          WriteRaw(x, a, ReadRaw(x, b));
          WriteRaw(x, b, va);
        }
      }
    }
  };
  {
    TProgressBracket progress(*this);
    bool aborted = false;
    for (int start = 0; start < width_ && !aborted; start += band) {
      const int end = std::min(width_, start + band);
      swapColumns(start, end);
      for (int x = start; x < end && !aborted; ++x) {
        aborted = Progress(x, width_ - 1);
        if (aborted && x + 1 < end) swapColumns(x + 1, end);
      }
    }
  }
  Changed();
}

}  // namespace orv
