#pragma once
// Colour-space conversions of the point filters, on channel values in 0..1 (hues in degrees),
// and the table lookups that interpolate between a filter table's entries. All in extended
// precision, as the filters' results are defined in it.
#include <array>
#include <cstdint>

namespace orv {

// A hue equal to this means the colour has none (greys).
inline constexpr long double HueUndefined = 1.0E10L;

using TChannelTable = std::array<uint8_t, 256>;

void RGBToYCbCr(long double r, long double g, long double b, long double& y, long double& cb,
                long double& cr);
void YCbCrToRGB(long double y, long double cb, long double cr, long double& r, long double& g,
                long double& b);
void RGBToHSV(long double r, long double g, long double b, long double& h, long double& s,
              long double& v);
// Raises EPGSaturationHue for saturation 0 with a defined hue.
void HSVToRGB(long double h, long double s, long double v, long double& r, long double& g,
              long double& b);
void RGBToHLS(long double r, long double g, long double b, long double& h, long double& l,
              long double& s);
// Raises EPGSaturationHue for saturation 0 with a defined hue.
void HLSToRGB(long double h, long double l, long double s, long double& r, long double& g,
              long double& b);
// Bytes: each channel c becomes 255 - c.
void RGBToCMY(uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m, uint8_t& y);
void CMYToRGB(uint8_t c, uint8_t m, uint8_t y, uint8_t& r, uint8_t& g, uint8_t& b);

// `table` at a fractional position 0..255, interpolated linearly between neighbours.
long double TableLookup(const TChannelTable& table, long double v);
// A hue 0..360 through a table whose index 128 stands for hue 0, interpolated on the circle.
long double HueLookup(const TChannelTable& table, long double h);

}  // namespace orv
