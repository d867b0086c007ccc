/*
 * Applies colour filters to whole images. ApplyFilter picks one of two routes: a point filter on a
 * palette target with enough bits recolours the palette entries, and the rest goes through
 * ApplyPixelPath, which renders bands of rows into a buffer and then stores them in order.
 * Rendering asks the filter's RenderRows, which uses channel tables where the filter offers them
 * and falls back to FilterColor or FilterPixel. The filter must first be bound with BeginFilter,
 * which sets the source pointer and builds the BCG table; a scope object unbinds it even on abort
 * or exception.
 */
#include "editing/filters.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/messages.h"
#include "engine/numeric.h"
#include "engine/progress_bracket.h"

namespace orv {

namespace {

uint8_t ToByte(long double c) {
  return static_cast<uint8_t>(std::clamp<int64_t>(Round(c * 255), 0, 255));
}

TColor FromUnit(long double r, long double g, long double b) {
  return RGB(ToByte(r), ToByte(g), ToByte(b));
}

// x raised to `exponent` as the BCG table defines it.
long double Power(long double base, long double exponent) {
  // Exponent 0 is tested first, so 0 to the power 0 is 1; a zero base must then return before the
  // logarithm, which would be minus infinity.
  if (exponent == 0) return 1;
  if (base == 0) return 0;
  if (base == 1) return 1;
  return std::exp(exponent * std::log(base));
}

}  // namespace

// --- Base and point filters ---

TColor TPGFilter::FilterPixel(int, int) const {
  return 0;
}

void TPGFilter::RenderRows(int y0, int y1, uint8_t* out, size_t stride) const {
  const int w = source_->Width();
  for (int y = y0; y < y1; ++y, out += stride)
    for (int x = 0; x < w; ++x) {
      const TColor c = FilterPixel(x, y);
      out[3 * x] = GetBValue(c);
      out[3 * x + 1] = GetGValue(c);
      out[3 * x + 2] = GetRValue(c);
    }
}

TColor TPointFilter::FilterPixel(int x, int y) const {
  return FilterColor(source_->Pixels(x, y));
}

void TPointFilter::RenderRows(int y0, int y1, uint8_t* out, size_t stride) const {
  std::array<TChannelTable, 3> tables;
  if (source_->BitCount() != TBitCount::bc24) return TPGFilter::RenderRows(y0, y1, out, stride);
  const bool byTables = ChannelTables(tables);
  const size_t w = static_cast<size_t>(source_->Width());
  for (int y = y0; y < y1; ++y, out += stride) {
    const uint8_t* in = source_->ScanLine(y);
    if (byTables) {
      for (size_t x = 0; x < w; ++x) {
        // The tables come in red, green, blue order while the row bytes run blue, green, red, so
        // byte 0 goes through table 2.
        out[3 * x] = tables[2][in[3 * x]];
        out[3 * x + 1] = tables[1][in[3 * x + 1]];
        out[3 * x + 2] = tables[0][in[3 * x + 2]];
      }
      continue;
    }
    for (size_t x = 0; x < w; ++x) {
      const TColor c = FilterColor(RGB(in[3 * x + 2], in[3 * x + 1], in[3 * x]));
      out[3 * x] = GetBValue(c);
      out[3 * x + 1] = GetGValue(c);
      out[3 * x + 2] = GetRValue(c);
    }
  }
}

TColor TNegativeFilter::FilterColor(TColor c) const {
  return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

bool TNegativeFilter::ChannelTables(std::array<TChannelTable, 3>& tables) const {
  for (int i = 0; i < 256; ++i)
    tables[0][i] = tables[1][i] = tables[2][i] = static_cast<uint8_t>(255 - i);
  return true;
}

TColor TGrayScaleFilter::FilterColor(TColor c) const {
  return Gray(static_cast<uint32_t>(GraySum(c, rgbWeighting_) / 3));
}

void TBCGFilter::BeginFilter(const TPixelGraphic* source) {
  TPGFilter::BeginFilter(source);
  for (int i = 0; i < 256; ++i) {
    const long double x = Power(i / 255.0L, gamma_) * 255;
    // Gamma comes first, then contrast turns about the middle 127.5, then brightness adds a
    // percentage of 255. With gamma 1, contrast 2 and brightness 10, entry 100 gives -55 + 127.5 +
    // 25.5 = 98.
    long double v = (x - 127.5L) * contrast_ + 127.5L + brightness_ * 255 * 0.01L;
    // Cut to just outside the byte range before rounding, so that a huge contrast cannot overflow
    // the integer; with the same settings entry 200 gives 298, is cut to 256 and stored as 255.
    v = std::clamp<long double>(v, -1, 256);
    table_[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp<int64_t>(Round(v), 0, 255));
  }
}

TColor TBCGFilter::FilterColor(TColor c) const {
  const uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (!useY_) return RGB(table_[r], table_[g], table_[b]);
  long double y, cb, cr, ro, go, bo;
  RGBToYCbCr(r / 255.0L, g / 255.0L, b / 255.0L, y, cb, cr);
  y = TableLookup(table_, y * 255) / 255;
  YCbCrToRGB(y, cb, cr, ro, go, bo);
  return FromUnit(ro, go, bo);
}

bool TBCGFilter::ChannelTables(std::array<TChannelTable, 3>& tables) const {
  // With UseY a channel's result depends on the other two through the luminance, so no per-channel
  // table can stand in for FilterColor.
  if (useY_) return false;
  tables = {table_, table_, table_};
  return true;
}

TXXXFilter::TXXXFilter() {
  for (int i = 0; i < 256; ++i)
    Table1[i] = Table2[i] = Table3[i] = static_cast<uint8_t>(i);
}

TColor TRGBFilter::FilterColor(TColor c) const {
  return RGB(Table1[GetRValue(c)], Table2[GetGValue(c)], Table3[GetBValue(c)]);
}

bool TRGBFilter::ChannelTables(std::array<TChannelTable, 3>& tables) const {
  tables = {Table1, Table2, Table3};
  return true;
}

TColor TCMYFilter::FilterColor(TColor c) const {
  // Complement, look up, complement back: with a table shifted by 10 percent (25 steps), red 200
  // becomes 55, then 80, then 175.
  return RGB(255 - Table1[255 - GetRValue(c)], 255 - Table2[255 - GetGValue(c)],
             255 - Table3[255 - GetBValue(c)]);
}

bool TCMYFilter::ChannelTables(std::array<TChannelTable, 3>& tables) const {
  const TChannelTable* in[3] = {&Table1, &Table2, &Table3};
  for (size_t k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i)
      tables[k][i] = static_cast<uint8_t>(255 - (*in[k])[255 - i]);
  return true;
}

TColor TYCbCrFilter::FilterColor(TColor c) const {
  long double y, cb, cr, r, g, b;
  RGBToYCbCr(GetRValue(c) / 255.0L, GetGValue(c) / 255.0L, GetBValue(c) / 255.0L, y, cb, cr);
  y = TableLookup(Table1, y * 255) / 255;
  // Chroma is signed around 0, so 0.5 is added to reach the table's 0..255 positions and taken off
  // afterwards; neutral chroma sits at 127.5.
  cb = TableLookup(Table2, (cb + 0.5L) * 255) / 255 - 0.5L;
  cr = TableLookup(Table3, (cr + 0.5L) * 255) / 255 - 0.5L;
  YCbCrToRGB(y, cb, cr, r, g, b);
  return FromUnit(r, g, b);
}

namespace {

// Hue through the first table, the two other components through the second and third;
// whichever of them is the saturation decides: none means no hue.
template <class ToSpace, class FromSpace>
TColor ShiftHueSpace(TColor c, const TXXXFilter& f, ToSpace to, FromSpace from,
                     int saturationSlot) {
  long double h, comp[2];
  to(GetRValue(c) / 255.0L, GetGValue(c) / 255.0L, GetBValue(c) / 255.0L, h, comp[0], comp[1]);
  long double h2 = h != HueUndefined ? HueLookup(f.Table1, h) : HueUndefined;
  comp[0] = TableLookup(f.Table2, comp[0] * 255) / 255;
  comp[1] = TableLookup(f.Table3, comp[1] * 255) / 255;
  // A grey has no hue, so a shifted saturation must not colour it: at +50 percent its saturation 0
  // becomes 127 / 255 and is set back to 0 here. Likewise a saturation shifted down to 0 drops its
  // hue.
  if (comp[saturationSlot] == 0 || h == HueUndefined) {
    comp[saturationSlot] = 0;
    h2 = HueUndefined;
  }
  long double r, g, b;
  from(h2, comp[0], comp[1], r, g, b);
  return FromUnit(r, g, b);
}

}  // namespace

TColor THLSFilter::FilterColor(TColor c) const {
  return ShiftHueSpace(c, *this, RGBToHLS, HLSToRGB, 1);  // hue, lightness, saturation
}

TColor THSVFilter::FilterColor(TColor c) const {
  return ShiftHueSpace(c, *this, RGBToHSV, HSVToRGB, 0);  // hue, saturation, value
}

void FillPercentTable(TChannelTable& table, int percent) {
  // Integer division truncates toward zero: 50 percent shifts by 127 and -30 percent by -76. Entry
  // 200 at 50 percent gives 327 and is clamped to 255.
  for (int i = 0; i < 256; ++i)
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i + percent * 255 / 100));
}

