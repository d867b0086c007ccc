// orv_fuzz_seeds NAME OUTDIR: small seed files for the harness NAME, written into OUTDIR by the
// engine's own writer for that extension (a reader without a writer gets none) in every colour
// resolution the writer stores and under each writing option that changes the file.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/gif_writer.h"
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

// An icon file of palette images (8 to 64 pixels each way), each with a mask of diagonal
// stripes. The engine has no icon writer, so the seeds are put together here: the storage of a
// palette image is already an icon's pixel rows (bottom-up, padded to 4 bytes).
std::vector<uint8_t> IconFile(const std::vector<const TPixelGraphic*>& images) {
  TMemoryStream s;
  s.WriteU16LE(0);
  s.WriteU16LE(1);
  s.WriteU16LE(static_cast<uint16_t>(images.size()));
  std::vector<std::vector<uint8_t>> data;
  for (const TPixelGraphic* g : images) {
    TMemoryStream d;
    const int bits = g->BitCountNum(), w = g->Width(), h = g->Height();
    const int64_t maskRow = (w + 31) / 32 * 4;
    d.WriteU32LE(40);
    d.WriteU32LE(static_cast<uint32_t>(w));
    d.WriteU32LE(static_cast<uint32_t>(2 * h));
    d.WriteU16LE(1);
    d.WriteU16LE(static_cast<uint16_t>(bits));
    d.WriteU32LE(0);
    d.WriteU32LE(static_cast<uint32_t>(g->ImageSize() + maskRow * h));
    for (int i = 0; i < 4; ++i)
      d.WriteU32LE(0);
    for (int i = 0; i < 1 << bits; ++i)
      d.WriteU32LE(i < g->PaletteCount() ? ColorToRGBQuad(g->Palette()[static_cast<size_t>(i)])
                                         : 0);
    d.Write(g->Bits(), static_cast<size_t>(g->ImageSize()));
    for (int y = 0; y < h; ++y)
      for (int64_t b = 0; b < maskRow; ++b)
        d.WriteU8(static_cast<uint8_t>(0x80C0E070u >> ((y + b) % 4 * 8)));
    data.push_back(d.TakeData());
  }
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t k = 0; k < images.size(); ++k) {
    const int bits = images[k]->BitCountNum();
    s.WriteU8(static_cast<uint8_t>(images[k]->Width()));
    s.WriteU8(static_cast<uint8_t>(images[k]->Height()));
    s.WriteU8(static_cast<uint8_t>(bits < 8 ? 1 << bits : 0));
    s.WriteU8(0);
    s.WriteU16LE(1);
    s.WriteU16LE(static_cast<uint16_t>(bits));
    s.WriteU32LE(static_cast<uint32_t>(data[k].size()));
    s.WriteU32LE(offset);
    offset += static_cast<uint32_t>(data[k].size());
  }
  for (const auto& d : data)
    s.Write(d.data(), d.size());
  return s.TakeData();
}

// Icons of every palette resolution, one size a file and all sizes in one.
void IconSeeds(std::set<std::vector<uint8_t>>& seeds) {
  constexpr struct { int width, height; } kIconSizes[] = {{8, 8}, {13, 9}, {33, 17}};
  for (TPGColorResolution r : kAllResolutions) {
    if (r == TPGColorResolution::crTrueColor) continue;
    std::vector<std::unique_ptr<TPixelGraphic>> images;
    std::vector<const TPixelGraphic*> all;
    for (const auto& size : kIconSizes) {
      TPixelGraphic source;
      test::FillPattern(source, size.width, size.height, TBitCount::bc24,
                        TPaletteIdent::pTrueColor);
      images.push_back(std::make_unique<TPixelGraphic>());
      ConvertToColorResolution(*images.back(), source, r);
      all.push_back(images.back().get());
      seeds.insert(IconFile({all.back()}));
    }
    seeds.insert(IconFile(all));
  }
}

// GIF files through the GIF component's writer, interlaced or not, transparent or not.
void GifSeeds(std::set<std::vector<uint8_t>>& seeds) {
  ForEachImage([](TPGColorResolution r) { return r != TPGColorResolution::crTrueColor; },
               [&](TPixelGraphic& image) {
                 for (bool interlaced : {false, true})
                   for (bool transparent : {false, true}) {
                     TMemoryStream stream;
                     if (WriteGIFStream(image, stream, interlaced, transparent, 0) != 0)
                       throw EPixelGraphic("the GIF writer failed");
                     seeds.insert(stream.TakeData());
                   }
               });
}

std::set<std::vector<uint8_t>> SeedsFor(const std::string& name) {
  std::set<std::vector<uint8_t>> seeds;
  if (name == "ico") {
    IconSeeds(seeds);
    return seeds;
  }
  if (name == "gif") {
    GifSeeds(seeds);
    return seeds;
  }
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
