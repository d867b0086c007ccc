#pragma once
// Pictures for the tests of readers whose files only other programs write (WebP, HEIF): source
// pictures the encoders take, and the reference decodes read back through our PNG reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv::test {

inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A colour pattern that differs between neighbours, varied by `seed`, as a PPM file, or as a
// PAM file with `alpha` giving each pixel's alpha.
inline void WritePatternSource(const std::string& path, int width, int height, int seed,
                               const std::function<uint8_t(int, int)>& alpha = nullptr) {
  std::ofstream out(path, std::ios::binary);
  if (alpha)
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  else
    out << "P6\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      out.put(static_cast<char>((x * 7 + seed * 50) & 255));
      out.put(static_cast<char>((y * 11 + x * 3) & 255));
      out.put(static_cast<char>((x * y + seed * 90) & 255));
      if (alpha) out.put(static_cast<char>(alpha(x, y)));
    }
}

inline TFileFormatReader& ReaderFor(const std::string& extension) {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == extension) return *r;
  throw std::logic_error("no reader for " + extension);
}

// A PNG file as our PNG reader composes it over `background`.
inline void ReadPNGOver(const std::string& path, TColor background, TPixelGraphic& g) {
  const TFileOptions saved = FileOptions;
  FileOptions.PNGUseBackground = false;
  g.SetBackGroundColor(background);
  TFileStream stream(path, TFileMode::fmOpenRead);
  ReaderFor("png").Read(stream, g, 0);
  FileOptions = saved;
}

}  // namespace orv::test
