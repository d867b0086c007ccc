// libFuzzer harness for one reader of the format registry, chosen by ORV_FUZZ_EXTENSION: every
// reader's harness is this file compiled with another extension (tests/fuzz/CMakeLists.txt).
// With ORV_FUZZ_METAFILES the platform library's metafile readers, which draw with Qt, are
// registered first and start their offscreen application when needed.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#ifdef ORV_FUZZ_METAFILES
#include "platform/metafile_formats.h"
#endif

#ifndef ORV_FUZZ_EXTENSION
#error "ORV_FUZZ_EXTENSION names the reader to fuzz"
#endif

namespace {

orv::TFileFormatReader* reader = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef ORV_FUZZ_METAFILES
  orv::RegisterMetafileFormats(/*startApplicationWhenNeeded=*/true);
#endif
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
