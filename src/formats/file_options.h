#pragma once
// Engine-wide reading and writing options. They start at their defaults on every run and are
// not stored; the save-options window and some tools change them. Each option joins this record
// together with the code that consults it.

namespace orv {

struct TFileOptions {
  // Gamma of the display: new and loaded images are brought to it.
  long double ScreenGamma = 1.8L;
  // Stretch the 5- and 6-bit channels of 16-bit BMP pixels to the full 0..255 range.
  bool BMPExpand16Bit = true;
};

extern TFileOptions FileOptions;

}  // namespace orv
