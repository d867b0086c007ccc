// Unscaled rectangle copies.
#include <algorithm>
#include <cstring>

#include "engine/pixel_graphic.h"
#include "engine/row_store.h"

namespace orv {

void TPixelGraphic::CopyRect(int destLeft, int destTop, const TPixelGraphic& source, int sourceLeft,
                             int sourceTop, int width, int height) {
  if (&source == this) {  // overlapping rows would read what was just written
    TPixelGraphic copy;
    copy.Assign(this);
    CopyRect(destLeft, destTop, copy, sourceLeft, sourceTop, width, height);
    return;
  }
  if (Empty() || source.Empty()) return;
  // Work in 64 bits: offsets and sizes come from callers and may be far outside both images.
  const int64_t dx = int64_t{sourceLeft} - destLeft, dy = int64_t{sourceTop} - destTop;
  const int64_t x0 = std::max<int64_t>({destLeft, 0, -dx});
  const int64_t x1 = std::min<int64_t>({int64_t{destLeft} + width, width_, source.Width() - dx});
  // Target rows inside the target whose source rows lie inside the source.
  const int64_t y0 = std::max<int64_t>({destTop, 0, -dy});
  const int64_t y1 = std::min<int64_t>({int64_t{destTop} + height, height_, source.Height() - dy});
  if (x0 >= x1) {
    Changed();
    return;
  }
  const bool bytes24 = bitCount_ == TBitCount::bc24 && source.BitCount() == TBitCount::bc24;
  TSourceRows rows(source);
  {
    TProgressBracket progress(*this);
    TRowStore store(*this);
    for (int64_t y = y0; y < y1; ++y) {
      const int64_t sy = y + dy;
      if (bytes24) {
        std::memcpy(RowPtr(static_cast<int>(y)) + 3 * x0,
                    source.ScanLine(static_cast<int>(sy)) + 3 * (x0 + dx),
                    static_cast<size_t>(3 * (x1 - x0)));
        continue;
      }
      const uint8_t* src = rows.Row(static_cast<int>(sy));
      store.BeginRow(static_cast<int>(y));
      ForColumns(static_cast<int>(x0), static_cast<int>(x1), store.Reverse(static_cast<int>(y)),
                 [&](int x) {
                   const uint8_t* p = src + 3 * (x + dx);
                   store.Store(x, p[2], p[1], p[0]);
                 });
      if (Progress(static_cast<int>(y - y0), static_cast<int>(y1 - y0 - 1))) break;
    }
  }
  Changed();
}

}  // namespace orv
