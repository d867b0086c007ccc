#pragma once
// Decoding through other programs (ImageMagick, netpbm) to compare our pixels with theirs, and
// the walk over a folder of the real-world corpus that does so for every file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "formats/format_registry.h"

namespace orv::test {

// A picture as another program decoded it: 8-bit red, green, blue, rows from the top.
struct TPeerImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A shell word that stands for `s` exactly.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char ch : s)
    q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// A binary PPM with a maximum of 255 (what the peers are asked to write); none for anything else.
inline std::optional<TPeerImage> ParsePPM(const std::vector<uint8_t>& d) {
  size_t pos = 2;
  auto number = [&]() -> long {
    while (pos < d.size() && (d[pos] == '#' || std::isspace(d[pos]) != 0)) {
      if (d[pos] == '#')
        while (pos < d.size() && d[pos] != '\n')
          ++pos;
      else
        ++pos;
    }
    long v = -1;
    while (pos < d.size() && std::isdigit(d[pos]) != 0)
      v = (v < 0 ? 0 : v * 10) + (d[pos++] - '0');
    return v;
  };
  if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return std::nullopt;
  TPeerImage p;
  const long w = number(), h = number(), max = number();
  ++pos;  // the one white-space byte before the samples
  if (w < 0 || h < 0 || max != 255 || d.size() - std::min(pos, d.size()) != size_t(3 * w * h))
    return std::nullopt;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.rgb.assign(d.begin() + static_cast<std::ptrdiff_t>(pos), d.end());
  return p;
}

// Runs a shell command that writes a binary PPM to `out`, and reads that file.
inline std::optional<TPeerImage> RunPeer(const std::string& command, const std::string& out) {
  std::filesystem::remove(out);
  if (std::system((command + " 2>/dev/null").c_str()) != 0) return std::nullopt;
  return ParsePPM(ReadFileBytes(out));
}

// The first image of `file` as ImageMagick decodes it, turned upright: ImageMagick keeps the
// stored row order of a TGA file and only notes where its origin is.
inline std::optional<TPeerImage> DecodeWithImageMagick(const std::string& file,
                                                       const std::string& out) {
  return RunPeer("convert-im6.q16 " + ShellQuote(file + "[0]") +
                     " -auto-orient -depth 8 ppm:" + ShellQuote(out),
                 out);
}

// `file` as a netpbm converter (pcxtoppm, tgatoppm, ppmtoppm, ...) decodes it.
inline std::optional<TPeerImage> DecodeWithNetpbm(const std::string& tool, const std::string& file,
                                                  const std::string& out) {
  return RunPeer(tool + " < " + ShellQuote(file) + " > " + ShellQuote(out), out);
}

// How our decoding of a picture compares with a peer's.
struct TPeerComparison {
  bool sameSize = false;
  size_t differing = 0;  // pixels with any channel different
  int maxDifference = 0;
  // Every channel of ours is the peer's with its low three bits cleared: five-bit channels that
  // we widen by shifting and the peer by scaling.
  bool fiveBitEqual = true;
};

inline TPeerComparison ComparePixels(const TPixelGraphic& g, const TPeerImage& p) {
  TPeerComparison c;
  c.sameSize = p.width == g.Width() && p.height == g.Height();
  if (!c.sameSize) {
    c.fiveBitEqual = false;
    return c;
  }
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const uint8_t* r = &p.rgb[3 * (size_t(y) * size_t(g.Width()) + size_t(x))];
      int ours[3] = {-1000, -1000, -1000};
      try {
        const TColor col = g.Pixels(x, y);
        ours[0] = GetRValue(col);
        ours[1] = GetGValue(col);
        ours[2] = GetBValue(col);
      } catch (const EPixelGraphic&) {
        // An index past the palette has no colour: it differs from whatever the peer shows.
      }
      int d = 0;
      for (int i = 0; i < 3; ++i) {
        d = std::max(d, std::abs(ours[i] - r[i]));
        if (ours[i] != (r[i] & 0xF8)) c.fiveBitEqual = false;
      }
      if (d > 0) ++c.differing;
      c.maxDifference = std::max(c.maxDifference, d);
    }
  return c;
}

