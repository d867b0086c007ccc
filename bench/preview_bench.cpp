// Stepping through a folder of 4000 x 3000 JPEG photos: the time from "Next" to the fitted
// picture painted in the preview pane, beside decoding the same file alone. Qt's offscreen
// platform, settings in a scratch folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/ui/main_window.h"
#include "qt_bench_main.h"
#include "app/ui/preview_pane.h"
#include "bench_images.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

constexpr int kPhotos = 4;

const QTemporaryDir& PhotoFolder() {
  static QTemporaryDir* folder = [] {
    auto* dir = new QTemporaryDir;
    for (int i = 0; i < kPhotos; ++i) {
      TPixelGraphic g;
      bench::MakePhotoLike(g, 4000, 3000, static_cast<uint32_t>(i + 1));
      g.SaveToFile(dir->filePath(QString("photo%1.jpg").arg(i)).toStdString());
    }
    return dir;
  }();
  return *folder;
}

void BM_JpegDecodeAlone(benchmark::State& state) {
  const std::string file = PhotoFolder().filePath("photo0.jpg").toStdString();
  for (auto _ : state) {
    TPixelGraphic g;
    g.LoadFromFile(file);
    benchmark::DoNotOptimize(g.Width());
  }
}
BENCHMARK(BM_JpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A main window listing the photo folder.
struct TBrowsingWindow {
  TBrowsingWindow() : form({}, PhotoFolder().filePath("bookmrks.dat").toStdString()) {
    form.setGeometry(0, 0, 1280, 900);
    form.show();
    form.SelectFolder(PhotoFolder().path().toStdString());
    QCoreApplication::processEvents();
    view = form.Preview()->PGImage1()->viewport();
  }
  TForm1 form;
  QWidget* view = nullptr;
};

void BM_NextToFittedPicturePainted(benchmark::State& state) {
  TBrowsingWindow w;
  TForm1& form = w.form;
  QWidget* view = w.view;
  for (auto _ : state) {
    form.NextImage();
    QCoreApplication::processEvents();  // runs the load
    view->repaint();                    // and paints the fitted picture now
  }
  state.counters["shown_width"] = form.Preview()->PGImage1()->width();
}
BENCHMARK(BM_NextToFittedPicturePainted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves of a step: the load (decode, display copy) and the paint.
void BM_NextPhases(benchmark::State& state) {
  TBrowsingWindow w;
  TForm1& form = w.form;
  QWidget* view = w.view;
  for (auto _ : state) {
    form.NextImage();
    if (state.range(0) == 0) {
      QCoreApplication::processEvents();
      state.PauseTiming();
      view->repaint();
      state.ResumeTiming();
    } else {
      state.PauseTiming();
      QCoreApplication::processEvents();
      state.ResumeTiming();
      view->repaint();
    }
  }
}
BENCHMARK(BM_NextPhases)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  return orv::bench::RunWidgetBenchmarks(argc, argv);
}
