#pragma once
// A small GIF encoder for tests: literal codes only (with clear codes before the code size would
// grow), frames with or without local tables, interlaced or not, and blocks before the frames.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/color.h"

namespace orv::test::gif {

using Bytes = std::vector<uint8_t>;

// One frame for the test encoder.
struct TFrame {
  int width = 1, height = 1;
  int tableBits = 0;  // a local table of 2^bits entries; 0: none
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // row by row from the top, in display order
};

// Packs codes least significant bit first into sub-blocks.
class TBitWriter {
 public:
  void Put(int code, int size) {
    bits_ |= static_cast<uint64_t>(code) << count_;
    count_ += size;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  Bytes SubBlocks() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(bits_));
    Bytes out;
    for (size_t i = 0; i < bytes_.size(); i += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<ptrdiff_t>(i),
                 bytes_.begin() + static_cast<ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  Bytes bytes_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

// Image data of literal codes only, with a clear code before the table would make the codes
// grow (every literal after the first adds an entry), so the code size stays minimum + 1. `endCode`
// false leaves the end code out.
inline Bytes LiteralData(const std::vector<uint8_t>& pixels, int minCodeSize, bool endCode = true) {
  const int clear = 1 << minCodeSize, size = minCodeSize + 1;
  TBitWriter w;
  int sinceClear = 0;
  for (uint8_t p : pixels) {
    if (sinceClear == 0 || sinceClear == clear - 2) {
      w.Put(clear, size);
      sinceClear = 0;
    }
    w.Put(p, size);
    ++sinceClear;
  }
  if (endCode) w.Put(clear + 1, size);
  Bytes out = {static_cast<uint8_t>(minCodeSize)};
  const Bytes blocks = w.SubBlocks();
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

inline void U16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Table(Bytes& b, int bits, int seed) {
  for (int i = 0; i < (1 << bits); ++i)
    for (int c = 0; c < 3; ++c)
      b.push_back(static_cast<uint8_t>(i * 37 + c * 71 + seed));
}

inline TColor TableColor(int i, int seed) {
  return RGB(static_cast<uint8_t>(i * 37 + seed), static_cast<uint8_t>(i * 37 + 71 + seed),
             static_cast<uint8_t>(i * 37 + 142 + seed));
}

// The pixels of a frame in stored order: interlaced frames store rows 0, 8, ..., 4, 12, ...
inline std::vector<uint8_t> StoredOrder(const TFrame& f) {
  if (!f.interlaced) return f.pixels;
  std::vector<uint8_t> out;
  for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (int y = start; y < f.height; y += step)
      out.insert(out.end(), f.pixels.begin() + y * f.width, f.pixels.begin() + (y + 1) * f.width);
  return out;
}

struct TGifSpec {
  std::string version = "89a";
  int globalBits = 2;
  std::vector<TFrame> frames;
  Bytes beforeFrames;  // blocks written before the first frame
};

inline Bytes MakeGif(const TGifSpec& s) {
  Bytes b(s.version.begin(), s.version.end());
  b.insert(b.begin(), {'G', 'I', 'F'});
  U16(b, 40);
  U16(b, 30);
  b.push_back(static_cast<uint8_t>(s.globalBits > 0 ? 0x80 | (s.globalBits - 1) : 0));
  b.push_back(0);
  b.push_back(0);
  if (s.globalBits > 0) Table(b, s.globalBits, 0);
  b.insert(b.end(), s.beforeFrames.begin(), s.beforeFrames.end());
  for (const TFrame& f : s.frames) {
    b.push_back(',');
    U16(b, 1);
    U16(b, 2);
    U16(b, f.width);
    U16(b, f.height);
    b.push_back(static_cast<uint8_t>((f.tableBits > 0 ? 0x80 | (f.tableBits - 1) : 0) |
                                     (f.interlaced ? 0x40 : 0)));
    if (f.tableBits > 0) Table(b, f.tableBits, 9);
    const int bits = f.tableBits > 0 ? f.tableBits : s.globalBits;
    const Bytes data = LiteralData(StoredOrder(f), std::max(2, bits));
    b.insert(b.end(), data.begin(), data.end());
  }
  b.push_back(';');
  return b;
}

inline TFrame Pattern(int w, int h, int bits, int tableBits = 0, bool interlaced = false) {
  TFrame f{w, h, tableBits, interlaced, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5) % (1 << bits)));
  return f;
}

}  // namespace orv::test::gif
