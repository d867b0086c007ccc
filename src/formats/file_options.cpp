#include "formats/file_options.h"

namespace orv {

TFileOptions FileOptions;

}  // namespace orv
