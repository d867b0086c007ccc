// Placeholder while the codec is written.
#include "formats/codecs.h"

namespace orv {

void RegisterPNGFormats(TFormatLists&) {}

}  // namespace orv
