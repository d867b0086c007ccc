// libFuzzer harness for a metafile reader, chosen by ORV_FUZZ_EXTENSION ("wmf" or "emf"). The
// metafile readers draw with Qt and register themselves from the platform library, so the
// harness registers them and lets the reader start its offscreen application.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/metafile_formats.h"

#ifndef ORV_FUZZ_EXTENSION
#error "ORV_FUZZ_EXTENSION names the reader to fuzz"
#endif

namespace {

orv::TFileFormatReader* reader = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orv::RegisterMetafileFormats(/*startApplicationWhenNeeded=*/true);
  reader = orv::fuzz::ReaderForExtension(ORV_FUZZ_EXTENSION);
  if (reader == nullptr) {
    std::fprintf(stderr, "no reader for the extension \"%s\"\n", ORV_FUZZ_EXTENSION);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::fuzz::ReadInput(*reader, {data, size});
  return 0;
}
