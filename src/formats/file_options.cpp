#include "formats/file_options.h"

#include "engine/screen_gamma.h"

namespace orv {

TFileOptions FileOptions;

namespace {
// New images take this screen gamma: tell the engine where it lives.
[[maybe_unused]] const bool kScreenGammaShared = (SetScreenGammaSource(&FileOptions.ScreenGamma), true);
}  // namespace

}  // namespace orv
