#pragma once
// ImageMagick as the reference decoder of the corpus and peer tests. Tests skip the comparison
// when it is not installed.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "engine/pixel_graphic.h"

namespace orv::test {

inline bool HaveImageMagick() {
  return HaveTool("convert-im6.q16");
}

// Image `frame` of `file` as ImageMagick decodes it: 8-bit red, green, blue per pixel, top row
// first. `options` go between the input and the output ("-flatten", ...). None when ImageMagick
// fails or writes nothing.
inline std::optional<std::vector<uint8_t>> DecodeWithImageMagick(const std::string& file,
                                                                 int frame = 0,
                                                                 const std::string& options = "") {
  static std::atomic<int> counter{0};
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() /
      ("orv_im_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".rgb");
  const std::string cmd = "convert-im6.q16 " +
                          ShellQuote(file + "[" + std::to_string(frame) + "]") + " " + options +
                          " -depth 8 rgb:" + ShellQuote(out.string()) + " 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
  std::optional<std::vector<uint8_t>> rgb;
  if (ok) {
    std::ifstream in(out, std::ios::binary);
    rgb.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  std::filesystem::remove(out, ec);
  return rgb;
}

struct TPixelComparison {
  bool sizeMatches = true;
  int maxDifference = 0;  // the largest channel difference
  int differing = 0;      // pixels with any difference
};

// The image's colours against red, green, blue bytes of the same size, top row first.
inline TPixelComparison ComparePixels(const TPixelGraphic& g, const std::vector<uint8_t>& rgb) {
  TPixelComparison c;
  const size_t w = static_cast<size_t>(g.Width()), h = static_cast<size_t>(g.Height());
  if (rgb.size() != 3 * w * h) {
    c.sizeMatches = false;
    return c;
  }
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const TColor color = g.Pixels(static_cast<int>(x), static_cast<int>(y));
      const uint8_t* p = &rgb[3 * (y * w + x)];
      const int d = std::max({std::abs(GetRValue(color) - p[0]), std::abs(GetGValue(color) - p[1]),
                              std::abs(GetBValue(color) - p[2])});
      if (d > 0) ++c.differing;
      c.maxDifference = std::max(c.maxDifference, d);
    }
  return c;
}

}  // namespace orv::test
