/*
 * Works out the name a conversion writes to and builds the picture to be written. The name
 * functions work on plain path strings and split at the last slash, so a dot in a folder is not
 * taken for an extension. ChooseTarget ties them together and reaches the disk and the user just
 * through the callbacks it is given. The picture functions check the size before building anything
 * and leave their source unchanged.
 */
#include "tools/convert_target.h"

#include "editing/editor_commands.h"
#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/text.h"

namespace orv {

namespace {

// The longest file name (not path) common Linux file systems hold, in bytes.
constexpr size_t kMaxNameBytes = 255;

// Where the file name starts: after the last slash.
size_t NameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

void CheckSize(int width, int height) {
  if (width < 1 || height < 1) throw EPGInvalidSize(PGLangStr(msg::WidthOrHeightZero));
}

}  // namespace

std::string TargetExtension(const std::string& item) {
  return LowerAscii(item.substr(0, 3));
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t dot = path.rfind('.');
  // In "a.b/c" the dot is at 1 and the name starts at 4, so the extension is appended:
  // "a.b/c.jpg".
  if (dot == std::string::npos || dot < NameStart(path)) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

bool ConvertibleByName(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A trailing dot is refused here because "." alone would be found in the list below.
  if (dot == std::string::npos || dot < NameStart(path) || dot + 1 == path.size()) return false;
  const std::string types = ".JPG.GIF.BMP.ICO.TIF.PNG.PCX.TGA.WMF";
  return types.find(UpperAscii(path.substr(dot))) != std::string::npos;
}

std::string BangName(const std::string& path) {
  const size_t at = NameStart(path);
  return path.substr(0, at) + "!" + path.substr(at);
}

std::optional<std::string> ChooseTarget(const std::string& source, const std::string& extension,
                                        const TTargetQuestions& questions) {
  for (std::string target = WithExtension(source, extension);; target = BangName(target)) {
    // Every declined name adds a "!", so the names cannot run on for ever.
    if (target.size() - NameStart(target) > kMaxNameBytes) return std::nullopt;
    // `continue` still runs the loop's BangName step: converting "/p/a.gif" to gif skips the
    // source and tries "/p/!a.gif" next.
    if (questions.isSource(target)) continue;
    // The user is asked just when the file exists; a free name is returned at once.
    if (!questions.exists(target) || questions.ask(target + " exists. Overwrite?")) return target;
  }
}

TEditStep ResizeSharpenStep() {
  TEditStep step;
  step.kind = TEditKind::Sharpen;
  step.shape = TDistributionShape::dsTent;
  step.radial = false;
  step.values[0] = 0.75L;
  step.values[1] = 70;
  return step;
}

std::unique_ptr<TPixelGraphic> ResizedForConversion(const TPixelGraphic& source, int width,
                                                    int height, bool sharpen) {
  CheckSize(width, height);
  std::unique_ptr<TPixelGraphic> resized = ResizedImage(source, width, height);
  // Without sharpening the resampled picture is handed over as it is, with no second copy.
  if (!sharpen) return resized;
  return EditedImage(*resized, ResizeSharpenStep());
}

std::unique_ptr<TPixelGraphic> GIFConversionImage(const TPixelGraphic& source, int width,
                                                  int height) {
  CheckSize(width, height);
  auto gif = std::make_unique<TPixelGraphic>();
  gif->SetDither(true);
  gif->SetRGBWeighting(true);
  gif->SetSize(width, height, TBitCount::bc8);
  // The palette has to be in place before CopyFrom, which maps the source's colours onto it with
  // the dithering and weighting set above.
  BuildOptimizedPalette(*gif, source, 252, true);
  gif->CopyFrom(source);
  return gif;
}

}  // namespace orv
