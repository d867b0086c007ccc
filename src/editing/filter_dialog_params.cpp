/*
 * Describes the filter dialogs in a table and turns their settings into filters. FilterDialogSpec
 * looks up a dialog's entry by kind, and slider defaults, limits and value texts follow from it.
 * TFilterParams keeps slider positions as integers, which SetUpDialogFilter converts to the units
 * a filter takes. MakeDialogFilter creates the object and SetUpDialogFilter then fills it, both
 * with the same kind. PreviewSourceSize stands apart and fits a picture into a square.
 */
#include "editing/filter_dialog_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/numeric.h"

namespace orv {

namespace {

// The plus-minus sign is written as UTF-8 bytes in a literal of its own: a hex escape takes in
// every hex digit that follows, so the 0 of the label would otherwise become part of it.
constexpr TSliderSpec Percent(const char* name) {
  return {true,
          -100,
          100,
          10,
          0,
          name,
          {"-100%",
           "\xC2\xB1"
           "0%",
           "+100%"},
          TValueText::Percent,
          false};
}
constexpr TSliderSpec Hue() {
  return {true,
          -180,
          180,
          15,
          0,
          "H",
          {"-180\xC2\xB0",
           "\xC2\xB1"
           "0\xC2\xB0",
           "+180\xC2\xB0"},
          TValueText::Degrees,
          true};
}
constexpr TSliderSpec Factor(const char* name) {
  return {true, -100, 100, 100, 0, name, {"0.20", "1.00", "5.00"}, TValueText::Factor, false};
}
constexpr TSliderSpec StdDeviation(int mark) {
  return {true, 40, 130, 10, mark, "Std. deviation", {"0.40", "", "1.30"}, TValueText::Hundredths,
          false};
}
// The end labels cover two ranges, 10 to 100 and 100 to 1000; a different range needs its own
// texts here.
constexpr TSliderSpec Strength(int minimum, int maximum, int tick, int mark) {
  return {true,
          minimum,
          maximum,
          tick,
          mark,
          "Strength",
          {minimum == 10 ? "10%" : "100%", "", maximum == 100 ? "100%" : "1000%"},
          TValueText::Strength,
          false};
}
constexpr TSliderSpec kNone{};

// Indexed by the numeric value of TFilterDialogKind, so the entries must stay in the enumerators'
// order. Slots without a slider hold kNone.
const TFilterDialogSpec kSpecs[] = {
    {"RGB Filter",
     {Percent("R"), Percent("G"), Percent("B")},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     true},
    {"CMY Filter",
     {Percent("C"), Percent("M"), Percent("Y")},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     true},
    {"YCbCr Filter",
     {Percent("Y"), Percent("Cb"), Percent("Cr")},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     true},
    {"HLS Filter", {Hue(), Percent("L"), Percent("S")}, nullptr, {nullptr, nullptr}, nullptr, true},
    {"HSV Filter", {Hue(), Percent("S"), Percent("V")}, nullptr, {nullptr, nullptr}, nullptr, true},
    {"Brightness, Contrast, Gamma Filter",
     {{true,
       -100,
       100,
       10,
       0,
       "Brightness",
       {"-100%",
        "\xC2\xB1"
        "0%",
        "+100%"},
       TValueText::Percent,
       false},
      Factor("Contrast"),
      Factor("Gamma")},
     nullptr,
     {"RGB", "Y"},
     "Apply on",
     true},
    {"Grayscale Filter", {kNone, kNone, kNone}, "RGB weighting", {nullptr, nullptr}, nullptr, true},
    {"Negative Filter", {kNone, kNone, kNone}, nullptr, {nullptr, nullptr}, nullptr, true},
    {"Sharpen",
     {StdDeviation(75), Strength(10, 100, 10, 50), kNone},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     false},
    {"Detail",
     {StdDeviation(75), Strength(10, 100, 10, 75), kNone},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     false},
    {"Smooth",
     {StdDeviation(130), Strength(10, 100, 10, 100), kNone},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     false},
    {"Contour",
     {StdDeviation(100), Strength(100, 1000, 100, 100), kNone},
     nullptr,
     {"White", "Black"},
     nullptr,
     false},
    {"Blur",
     {{true, 50, 500, 50, 250, "Radius", {"0.50", "", "5.00"}, TValueText::Hundredths, false},
      Strength(10, 100, 10, 100),
      kNone},
     nullptr,
     {nullptr, nullptr},
     nullptr,
     false},
};

}  // namespace

const TFilterDialogSpec& FilterDialogSpec(TFilterDialogKind kind) {
  return kSpecs[static_cast<int>(kind)];
}

TFilterParams DefaultFilterParams(TFilterDialogKind kind) {
  TFilterParams p;
  const TFilterDialogSpec& spec = FilterDialogSpec(kind);
  for (int i = 0; i < 3; ++i)
    p.sliders[static_cast<size_t>(i)] = spec.sliders[i].mark;
  p.check = kind == TFilterDialogKind::GrayScale;  // RGB weighting on
  if (kind == TFilterDialogKind::Contour) p.shape = TDistributionShape::dsRect;
  return p;
}

void SetSlider(TFilterParams& params, TFilterDialogKind kind, int index, int value) {
  const TSliderSpec& s = FilterDialogSpec(kind).sliders[index];
  // Hue goes round the circle: 190 becomes -170, and 550 gets there in two turns. Both 180 and
  // -180 stay as they are. Other sliders stop at their ends, 150 becoming 100 on a percent slider.
  if (s.wraps) {
    while (value > 180)
      value -= 360;
    while (value < -180)
      value += 360;
  } else {
    value = std::clamp(value, s.minimum, s.maximum);
  }
  params.sliders[static_cast<size_t>(index)] = value;
}

long double FactorOfSlider(int position) {
  // An exponential scale puts 1 in the middle: -100 gives 0.2, 0 gives 1, 50 about 2.24 and 100
  // gives 5. Reciprocal factors lie at opposite positions.
  return std::pow(5.0L, position / 100.0L);
}

int SliderOfFactor(long double factor) {
  // Clamping first keeps the logarithm's argument positive, so 0 or a negative factor gives -100.
  // A factor of 2 gives 100 * ln 2 / ln 5, about 43.07, hence 43.
  factor = std::clamp<long double>(factor, 0.2L, 5.0L);
  return static_cast<int>(
      std::clamp<int64_t>(Round(std::log(factor) * 100 / std::log(5.0L)), -100, 100));
}

long double HundredthsOfSlider(int position) {
  return position / 100.0L;
}

int SliderOfHundredths(long double value, int minimum, int maximum) {
  return static_cast<int>(std::clamp<int64_t>(Round(value * 100), minimum, maximum));
}

std::string SliderValueText(TFilterDialogKind kind, int index, int value) {
  const TSliderSpec& s = FilterDialogSpec(kind).sliders[index];
  char text[32];
  switch (s.text) {
    case TValueText::Percent:
    case TValueText::Degrees: {
      const char* unit = s.text == TValueText::Percent ? "%" : "\xC2\xB0";
      const char* sign = value > 0 ? "+" : value == 0 ? "\xC2\xB1" : "";
      std::snprintf(text, sizeof text, "%s%d%s", sign, value, unit);
      break;
    }
    case TValueText::Strength:
      std::snprintf(text, sizeof text, "%d%%", value);
      break;
    case TValueText::Hundredths:
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value) / 100);
      break;
    case TValueText::Factor:
      // Rounded to hundredths by Round before printing, so ties follow Round and not snprintf.
      // Position 50 gives 223.6, then 224, then 2.24.
      std::snprintf(text, sizeof text, "%.2f",
                    static_cast<double>(Round(FactorOfSlider(value) * 100)) / 100);
      break;
  }
  return text;
}

