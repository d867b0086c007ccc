// orv_fuzz_seeds NAME OUTDIR: small seed files for the harness NAME, written into OUTDIR by the
// engine's own writer for that extension (a reader without a writer gets none) in every colour
// resolution the writer stores and under each writing option that changes the file.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

constexpr TPGColorResolution kAllResolutions[] = {
    TPGColorResolution::crBlackWhite, TPGColorResolution::cr2Colors,
    TPGColorResolution::cr16Grays,    TPGColorResolution::cr16SysColors,
    TPGColorResolution::cr16Colors,   TPGColorResolution::cr256Grays,
    TPGColorResolution::cr256Colors,  TPGColorResolution::crTrueColor,
};

// Odd widths for row padding, a few blocks for the block codecs.
constexpr struct { int width, height; } kSizes[] = {{1, 1}, {7, 5}, {33, 17}};

// Writing options that change a file; each seed set is written under every one of them.
const std::function<void(TFileOptions&)> kOptionSets[] = {
    [](TFileOptions&) {},
    [](TFileOptions& o) { o.JPEGWriteProgressive = true; },
    [](TFileOptions& o) { o.WriteGamma = false; },
};

// Every image the seeds are made of: the sizes in each colour resolution `accepted` allows.
template <class Accept, class Emit>
void ForEachImage(Accept accepted, Emit emit) {
  for (const auto& size : kSizes) {
    TPixelGraphic source;
    test::FillPattern(source, size.width, size.height, TBitCount::bc24, TPaletteIdent::pTrueColor);
    for (TPGColorResolution r : kAllResolutions) {
      if (!accepted(r)) continue;
      TPixelGraphic image;
      ConvertToColorResolution(image, source, r);
      emit(image);
    }
  }
}

std::set<std::vector<uint8_t>> SeedsFor(const std::string& name) {
  std::set<std::vector<uint8_t>> seeds;
  if (name == fuzz::kPackedDIBName) {
    ForEachImage([](TPGColorResolution) { return true; },
                 [&](TPixelGraphic& image) {
                   uint16_t format = 0;
                   std::vector<uint8_t> data;
                   image.SaveToClipboardFormat(format, data);
                   seeds.insert(std::move(data));
                 });
    return seeds;
  }
  TFileFormatWriter* writer = FindWriter(name);
  if (writer == nullptr) return seeds;
  const TFileOptions defaults = FileOptions;
  for (const auto& options : kOptionSets) {
    FileOptions = defaults;
    options(FileOptions);
    ForEachImage([&](TPGColorResolution r) { return writer->CanWriteResolutions().Contains(r); },
                 [&](TPixelGraphic& image) {
                   TMemoryStream stream;
                   writer->Write(stream, image);
                   seeds.insert(stream.TakeData());
                 });
  }
  FileOptions = defaults;
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NAME OUTDIR\n", argv[0]);
    return 2;
  }
  try {
    const std::string name = argv[1];
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    int n = 0;
    for (const auto& seed : SeedsFor(name))
      test::WriteFileBytes(dir / ("seed-" + std::to_string(n++) + "." + name), seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orv_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
