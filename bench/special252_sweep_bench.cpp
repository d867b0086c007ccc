// Checks the special 252-colour lookup against an exhaustive search for all 16.7 million
// colours, and times the sweep. Too slow for the unit tests; run after changing the lists.
#include <benchmark/benchmark.h>

#include <climits>

#include "engine/palettes.h"
#include "engine/pixel_graphic.h"

namespace orv {
namespace {

void BM_Special252FullSweep(benchmark::State& state) {
  const auto& table = Special252Table();
  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc8);
  g.SetPaletteIdent(TPaletteIdent::pSpecial252);
  int64_t wrong = 0;
  for (auto _ : state) {
    wrong = 0;
    for (int r = 0; r < 256; ++r)
      for (int gg = 0; gg < 256; ++gg)
        for (int b = 0; b < 256; ++b) {
          const TColor c = RGB(r, gg, b);
          int best = INT_MAX;
          for (TColor e : table) {
            const int dr = r - GetRValue(e), dg = gg - GetGValue(e), db = b - GetBValue(e);
            best = std::min(best, dr * dr + dg * dg + db * db);
          }
          const TColor e = table[g.NearestIndex(c)];
          const int dr = r - GetRValue(e), dg = gg - GetGValue(e), db = b - GetBValue(e);
          wrong += dr * dr + dg * dg + db * db != best;
        }
  }
  state.counters["wrong"] = static_cast<double>(wrong);
  if (wrong != 0) state.SkipWithError("lookup missed a nearest entry");
}
BENCHMARK(BM_Special252FullSweep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
