// The preview path: decoding a 4000 x 3000 JPEG and making the view's display copy at
// 1000 x 750. The copy should cost less than the decode.
#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {
namespace {

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> bytes = [] {
    TPixelGraphic g;
    bench::MakePhotoLike(g, 4000, 3000);
    TMemoryStream s;
    g.SaveToStreamAs(s, "jpg");
    return s.TakeData();
  }();
  return bytes;
}

void BM_DecodeJpeg4000(benchmark::State& state) {
  TPixelGraphic g;
  for (auto _ : state) {
    TReadOnlyMemoryStream s(PhotoJpeg());
    g.LoadFromStream(s);
  }
}
BENCHMARK(BM_DecodeJpeg4000)->Unit(benchmark::kMillisecond);

void BM_DisplayCopy1000(benchmark::State& state) {
  TPixelGraphic photo;
  TReadOnlyMemoryStream s(PhotoJpeg());
  photo.LoadFromStream(s);
  TPixelGraphic copy;
  copy.SetStretchMode(static_cast<TStretchMode>(state.range(0)));
  copy.SetSize(1000, 750, TBitCount::bc24);
  for (auto _ : state)
    copy.CopyFrom(photo);
}
BENCHMARK(BM_DisplayCopy1000)
    ->Arg(static_cast<int>(TStretchMode::smMedium))
    ->Arg(static_cast<int>(TStretchMode::smPrecise))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
