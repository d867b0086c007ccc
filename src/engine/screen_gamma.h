#pragma once
// The screen's gamma, which new images start with. The value belongs to the format layer's
// engine-wide options (FileOptions.ScreenGamma), which tells the engine where it lives; an engine
// used without that layer starts images at the same default, 1.8.

namespace orv {

inline constexpr long double kDefaultScreenGamma = 1.8L;

// Where the screen gamma is read from from now on; null goes back to the default.
void SetScreenGammaSource(const long double* gamma);

long double CurrentScreenGamma();

}  // namespace orv
