#pragma once
// The filter dialogs' parameters, apart from their windows: per dialog kind the sliders (range,
// ticks, mark, names and scale texts), the check box or radio pair, how the values become filter
// settings, and the texts the value labels show. The windows (editing/ui/filter_dialog.*) read
// and write these; the image editor keeps one set per kind between executions.
#include <array>
#include <memory>
#include <string>

#include "editing/conv_filter.h"
#include "editing/filters.h"

namespace orv {

enum class TFilterDialogKind {
  RGB,
  CMY,
  YCbCr,
  HLS,
  HSV,
  BCG,
  GrayScale,
  Negative,
  Sharpen,
  Detail,
  Smooth,
  Contour,
  Blur
};

// How a slider's value is shown.
enum class TValueText { Percent, Degrees, Strength, Hundredths, Factor };

struct TSliderSpec {
  bool shown = false;
  int minimum = 0, maximum = 0, tick = 1, mark = 0;
  const char* name = "";
  const char* scale[3] = {"", "", ""};
  TValueText text = TValueText::Percent;
  bool wraps = false;  // a hue: values outside the range wrap around instead of clamping
};

struct TFilterDialogSpec {
  const char* title;
  TSliderSpec sliders[3];
  const char* checkBox;    // caption, or nullptr
  const char* radios[2];   // captions, or nullptrs
  const char* radioGroup;  // caption beside the radio pair, or nullptr
  bool preview;            // point filters show a live preview
};

const TFilterDialogSpec& FilterDialogSpec(TFilterDialogKind kind);

// One dialog's values: the sliders' integer positions, the check box, the second radio button,
// and the two settings without a control.
struct TFilterParams {
  std::array<int, 3> sliders{};
  bool check = false;
  bool secondRadio = false;
  TDistributionShape shape = TDistributionShape::dsGaussian;
  bool useDistance = true;
  bool operator==(const TFilterParams&) const = default;
};

// The defaults a new dialog of the kind starts from.
TFilterParams DefaultFilterParams(TFilterDialogKind kind);

// Slider `index` set to `value`: clamped into its range, or for a hue wrapped into -180..180.
void SetSlider(TFilterParams& params, TFilterDialogKind kind, int index, int value);

// A value label's text: "+50%", "±0%", "-30°", "70%", "0.75", "5.00".
std::string SliderValueText(TFilterDialogKind kind, int index, int value);

// Contrast and Gamma of the BCG dialog: a slider position s means 5 to the power s / 100. The
// setters clamp into 0.20..5.00 and store the nearest position; the getters read
// Round(5^(s/100) * 100) / 100.
long double FactorOfSlider(int position);
int SliderOfFactor(long double factor);
// Standard deviations and radii are kept in hundredths.
long double HundredthsOfSlider(int position);
int SliderOfHundredths(long double value, int minimum, int maximum);

// A new filter of the dialog's class, and the filter set up from the values.
std::unique_ptr<TPGFilter> MakeDialogFilter(TFilterDialogKind kind);
void SetUpDialogFilter(TFilterDialogKind kind, const TFilterParams& params, TPGFilter& filter);

// The preview source's size for an image of w x h in a square view of `side` pixels: the image's
// own when it fits, else scaled to fit keeping the aspect ratio.
void PreviewSourceSize(int w, int h, int side, int& outW, int& outH);

}  // namespace orv
