// Placeholder while the codec is written.
#include "formats/codecs.h"

namespace orv {

void RegisterJPEGFormats(TFormatLists&) {}

}  // namespace orv
