// A small command-line driver for side-by-side timing against other image tools, on BMP files
// (whose decoding costs next to nothing, so the operation itself is measured):
//   orv_bench_tool reduce IN OUT          optimised 252 + 16 colour palette, error diffusion
//   orv_bench_tool resize IN OUT W H MODE resampled copy, MODE fast|medium|precise
//   orv_bench_tool rotate IN OUT DEGREES  rotation with enlarge
//   orv_bench_tool flop IN OUT            mirror every row
//   orv_bench_tool flip IN OUT            mirror every column
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/dib.h"

namespace orv {
namespace {

void Load(const char* name, TPixelGraphic& g) {
  TFileStream in(name, TFileMode::fmOpenRead);
  in.Seek(14, TSeekOrigin::soBeginning);  // BMP file header
  ReadDIB(in, g);
}

void Save(const char* name, const TPixelGraphic& g) {
  TFileStream out(name, TFileMode::fmCreate);
  const uint32_t offset = 54 + 4 * static_cast<uint32_t>(g.PaletteCount());
  out.Write("BM", 2);
  out.WriteU32LE(offset + static_cast<uint32_t>(g.ImageSize()));
  out.WriteU32LE(0);
  out.WriteU32LE(offset);
  WritePackedDIB(out, g);
  out.Close();
}

int Run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: orv_bench_tool reduce|resize|rotate|flop|flip IN OUT ...\n");
    return 2;
  }
  const std::string op = argv[1];
  TPixelGraphic src, dst;
  Load(argv[2], src);
  if (op == "reduce") {
    dst.SetSize(src.Width(), src.Height(), TBitCount::bc8);
    BuildOptimizedPalette(dst, src, 252, true);
    dst.CopyFrom(src);
  } else if (op == "resize" && argc >= 7) {
    const std::string mode = argv[6];
    dst.SetStretchMode(mode == "fast"     ? TStretchMode::smFast
                       : mode == "medium" ? TStretchMode::smMedium
                                          : TStretchMode::smPrecise);
    dst.SetSize(std::atoi(argv[4]), std::atoi(argv[5]), TBitCount::bc24);
    dst.CopyFrom(src);
  } else if (op == "rotate" && argc >= 5) {
    dst.Rotate(src, std::atof(argv[4]), true);
  } else if (op == "flop" || op == "flip") {
    if (op == "flop")
      src.MirrorHorizontal();
    else
      src.MirrorVertical();
    Save(argv[3], src);
    return 0;
  } else {
    std::fprintf(stderr, "unknown operation or missing arguments: %s\n", op.c_str());
    return 2;
  }
  Save(argv[3], dst);
  return 0;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  try {
    return orv::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orv_bench_tool: %s\n", e.what());
    return 1;
  }
}
