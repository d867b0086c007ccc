// Resampled copies, rotation and mirroring on photo-sized pictures.
#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

// Times resampling, rotation and mirroring on photo-like pictures that are made once and shared.
// Resizing and rotation write into a separate target reused across iterations, while mirroring
// works in place on its own copy.
const TPixelGraphic& Photo(int w, int h) {
  static TPixelGraphic* big = nullptr;
  static TPixelGraphic* small = nullptr;
  // Only the width picks the slot, and the first request fixes the picture's size: after 4000 x
  // 3000, a call for 5000 x 2000 would still return the 4000 x 3000 one.
  TPixelGraphic*& slot = w >= 4000 ? big : small;
  if (slot == nullptr) {
    slot = new TPixelGraphic;
    bench::MakePhotoLike(*slot, w, h);
  }
  return *slot;
}

void Resize(benchmark::State& state, int sw, int sh, int dw, int dh, TStretchMode mode) {
  const TPixelGraphic& src = Photo(sw, sh);
  TPixelGraphic dst;
  dst.SetStretchMode(mode);
  dst.SetSize(dw, dh, TBitCount::bc24);
  for (auto _ : state)
    dst.CopyFrom(src);
  // Counts target pixels, 750,000 per copy for 1000 x 750, so the shrinking and enlarging rates
  // are both per pixel written.
  state.SetItemsProcessed(state.iterations() * int64_t{dw} * dh);
}

void BM_Shrink4000To1000Box(benchmark::State& s) {
  Resize(s, 4000, 3000, 1000, 750, TStretchMode::smPrecise);
}
void BM_Shrink4000To1000Linear(benchmark::State& s) {
  Resize(s, 4000, 3000, 1000, 750, TStretchMode::smMedium);
}
void BM_Enlarge1000To4000Linear(benchmark::State& s) {
  Resize(s, 1000, 750, 4000, 3000, TStretchMode::smPrecise);
}
BENCHMARK(BM_Shrink4000To1000Box)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shrink4000To1000Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enlarge1000To4000Linear)->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state) {
  const TPixelGraphic& src = Photo(4000, 3000);
  TPixelGraphic dst;
  for (auto _ : state)
    dst.Rotate(src, static_cast<double>(state.range(0)), true);
}
BENCHMARK(BM_Rotate)->Arg(90)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_MirrorHorizontal(benchmark::State& state) {
  TPixelGraphic g;
  // The shared picture is const and serves other benchmarks, so the in-place mirror needs a copy
  // of its own.
  g.Assign(&Photo(4000, 3000));
  for (auto _ : state)
    g.MirrorHorizontal();
}
void BM_MirrorVertical(benchmark::State& state) {
  TPixelGraphic g;
  g.Assign(&Photo(4000, 3000));
  for (auto _ : state)
    g.MirrorVertical();
}
BENCHMARK(BM_MirrorHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorVertical)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
