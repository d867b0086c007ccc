#pragma once
// The converter window's logic apart from its window: the file a conversion writes (the source's
// name with the new extension, never the source itself, a "!" before the name for each overwrite
// the user declines) and the pictures written when the size or the format needs a new picture.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editing/edit_steps.h"
#include "engine/pixel_graphic.h"

namespace orv {

// The extension a file-type item names: its first three characters in lower case
// ("JPG - jpeg (jfif compliant)" gives "jpg").
std::string TargetExtension(const std::string& item);

// `path` with the extension of its file name (the text after the name's last dot; a dot in a
// folder does not count) replaced by `extension`; a name without a dot gets it appended.
std::string WithExtension(const std::string& path, const std::string& extension);

// Whether a dropped file's type is one the converter and the editor take, judged by its name as
// the lists show it: the upper-case extension with its dot is part of
// ".JPG.GIF.BMP.ICO.TIF.PNG.PCX.TGA.WMF" (a name without an extension is not).
bool ConvertibleByName(const std::string& path);

// `path` with "!" put before its file name, in the same folder.
std::string BangName(const std::string& path);

// What ChooseTarget asks of the file system and of the user.
struct TTargetQuestions {
  std::function<bool(const std::string& path)> exists;
  // True when `path` is the source file itself, under whatever name.
  std::function<bool(const std::string& path)> isSource;
  // Asks a question with Yes and No; true for Yes.
  std::function<bool(const std::string& question)> ask;
};

// The file a conversion of `source` into `extension` writes. While the candidate exists the user
// is asked target + " exists. Overwrite?": Yes takes it, No goes on with its "!" name. The source
// itself is never taken (it is still being read, and would be lost): its "!" name follows without
// a question. None when no free name is left before a name outgrows what a file system holds.
std::optional<std::string> ChooseTarget(const std::string& source, const std::string& extension,
                                        const TTargetQuestions& questions);

// The sharpening the converter applies after resizing: tent shape, no distance weighting,
// standard deviation 0.75, strength 70 %.
TEditStep ResizeSharpenStep();

// The source resampled to width x height as a 24-bit picture, sharpened after with `sharpen`.
// Raises EPGInvalidSize for an empty size.
std::unique_ptr<TPixelGraphic> ResizedForConversion(const TPixelGraphic& source, int width,
                                                    int height, bool sharpen);

// The picture a GIF is written from: 8 bits, an optimised palette of 252 colours with the 16
// system colours, diffusion and RGB weighting, the source resampled to width x height. Raises
// EPGInvalidSize for an empty size.
std::unique_ptr<TPixelGraphic> GIFConversionImage(const TPixelGraphic& source, int width,
                                                  int height);

}  // namespace orv
