/*
 * Turns the program's arguments into a TCommandLine and writes the help text, both from one option
 * table. ParseCommandLine resets its result, reads the command word, then looks up the remaining
 * arguments in the table that Options builds and lets the matching entry store its value; what is
 * not an option is collected as a file or folder and counted at the end against the command's
 * needs. The table's entries write through references into the TCommandLine they were built for,
 * so that object must outlive them. The small Parse functions at the top turn text into values and
 * answer false for input they refuse.
 */
#include "cli/cli_options.h"

#include "cli/web_album_command.h"

#include "engine/numeric.h"
#include "engine/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <type_traits>
#include <utility>

namespace orv::cli {

namespace {

// The largest thumbnail side the command accepts.
constexpr int kMaxThumbnailSize = 1024;
// The option table's section of the contact-sheet options.
constexpr int kSheetSection = 4;

// The whole text must be the number: "12x", " 12", "+12" and the empty string fail, as does a
// number outside int's range. On "12x" `value` has already become 12 when false is returned, so
// callers must not use it after a failure.
bool ParseInt(const std::string& s, int& value) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, value);
  return ec == std::errc() && p == end;
}

// strtod reports how far it read, and the text counts as a number when that is its very end. The
// empty string needs its own test: strtod reads nothing there, and the start would be taken for
// the end.
bool ParseDouble(const std::string& s, double& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// The names are matched exactly, so "Fast" is refused; `m` keeps its value when the name is
// unknown.
bool ParseDCT(const std::string& s, TJPEGDCTMethod& m) {
  static const std::map<std::string, TJPEGDCTMethod> kNames = {
      {"int", TJPEGDCTMethod::IntegerPrecise},
      {"fast", TJPEGDCTMethod::IntegerFast},
      {"float", TJPEGDCTMethod::FloatingPoint}};
  auto it = kNames.find(s);
  if (it == kNames.end()) return false;
  m = it->second;
  return true;
}

// Works as ParseDCT does: an exact, case-sensitive name, and `r` is left alone on failure.
bool ParseResolution(const std::string& s, TPGColorResolution& r) {
  static const std::map<std::string, TPGColorResolution> kNames = {
      {"bw", TPGColorResolution::crBlackWhite},
      {"2colors", TPGColorResolution::cr2Colors},
      {"16grays", TPGColorResolution::cr16Grays},
      {"16sys", TPGColorResolution::cr16SysColors},
      {"16colors", TPGColorResolution::cr16Colors},
      {"256grays", TPGColorResolution::cr256Grays},
      {"256colors", TPGColorResolution::cr256Colors},
      {"truecolor", TPGColorResolution::crTrueColor}};
  auto it = kNames.find(s);
  if (it == kNames.end()) return false;
  r = it->second;
  return true;
}

// "N/D" with a denominator above 0.
bool ParseRational(const std::string& s, TTIFFRational& r) {
  // Splits at the first slash: "300/1" gives 300 and 1, while "1/2/3" fails because "2/3" is not a
  // whole number. A minus sign fails as well, since from_chars does not take one for an unsigned
  // type.
  const size_t slash = s.find('/');
  if (slash == std::string::npos) return false;
  const auto part = [&](const std::string& t, uint32_t& v) {
    const char* end = t.data() + t.size();
    auto [p, ec] = std::from_chars(t.data(), end, v);
    return !t.empty() && ec == std::errc() && p == end;
  };
  // Both halves go into a local first, so `r` is never left with a new numerator and an old
  // denominator.
  TTIFFRational parsed;
  if (!part(s.substr(0, slash), parsed.Numerator) ||
      !part(s.substr(slash + 1), parsed.Denominator) || parsed.Denominator == 0)
    return false;
  r = parsed;
  return true;
}

// "XN/XD,YN/YD": the horizontal and the vertical resolution.
bool ParseTIFFResolution(const std::string& s, TFileOptions& f) {
  // Both resolutions are read before either is stored, so a bad second one leaves the file options
  // as they were. The test for a missing comma has to come first, because the substr calls after
  // it depend on the comma's position.
  const size_t comma = s.find(',');
  TTIFFRational x, y;
  if (comma == std::string::npos || !ParseRational(s.substr(0, comma), x) ||
      !ParseRational(s.substr(comma + 1), y))
    return false;
  f.TIFFWriteXResolution = x;
  f.TIFFWriteYResolution = y;
  return true;
}

// "640x480" and "640X480" both split at index 3 into 640 and 480. In "640x480x2" the second part
// is "480x2", which ParseInt refuses. `size` may be half filled on failure; the option table
// passes a scratch value here.
bool ParseSize(const std::string& s, std::pair<int, int>& size) {
  const size_t x = s.find_first_of("xX");
  return x != std::string::npos && ParseInt(s.substr(0, x), size.first) &&
         ParseInt(s.substr(x + 1), size.second) && size.first > 0 && size.second > 0;
}

// Exactly six hexadecimal digits, without "#" or "0x": in "0x12AB" from_chars stops at the x, and
// the end test fails.
bool ParseColor(const std::string& s, TColor& c) {
  if (s.size() != 6) return false;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + 6, v, 16);
  if (ec != std::errc() || p != s.data() + 6) return false;
  // The shifted values still carry the higher digits: for FF8000 the arguments are FF, FF80 and
  // FF8000, whose low bytes FF, 80 and 00 are red, green and blue.
  c = RGB(v >> 16, v >> 8, v);
  return true;
}