void FillHueTable(TChannelTable& table, int degrees) {
  for (int i = 0; i < 256; ++i) {
    // One wrap is enough for shifts up to a full turn. At 180 degrees the shift is 128, so entry
    // 200 gives 328 and wraps to 72.
    int v = i + degrees * 256 / 360;
    if (v < 0) v += 256;
    if (v > 255) v -= 256;
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
  }
}

// --- ApplyFilter ---

namespace {

// Binds the filter for one run and unbinds it however the run ends.
class TFilterBinding {
 public:
  TFilterBinding(TPGFilter& filter, const TPixelGraphic& source) : filter_(filter) {
    filter_.BeginFilter(&source);
  }
  ~TFilterBinding() { filter_.EndFilter(); }
  TFilterBinding(const TFilterBinding&) = delete;
  TFilterBinding& operator=(const TFilterBinding&) = delete;

 private:
  TPGFilter& filter_;
};

// Ends error diffusion, or drops what an earlier run left, however the run ends.
class TDitherScope {
 public:
  TDitherScope(TPixelGraphic& target, bool diffuse) : target_(target) {
    if (diffuse) target_.BeginDither();
  }
  ~TDitherScope() { target_.EndDither(); }
  TDitherScope(const TDitherScope&) = delete;
  TDitherScope& operator=(const TDitherScope&) = delete;

