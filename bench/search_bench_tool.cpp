// The file search, for timing the whole process beside find(1) and for measuring how long the
// search window's event loop is ever held up:
//   search_bench_tool make-tree DIR [FILES]  a tree of FILES files (200,000) in 2,000 folders
//   search_bench_tool walk DIR PATTERN       the walk alone; prints the sorted paths
//   search_bench_tool window DIR PATTERN     the search window (offscreen) searching DIR; prints
//                                            the count, the time and the longest stall
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/file_search.h"
#include "app/ui/search_window.h"

namespace {

// Picture folders as cameras and people fill them: mixed extensions and cases, a few hidden
// files and one hidden folder per branch.
int MakeTree(const std::string& root, long files) {
  namespace fs = std::filesystem;
  const char* kinds[] = {"jpg", "jpg", "jpg", "JPG", "jpeg", "png", "png", "gif", "txt", "xmp"};
  const long folders = 2000;
  long made = 0;
  for (long f = 0; f < folders; ++f) {
    const fs::path folder = fs::path(root) / ("year_" + std::to_string(f / 200)) /
                            ("event_" + std::to_string(f / 10 % 20)) /
                            ("card_" + std::to_string(f % 10));
    fs::create_directories(folder);
    if (f % 10 == 0) fs::create_directories(folder.parent_path() / ".thumbnails");
    const long here = files / folders + (f < files % folders ? 1 : 0);
    for (long i = 0; i < here; ++i, ++made) {
      const std::string name = (i % 97 == 0 ? "." : "") + std::string("IMG_") +
                               std::to_string(made) + "." + kinds[(made * 7) % 10];
      const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) {
        std::perror(name.c_str());
        return 1;
      }
      ::close(fd);
    }
  }
  std::fprintf(stderr, "%ld files\n", made);
  return 0;
}

int Walk(const std::string& root, const std::string& pattern) {
  orv::TSearchRequest request;
  request.roots = {root};
  request.pattern = pattern;
  request.cap = static_cast<size_t>(-1);
  for (const std::string& path : orv::SearchFilesSorted(request)) {
    std::fwrite(path.data(), 1, path.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

int Window(int argc, char** argv, const std::string& root, const std::string& pattern) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orv::TfSearch window;
  window.SetResultCap(static_cast<size_t>(-1) / 2);
  window.show();
  window.findChild<QComboBox*>("DriveComboBox1")->setEditText(QString::fromStdString(root));
  window.findChild<QWidget*>("SearchFor")->setProperty("text", QString::fromStdString(pattern));
  // A timer that should tick every millisecond: the longest gap between ticks is the longest
  // time the window did not handle events.
  QElapsedTimer clock;
  qint64 lastTick = 0, longest = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
    if (!window.Searching()) app.quit();
  });
  clock.start();
  window.btnFindClick();
  ticker.start(1);
  app.exec();
  std::printf("%zu files found in %.0f ms; longest event-loop stall %.1f ms\n",
              window.Results().size(), clock.nsecsElapsed() / 1e6, longest / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "make-tree" && argc >= 3)
      return MakeTree(argv[2], argc > 3 ? std::atol(argv[3]) : 200000);
    if (mode == "walk" && argc == 4) return Walk(argv[2], argv[3]);
    if (mode == "window" && argc == 4) return Window(argc, argv, argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: search_bench_tool make-tree DIR [FILES] | walk DIR PATTERN | window DIR "
               "PATTERN\n");
  return 2;
}
