// The one list of built-in codecs. Readers and writers land in the lists in this order (then
// sorted by extension); adding a format is its file, one line here, and its tests.
#include "formats/codecs.h"

namespace orv {

void RegisterBuiltInFormats(TFormatLists& lists) {
  RegisterBMPFormats(lists);
  RegisterJPEGFormats(lists);
  RegisterPNGFormats(lists);
  RegisterPCXFormats(lists);
  RegisterPNMFormats(lists);
  RegisterTGAFormats(lists);
  RegisterTIFFFormats(lists);
  RegisterGIFFormats(lists);
  RegisterICOFormats(lists);
  RegisterWebPFormats(lists);
  RegisterHEIFFormats(lists);
}

}  // namespace orv
