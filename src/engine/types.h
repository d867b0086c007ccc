#pragma once
// Enumerations shared by the pixel image, colour reduction, operations and the codecs.
#include <cstdint>
#include <functional>

namespace orv {

enum class TBitCount : uint8_t { bc1, bc4, bc8, bc24 };

// Bits per pixel of a pixel format (1, 4, 8, 24).
constexpr int BitsOf(TBitCount b) {
  switch (b) {
    case TBitCount::bc1:
      return 1;
    case TBitCount::bc4:
      return 4;
    case TBitCount::bc8:
      return 8;
    case TBitCount::bc24:
      return 24;
  }
  return 24;
}

// Entries of the colour table a DIB of this format carries (2, 16, 256, 0).
constexpr int ColorTableSizeOf(TBitCount b) {
  switch (b) {
    case TBitCount::bc1:
      return 2;
    case TBitCount::bc4:
      return 16;
    case TBitCount::bc8:
      return 256;
    case TBitCount::bc24:
      return 0;
  }
  return 0;
}

// Maps 1, 4, 8, 24 to the pixel format; any other number raises EPGInvalidBitCountNum.
TBitCount BitCountFromNum(int n);

enum class TPaletteIdent : uint8_t {
  pNone,
  pTrueColor,
  pUnknown,
  pBlackWhite,
  pSysGray4,
  pSys16,
  pGray4,
  pGray16,
  pGray236,
  pGray256,
  pSpecial125,
  pSpecial216,
  pSpecial252,
  pOptimized252Sys16,
  pSource,
};

enum class TStretchMode : uint8_t { smFast, smMedium, smPrecise };

// What a reader warning or a forced colour-resolution change does.
enum class TPGWarningAction : uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };

class TPixelGraphic;

using TNotifyEvent = std::function<void(TPixelGraphic& sender)>;
// Step is the index of the finished row, Max the index of the last; setting abort stops the
// operation with the remaining rows left as they were.
using TPGProgressEvent = std::function<void(TPixelGraphic& sender, int step, int max, bool& abort)>;

}  // namespace orv
