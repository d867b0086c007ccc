#pragma once
// Small helpers the test programs share: bytes of files and buffers, and scratch folders.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/pixel_graphic.h"

namespace orv::test {

// An image of the given format with a pattern that differs between neighbours and rows, and a
// predefined palette for palette formats.
inline void FillPattern(TPixelGraphic& g, int w, int h, TBitCount bits, TPaletteIdent kind) {
  g.SetSize(w, h, bits);
  if (bits != TBitCount::bc24) g.SetPaletteIdent(kind);
  const uint32_t mask = bits == TBitCount::bc24 ? 0xFFFFFF : (1u << BitsOf(bits)) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.SetPixelIndex(x, y, (x * 2654435761u + y * 40503u) & mask);
}

// The largest difference of one channel between two colours.
inline int ColorDistance(TColor a, TColor b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// The largest channel difference between two pictures; -1 when their sizes differ.
inline int MaxDifference(const TPixelGraphic& a, const TPixelGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      most = std::max(most, ColorDistance(a.Pixels(x, y), b.Pixels(x, y)));
  return most;
}

// The pixel storage as bytes.
inline std::vector<uint8_t> StorageOf(const TPixelGraphic& g) {
  return {g.Bits(), g.Bits() + g.ImageSize()};
}

inline uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;  // the test machines are little-endian, like the formats
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The files of a corpus folder and of its "bad" subfolder, sorted; none when it is absent.
inline std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& dir : {root, root / "bad"}) {
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
 public:
  explicit TTempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("orv_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace orv::test
