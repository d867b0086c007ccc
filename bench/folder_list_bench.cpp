// Listing and sorting a folder of 10,000 pictures.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/folder_list.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Times listing a folder, alone and followed by a sort chosen by an argument from 0 to 3. The
// folder is built in the temporary directory on first use and left there, so later runs can reuse
// it.
const fs::path& Folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "orv_bench_10000_pictures";
    // Number 9999 comes up at i = 2321, and 2321 % 3 is 2, hence jpg; a change to the naming below
    // must keep this name in step.
    if (!fs::exists(d / "photo_09999.jpg")) {
      fs::create_directories(d);
      for (int i = 0; i < 10000; ++i) {
        char name[32];
        // 7919 shares no factor with 10000, so the numbers 0 to 9999 each come up once, out of
        // order: 0, 7919, 5838 and so on.
        std::snprintf(name, sizeof name, "photo_%05d.%s", (i * 7919) % 10000,
                      i % 3 ? "jpg" : "png");
        std::ofstream(d / name) << std::string(static_cast<size_t>(i % 5000), 'x');
      }
    }
    return d;
  }();
  return dir;
}

void BM_ListFolder10000(benchmark::State& state) {
  const std::string mask = FileMaskFromTypes(kAllFileTypes);
  for (auto _ : state)
    benchmark::DoNotOptimize(ListFolder(Folder(), mask, false));
}
BENCHMARK(BM_ListFolder10000)->Unit(benchmark::kMillisecond);

void BM_ListAndSort10000(benchmark::State& state) {
  const std::string mask = FileMaskFromTypes(kAllFileTypes);
  for (auto _ : state) {
    auto rows = ListFolder(Folder(), mask, false);
    SortRows(rows, TSortState{static_cast<int>(state.range(0)), true});
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ListAndSort10000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