// Numbers separated by commas, each within its range; `values` gets them.
bool ParseNumbers(const std::string& s, std::initializer_list<std::pair<double, double>> ranges,
                  std::vector<double>& values) {
  // The number of ranges fixes how many numbers must be given. After a failure `values` may hold
  // those read before the bad one.
  values.clear();
  size_t start = 0;
  for (const auto& [low, high] : ranges) {
    const size_t comma = s.find(',', start);
    const bool last = values.size() + 1 == ranges.size();
    // The last number must have no comma after it and the others must have one, which catches too
    // many and too few at once. With two ranges, "50" fails in the first round for want of a comma
    // and "50,1,2" in the second because of one.
    if (last != (comma == std::string::npos)) return false;
    double v;
    if (!ParseDouble(s.substr(start, last ? std::string::npos : comma - start), v) || v < low ||
        v > high)
      return false;
    values.push_back(v);
    // After the last number `comma` is npos and this wraps to 0, which does no harm because the
    // loop ends there.
    start = comma + 1;
  }
  return true;
}

// Exact names again; `shape` changes on success alone.
bool ParseShape(const std::string& s, TDistributionShape& shape) {
  static const std::map<std::string, TDistributionShape> kShapes = {
      {"gaussian", TDistributionShape::dsGaussian},
      {"tent", TDistributionShape::dsTent},
      {"rect", TDistributionShape::dsRect}};
  const auto it = kShapes.find(s);
  if (it == kShapes.end()) return false;
  shape = it->second;
  return true;
}

// The filter dialogs keep contrast and gamma as a slider position s (5 to the power s / 100) and
// standard deviations and radii in hundredths; a value given here is stored the same way.
long double AsBCGSlider(double v) {
  // A contrast of 2 lies at 100 * ln 2 / ln 5 = 43.07, is rounded to position 43 and stored as 5
  // to the power 0.43, about 1.998. The ends map onto themselves: 0.2 is position -100, 1 is 0 and
  // 5 is 100. The clamp holds the position in the slider's range whatever the logarithm's rounding
  // gives.
  const long double s = std::clamp<long double>(
      Round(std::log(static_cast<long double>(v)) * 100 / std::log(5.0L)), -100, 100);
  return std::pow(5.0L, s / 100);
}
// 1.234 becomes 123 hundredths and is stored as 1.23.
long double InHundredths(double v) {
  return Round(static_cast<long double>(v) * 100) / 100.0L;
}

