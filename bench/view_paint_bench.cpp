// The image view's first paint and repaints of a fitted 4000 x 3000 photo, on Qt's offscreen
// platform. A repaint must not convert the picture again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench_images.h"
#include "platform/screen_depth.h"
#include "ui/pg_image.h"

namespace orv {

const TPixelGraphic& Photo() { return bench::Photo4000(); }

namespace {

// A view fitted to 1000 x 750 with the display copy made inside the paint.
void Setup(TPGImage& view, TStretchMode mode) {
  view.SetUseThread(false);
  view.SetStretch(TStretch::sAlwaysKAR);
  view.SetStretchMode(mode);
  view.resize(1000 + 2 * view.frameWidth(), 750 + 2 * view.frameWidth());
}

void BM_FirstPaint(benchmark::State& state) {
  ForceScreenColorDepth(24);
  const auto mode = static_cast<TStretchMode>(state.range(0));
  QImage target(1000, 750, QImage::Format_RGB32);
  for (auto _ : state) {
    TPGImage view;
    Setup(view, mode);
    view.AssignPixelGraphic(&Photo());
    QPainter p(&target);
    view.render(&p);
  }
}
BENCHMARK(BM_FirstPaint)
    ->Arg(static_cast<int>(TStretchMode::smMedium))
    ->Arg(static_cast<int>(TStretchMode::smPrecise))
    ->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
  ForceScreenColorDepth(24);
  TPGImage view;
  Setup(view, TStretchMode::smPrecise);
  view.AssignPixelGraphic(&Photo());
  QImage target(1000, 750, QImage::Format_RGB32);
  {
    QPainter p(&target);
    view.render(&p);
  }
  for (auto _ : state) {
    QPainter p(&target);
    view.render(&p);
  }
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orv::Photo();  // made once, outside the timings
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
