// Colour reduction: nearest-colour lookups, optimised palettes and error diffusion on a
// 4000 x 3000 photo-like picture.
#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// Times three stages of cutting a 24-bit picture down to an 8-bit palette: mapping colours to
// entries, building the palette, and doing both with error diffusion. The benchmarks share one
// source picture and differ in how the target gets its palette. LookupAll leaves that palette to
// its caller, so the target must have it before the call.
const TPixelGraphic& Photo() { return bench::Photo4000(); }

// Maps every pixel of the photo through NearestIndex, row by row.
void LookupAll(TPixelGraphic& target, benchmark::State& state) {
  // Fetched before the loop, so making the photo on first use is not timed.
  const TPixelGraphic& src = Photo();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int y = 0; y < src.Height(); ++y) {
      // Rows hold three bytes a pixel in the order blue, green, red, so the arguments to RGB run
      // from p[2] down to p[0].
      const uint8_t* p = src.ScanLine(y);
      for (int x = 0; x < src.Width(); ++x, p += 3)
        sum += target.NearestIndex(RGB(p[2], p[1], p[0]));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * src.Width() * src.Height());
}

void BM_NearestIndexUnknown256(benchmark::State& state) {
  TPixelGraphic target;
  target.SetSize(1, 1, TBitCount::bc8);
  BuildOptimizedPalette(target, Photo(), 256, false);
  target.SetUseColorCache(state.range(0) != 0);
  LookupAll(target, state);
}
BENCHMARK(BM_NearestIndexUnknown256)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_NearestIndexSpecial252(benchmark::State& state) {
  TPixelGraphic target;
  target.SetSize(1, 1, TBitCount::bc8);
  target.SetPaletteIdent(TPaletteIdent::pSpecial252);
  LookupAll(target, state);
}
BENCHMARK(BM_NearestIndexSpecial252)->Unit(benchmark::kMillisecond);

void BM_BuildOptimizedPalette252(benchmark::State& state) {
  TPixelGraphic target;
  target.SetSize(1, 1, TBitCount::bc8);
  for (auto _ : state)
    BuildOptimizedPalette(target, Photo(), 252, true);
}
BENCHMARK(BM_BuildOptimizedPalette252)->Unit(benchmark::kMillisecond);

// The whole reduction a save to an 8-bit format does: optimised palette, then diffusion in
// serpentine order.
void BM_ReduceTo252WithDiffusion(benchmark::State& state) {
  const TPixelGraphic& src = Photo();
  TPixelGraphic target;
  for (auto _ : state) {
    target.SetSize(src.Width(), src.Height(), TBitCount::bc8);
    BuildOptimizedPalette(target, src, 252, true);
    target.BeginDither();
    for (int y = 0; y < src.Height(); ++y) {
      target.NextDitherRow();
      const uint8_t* row = src.ScanLine(y);
      for (int i = 0; i < src.Width(); ++i) {
        // Odd rows run right to left: with a width of 4000, row 1 starts at x = 3999 and ends at
        // 0. The source pointer is taken from x, not i, so colour and target position stay paired.
        const int x = (y & 1) ? src.Width() - 1 - i : i;
        const uint8_t* p = row + 3 * x;
        target.SetPixelDithered(x, y, p[2], p[1], p[0]);
      }
    }
    target.EndDither();
  }
  state.SetItemsProcessed(state.iterations() * Photo().Width() * Photo().Height());
}
BENCHMARK(BM_ReduceTo252WithDiffusion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
