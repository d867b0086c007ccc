// libFuzzer harness for the photos' EXIF facts: the input as a block of TIFF-style directories,
// and as a file, where the facts are looked for by the file's kind (JPEG segments, TIFF
// directories, WebP chunks, HEIF items).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "formats/exif_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)orv::ExifFactsFromBlock({data, size});
  static const std::string path = "/tmp/orv_fuzz_exif_" + std::to_string(::getpid());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)orv::ReadExifFacts(path);
  return 0;
}
