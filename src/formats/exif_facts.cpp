/*
 * Finds the Exif directories inside a photo file and turns a few of their entries into display
 * strings and an orientation. FileFacts picks the container by its leading bytes; JPEG, WebP and
 * HEIF files each have a function that copies out one block, while a TIFF file is read in place.
 * Both routes meet in FactsOf, which reads through TSource and so need not know whether the bytes
 * lie in memory or on disk. TDirectories does the decoding in the byte order its ReadHeader finds,
 * so that call comes before any other. Bytes that cannot be read or fail a check yield empty facts
 * instead of an error.
 */
#include "formats/exif_facts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <libheif/heif.h>

namespace orv {
namespace {

// No block of facts is larger than this; a claim beyond it is a broken file.
constexpr uint64_t kMostBlockBytes = uint64_t{16} << 20;
// Directories hold a few dozen entries; more is a broken or hostile file.
constexpr unsigned kMostEntries = 1000;

// Random access to the bytes of a TIFF structure: a block in memory or a TIFF file on disk.
class TSource {
 public:
  virtual ~TSource() = default;
  // Exactly `count` bytes at `offset`, or false.
  virtual bool Get(uint64_t offset, void* out, size_t count) = 0;
};

// Borrows the bytes: the block must outlive this object.
class TBlockSource final : public TSource {
 public:
  explicit TBlockSource(std::span<const uint8_t> data) : data_(data) {}
  bool Get(uint64_t offset, void* out, size_t count) override {
    // Subtracting instead of adding offset and count keeps the test free of overflow. With 100
    // bytes, offset 96 and count 8, 8 > 4 refuses the read.
    if (offset > data_.size() || count > data_.size() - offset) return false;
    std::memcpy(out, data_.data() + offset, count);
    return true;
  }

 private:
  std::span<const uint8_t> data_;
};

// Borrows the stream and moves its read position, so users of the same stream must pass an
// absolute offset for each read, as ReadAt does.
class TFileSource final : public TSource {
 public:
  explicit TFileSource(std::ifstream& in) : in_(in) {}
  bool Get(uint64_t offset, void* out, size_t count) override {
    // An earlier read past the end leaves the stream failed, and seekg would then do nothing;
    // clearing lets one bad offset fail alone.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return in_.gcount() == static_cast<std::streamsize>(count);
  }

 private:
  std::ifstream& in_;
};

// FactsOf looks for the first five tags in the first directory and for the other five in the
// directory that kExifDirectory points to.
enum : uint16_t {
  kMake = 0x010F,
  kModel = 0x0110,
  kOrientation = 0x0112,
  kDateTime = 0x0132,
  kExifDirectory = 0x8769,
  kExposureTime = 0x829A,
  kFNumber = 0x829D,
  kIsoSpeed = 0x8827,
  kDateTimeOriginal = 0x9003,
  kFocalLength = 0x920A,
};

// The TIFF numbers of the value types decoded here. A kRational is two 32-bit numbers, numerator
// then denominator, so it never fits the entry's four bytes.
enum : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

struct TEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  // Kept as raw bytes because only the type and count tell whether they are text, a 16-bit or
  // 32-bit number, or an offset.
  std::array<uint8_t, 4> inline_{};  // the value, or its offset
};

// Decodes directories from a source it does not own. ReadHeader has to succeed first, since it
// sets the byte order that the other methods decode with.
class TDirectories {
 public:
  explicit TDirectories(TSource& source) : source_(source) {}

  bool ReadHeader(uint64_t& first) {
    uint8_t h[8];
    if (!source_.Get(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0)
      big_ = false;
    else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)
      big_ = true;
    else
      return false;
    // Offsets count from the start of the TIFF header, which must therefore be byte 0 of the
    // source.
    first = U32(h + 4);
    return true;
  }

  // The entries of the directory at `offset` with one of the wanted tags.
  template <class F>
  void Walk(uint64_t offset, F&& take) {
    // A directory is a 16-bit entry count followed by 12-byte entries: tag, type, count, then
    // value or offset. Entry 2 thus starts at offset + 2 + 24. The link to a following directory
    // is not followed, so a chain that loops cannot trap the walk.
    uint8_t countBytes[2];
    if (!source_.Get(offset, countBytes, 2)) return;
    const unsigned count = std::min<unsigned>(U16(countBytes), kMostEntries);
    for (unsigned i = 0; i < count; ++i) {
      uint8_t e[12];
      // A directory cut short keeps the entries already handed to `take`.
      if (!source_.Get(offset + 2 + 12 * uint64_t{i}, e, 12)) return;
      TEntry entry;
      entry.type = U16(e + 2);
      entry.count = U32(e + 4);
      std::memcpy(entry.inline_.data(), e + 8, 4);
      take(U16(e), entry);
    }
  }

