// Start-up: creating the main window, showing it and listing the sample folder, on Qt's
// offscreen platform with settings in a scratch folder. The goal is under half a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/ui/main_window.h"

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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir config;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
