// Stepping through a folder of photos in the full-screen view, timed whole by the side-by-side
// scripts and step by step here, beside decoding the same files alone:
//   full_screen_step_tool decode FOLDER       each JPEG read whole, one after another
//   full_screen_step_tool step FOLDER [MS]    Right through them, each step until it is painted,
//                                             with MS milliseconds of looking between steps
// The view is 1280 x 1024 on Qt's offscreen platform. Step prints its steps' median and mean.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/full_screen_view.h"
#include "engine/pixel_graphic.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

void PrintTimes(const char* what, const std::vector<double>& times) {
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s %zu median %.1f ms mean %.1f ms\n", what, times.size(), sorted[sorted.size() / 2],
              std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size()));
}

std::vector<std::string> Photos(const QString& folder) {
  std::vector<std::string> files;
  for (const QString& name : QDir(folder).entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name))
    files.push_back(QDir(folder).filePath(name).toStdString());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s decode|step FOLDER [PAUSE_MS]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir config;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
  const std::string mode = argv[1];
  const std::vector<std::string> files = Photos(argv[2]);
  if (files.empty()) return 2;
  if (mode == "decode") {
    std::vector<double> decodes;
    for (const std::string& file : files) {
      const auto start = std::chrono::steady_clock::now();
      orv::TPixelGraphic picture;
      picture.LoadFromFile(file);
      decodes.push_back(MillisecondsSince(start));
    }
    PrintTimes("decodes", decodes);
    return 0;
  }
  if (mode != "step") return 2;
  const int pause = argc > 3 ? std::atoi(argv[3]) : 0;
  orv::TFullScreenView view;
  view.setGeometry(0, 0, 1280, 1024);
  view.Start(files, 0);
  view.setGeometry(0, 0, 1280, 1024);  // the offscreen screen is smaller than a real one
  view.ShowFile(0);
  view.repaint();
  std::vector<double> steps;
  for (size_t i = 1; i < files.size(); ++i) {
    if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    const auto start = std::chrono::steady_clock::now();
    view.Step(1);
    view.repaint();
    steps.push_back(MillisecondsSince(start));
  }
  PrintTimes("steps", steps);
  std::printf("shown %dx%d\n", view.Shown().width(), view.Shown().height());
  view.close();
  return 0;
}