  std::optional<uint32_t> Number(const TEntry& e) const {
    if (e.count < 1) return std::nullopt;
    // A 16-bit value fills the first two of the four bytes in either byte order. Read as 32 bits,
    // a big-endian 6 (00 06 00 00) would come out as 393216.
    if (e.type == kShort) return U16(e.inline_.data());
    if (e.type == kLong) return U32(e.inline_.data());
    return std::nullopt;
  }

  std::optional<double> Rational(const TEntry& e) {
    if (e.type != kRational || e.count < 1) return std::nullopt;
    uint8_t r[8];
    if (!source_.Get(U32(e.inline_.data()), r, 8)) return std::nullopt;
    const uint32_t num = U32(r), den = U32(r + 4);
    if (den == 0) return std::nullopt;
    return static_cast<double>(num) / den;
  }

  std::string Text(const TEntry& e) {
    if (e.type != kAscii || e.count == 0) return "";
    // Caps the allocation, since the count comes from the file; longer text is cut to 256 bytes.
    const uint32_t count = std::min<uint32_t>(e.count, 256);
    std::string s(count, '\0');
    // Up to four bytes, terminator included, sit in the entry itself; longer text lies at the
    // offset stored there.
    if (count <= 4)
      std::memcpy(s.data(), e.inline_.data(), count);
    else if (!source_.Get(U32(e.inline_.data()), s.data(), count))
      return "";
    // The count normally includes the closing NUL, and a padded field may hold several; the text
    // ends at the first.
    s.resize(std::strlen(s.c_str()));
    // Only printable characters reach the window; trailing blanks are padding.
    std::replace_if(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 32; }, ' ');
    while (!s.empty() && s.back() == ' ')
      s.pop_back();
    return s;
  }

 private:
  uint16_t U16(const uint8_t* p) const {
    return static_cast<uint16_t>(big_ ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  uint32_t U32(const uint8_t* p) const {
    // Each byte is widened before the shift, as p[0] << 24 on a promoted int could run into the
    // sign bit.
    return big_ ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }

  TSource& source_;
  bool big_ = false;
};

// `pattern` must hold exactly one conversion for a double. Output beyond 63 characters is cut.
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// "1/125 s" below a second, "2.5 s" above.
std::string ExposureText(double seconds) {
  if (seconds <= 0 || !std::isfinite(seconds)) return "";
  // A stored 10/1250 arrives as 0.008, and 1 / 0.008 gives "1/125 s" whatever fraction the camera
  // wrote.
  if (seconds < 1) return Format("1/%.0f s", 1 / seconds);
  return Format("%g s", seconds);
}

// Walks the first directory, then the Exif directory it names, and joins the collected texts only
// at the end, so the order of entries in the file does not matter. If a text tag occurs twice, the
// later one wins.
TExifFacts FactsOf(TSource& source) {
  TExifFacts facts;
  TDirectories d(source);
  uint64_t first = 0;
  if (!d.ReadHeader(first)) return facts;
  std::string make, model, dateTime, dateOriginal, exposure, fNumber, iso;
  std::optional<uint32_t> exifDirectory;
  d.Walk(first, [&](uint16_t tag, const TEntry& e) {
    switch (tag) {
      case kOrientation:
        // A value outside 1 to 8 leaves the orientation as it was, 0 if no valid entry came
        // before.
        if (const auto v = d.Number(e); v && *v >= 1 && *v <= 8) facts.Orientation = int(*v);
        break;
      case kMake:
        make = d.Text(e);
        break;
      case kModel:
        model = d.Text(e);
        break;
      case kDateTime:
        dateTime = d.Text(e);
        break;
      case kExifDirectory:
        exifDirectory = d.Number(e);
        break;
    }
  });
  // The pointer is followed after the first walk ends, and not when it leads back to the directory
  // just read.
  if (exifDirectory && *exifDirectory != first) {
    d.Walk(*exifDirectory, [&](uint16_t tag, const TEntry& e) {
      switch (tag) {
        case kExposureTime:
          if (const auto v = d.Rational(e)) exposure = ExposureText(*v);
          break;
        case kFNumber:
          if (const auto v = d.Rational(e); v && *v > 0) fNumber = Format("f/%.1f", *v);
          break;
        case kIsoSpeed:
          if (const auto v = d.Number(e); v && *v > 0) iso = "ISO " + std::to_string(*v);
          break;
        case kDateTimeOriginal:
          dateOriginal = d.Text(e);
          break;
        case kFocalLength:
          if (const auto v = d.Rational(e); v && *v > 0) facts.FocalLength = Format("%g mm", *v);
          break;
      }
    });
  }
  // Most models repeat the make ("Canon" / "Canon EOS 5D").
  facts.Camera = model.rfind(make, 0) == 0 ? model : make.empty() ? model : make + " " + model;
  // DateTimeOriginal is when the picture was taken; DateTime may be when the file was last
  // changed, so it only fills in.
  facts.DateTaken = dateOriginal.empty() ? dateTime : dateOriginal;
  // The separator goes in only once something stands before it: with no f-number the result is
  // "1/125 s, ISO 100".
  for (const std::string* part : {&exposure, &fNumber, &iso})
    if (!part->empty()) facts.Exposure += (facts.Exposure.empty() ? "" : ", ") + *part;
  return facts;
}

// The prefix has to go because offsets in the block count from the TIFF header behind it. The
// result is a view into the same bytes.
std::span<const uint8_t> WithoutExifPrefix(std::span<const uint8_t> block) {
  static constexpr uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= 6 && std::memcmp(block.data(), kPrefix, 6) == 0) return block.subspan(6);
  return block;
}

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t count) {
  TFileSource source(in);
  return source.Get(offset, out, count);
}

