#pragma once
// Photos with EXIF facts, made in the tests: a TIFF-structured block of facts, and JPEG files that
// carry one in an APP1 segment.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/photo_orientation.h"

namespace orv::test {

struct TExifSpec {
  bool bigEndian = false;
  int orientation = 0;  // 0: no tag
  std::string make, model, dateTime, dateOriginal;
  uint32_t exposureNum = 0, exposureDen = 0;  // 0/0: no tag
  uint32_t fNumberNum = 0, fNumberDen = 0;
  int iso = 0;
  uint32_t focalNum = 0, focalDen = 0;
};

// "Exif\0\0" and a TIFF structure: the first directory with the orientation, make, model and
// date, and an EXIF directory with the exposure facts when any is given.
inline std::vector<uint8_t> ExifBlock(const TExifSpec& s) {
  struct TField {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;  // in the block's byte order
  };
  auto u16 = [&](uint32_t v) {
    return s.bigEndian ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                       : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
  };
  auto u32 = [&](uint32_t v) {
    return s.bigEndian
               ? std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
               : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto text = [](uint16_t tag, const std::string& t) {
    std::vector<uint8_t> d(t.begin(), t.end());
    d.push_back(0);
    return TField{tag, 2, uint32_t(d.size()), d};
  };
  auto rational = [&](uint16_t tag, uint32_t n, uint32_t d) {
    std::vector<uint8_t> v = u32(n), w = u32(d);
    v.insert(v.end(), w.begin(), w.end());
    return TField{tag, 5, 1, v};
  };
  std::vector<TField> first, exif;
  if (!s.make.empty()) first.push_back(text(0x010F, s.make));
  if (!s.model.empty()) first.push_back(text(0x0110, s.model));
  if (s.orientation != 0) {
    std::vector<uint8_t> v = u16(uint32_t(s.orientation));
    v.resize(4);
    first.push_back({0x0112, 3, 1, v});
  }
  if (!s.dateTime.empty()) first.push_back(text(0x0132, s.dateTime));
  if (s.exposureDen != 0) exif.push_back(rational(0x829A, s.exposureNum, s.exposureDen));
  if (s.fNumberDen != 0) exif.push_back(rational(0x829D, s.fNumberNum, s.fNumberDen));
  if (s.iso != 0) {
    std::vector<uint8_t> v = u16(uint32_t(s.iso));
    v.resize(4);
    exif.push_back({0x8827, 3, 1, v});
  }
  if (!s.dateOriginal.empty()) exif.push_back(text(0x9003, s.dateOriginal));
  if (s.focalDen != 0) exif.push_back(rational(0x920A, s.focalNum, s.focalDen));
  if (!exif.empty()) first.push_back({0x8769, 4, 1, {}});  // offset filled below

  // Layout: header, first directory, EXIF directory, then every value longer than four bytes.
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<uint8_t> tiff = s.bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42}
                                          : std::vector<uint8_t>{'I', 'I', 42, 0};
  auto dirBytes = [](const std::vector<TField>& f) { return 2 + 12 * f.size() + 4; };
  const uint32_t firstAt = 8, exifAt = uint32_t(firstAt + dirBytes(first));
  uint32_t valuesAt = uint32_t(exifAt + (exif.empty() ? 0 : dirBytes(exif)));
  std::vector<uint8_t> values;
  auto put = [&](std::vector<uint8_t>& d, const std::vector<uint8_t>& v) {
    d.insert(d.end(), v.begin(), v.end());
  };
  auto directory = [&](std::vector<TField>& fields) {
    std::vector<uint8_t> d = u16(uint32_t(fields.size()));
    for (TField& f : fields) {
      if (f.tag == 0x8769) f.data = u32(exifAt);
      put(d, u16(f.tag));
      put(d, u16(f.type));
      put(d, u32(f.count));
      if (f.data.size() <= 4) {
        std::vector<uint8_t> v = f.data;
        v.resize(4);
        put(d, v);
      } else {
        put(d, u32(valuesAt + uint32_t(values.size())));
        put(values, f.data);
      }
    }
    put(d, u32(0));
    return d;
  };
  put(tiff, u32(firstAt));
  put(tiff, directory(first));
  if (!exif.empty()) put(tiff, directory(exif));
  put(tiff, values);
  put(out, tiff);
  return out;
}

// A JPEG file's bytes with an APP1 segment holding `block` right after the start marker.
inline std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg,
                                     const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  const size_t length = block.size() + 2;
  out.insert(out.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Saves `upright` as a JPEG stored the way a camera held at `orientation` stores it, with the
// EXIF orientation that turns it back. Blocks of flat colour survive the compression.
inline void SaveOrientedJpeg(const std::string& fileName, const TPixelGraphic& upright,
                             int orientation) {
  TPixelGraphic stored;
  stored.Assign(&upright);
  // Every orientation undoes itself but the quarter turns, which undo each other.
  ApplyOrientation(stored, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
  TMemoryStream jpeg;
  stored.SaveToStreamAs(jpeg, "jpg");
  TExifSpec spec;
  spec.orientation = orientation;
  const std::vector<uint8_t> bytes = WithExif(jpeg.Data(), ExifBlock(spec));
  TFileStream out(fileName, TFileMode::fmCreate);
  out.Write(bytes.data(), bytes.size());
}

}  // namespace orv::test