 private:
  TPixelGraphic& target_;
};

// Rows are rendered in bands, each band split over the processor cores (each row's colours
// depend only on the source), then stored one row at a time in order, so progress, abort and
// error diffusion see exactly the serial order.
constexpr int kBandRows = 64;

void RenderBand(const TPGFilter& filter, int y0, int y1, std::vector<uint8_t>& band,
                size_t stride) {
  const int rows = y1 - y0;
  // hardware_concurrency may report 0, hence the lower bound 1; the upper bound keeps threads from
  // getting an empty range. There must be at least one row, which ApplyFilter ensures by returning
  // early on an empty image.
  const int threads = static_cast<int>(
      std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(rows)));
  const size_t pixels = stride / 3 * static_cast<size_t>(rows);
  if (threads == 1 || pixels < 65536) {
    filter.RenderRows(y0, y1, band.data(), stride);
    return;
  }
  std::vector<std::thread> pool;
  std::exception_ptr failure;
  std::mutex failureLock;
  for (int t = 0; t < threads; ++t) {
    // Multiplying before dividing makes the ranges meet without gaps: 64 rows over 6 threads start
    // at 0, 10, 21, 32, 42 and 53.
    const int a = y0 + rows * t / threads, b = y0 + rows * (t + 1) / threads;
    pool.emplace_back([&, a, b] {
      try {
        filter.RenderRows(a, b, band.data() + static_cast<size_t>(a - y0) * stride, stride);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureLock);
        // An exception leaving a thread would terminate the program, so the first one is kept and
        // rethrown on the calling thread after the joins.
        if (!failure) failure = std::current_exception();
      }
    });
  }
  for (std::thread& th : pool)
    th.join();
  if (failure) std::rethrow_exception(failure);
}