std::vector<uint8_t> ReadBytes(std::ifstream& in, uint64_t offset, uint64_t count) {
  // Checked before allocating: a chunk size read from a file can claim up to 4 GB.
  if (count > kMostBlockBytes) return {};
  std::vector<uint8_t> bytes(count);
  // A short read drops the whole block instead of passing on a partly filled one.
  if (!ReadAt(in, offset, bytes.data(), bytes.size())) return {};
  return bytes;
}

// The payload of the first APP1 segment that starts "Exif\0\0", before the picture's data.
std::vector<uint8_t> JpegExifBlock(std::ifstream& in) {
  // Starts behind the two-byte start marker, which FileFacts has already checked.
  uint64_t pos = 2;
  for (int segments = 0; segments < 1000; ++segments) {
    uint8_t m[4];
    if (!ReadAt(in, pos, m, 4) || m[0] != 0xFF) return {};
    const uint8_t marker = m[1];
    if (marker == 0xFF) {  // fill byte
      // Moves one byte only, so that the last 0xFF of a run is read together with the marker code
      // after it.
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // the scan or the end: no facts
    const unsigned length = unsigned(m[2]) << 8 | m[3];
    if (length < 2) return {};
    // The length counts its own two bytes, so 8 is the least that leaves room for the six-byte
    // prefix. APP1 also carries other data such as XMP, so a segment without the prefix is passed
    // over and the search goes on.
    if (marker == 0xE1 && length >= 8) {
      std::vector<uint8_t> payload = ReadBytes(in, pos + 4, length - 2);
      if (payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0) return payload;
    }
    // A segment of length 16 has 14 payload bytes from pos + 4, and the next marker is at pos +
    // 18.
    pos += 2 + length;
  }
  return {};
}

// RIFF sizes are little-endian whatever byte order the Exif block inside uses.
uint32_t U32LE(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The "EXIF" chunk of a RIFF WebP file.
std::vector<uint8_t> WebPExifBlock(std::ifstream& in) {
  uint8_t h[12];
  if (!ReadAt(in, 0, h, 12)) return {};
  // The RIFF size does not count the eight bytes of tag and size before it.
  const uint64_t end = 8 + uint64_t{U32LE(h + 4)};
  for (uint64_t pos = 12; pos + 8 <= end;) {
    uint8_t c[8];
    if (!ReadAt(in, pos, c, 8)) return {};
    const uint64_t size = U32LE(c + 4);
    if (std::memcmp(c, "EXIF", 4) == 0) return ReadBytes(in, pos + 8, size);
    // Chunks are padded to an even length that the size leaves out: size 5 advances 8 + 5 + 1 = 14
    // bytes. The 64-bit position cannot wrap here, and it grows by at least 8 each time, so the
    // loop ends.
    pos += 8 + size + (size & 1);
  }
  return {};
}

// The primary image's "Exif" item of a HEIF file: four bytes giving the offset of the TIFF header,
// then the block.
std::vector<uint8_t> HeifExifBlock(const std::string& fileName) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                      heif_context_free);
  if (!context ||
      heif_context_read_from_file(context.get(), fileName.c_str(), nullptr).code != heif_error_Ok)
    return {};
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return {};
  // Declared after the context, so the handle is released before it.
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
      raw, heif_image_handle_release);
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return {};
  const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
  // The lower bound also keeps size - 4 below from wrapping round.
  if (size < 4 || size > kMostBlockBytes) return {};
  std::vector<uint8_t> data(size);
  if (heif_image_handle_get_metadata(handle.get(), id, data.data()).code != heif_error_Ok)
    return {};
  const uint32_t skip = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                        uint32_t{data[2]} << 8 | data[3];
  if (skip > size - 4) return {};
  // With 100 bytes and a skip of 6, ten bytes go and 90 remain, starting at the TIFF header.
  data.erase(data.begin(), data.begin() + 4 + skip);
  return data;
}

