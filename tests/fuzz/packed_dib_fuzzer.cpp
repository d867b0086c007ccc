// libFuzzer harness for packed DIBs, the clipboard's image blocks: a device-independent bitmap
// without the 14-byte file header of a BMP file.
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::fuzz::ReadPackedDIBInput({data, size});
  return 0;
}
