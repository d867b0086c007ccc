// Pixel access and storage operations of the pixel image.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// Times single-pixel writes and reads, clearing, and a clipboard save and load. Each benchmark
// sizes its source image before the loop, which keeps that allocation out of the timing, and
// reports its rate in pixels or bytes.
void BM_SetPixels24(benchmark::State& state) {
  TPixelGraphic g;
  g.SetSize(1000, 1000, TBitCount::bc24);
  for (auto _ : state) {
    // The largest value written is 999 * 999 = 998001, which fits in 24 bits.
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 1000; ++x)
        g.SetPixels(x, y, static_cast<TColor>(x * y));
    benchmark::DoNotOptimize(g.Bits());
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_SetPixels24);

void BM_PixelsRead8(benchmark::State& state) {
  TPixelGraphic g;
  g.SetSize(1000, 1000, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pGray256);
  for (auto _ : state) {
    TColor sum = 0;
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 1000; ++x)
        sum += g.Pixels(x, y);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_PixelsRead8);

void BM_Clear(benchmark::State& state) {
  // The argument, 0 to 3, is cast straight to TBitCount, so the range registered below must match
  // that enum's values.
  const auto bits = static_cast<TBitCount>(state.range(0));
  TPixelGraphic g;
  g.SetSize(4000, 3000, bits);
  g.SetBackGroundValue(1);
  for (auto _ : state) {
    g.Clear();
    benchmark::DoNotOptimize(g.Bits());
  }
  state.SetBytesProcessed(state.iterations() * g.ImageSize());
}
BENCHMARK(BM_Clear)->DenseRange(0, 3);

void BM_ClipboardRoundTrip(benchmark::State& state) {
  TPixelGraphic g, back;
  g.SetSize(4000, 3000, TBitCount::bc24);
  for (auto _ : state) {
    // The save fills both before the load reads them; the vector is new each round, so its
    // allocation is timed too.
    uint16_t format;
    std::vector<uint8_t> data;
    g.SaveToClipboardFormat(format, data);
    back.LoadFromClipboardFormat(format, data);
  }
  state.SetBytesProcessed(state.iterations() * g.ImageSize());
}
BENCHMARK(BM_ClipboardRoundTrip);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