// What loading every file of a corpus folder (and its "bad" subfolder) gave.
// Expects our pixels to equal a peer's decoding of the same file.
inline void ExpectSamePixels(const TPixelGraphic& g, const std::optional<TPeerImage>& ref,
                             const char* peer) {
  ASSERT_TRUE(ref.has_value()) << peer << " could not decode the file";
  const TPeerComparison c = ComparePixels(g, *ref);
  EXPECT_TRUE(c.sameSize && c.differing == 0) << peer << ": " << c.differing;
}

struct TCorpusTally {
  int files = 0;
  int equal = 0;      // loaded, every pixel as ImageMagick decodes it
  int fiveBit = 0;    // loaded, equal but for the widening of five-bit channels
  int offByOne = 0;   // loaded, no channel more than 1 away (scaling of other maximum values)
  int different = 0;  // loaded, pixels differ
  int unchecked = 0;  // loaded, but ImageMagick has no picture to compare (or is absent)
  int refused = 0;    // our reader raised an engine exception
  std::vector<std::string> differentNames;
  std::string log;

  std::string Summary(const std::string& format) const {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s corpus: %d files; loaded: %d equal to ImageMagick, %d equal in five-bit "
                  "channels, %d off by one, %d different, %d unchecked; %d refused cleanly",
                  format.c_str(), files, equal, fiveBit, offByOne, different, unchecked, refused);
    return line + log;
  }
};

// Loads every file below `root` and `root`/bad as the program does (reader by content, then by
// extension), asks for its header facts, and compares what loads with ImageMagick's decoding.
// A crash or a non-engine exception fails the calling test.
inline TCorpusTally CheckCorpusFolder(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  TCorpusTally t;
  const bool peer = HaveTool("convert-im6.q16");
  TTempDir scratch("corpus");
  const std::string out = scratch / "peer.ppm";
  const std::vector<fs::path> files = CorpusFiles(root);
  for (const fs::path& file : files) {
    ++t.files;
    const std::string name = file.lexically_relative(root).string();
    TFileInfo info;
    const bool described = GetFileInfo(file.string(), 0, info);
    TPixelGraphic g;
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    try {
      g.LoadFromFile(file.string());
    } catch (const EPixelGraphic& e) {
      ++t.refused;
      t.log += "\n  refused    " + name + ": " + e.what();
      continue;
    }
    if (described && (info.Info.Width != g.Width() || info.Info.Height != g.Height()))
      t.log += "\n  header size differs from the picture: " + name;
    const std::optional<TPeerImage> ref =
        peer && !g.Empty() ? DecodeWithImageMagick(file.string(), out) : std::nullopt;
    if (!ref) {
      ++t.unchecked;
      t.log += "\n  unchecked  " + name + (g.Empty() ? " (empty picture)" : "");
      continue;
    }
    const TPeerComparison c = ComparePixels(g, *ref);
    if (c.sameSize && c.differing == 0) {
      ++t.equal;
    } else if (c.sameSize && c.fiveBitEqual) {
      ++t.fiveBit;
      t.log += "\n  five-bit   " + name;
    } else if (c.sameSize && c.maxDifference <= 1) {
      ++t.offByOne;
      t.log += "\n  off by one " + name;
    } else {
      ++t.different;
      t.differentNames.push_back(name);
      t.log += "\n  different  " + name + ": " +
               (c.sameSize ? std::to_string(c.differing) + " pixels, up to " +
                                 std::to_string(c.maxDifference)
                           : std::string("size ") + std::to_string(ref->width) + "x" +
                                 std::to_string(ref->height));
    }
  }
  return t;
}

}  // namespace orv::test
