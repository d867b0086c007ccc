#pragma once
// Hand-made TIFF files for the reader and writer tests: a builder that lays out directories and
// data, rows of a known sample pattern, and ways to read and decode them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/tiff_codec.h"
#include "formats/warnings.h"

namespace orv::tifftest {

using Bytes = std::vector<uint8_t>;

// --- Hand-made files ---

struct Field {
  Field(uint16_t t, uint16_t ty, std::vector<uint32_t> v, std::optional<uint32_t> n = std::nullopt)
      : tag(t), type(ty), values(std::move(v)), count(n) {}
  uint16_t tag;
  uint16_t type;
  std::vector<uint32_t> values;
  std::optional<uint32_t> count;  // the values' number unless given
};

inline size_t TypeBytes(uint16_t type) {
  switch (type) {
    case 3:
    case 8:
      return 2;
    case 4:
    case 5:  // each value one half of a fraction
    case 9:
    case 11:
      return 4;
    default:
      return 1;
  }
}

// Lays out a file: header, data blocks and directories in the order they are added; values of
// more than 4 bytes follow their directory.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : order_{bigEndian} {
    bytes_ = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'),
              static_cast<uint8_t>(bigEndian ? 'M' : 'I'),
              0,
              0,
              0,
              0,
              0,
              0};
    order_.Put16(&bytes_[2], 42);
  }

  uint32_t Data(const Bytes& d) {
    const uint32_t at = Align();
    bytes_.insert(bytes_.end(), d.begin(), d.end());
    return at;
  }

  // Appends a directory; the first one becomes the file's first.
  uint32_t Ifd(std::vector<Field> fields, uint32_t next = 0) {
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const uint32_t at = Align();
    bytes_.resize(at + 2 + 12 * fields.size() + 4);
    order_.Put16(&bytes_[at], static_cast<uint16_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      const size_t size = TypeBytes(f.type);
      Bytes values(size * f.values.size());
      for (size_t v = 0; v < f.values.size(); ++v) {
        uint8_t* p = &values[size * v];
        if (size == 1)
          *p = static_cast<uint8_t>(f.values[v]);
        else if (size == 2)
          order_.Put16(p, static_cast<uint16_t>(f.values[v]));
        else
          order_.Put32(p, f.values[v]);
      }
      const size_t e = at + 2 + 12 * i;
      order_.Put16(&bytes_[e], f.tag);
      order_.Put16(&bytes_[e + 2], f.type);
      const uint32_t count = f.count.value_or(
          static_cast<uint32_t>(f.type == 5 ? f.values.size() / 2 : f.values.size()));
      order_.Put32(&bytes_[e + 4], count);
      if (values.size() <= 4) {
        std::copy(values.begin(), values.end(),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(e + 8));
      } else {
        const uint32_t where = Data(values);
        order_.Put32(&bytes_[e + 8], where);
      }
    }
    order_.Put32(&bytes_[at + 2 + 12 * fields.size()], next);
    if (!haveFirst_) SetFirst(at);
    haveFirst_ = true;
    return at;
  }

  void SetFirst(uint32_t at) { order_.Put32(&bytes_[4], at); }
  void SetNext(uint32_t ifd, uint32_t next) {
    order_.Put32(&bytes_[ifd + 2 + 12 * order_.U16(&bytes_[ifd])], next);
  }
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

 private:
  uint32_t Align() {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    return static_cast<uint32_t>(bytes_.size());
  }

  tiff::TByteOrder order_;
  Bytes bytes_;
  bool haveFirst_ = false;
};

// PackBits as the test writes it: runs of three or more as run packets, the rest literal.
inline Bytes PackRow(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 128)
      ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    while (i < row.size() && i - start < 128) {
      if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
    }
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
               row.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

// The sample the test files hold at (x, y) for sample s, within `bits` bits.
inline uint32_t Sample(int x, int y, int s, int bits) {
  return static_cast<uint32_t>(x * 37 + y * 11 + s * 71 + (x * y) % 5) & ((1u << bits) - 1);
}