std::unique_ptr<TPGFilter> MakeDialogFilter(TFilterDialogKind kind) {
  switch (kind) {
    case TFilterDialogKind::RGB:
      return std::make_unique<TRGBFilter>();
    case TFilterDialogKind::CMY:
      return std::make_unique<TCMYFilter>();
    case TFilterDialogKind::YCbCr:
      return std::make_unique<TYCbCrFilter>();
    case TFilterDialogKind::HLS:
      return std::make_unique<THLSFilter>();
    case TFilterDialogKind::HSV:
      return std::make_unique<THSVFilter>();
    case TFilterDialogKind::BCG:
      return std::make_unique<TBCGFilter>();
    case TFilterDialogKind::GrayScale:
      return std::make_unique<TGrayScaleFilter>();
    case TFilterDialogKind::Negative:
      return std::make_unique<TNegativeFilter>();
    // The five convolution kinds share one class, and SetUpDialogFilter tells them apart. A new
    // kind without a case would land here as well.
    default:
      return std::make_unique<TConvFilter>();
  }
}

// The filter must be of the class MakeDialogFilter makes for this kind; where a case casts it, a
// mismatch throws std::bad_cast.
void SetUpDialogFilter(TFilterDialogKind kind, const TFilterParams& p, TPGFilter& filter) {
  const auto& v = p.sliders;
  switch (kind) {
    case TFilterDialogKind::RGB:
    case TFilterDialogKind::CMY:
    case TFilterDialogKind::YCbCr:
    case TFilterDialogKind::HLS:
    case TFilterDialogKind::HSV: {
      auto& f = dynamic_cast<TXXXFilter&>(filter);
      // HLS and HSV have degrees on the first slider, which need the hue table; the remaining
      // tables take percent.
      const bool hue = kind == TFilterDialogKind::HLS || kind == TFilterDialogKind::HSV;
      if (hue)
        FillHueTable(f.Table1, v[0]);
      else
        FillPercentTable(f.Table1, v[0]);
      FillPercentTable(f.Table2, v[1]);
      FillPercentTable(f.Table3, v[2]);
      return;
    }
    case TFilterDialogKind::BCG: {
      auto& f = dynamic_cast<TBCGFilter&>(filter);
      f.SetBrightness(v[0]);
      // Contrast and gamma arrive as positions and become factors from 0.2 to 5, while brightness
      // is passed on as its percentage.
      f.SetContrast(FactorOfSlider(v[1]));
      f.SetGamma(FactorOfSlider(v[2]));
      f.SetUseY(p.secondRadio);
      return;
    }
    case TFilterDialogKind::GrayScale:
      dynamic_cast<TGrayScaleFilter&>(filter).SetRGBWeighting(p.check);
      return;
    case TFilterDialogKind::Negative:
      return;
    case TFilterDialogKind::Sharpen:
    case TFilterDialogKind::Detail:
    case TFilterDialogKind::Smooth:
    case TFilterDialogKind::Contour:
    case TFilterDialogKind::Blur: {
      auto& f = dynamic_cast<TConvFilter&>(filter);
      // The first slider is a standard deviation, or the radius for Blur, stored in hundredths: 75
      // becomes 0.75. Strength in v[1] goes on as plain percent.
      const long double first = HundredthsOfSlider(v[0]);
      if (kind == TFilterDialogKind::Sharpen) f.SetSharpen(p.shape, p.useDistance, first, v[1]);
      if (kind == TFilterDialogKind::Detail) f.SetDetail(p.shape, p.useDistance, first, v[1]);
      if (kind == TFilterDialogKind::Smooth) f.SetSmooth(p.shape, p.useDistance, first, v[1]);
      // The last argument is true for the first radio, White.
      if (kind == TFilterDialogKind::Contour)
        f.SetContour(p.shape, p.useDistance, first, v[1], !p.secondRadio);
      // Blur takes strength before radius, the reverse of the calls above, and uses neither shape
      // nor useDistance.
      if (kind == TFilterDialogKind::Blur) f.SetBlur(v[1], first);
      return;
    }
  }
}

void PreviewSourceSize(int w, int h, int side, int& outW, int& outH) {
  if (w <= 0 || h <= 0) {
    outW = outH = 0;
  } else if (w <= side && h <= side) {
    outW = w;
    outH = h;
  } else if (w > h) {
    // The longer side becomes side and the other follows in proportion: 400 x 300 with side 100
    // gives 100 x 75. A square takes the last branch, and a picture that already fits is not
    // enlarged.
    outW = side;
    outH = static_cast<int>(Round(static_cast<long double>(h) * side / w));
  } else {
    outH = side;
    outW = static_cast<int>(Round(static_cast<long double>(w) * side / h));
  }
}

}  // namespace orv
