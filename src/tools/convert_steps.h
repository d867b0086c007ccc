#pragma once
// The conversion of one picture: load, the chosen steps in a fixed order, save. The batch tool
// and the converter window run the same steps.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editing/edit_steps.h"
#include "engine/color.h"
#include "engine/pixel_graphic.h"
#include "formats/format_registry.h"

namespace orv {

// What to do to each picture, in this order: size, rotate, mirror, border, resolution, save.
struct TImageSteps {
  int index = 0;
  // Turn the picture upright by its EXIF orientation before the other steps.
  bool upright = false;
  std::optional<std::pair<int, int>> size;
  TStretchMode stretch = TStretchMode::smPrecise;
  std::optional<double> rotate;
  bool enlarge = false;
  char mirror = 0;  // 'h' or 'v'
  std::optional<int> border;
  bool oval = false;
  TColor borderColor = RGB(255, 255, 255);
  std::optional<TPGColorResolution> resolution;
  bool dither = true;
  // Filters and effects, run after the steps above in this order.
  std::vector<TEditStep> edits;
  // GIF targets: interlaced rows, and the palette entry of this colour transparent.
  bool gifInterlaced = false;
  std::optional<TColor> gifTransparent;
};

// Loads `source`, applies the steps and saves `target`: a GIF (which has no writer in the
// format lists) as the editor exports one, true colour first reduced to 252 optimised colours
// with the 16 system colours and diffusion. Raises the engine's exceptions.
void ConvertFile(const std::string& source, const std::string& target, const TImageSteps& steps);

// The batch output name: the folder, the input's name without its extension, the new one.
std::string BatchOutputName(const std::string& outputDir, const std::string& input,
                            const std::string& extension);

}  // namespace orv