// The file row y with the samples above, packed most significant bits first.
inline Bytes RowOf(int width, int y, const std::vector<uint32_t>& bits) {
  const int perPixel = static_cast<int>(bits.size()) * static_cast<int>(bits[0]);
  Bytes row(static_cast<size_t>((width * perPixel + 7) / 8), 0);
  int bit = 0;
  for (int x = 0; x < width; ++x)
    for (size_t s = 0; s < bits.size(); ++s) {
      const int b = static_cast<int>(bits[s]);
      const uint32_t v = Sample(x, y, static_cast<int>(s), b);
      for (int k = b - 1; k >= 0; --k, ++bit)
        if ((v >> k) & 1)
          row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  return row;
}

struct ImageLayout {
  bool bigEndian = false;
  uint32_t width = 5, height = 4;
  uint32_t photometric = 1;
  std::vector<uint32_t> bits = {8};
  uint32_t compression = 1;
  uint32_t rowsPerStrip = 0;  // 0: one strip of every row
  std::vector<uint32_t> colorMap;
  std::vector<Field> extra;  // added, or replacing the field of the same tag
  std::set<uint16_t> omit;
};

// The directory of an image whose strips hold RowOf's rows; returns its offset.
inline uint32_t AddImage(TiffBuilder& b, const ImageLayout& s, uint32_t next = 0) {
  const uint32_t rps = s.rowsPerStrip == 0 ? s.height : s.rowsPerStrip;
  std::vector<uint32_t> offsets, counts;
  for (uint32_t first = 0; first < s.height; first += rps) {
    Bytes strip;
    for (uint32_t y = first; y < std::min(s.height, first + rps); ++y) {
      Bytes row = RowOf(static_cast<int>(s.width), static_cast<int>(y), s.bits);
      if (s.compression == 32773) row = PackRow(row);
      strip.insert(strip.end(), row.begin(), row.end());
    }
    offsets.push_back(b.Data(strip));
    counts.push_back(static_cast<uint32_t>(strip.size()));
  }
  std::vector<Field> fields = {
      {256, 4, {s.width}},
      {257, 4, {s.height}},
      {258, 3, s.bits},
      {259, 3, {s.compression}},
      {262, 3, {s.photometric}},
      {273, 4, offsets},
      {277, 3, {static_cast<uint32_t>(s.bits.size())}},
      {278, 4, {rps}},
      {279, 4, counts},
  };
  if (!s.colorMap.empty()) fields.push_back({320, 3, s.colorMap});
  for (const Field& f : s.extra) {
    std::erase_if(fields, [&](const Field& g) { return g.tag == f.tag; });
    fields.push_back(f);
  }
  std::erase_if(fields, [&](const Field& f) { return s.omit.count(f.tag) != 0; });
  return b.Ifd(fields, next);
}

inline Bytes MakeTiff(const ImageLayout& s) {
  TiffBuilder b(s.bigEndian);
  AddImage(b, s);
  return b.bytes();
}

// A colour map of 2^bits entries whose 16-bit values carry junk in their low bytes.
inline std::vector<uint32_t> TestColorMap(int bits, size_t entries = 0) {
  const size_t n = entries != 0 ? entries : size_t{1} << bits;
  std::vector<uint32_t> map(3 * n);
  for (size_t i = 0; i < n; ++i) {
    map[i] = ((i * 7 + 3) & 0xFF) * 256 + 0x7F;
    map[n + i] = ((i * 13 + 5) & 0xFF) * 256;
    map[2 * n + i] = ((255 - i) & 0xFF) * 256 + 0xFF;
  }
  return map;
}

inline TColor TestMapColor(uint32_t i) {
  return RGB((i * 7 + 3) & 0xFF, (i * 13 + 5) & 0xFF, (255 - i) & 0xFF);
}

inline void Read(const Bytes& file, TPixelGraphic& g, int index = 0) {
  TReadOnlyMemoryStream s(file);
  g.LoadFromStreamAs(s, "", index);
}

inline TGraphicInfo Info(const Bytes& file, int index = 0) {
  TReadOnlyMemoryStream s(file);
  TFileFormatReader* reader = FindReader(s, "");
  if (reader == nullptr) throw EPGUnknownFileFormat("none");
  return reader->GetInfo(s, index);
}

// The message a read raises; empty when it loads.
inline std::string ReadError(const Bytes& file, int index = 0,
                             TPGWarningAction action = TPGWarningAction::pgwaRaise) {
  // The reader itself: a bad number 42 would already keep FindReader from choosing it.
  TFileFormatReader* reader = nullptr;
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == "tif") reader = r.get();
  TPixelGraphic g;
  g.SetReadWarningAction(action);
  try {
    TReadOnlyMemoryStream s(file);
    reader->Read(s, g, index);
  } catch (const EPGTIFFileFormatReader& e) {
    return e.what();
  } catch (const EPixelGraphic& e) {
    return std::string("other engine exception: ") + e.what();
  }
  return "";
}

class TiffTest : public ::testing::Test {
 protected:
  void SetUp() override { FileOptions = TFileOptions{}; }
  void TearDown() override {
    FileOptions = TFileOptions{};
    SetPGWarningHandler({});
  }
  std::string Path(const std::string& name) { return dir_ / name; }
  test::TTempDir dir_{"tiff"};
};

// Image `index` of a file as libtiff decodes it: tiff2rgba turns every image into plain RGB,
// which ImageMagick then hands over byte for byte.
inline std::optional<test::TPeerImage> DecodeWithLibtiff(const std::string& file, int index,
                                                         const std::string& scratch) {
  const std::string cmd = "tiff2rgba -c none -n " + test::ShellQuote(file) + " " +
                          test::ShellQuote(scratch) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return test::DecodeWithImageMagick(scratch, index);
}

}  // namespace orv::tifftest
