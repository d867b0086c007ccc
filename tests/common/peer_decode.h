#pragma once
// Decoding through other programs (ImageMagick, netpbm) to compare our pixels with theirs, and
// the walk over a format's folder of the real-world corpus that checks every file against the
// format's table of expected outcomes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/format_registry.h"

namespace orv::test {

// --- Peers ---

// A picture as another program decoded it: 8-bit red, green, blue, rows from the top.
struct TPeerImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HaveImageMagick() {
  return HaveTool("convert-im6.q16");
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

// Runs a shell command that writes a binary PPM to its standard output, and reads that. None
// when the command fails or writes something else.
inline std::optional<TPeerImage> RunPeer(const std::string& command) {
  static std::atomic<int> counter{0};
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() /
      ("orv_peer_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".ppm");
  std::optional<TPeerImage> p;
  if (std::system((command + " > " + ShellQuote(out.string()) + " 2>/dev/null").c_str()) == 0)
    p = ParsePPM(ReadFileBytes(out));
  std::error_code ec;
  std::filesystem::remove(out, ec);
  return p;
}

// Image `frame` of `file` as ImageMagick decodes it, turned upright: ImageMagick keeps the stored
// row order of a TGA file, or a JPEG's EXIF orientation, and only notes which way is up.
// `options` go between the input and the turn ("-flatten", "-orient TopLeft", ...).
inline std::optional<TPeerImage> DecodeWithImageMagick(const std::string& file, int frame = 0,
                                                       const std::string& options = "") {
  return RunPeer("convert-im6.q16 " + ShellQuote(file + "[" + std::to_string(frame) + "]") + " " +
                 options + " -auto-orient -depth 8 ppm:-");
}

// `file` as a netpbm converter (pcxtoppm, tgatoppm, ppmtoppm, ...) decodes it.
inline std::optional<TPeerImage> DecodeWithNetpbm(const std::string& tool,
                                                  const std::string& file) {
  return RunPeer(tool + " < " + ShellQuote(file));
}

// How our decoding of a picture compares with a peer's.
struct TPixelComparison {
  bool sizeMatches = false;
  int maxDifference = 0;  // the largest channel difference
  int differing = 0;      // pixels with any difference
  int withoutColour = 0;  // palette indexes past the palette, counted as differing by 255

  bool Equal() const { return sizeMatches && differing == 0; }
};

inline TPixelComparison ComparePixels(const TPixelGraphic& g, const TPeerImage& p) {
  TPixelComparison c;
  c.sizeMatches = p.width == g.Width() && p.height == g.Height();
  if (!c.sizeMatches) return c;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const uint8_t* r = &p.rgb[3 * (size_t(y) * size_t(g.Width()) + size_t(x))];
      int d = 255;
      try {
        const TColor col = g.Pixels(x, y);
        d = std::max({std::abs(GetRValue(col) - r[0]), std::abs(GetGValue(col) - r[1]),
                      std::abs(GetBValue(col) - r[2])});
      } catch (const EPixelGraphic&) {
        ++c.withoutColour;
      }
      if (d > 0) ++c.differing;
      c.maxDifference = std::max(c.maxDifference, d);
    }
  return c;
}

// "123 pixels by up to 45", or the two sizes.
inline std::string Describe(const TPixelComparison& c, const TPixelGraphic& g,
                            const TPeerImage& p) {
  if (!c.sizeMatches)
    return "size " + std::to_string(g.Width()) + "x" + std::to_string(g.Height()) +
           ", the peer's " + std::to_string(p.width) + "x" + std::to_string(p.height);
  std::string text =
      std::to_string(c.differing) + " pixels by up to " + std::to_string(c.maxDifference);
  if (c.withoutColour > 0) text += ", " + std::to_string(c.withoutColour) + " past the palette";
  return text;
}

// Expects our pixels to equal a peer's decoding of the same file.
inline void ExpectSamePixels(const TPixelGraphic& g, const std::optional<TPeerImage>& ref,
                             const char* peer) {
  ASSERT_TRUE(ref.has_value()) << peer << " could not decode the file";
  const TPixelComparison c = ComparePixels(g, *ref);
  EXPECT_TRUE(c.Equal()) << peer << ": " << Describe(c, g, *ref);
}

// --- The corpus walk ---

// A format's folder of the real-world corpus; tests skip when it is absent.
inline std::filesystem::path CorpusFolder(const std::string& format) {
  return std::filesystem::path(ORV_CORPUS_DIR) / format;
}

// What a valid corpus file does when it does not simply load with ImageMagick's pixels.
struct TCorpusExpectation {
  bool refused = false;  // otherwise it loads and differs from ImageMagick's picture
  std::string reason;
  int maxDifference = -1;  // the largest channel difference allowed; -1: any, even another size
  // ImageMagick options that show the reason: with them its picture equals ours.
  std::string equalWith;
};

inline TCorpusExpectation Refused(std::string reason) {
  return {true, std::move(reason), -1, ""};
}
inline TCorpusExpectation Differs(std::string reason, int maxDifference = -1) {
  return {false, std::move(reason), maxDifference, ""};
}
inline TCorpusExpectation EqualWith(std::string options, std::string reason) {
  return {false, std::move(reason), -1, std::move(options)};
}

// Valid files by name; every file not listed must load and equal ImageMagick's picture.
using TCorpusTable = std::map<std::string, TCorpusExpectation>;

struct TCorpusFile {
  std::filesystem::path path;
  std::string name;  // relative to the format's folder: "a.bmp", "bad/b.bmp"
  bool bad = false;
  bool loaded = false;
  std::string error;  // the engine's message when refused
  std::optional<TPixelComparison> comparison;
};

struct TCorpusReport {
  std::vector<TCorpusFile> files;
  int valid = 0, equal = 0, differing = 0, refused = 0, unchecked = 0;
  int bad = 0, badLoaded = 0;
  std::string listed;    // one line per valid file that is not plainly equal, and why
  std::string problems;  // one line per file that does not behave as its table says