// Needs 12 readable bytes: the box size, "ftyp" and the major brand. The compatible brands that
// follow are not consulted.
bool IsHeif(const uint8_t* h) {
  if (std::memcmp(h + 4, "ftyp", 4) != 0) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                            "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  return std::any_of(std::begin(kBrands), std::end(kBrands),
                     [&](const char* b) { return std::memcmp(h + 8, b, 4) == 0; });
}

}  // namespace

TExifFacts ExifFactsFromBlock(std::span<const uint8_t> block) {
  TBlockSource source(WithoutExifPrefix(block));
  return FactsOf(source);
}

namespace {

// The facts of a file; with `turnOnly`, a HEIF file's item is not read, since only the turn is
// wanted and the decoder has already turned its picture.
TExifFacts FileFacts(const std::string& fileName, bool turnOnly) {
  try {
    std::ifstream in(fileName, std::ios::binary);
    uint8_t h[12] = {};
    if (!in || !ReadAt(in, 0, h, sizeof h)) return {};
    // The temporary vector lives until the end of the full expression, so the span into it stays
    // valid throughout the call, and the returned facts hold their own strings.
    if (h[0] == 0xFF && h[1] == 0xD8) return ExifFactsFromBlock(JpegExifBlock(in));
    if ((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M')) {
      // In a TIFF file the header is at byte 0, so its offsets are file offsets and no block need
      // be copied out.
      TFileSource source(in);
      return FactsOf(source);
    }
    if (std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0)
      return ExifFactsFromBlock(WebPExifBlock(in));
    if (IsHeif(h)) {
      in.close();
      TExifFacts facts = turnOnly ? TExifFacts{} : ExifFactsFromBlock(HeifExifBlock(fileName));
      // Set even when the item was not read, so Turn() gives 1 for a HEIF file whatever
      // orientation it records.
      facts.OrientationApplied = true;
      return facts;
    }
  } catch (...) {
    // Facts are extras: a file that cannot give them simply has none.
  }
  return {};
}

}  // namespace

TExifFacts ReadExifFacts(const std::string& fileName) {
  return FileFacts(fileName, false);
}

int ExifTurn(const std::string& fileName) {
  return FileFacts(fileName, true).Turn();
}

std::string OrientationText(int orientation) {
  static constexpr const char* kTexts[] = {
      "upright",
      "shown mirrored",
      "shown turned 180°",
      "shown upside down, mirrored",
      "shown turned 90° clockwise and mirrored",
      "shown turned 90° clockwise",
      "shown turned 90° anticlockwise and mirrored",
      "shown turned 90° anticlockwise",
  };
  // Guards the table index, which is one less than the orientation: 6 takes entry 5 and reads "6
  // (shown turned 90° clockwise)". The 0 of a file without orientation gives an empty text.
  if (orientation < 1 || orientation > 8) return "";
  return std::to_string(orientation) + " (" + kTexts[orientation - 1] + ")";
}

}  // namespace orv