// "SHAPE,SD,PCT,FORM[,white|black]" of the convolution steps.
bool ParseConvolution(const std::string& s, double lowPercent, double highPercent, bool contour,
                      TEditStep& step) {
  std::vector<std::string> parts;
  // Cuts at every comma and keeps empty parts, so "tent,0.8,50,radial" gives four parts and a
  // trailing comma adds a fifth, empty one. That lets the count below reject stray commas. The
  // part after the last comma is taken with a length of npos, which means up to the end.
  for (size_t start = 0;;) {
    const size_t comma = s.find(',', start);
    parts.push_back(s.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The background colour is a part of its own for contours: they need five parts and the other
  // convolutions four, never more or fewer.
  if (parts.size() != (contour ? 5u : 4u) || !ParseShape(parts[0], step.shape)) return false;
  std::vector<double> numbers;
  // The two numbers are joined again so that ParseNumbers can check their ranges. Neither part can
  // contain a comma after the split, so exactly two numbers reach it.
  if (!ParseNumbers(parts[1] + "," + parts[2], {{0.40, 1.30}, {lowPercent, highPercent}}, numbers))
    return false;
  if (parts[3] != "radial" && parts[3] != "separable") return false;
  step.radial = parts[3] == "radial";
  if (contour) {
    if (parts[4] != "white" && parts[4] != "black") return false;
    step.whiteBackground = parts[4] == "white";
  }
  // Only the deviation is brought to hundredths; the percentage is stored as given. A failure
  // further up can leave `step` partly set, which is why the caller adds it to the list after
  // success alone.
  step.values[0] = InHundredths(numbers[0]);
  step.values[1] = numbers[1];
  return true;
}

}  // namespace

namespace {

// One option: its name, the value it takes ("" for a flag), where --help lists it, what it
// says there, and what it does. The table is the parser and the help at once.
struct TOption {
  // Matched exactly against the argument. A name may occur twice, once for the contact sheets and
  // once for the other commands, as --size, --border and --bevel do.
  const char* name;
  // Also tells the parser whether to read a further argument: an empty text means that the option
  // stands alone.
  const char* value;
  int section;  // 0 steps, 1 filters and effects, 2 reading and writing, 3 batch, 4 sheets
  // A line break in here continues the text in the help's text column; the batch options leave it
  // empty because the usage lines cover them.
  const char* help;
  std::function<bool(const std::string&)> apply;  // false: the value is not valid
};

// Returns the option table acting on `out`.
std::vector<TOption> Options(TCommandLine& out) {
  // The entries write to `out` itself through such references, so `out` must outlive the table and
  // must not be moved while the table is in use.
  TImageSteps& s = out.steps;
  TFileOptions& f = out.fileOptions;
  // An optional step set from a value that `parse` reads and accepts.
  auto into = [](auto& target, auto parse) {
    // The text is parsed into a fresh value of the optional's own type and assigned once it is
    // accepted. A refused value therefore leaves the step unset, even where the parser had filled
    // in half of it.
    return [&target, parse](const std::string& v) {
      typename std::remove_reference_t<decltype(target)>::value_type value{};
      if (!parse(v, value)) return false;
      target = value;
      return true;
    };
  };
  auto flag = [](std::function<void()> set) {
    // Gives an action without a value the signature that `apply` needs: the text is ignored and
    // the result is always true.
    return [set](const std::string&) {
      set();
      return true;
    };
  };
  TContactSheetOptions& sheet = out.sheet;
  // A whole number within [low, high] into `target`.
  auto number = [](int& target, int low, int high) {
    // Reads into a local so that a number out of range never reaches the target, which keeps its
    // default.
    return [&target, low, high](const std::string& v) {
      int n;
      if (!ParseInt(v, n) || n < low || n > high) return false;
      target = n;
      return true;
    };
  };
  auto edit = [&s](TEditKind kind) { s.edits.push_back(TEditStep{kind}); };
  auto bcg = [&s](TEditKind kind) {
    // "10,2,1" is stored as 10, about 1.998 and 1: brightness as a whole percentage, contrast and
    // gamma at the nearest slider position.
    return [&s, kind](const std::string& v) {
      std::vector<double> n;
      if (!ParseNumbers(v, {{-100, 100}, {0.2, 5.0}, {0.2, 5.0}}, n)) return false;
      TEditStep step{kind};
      step.values[0] = Round(static_cast<long double>(n[0]));
      step.values[1] = AsBCGSlider(n[1]);
      step.values[2] = AsBCGSlider(n[2]);
      // Edits form a list, so giving the option twice adds two steps, in that order. A step kept
      // in a single field, such as --rotate, takes the last value given instead.
      s.edits.push_back(step);
      return true;
    };
  };
  // `hue` widens the range of the first number from -100..100 to -180..180, because a hue is an
  // angle; the other two stay percentages. All three are rounded to whole numbers.
  auto shift = [&s](TEditKind kind, bool hue) {
    return [&s, kind, hue](const std::string& v) {
      std::vector<double> n;
      if (!ParseNumbers(v, {{hue ? -180.0 : -100.0, hue ? 180.0 : 100.0}, {-100, 100}, {-100, 100}},
                        n))
        return false;
      TEditStep step{kind};
      for (int i = 0; i < 3; ++i)
        step.values[i] = Round(static_cast<long double>(n[i]));
      s.edits.push_back(step);
      return true;
    };
  };
  auto convolution = [&s](TEditKind kind, double low, double high, bool contour) {
    // `low` and `high` bound the percentage, which reaches 1000 for contours and 100 for the
    // others. The step is built locally and added once all its parts are valid.
    return [&s, kind, low, high, contour](const std::string& v) {
      TEditStep step{kind};
      if (!ParseConvolution(v, low, high, contour, step)) return false;
      s.edits.push_back(step);
      return true;
    };
  };
  auto amount = [&s](TEditKind kind) {
    // One whole number from 0 to 100, kept in the step's first value; the other values stay as
    // TEditStep sets them.
    return [&s, kind](const std::string& v) {
      int a;
      if (!ParseInt(v, a) || a < 0 || a > 100) return false;
      TEditStep step{kind};
      step.values[0] = a;
      s.edits.push_back(step);
      return true;
    };
  };
  // Within a section the help lists the entries in this order, and the parser takes the first
  // entry whose name fits. Two entries of one name must therefore stand on different sides of the
  // contact-sheet divide, or the later one is never reached.
  return {
      {"--auto-orient", "", 0, "turn a photo upright as its EXIF orientation says",
       flag([&] { s.upright = true; })},
      {"--size", "WxH", 0, "resampled copy of that size (same bit count and palette)",
       [&out, sizeStep = into(s.size, ParseSize)](const std::string& v) {
         // thumbnails: the square's side N instead.
         if (out.command != TCommand::Thumbnails) return sizeStep(v);
         // The side is written straight into `out`, and 0 is refused because ParseCommandLine
         // reads 0 as "no --size given". The command is looked at when the option is applied, not
         // when the table is built, so it must be set before the arguments are read.
         return ParseInt(v, out.thumbnailSize) && out.thumbnailSize >= 1 &&
                out.thumbnailSize <= kMaxThumbnailSize;
       }},
      {"--stretch", "fast|medium|precise", 0, "resampling quality for --size (default precise)",
       [&](const std::string& v) {
         static const std::map<std::string, TStretchMode> kModes = {
             {"fast", TStretchMode::smFast},
             {"medium", TStretchMode::smMedium},
             {"precise", TStretchMode::smPrecise}};
         // As with the other named values, an unknown name makes the option fail and leaves the
         // setting alone.
         const auto it = kModes.find(v);
         if (it == kModes.end()) return false;
         s.stretch = it->second;
         return true;
       }},
      {"--rotate", "DEG", 0, "turn clockwise by DEG degrees about the centre",
       into(s.rotate, ParseDouble)},
      {"--enlarge", "", 0, "with --rotate: grow the picture to hold all of it",
       flag([&] { s.enlarge = true; })},
      {"--mirror", "h|v", 0, "reverse rows (h) or columns (v)",
       [&](const std::string& v) {
         // The check guarantees that the letter stored below is 'h' or 'v'.
         if (v != "h" && v != "v") return false;
         s.mirror = v[0];
         return true;
       }},
      {"--border", "W", 0, "fade the edge into a colour over W pixels",
       into(s.border, [](const std::string& v, int& w) { return ParseInt(v, w) && w >= 0; })},
      {"--oval", "", 0, "with --border: an elliptical edge", flag([&] { s.oval = true; })},
      {"--border-color", "RRGGBB", 0, "the border colour (default FFFFFF)",
       [&](const std::string& v) { return ParseColor(v, s.borderColor); }},
      {"--resolution", "bw|2colors|16grays|16sys|16colors|256grays|256colors|truecolor", 0,
       "convert to that colour resolution first", into(s.resolution, ParseResolution)},
      {"--no-dither", "", 0, "convert colours without error diffusion",
       flag([&] { s.dither = false; })},

      // Filters and effects, after the steps above, in the order given.
      {"--negative", "", 1, "negative", flag([&] { edit(TEditKind::Negative); })},
      {"--grayscale", "", 1, "grey, channels weighted as the eye sees them",
       flag([&] { edit(TEditKind::GrayScale); })},
      {"--grayscale-unweighted", "", 1, "grey, channels counted alike",
       flag([&] { edit(TEditKind::GrayScaleUnweighted); })},
      {"--bcg", "B,C,G", 1, "brightness -100..100 %, contrast and gamma 0.20..5.00",
       bcg(TEditKind::BCG)},
      {"--bcg-y", "B,C,G", 1, "as --bcg on the luminance only", bcg(TEditKind::BCGY)},
      {"--rgb", "R,G,B", 1, "shift red, green, blue by -100..100 %", shift(TEditKind::RGB, false)},
      {"--cmy", "C,M,Y", 1, "shift cyan, magenta, yellow by -100..100 %",
       shift(TEditKind::CMY, false)},
      {"--ycbcr", "Y,CB,CR", 1, "shift luminance and chroma by -100..100 %",
       shift(TEditKind::YCbCr, false)},
      {"--hls", "H,L,S", 1, "turn the hue by -180..180 degrees, shift L and S by -100..100 %",
       shift(TEditKind::HLS, true)},
      {"--hsv", "H,S,V", 1, "turn the hue by -180..180 degrees, shift S and V by -100..100 %",
       shift(TEditKind::HSV, true)},
      {"--sharpen", "SHAPE,SD,PCT,FORM", 1,
       "SHAPE gaussian|tent|rect, SD 0.40..1.30, PCT 10..100, FORM\nradial|separable",
       convolution(TEditKind::Sharpen, 10, 100, false)},
      {"--detail", "SHAPE,SD,PCT,FORM", 1, "as --sharpen, the strongest sharpening",
       convolution(TEditKind::Detail, 10, 100, false)},
      {"--smooth", "SHAPE,SD,PCT,FORM", 1, "as --sharpen, a blur that keeps the pixel",
       convolution(TEditKind::Smooth, 10, 100, false)},
      {"--contour", "SHAPE,SD,PCT,FORM,white|black", 1, "edges on white or black, PCT 100..1000",
       convolution(TEditKind::Contour, 100, 1000, true)},
      {"--blur", "PCT,RADIUS", 1, "ring blur, PCT 10..100, RADIUS 0.50..5.00",
       [&](const std::string& v) {
         // The percentage is kept as given and the radius goes to hundredths: "50,1.234" is stored
         // as 50 and 1.23.
         std::vector<double> n;
         if (!ParseNumbers(v, {{10, 100}, {0.5, 5.0}}, n)) return false;
         TEditStep step{TEditKind::Blur};
         step.values[0] = n[0];
         step.values[1] = InHundredths(n[1]);
         s.edits.push_back(step);
         return true;
       }},
      {"--pencil", "", 1, "pencil drawing", flag([&] { edit(TEditKind::Pencil); })},
      {"--posterize", "", 1, "8 colours, 4 bits", flag([&] { edit(TEditKind::Posterize); })},
      {"--emboss", "", 1, "emboss", flag([&] { edit(TEditKind::Emboss); })},
      {"--fisheye", "", 1, "fisheye lens", flag([&] { edit(TEditKind::Fisheye); })},
      {"--swirl", "", 1, "swirl", flag([&] { edit(TEditKind::Swirl); })},
      {"--spray", "A", 1, "spray paint of strength 0..100", amount(TEditKind::Spray)},
      {"--mono-noise", "A", 1, "black-and-white noise of strength 0..100",
       amount(TEditKind::MonoNoise)},
      {"--color-noise", "A", 1, "colour noise of strength 0..100", amount(TEditKind::ColorNoise)},
      {"--mosaic", "A", 1, "A x A blocks, 0..100", amount(TEditKind::Mosaic)},
      {"--bevel", "", 1, "3D bevel frame on a true-colour copy",
       flag([&] { edit(TEditKind::Bevel); })},

      {"--index", "N", 2, "image number N of a multi-image file (default 0)",
       [&](const std::string& v) { return ParseInt(v, s.index) && s.index >= 0; }},
      {"--quality", "Q", 2, "JPEG quality 1..100 (default 80)",
       [&](const std::string& v) {
         int q;
         // The range is checked while the number is still an int; cast to eight bits first, 300
         // would turn into 44 and pass.
         if (!ParseInt(v, q) || q < 1 || q > 100) return false;
         f.JPEGWriteQuality = static_cast<uint8_t>(q);
         return true;
       }},
      {"--progressive", "", 2, "write progressive JPEG",
       flag([&] { f.JPEGWriteProgressive = true; })},
      {"--dct-read", "int|fast|float", 2, "JPEG DCT method for reading (default int)",
       [&](const std::string& v) { return ParseDCT(v, f.JPEGReadDCTMethod); }},
      {"--dct-write", "int|fast|float", 2, "JPEG DCT method for writing (default float)",
       [&](const std::string& v) { return ParseDCT(v, f.JPEGWriteDCTMethod); }},
      {"--tiff-count-images", "", 2,
       "count every image of a TIFF file (needed for --index above 0)",
       flag([&] { f.TIFFCountImages = true; })},
      {"--tiff-compression", "none|packbits", 2, "TIFF compression written (default none)",
       [&](const std::string& v) {
         // Both names are tested first, so the choice below can treat anything but "none" as
         // PackBits.
         if (v != "none" && v != "packbits") return false;
         f.TIFFWriteCompression = v == "none" ? kTIFFCompressionNone : kTIFFCompressionPackBits;
         return true;
       }},
      {"--tiff-cmyk", "", 2, "write true-colour TIFF as CMYK instead of RGB",
       flag([&] { f.TIFFWriteCMYK = true; })},
      {"--tiff-white-is-zero", "", 2, "write grey TIFF as WhiteIsZero instead of BlackIsZero",
       flag([&] { f.TIFFWriteWhiteIsZero = true; })},
      {"--tiff-motorola", "", 2, "write TIFF in \"MM\" (big-endian) instead of \"II\" byte order",
       flag([&] { f.TIFFWriteMotorola = true; })},
      {"--tiff-resolution-unit", "none|inch|cm", 2, "TIFF resolution unit (default inch)",
       [&](const std::string& v) {
         static const std::map<std::string, TTIFFResolutionUnit> kUnits = {
             {"none", TTIFFResolutionUnit::None},
             {"inch", TTIFFResolutionUnit::Inch},
             {"cm", TTIFFResolutionUnit::Centimeter}};
         const auto it = kUnits.find(v);
         if (it == kUnits.end()) return false;
         f.TIFFWriteResolutionUnit = it->second;
         return true;
       }},
      {"--tiff-resolution", "XN/XD,YN/YD", 2,
       "TIFF horizontal and vertical resolution (default 300/1,300/1)",
       [&](const std::string& v) { return ParseTIFFResolution(v, f); }},
      {"--no-gamma-correction", "", 2, "keep pixel values of files with a gamma of their own",
       flag([&] { f.GammaCorrectionOnRead = false; })},
      {"--screen-gamma", "G", 2, "display gamma (default 1.8)",
       [&](const std::string& v) {
         double g;
         // Written as "not above 0" rather than "0 or below" so that a NaN, which strtod reads
         // from "nan", is refused too.
         if (!ParseDouble(v, g) || !(g > 0)) return false;
         f.ScreenGamma = g;
         return true;
       }},
      {"--no-png-background", "", 2,
       "compose transparent PNG pixels over black, not the file's own\nbackground colour",
       flag([&] { f.PNGUseBackground = false; })},
      {"--no-write-gamma", "", 2, "write no gamma chunk into PNG files",
       flag([&] { f.WriteGamma = false; })},
      {"--bmp-no-expand16", "", 2, "keep 16-bit BMP channels unstretched",
       flag([&] { f.BMPExpand16Bit = false; })},
      {"--gif-interlaced", "", 2, "write GIF rows interlaced",
       flag([&] { s.gifInterlaced = true; })},
      {"--gif-transparent", "RRGGBB", 2,
       "make the palette entry of this colour transparent in a GIF",
       [&](const std::string& v) {
         TColor c;
         if (!ParseColor(v, c)) return false;
         s.gifTransparent = c;
         return true;
       }},
      {"--pxm-binary", "", 2, "write PBM, PGM and PPM files in binary form (default ASCII)",
       flag([&] { f.PXMWriteBinary = true; })},

      // Batch conversion; the usage lines describe them.
      {"--to", "EXT", 3, "",
       [&](const std::string& v) {
         // "png" and ".png" both become "png", because one leading dot is dropped. A lone "."
         // leaves nothing and is refused.
         out.toExtension = v.starts_with(".") ? v.substr(1) : v;
         return !out.toExtension.empty();
       }},
      {"--out", "DIR", 3, "",
       [&](const std::string& v) {
         out.outputDir = v;
         return !v.empty();
       }},
      {"--prefix", "P", 3, "",
       [&](const std::string& v) {
         out.thumbnailPrefix = v;
         // The prefix becomes the start of a file name, and a slash in it would lead into another
         // folder. An empty prefix is allowed.
         return v.find('/') == std::string::npos;
       }},
      {"--overwrite", "", 3, "", flag([&] { out.overwrite = true; })},

      // Contact sheets. --size, --border and --bevel mean these here, the steps elsewhere.
      {"-o", "SHEET", kSheetSection, "the sheet's file; its extension chooses the writer",
       [&](const std::string& v) {
         out.output = v;
         // An empty name is refused here, so an empty `output` further on means that -o was not
         // given.
         return !v.empty();
       }},
      {"--cols", "N", kSheetSection, "columns, 2..20 (default 6)",
       number(sheet.columns, kMinSheetColumns, kMaxSheetColumns)},
      {"--size", "N", kSheetSection, "a thumbnail's cell, 30..900 pixels square (default 96)",
       number(sheet.size, kMinSheetCell, kMaxSheetCell)},
      {"--hspace", "N", kSheetSection, "pixels between columns, 5..500 (default 20)",
       number(sheet.hSpace, kMinSheetHSpace, kMaxSheetSpace)},
      {"--vspace", "N", kSheetSection, "pixels between rows, 20..500 (default 30)",
       number(sheet.vSpace, kMinSheetVSpace, kMaxSheetSpace)},
      {"--title", "T", kSheetSection, "a title line above the thumbnails (Arial 24 pt, red)",
       [&](const std::string& v) {
         // Giving the option switches the title line on, even with an empty text; the footer works
         // the same way.
         sheet.includeTitle = true;
         sheet.title = v;
         return true;
       }},
      {"--footer", "T", kSheetSection, "a footer line below them (Arial 8 pt, maroon)",
       [&](const std::string& v) {
         sheet.includeFooter = true;
         sheet.footer = v;
         return true;
       }},
      {"--names", "", kSheetSection, "each file's name under its thumbnail",
       flag([&] { sheet.includeFileNames = true; })},
      {"--border", "RRGGBB", kSheetSection, "a one-pixel frame of that colour round each thumbnail",
       [&](const std::string& v) {
         // The colour is checked first, so that the frame is switched on only together with a
         // valid colour.
         if (!ParseColor(v, sheet.borderColor)) return false;
         sheet.addBorder = true;
         return true;
       }},
      {"--shadow", "", kSheetSection, "a shadow right of and below each thumbnail",
       flag([&] { sheet.dropShadow = true; })},
      {"--bevel", "", kSheetSection, "a raised 3D edge on each thumbnail",
       flag([&] { sheet.bevel = true; })},
      {"--background", "FILE", kSheetSection, "tile this picture over the sheet, unscaled",
       [&](const std::string& v) {
         sheet.useBackgroundImage = true;
         sheet.backgroundImage = v;
         // Just the empty name is refused; whether the file exists or loads is not looked at
         // during parsing.
         return !v.empty();
       }},
      {"--bg-color", "RRGGBB", kSheetSection, "the sheet's colour (default FFFFFF)",
       [&](const std::string& v) { return ParseColor(v, sheet.backgroundColor); }},
      {"--text-color", "RRGGBB", kSheetSection, "the names' colour (default 000000)",
       [&](const std::string& v) { return ParseColor(v, sheet.textColor); }},
      {"--sharpen-factor", "N", kSheetSection,
       "sharpen the thumbnails by 50 (least, the default) to 100",
       number(sheet.sharpeningFactor, kMinSharpening, kMaxSharpening)},
      {"--no-sharpen", "", kSheetSection, "leave the thumbnails unsharpened",
       flag([&] { sheet.autoSharpen = false; })},
  };
}

}  // namespace

// Returns nothing on success and otherwise the message for the first problem found. After a
// message `out` may be partly filled and should not be used.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args,
                                            TCommandLine& out) {
  // Clears what an earlier call left behind, so options not given have their defaults.
  out = TCommandLine{};
  if (args.empty()) return "no command given";
  size_t i = 0;
  const std::string& command = args[i++];
  if (command == "--help" || command == "-h" || command == "help") {
    out.command = TCommand::Help;
    return std::nullopt;
  }
  if (command == "info")
    out.command = TCommand::Info;
  else if (command == "convert")
    out.command = TCommand::Convert;
  else if (command == "thumbnails")
    out.command = TCommand::Thumbnails;
  else if (command == "contact-sheet")
    out.command = TCommand::ContactSheet;
  else
    return "unknown command \"" + command + "\"";
  const bool sheet = out.command == TCommand::ContactSheet;
  // Has to come before the options are applied, since it replaces the whole struct and would wipe
  // out what they had set.
  if (sheet) out.sheet = CliSheetDefaults();

  const std::vector<TOption> options = Options(out);
  std::vector<std::string> positional;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help wins at any place where an option could stand, but an error further left is returned
    // first. As the value of an option it is plain text: in "--title --help" the title is
    // "--help".
    if (a == "--help" || a == "-h") {
      out.command = TCommand::Help;
      return std::nullopt;
    }
    // A name the sheets share with the steps means the sheets' option for contact-sheet.
    const auto find = [&](bool sheetOption) {
      return std::find_if(options.begin(), options.end(), [&](const TOption& o) {
        return a == o.name && (o.section == kSheetSection) == sheetOption;
      });
    };
    // The command's own meaning is tried first: "--size" after contact-sheet is the cell size,
    // after convert the step. The second search finds options of the other side, so that "--cols"
    // with convert is answered with "goes with contact-sheet" and not with "unknown option".
    auto option = find(sheet);
    if (option == options.end()) option = find(!sheet);
    if (option != options.end()) {
      const std::string name = option->name;
      // Sheets take the reading and writing options and their own; steps, filters and batch
      // options are refused.
      if (sheet && option->section != 2 && option->section != kSheetSection)
        return a + " does not apply to contact sheets";
      if (!sheet && option->section == kSheetSection) return a + " goes with contact-sheet";
      // Sections 0 and 1 are the steps and filters. --size is let through because its entry reads
      // a single side for this command.
      if (out.command == TCommand::Thumbnails && option->section < 2 && name != "--size")
        return a + " does not apply to thumbnails";
      if (out.command != TCommand::Thumbnails && (name == "--prefix" || name == "--overwrite"))
        return a + " goes with thumbnails";
      // An entry without a value text is a flag: it is applied at once and the next argument is
      // left for the next round.
      if (*option->value == '\0') {
        option->apply("");
        continue;
      }
      if (i + 1 >= args.size()) return a + " needs a value";
      // The next argument is the value whatever it looks like, so "--rotate -90" and "--bcg
      // -10,1,1" work. The index moves on before the message is built, so `args[i]` there is the
      // refused value.
      if (!option->apply(args[++i])) return "invalid value \"" + args[i] + "\" for " + a;
    } else if (a.starts_with("--") && a.size() > 2) {
      return "unknown option \"" + a + "\"";
    } else {
      // Also takes a lone "--" and unknown names with a single dash, such as "-x": they count as
      // files.
      positional.push_back(a);
    }
  }

  if (out.command == TCommand::Info) {
    if (positional.size() != 1) return "info takes one file";
    out.inputs = positional;
    return std::nullopt;
  }
  if (sheet) {
    if (positional.empty()) return "no pictures given";
    if (out.output.empty()) return "contact-sheet needs -o SHEET";
    // The writer is looked up by the sheet's extension already here, so a sheet that could not be
    // saved is refused before a picture is loaded.
    if (FindWriter(FileExtension(out.output)) == nullptr)
      return "no writer for \"" + out.output + "\"";
    out.inputs = positional;
    return std::nullopt;
  }
  if (out.command == TCommand::Thumbnails) {
    // 0 means that --size was not given, since the option itself accepts nothing below 1.
    if (out.thumbnailSize == 0) return "thumbnails needs --size N";
    if (out.toExtension.empty() || out.outputDir.empty()) return "thumbnails needs --to and --out";
    if (positional.empty()) return "no folders given";
    // GIF is accepted in any letter case even when FindWriter knows no writer for it; other types
    // need one.
    if (FindWriter(out.toExtension) == nullptr && LowerAscii(out.toExtension) != "gif")
      return "no writer for \"" + out.toExtension + "\"";
    out.inputs = positional;
    return std::nullopt;
  }
  // Either option turns convert into a batch, and then both are required. "convert --to png --out
  // d a.jpg b.jpg" has two inputs and no single target, while without the options b.jpg would be
  // the target.
  if (!out.toExtension.empty() || !out.outputDir.empty()) {
    if (out.toExtension.empty() || out.outputDir.empty()) return "--to and --out go together";
    if (positional.empty()) return "no files to convert";
    // No command word leads to this value; it is set here once the options show that a batch is
    // meant.
    out.command = TCommand::ConvertBatch;
    out.inputs = positional;
    return std::nullopt;
  }
  // The order matters: the first file is the source, the second the target.
  if (positional.size() != 2) return "convert takes a source and a target file";
  out.inputs = {positional[0]};
  out.output = positional[1];
  return std::nullopt;
}

