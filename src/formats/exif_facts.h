#pragma once
// What a camera wrote about a photo: how it was held, the camera, the time and the exposure.
// JPEG files keep these facts in an APP1 "Exif" block, TIFF files in their first directory, WebP
// files in an "EXIF" chunk and HEIF files in an "Exif" item; all four hold the same TIFF-style
// directories, read here with every offset checked against the data.
#include <cstdint>
#include <span>
#include <string>

namespace orv {

struct TExifFacts {
  // 1 to 8 as the camera wrote it (1 = upright); 0 when the file names none or an invalid one.
  int Orientation = 0;
  // True when the decoder already shows the picture turned (HEIF keeps the turn as part of its
  // geometry), so the orientation is for reading, not for turning again.
  bool OrientationApplied = false;
  std::string Camera;       // make and model: "Canon EOS 5D"
  std::string DateTaken;    // as written: "2024:05:01 12:30:00"
  std::string Exposure;     // "1/125 s, f/2.8, ISO 100"
  std::string FocalLength;  // "35 mm"

  // The orientation a viewer still has to apply: 1 when there is nothing to do.
  int Turn() const { return Orientation > 1 && !OrientationApplied ? Orientation : 1; }
  bool Empty() const {
    return Orientation == 0 && Camera.empty() && DateTaken.empty() && Exposure.empty() &&
           FocalLength.empty();
  }
};

// The facts of a JPEG, TIFF, WebP or HEIF file; empty for other files, files without facts and
// files that cannot be read. Never raises.
TExifFacts ReadExifFacts(const std::string& fileName);

// ReadExifFacts(fileName).Turn(), without reading what cannot change it: a HEIF file's facts
// never turn its picture.
int ExifTurn(const std::string& fileName);

// The facts of a TIFF-structured block ("II*\0" or "MM\0*"), optionally preceded by "Exif\0\0".
TExifFacts ExifFactsFromBlock(std::span<const uint8_t> block);

// How an orientation reads to a user: "Upright", "Turned 90° clockwise", ...
std::string OrientationText(int orientation);

}  // namespace orv
