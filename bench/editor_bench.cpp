// The image editor's commands on a 4000 x 3000 photo: each through the window (menu command,
// undo picture, hand-over to the view and one repaint) beside the engine function it calls.
// The difference is the window's own cost.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>

#include "bench_images.h"
#include "editing/edit_steps.h"
#include "editing/editor_commands.h"
#include "editing/ui/image_editor.h"
#include "qt_bench_main.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

const TPixelGraphic& Photo() {
  static TPixelGraphic* photo = nullptr;
  if (photo == nullptr) {
    photo = new TPixelGraphic;
    bench::MakePhotoLike(*photo, 4000, 3000);
  }
  return *photo;
}

TEditStep Sharpen() {
  TEditStep step;
  step.kind = TEditKind::Sharpen;
  step.values[0] = 0.75L;
  step.values[1] = 50;
  return step;
}

void BM_EngineRotate90(benchmark::State& state) {
  Photo();  // made before the timing
  for (auto _ : state) benchmark::DoNotOptimize(RotatedImage(Photo(), 90));
}
void BM_EngineSharpen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EditedImage(Photo(), Sharpen()));
}
void BM_EngineResizeHalf(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ResizedImage(Photo(), 2000, 1500));
}

// The editor shown at 1000 x 750 with the photo; each iteration runs the command, then undoes
// it outside the timing.
void EditorCommand(benchmark::State& state, const char* command) {
  TfrmAcquire editor;
  editor.resize(1000, 750);
  editor.RunDialog = [](QDialog& d) {
    if (auto* resize = d.findChild<QLineEdit*>("eWidth")) resize->setText("2000");
    if (auto* resize = d.findChild<QLineEdit*>("eHeight")) resize->setText("1500");
    return true;
  };
  editor.show();
  editor.PGImage1()->AssignPixelGraphic(&Photo());
  QAction* run = editor.Command(command);
  QAction* undo = editor.Command("Undo1");
  for (auto _ : state) {
    run->trigger();
    editor.PGImage1()->repaint();
    state.PauseTiming();
    undo->trigger();
    state.ResumeTiming();
  }
}
void BM_EditorRotate90(benchmark::State& s) { EditorCommand(s, "Rotate90CW1"); }
void BM_EditorSharpen(benchmark::State& s) { EditorCommand(s, "Sharpen1"); }
void BM_EditorResizeHalf(benchmark::State& s) { EditorCommand(s, "Resize1"); }

BENCHMARK(BM_EngineRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineResizeHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorResizeHalf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  return orv::bench::RunWidgetBenchmarks(argc, argv);
}
