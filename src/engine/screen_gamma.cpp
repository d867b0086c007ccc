#include "engine/screen_gamma.h"

namespace orv {

namespace {
const long double kDefault = kDefaultScreenGamma;
// Set once while the program starts (by the format layer's options), read afterwards.
const long double* source = &kDefault;
}  // namespace

void SetScreenGammaSource(const long double* gamma) {
  source = gamma != nullptr ? gamma : &kDefault;
}

long double CurrentScreenGamma() {
  return *source;
}

}  // namespace orv