// Joins three pieces: the fixed usage text, the option lists generated from the table, and the
// exit status with the web album help. A new option appears by itself if its section is among
// those listed below.
std::string HelpText() {
  std::string text = R"(Usage:
  orvella-cli info FILE [--index N]
  orvella-cli convert SRC DST [options]
  orvella-cli convert --to EXT --out DIR [options] SRC...
  orvella-cli thumbnails --size N --to EXT --out DIR [options] DIR...
  orvella-cli contact-sheet -o SHEET [options] FILE...
  orvella-cli web-album ALBUM.alb --out DIR [web-album options]

info prints the header facts of image N (default 0) of FILE: Type, GraphicCount, BitsPerPixel,
Colors, Width, Height, Options, SubType.

convert loads SRC (the reader is chosen by the file's content, then by its extension) and saves
DST with the writer its extension chooses; a colour resolution the writer cannot hold is
converted and said on stderr. With --to and --out every SRC is converted into DIR, named after
it with the extension EXT, spread over all processor cores.

thumbnails writes an N x N thumbnail of every picture the file list shows in each DIR (the types
*.jpg, *.gif, *.bmp, *.ico, *.wmf, *.pcx, *.png, *.tga, *.tif, *.webp, *.heic, *.avif with their
aliases) into the --out
folder, as a file of type EXT: the picture made to fit (never enlarged), centred at the top of a
light yellow square. Each is named P + the picture's name up to its first dot + EXT, P given by
--prefix P (default "thm_"). A picture's own file is never written over; another file that
exists is kept unless --overwrite is given. Of the options below, only reading and writing
apply.

contact-sheet lays the FILEs out in order as thumbnails in a grid on one 24-bit image, as the
ThumbOrv Creator does, and saves it as SHEET (replaced only when complete). Each picture is
scaled to fit its square cell, enlarged when small, and sharpened; file names, title, footer,
border, shadow, bevel and background picture are only added when asked for below. A file that
does not load is reported and its cell left empty; the sheet is still written. Reading and
writing options apply too.
)";
  // Each option on a line of its own, its text from column 27 (on the next line when the name
  // and value reach that far).
  constexpr size_t kTextColumn = 27;
  const std::string indent(kTextColumn, ' ');
  // Options needs an object to refer to; no entry is applied here, so it stays untouched.
  TCommandLine unused;
  const std::vector<TOption> options = Options(unused);
  // Fixes the order of the sections and their headings. Section 3, the batch options, is left out
  // because the usage text above describes them.
  const std::pair<int, const char*> kSections[] = {
      {0, "\nSteps, applied in this order:\n"},
      {1, "\nFilters and effects, after those steps, in the order given:\n"},
      {2, "\nReading and writing:\n"},
      {kSheetSection, "\nContact sheets:\n"}};
  for (const auto& [section, heading] : kSections) {
    text += heading;
    for (const TOption& o : options) {
      if (o.section != section) continue;
      // "  --grayscale-unweighted" is 24 characters long and gets 3 spaces. "  --tiff-compression
      // none|packbits" has 34, so its text starts on the next line, indented by 27.
      std::string line = std::string("  ") + o.name + (*o.value ? std::string(" ") + o.value : "");
      line +=
          line.size() < kTextColumn ? std::string(kTextColumn - line.size(), ' ') : "\n" + indent;
      // Copies the help character by character so that a line break in it is followed by the same
      // indent and the text stays in its column.
      for (const char* c = o.help; *c != '\0'; ++c)
        line += *c == '\n' ? "\n" + indent : std::string(1, *c);
      text += line + "\n";
    }
  }
  return text + R"(
Exit status: 0 when every file succeeded, 1 when any failed or its target was refused (each on
stderr as the path and the reason; the other files are still done), 2 for a usage error.

)" + WebAlbumHelp();
}

// Switches off the extras that --names, --border and --shadow turn on, so that a sheet has them
// only on request. The other fields keep the defaults of TContactSheetOptions.
TContactSheetOptions CliSheetDefaults() {
  TContactSheetOptions o;
  o.includeFileNames = false;
  o.addBorder = false;
  o.dropShadow = false;
  return o;
}

// One "Name: value" line per fact, in the order the help text announces. Colors, Options and
// SubType are text already and go in as they stand, so an empty one leaves its line with the name
// alone.
std::string InfoText(const TFileInfo& info) {
  const TGraphicInfo& i = info.Info;
  return "Type: " + info.Type + "\nGraphicCount: " + std::to_string(i.GraphicCount) +
         "\nBitsPerPixel: " + std::to_string(i.BitsPerPixel) + "\nColors: " + i.Colors +
         "\nWidth: " + std::to_string(i.Width) + "\nHeight: " + std::to_string(i.Height) +
         "\nOptions: " + i.Options + "\nSubType: " + i.SubType + "\n";
}

}  // namespace orv::cli