void ApplyPixelPath(TPixelGraphic& target, TPGFilter& filter, const TPixelGraphic& source) {
  const int w = target.Width(), h = target.Height();
  const bool truecolor = target.BitCount() == TBitCount::bc24;
  const bool diffuse = target.Dither() && !truecolor;
  TDitherScope dither(target, diffuse);
  TFilterBinding binding(filter, source);
  // A point filter in place renders a band before storing it, so the band's source rows are
  // read before they change.
  const size_t stride = 3 * static_cast<size_t>(w);
  std::vector<uint8_t> band(stride * static_cast<size_t>(std::min(h, kBandRows)));
  TProgressBracket progress(target);
  for (int y0 = 0; y0 < h; y0 += kBandRows) {
    const int y1 = std::min(h, y0 + kBandRows);
    RenderBand(filter, y0, y1, band, stride);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = band.data() + static_cast<size_t>(y - y0) * stride;
      if (truecolor) {
        std::copy(row, row + stride, target.ScanLine(y));
      } else {
        if (diffuse) target.NextDitherRow();
        const bool leftToRight = y % 2 == 0;
        for (int i = 0; i < w; ++i) {
          const int x = leftToRight ? i : w - 1 - i;
          const uint8_t* p = row + 3 * static_cast<size_t>(x);
          if (diffuse)
            target.SetPixelDithered(x, y, p[2], p[1], p[0]);
          else
            target.SetPixels(x, y, RGB(p[2], p[1], p[0]));
        }
      }
      // A true result aborts: the stored rows stay, the scope objects unwind and ApplyFilter still
      // calls Changed.
      if (target.Progress(y, h - 1)) return;
    }
  }
}

}  // namespace

void ApplyFilter(TPixelGraphic& target, TPGFilter& filter, const TPixelGraphic& source) {
  const bool inPlace = &source == &target;
  // A neighbourhood filter working in place would read rows that earlier bands had already
  // overwritten.
  if (inPlace && !filter.IsPointFilter()) throw EPGFilter(PGLangStr(msg::FilterSourceIsTarget));
  if (!inPlace) target.SetSize(source.Width(), source.Height(), target.BitCount());
  if (target.Width() == 0 || target.Height() == 0) return;
  // An 8-bit source into an 8-bit target keeps its pixels and has its palette recoloured; into a
  // 4-bit target the palette may not fit, so it takes the pixel path.
  if (filter.IsPointFilter() && target.BitCount() != TBitCount::bc24 &&
      target.BitCountNum() >= source.BitCountNum()) {
    if (!inPlace) target.Assign(&source);
    if (target.PaletteCount() > 0) {
      // Binding is needed here as well: TBCGFilter::FilterColor reads the table that BeginFilter
      // builds.
      TFilterBinding binding(filter, source);
      for (int i = 0; i < target.PaletteCount(); ++i)
        target.SetPaletteColor(i, filter.FilterColor(target.PaletteColors(i)));
    }
  } else {
    ApplyPixelPath(target, filter, source);
  }
  target.Changed();
}

}  // namespace orv