  std::string Summary(const std::string& format) const {
    char line[300];
    std::snprintf(line, sizeof line,
                  "%s corpus: %d valid files: %d equal to ImageMagick, %d differ as listed, "
                  "%d refused as listed, %d not compared; %d broken files: %d loaded, %d refused",
                  format.c_str(), valid, equal, differing, refused, unchecked, bad, badLoaded,
                  bad - badLoaded);
    return line + listed;
  }
};

// ImageMagick options for a file and our picture of it, beside the ones DecodeWithImageMagick
// always gives.
using TPeerOptions = std::function<std::string(const std::filesystem::path&, const TPixelGraphic&)>;

// Loads every file of `root` and of `root`/bad as the program does (reader by content, then by
// extension; warnings ignored) and reads its header facts. Valid files must do what `table`
// says: refused ones raise an engine exception, the others load and, where ImageMagick decodes
// them, equal its picture, or differ within the listed limit, or equal the picture the listed
// options give. A listed file that now loads, or now equals ImageMagick's picture, is reported
// too, so that the table stays true. Broken files may load or raise an engine exception; any
// other exception is a fault in every file.
inline TCorpusReport WalkCorpus(const std::filesystem::path& root, const TCorpusTable& table,
                                const TPeerOptions& peerOptions = {}) {
  namespace fs = std::filesystem;
  TCorpusReport r;
  const bool peer = HaveImageMagick();
  for (const auto& [name, expected] : table)
    if (name.starts_with("bad/") || !fs::is_regular_file(root / name))
      r.problems += "\n  listed, but not a valid file of the corpus: " + name;
  for (const fs::path& path : CorpusFiles(root)) {
    TCorpusFile f;
    f.path = path;
    f.name = path.lexically_relative(root).generic_string();
    f.bad = path.parent_path().filename() == "bad";
    const auto entry = table.find(f.name);
    const TCorpusExpectation* expected = entry == table.end() ? nullptr : &entry->second;
    auto problem = [&](const std::string& text) { r.problems += "\n  " + f.name + ": " + text; };
    auto note = [&](const std::string& text) { r.listed += "\n  " + f.name + ": " + text; };

    // The header facts, through the reader itself: GetFileInfo would hide its exceptions.
    std::optional<TGraphicInfo> info;
    try {
      TFileStream stream(path.string(), TFileMode::fmOpenRead);
      if (TFileFormatReader* reader = FindReader(stream, FileExtension(path.string())))
        info = reader->GetInfo(stream, 0);
    } catch (const EPixelGraphic&) {
    } catch (const std::exception& e) {
      problem(std::string("reading the header facts raised a non-engine exception: ") + e.what());
    } catch (...) {
      problem("reading the header facts raised a non-exception");
    }

    TPixelGraphic g;
    g.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    try {
      g.LoadFromFile(path.string());
      f.loaded = true;
    } catch (const EPixelGraphic& e) {
      f.error = e.what();
    } catch (const std::exception& e) {
      problem(std::string("raised a non-engine exception: ") + e.what());
    } catch (...) {
      problem("raised a non-exception");
    }

    if (f.bad) {
      ++r.bad;
      r.badLoaded += f.loaded ? 1 : 0;
    } else if (!f.loaded) {
      ++r.valid;
      ++r.refused;
      if (f.error.empty()) {
        // something other than an engine exception, reported above
      } else if (expected != nullptr && expected->refused) {
        note("refused (" + f.error + "): " + expected->reason);
      } else {
        problem("refused (" + f.error + ")");
      }
    } else {
      ++r.valid;
      if (info && (info->Width != g.Width() || info->Height != g.Height()))
        problem("the header facts give " + std::to_string(info->Width) + "x" +
                std::to_string(info->Height) + ", the picture is " + std::to_string(g.Width()) +
                "x" + std::to_string(g.Height()));
      if (expected != nullptr && expected->refused) problem("now loads (listed as refused)");
      const std::string options = peer && peerOptions ? peerOptions(path, g) : "";
      const std::optional<TPeerImage> ref =
          peer ? DecodeWithImageMagick(path.string(), 0, options) : std::nullopt;
      if (!ref) {
        ++r.unchecked;
        if (peer && expected != nullptr && !expected->refused)
          problem("listed as differing, but ImageMagick cannot decode it");
        else if (peer)
          note("not compared: ImageMagick cannot decode it");
      } else {
        f.comparison = ComparePixels(g, *ref);
        const TPixelComparison& c = *f.comparison;
        if (c.Equal()) {
          ++r.equal;
          if (expected != nullptr && !expected->refused)
            problem("now equals ImageMagick's picture (listed as differing)");
        } else if (expected == nullptr || expected->refused) {
          ++r.differing;
          problem("differs from ImageMagick's picture: " + Describe(c, g, *ref));
        } else {
          ++r.differing;
          note("differs (" + Describe(c, g, *ref) + "): " + expected->reason);
          if (expected->maxDifference >= 0 &&
              (!c.sizeMatches || c.maxDifference > expected->maxDifference))
            problem("differs from ImageMagick's picture by more than " +
                    std::to_string(expected->maxDifference) + ": " + Describe(c, g, *ref));
          if (!expected->equalWith.empty()) {
            const std::optional<TPeerImage> explained =
                DecodeWithImageMagick(path.string(), 0, options + " " + expected->equalWith);
            const std::optional<TPixelComparison> e =
                explained ? std::optional(ComparePixels(g, *explained)) : std::nullopt;
            if (!e || !e->Equal())
              problem("differs from ImageMagick's picture with " + expected->equalWith + ": " +
                      (e ? Describe(*e, g, *explained) : std::string("it cannot decode it")));
          }
        }
      }
    }
    r.files.push_back(std::move(f));
  }
  return r;
}

}  // namespace orv::test
