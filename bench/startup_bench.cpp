// Start-up: creating the main window, showing it and listing the sample folder, on Qt's
// offscreen platform with settings in a scratch folder. The goal is under half a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/ui/main_window.h"
#include "qt_bench_main.h"

namespace orv {
namespace {

void BM_StartToShownMainWindow(benchmark::State& state) {
  const std::string sample = std::string(ORV_SOURCE_DIR) + "/data/samples/sunset.jpg";
  for (auto _ : state) {
    TForm1 form({sample});
    form.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(form.TreeFolder());
  }
}
BENCHMARK(BM_StartToShownMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  return orv::bench::RunWidgetBenchmarks(argc, argv);
}
