#pragma once
// orvella-cli's command line and the work it describes, apart from main() so that tests can
// drive it without starting a process.
#include <optional>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/pixel_graphic.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"

namespace orv::cli {

enum class TCommand { Help, Info, Convert, ConvertBatch };

// What to do to each picture, in this order: size, rotate, mirror, border, resolution, save.
struct TImageSteps {
  int index = 0;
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
};

struct TCommandLine {
  TCommand command = TCommand::Help;
  std::vector<std::string> inputs;
  std::string output;     // convert: the target file
  std::string outputDir;  // batch: the folder
  std::string toExtension;
  TImageSteps steps;
  TFileOptions fileOptions;
};

// Parses the arguments after the program name. Returns the problem on a usage error.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args,
                                            TCommandLine& out);

// The text `--help` prints.
std::string HelpText();

// The lines of `info`: "Type: ...", "GraphicCount: ...", ... in a fixed order.
std::string InfoText(const TFileInfo& info);

// Loads `source`, applies the steps and saves `target`. Raises the engine's exceptions.
void ConvertFile(const std::string& source, const std::string& target, const TImageSteps& steps);

// The batch output name: the folder, the input's name without its extension, the new one.
std::string BatchOutputName(const std::string& outputDir, const std::string& input,
                            const std::string& extension);

}  // namespace orv::cli
