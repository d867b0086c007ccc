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
#include "tools/contact_sheet.h"
#include "tools/convert_steps.h"

namespace orv::cli {

enum class TCommand { Help, Info, Convert, ConvertBatch, Thumbnails, ContactSheet };

// The conversion steps live with the tools, which the converter window shares.
using orv::BatchOutputName;
using orv::ConvertFile;
using orv::TImageSteps;

struct TCommandLine {
  TCommand command = TCommand::Help;
  std::vector<std::string> inputs;
  std::string output;     // convert: the target file
  std::string outputDir;  // batch: the folder
  std::string toExtension;
  // thumbnails: the inputs are folders; the square's side, the name prefix, and whether existing
  // files other than the sources may be replaced.
  int thumbnailSize = 0;
  std::string thumbnailPrefix = "thm_";
  bool overwrite = false;
  TImageSteps steps;
  TFileOptions fileOptions;
  // contact-sheet: the inputs are the pictures in order, `output` the sheet. Decorations are
  // off unless asked for; the thumbnails are sharpened as the creator window does.
  TContactSheetOptions sheet;
};

// The contact-sheet command's starting settings: the creator window's, with file names, border
// and shadow off.
TContactSheetOptions CliSheetDefaults();

// Parses the arguments after the program name. Returns the problem on a usage error.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& args,
                                            TCommandLine& out);

// The text `--help` prints.
std::string HelpText();

// The lines of `info`: "Type: ...", "GraphicCount: ...", ... in a fixed order.
std::string InfoText(const TFileInfo& info);

}  // namespace orv::cli
