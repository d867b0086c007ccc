#pragma once
// A packed device-independent bitmap (what the scanner hands back) written as a BMP file.
// Standard C++ and POSIX only, so it can move below the platform layer.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// A packed DIB: the 40-byte BITMAPINFOHEADER (little-endian fields), the colour table, then the
// rows bottom-up, each padded to a multiple of 4 bytes.
using TDib = std::vector<uint8_t>;

// Results of TWAIN_SaveDIBToFile.
inline constexpr int kDibSaved = 0;
inline constexpr int kDibCannotCreate = -2;  // the file exists or cannot be created
inline constexpr int kDibInvalid = -3;       // the DIB is shorter than it declares, or no DIB
inline constexpr int kDibWriteFailed = -4;   // writing failed (or a compressed DIB without size)

// Writes `dib` as a BMP file that must not exist yet. Nothing is left behind on failure: the
// DIB is checked before the file is made, and a partly written file is removed.
int TWAIN_SaveDIBToFile(const TDib& dib, const std::string& fileName);

}  // namespace orv
