/*
 * Turns one picture file into another by passing a single owned image through a chain of steps. An
 * operation that needs a fresh picture builds it from the current image and then takes its place,
 * while mirroring works in place, so a step sees the result of those before it. Sizing may already
 * happen during loading, in which case the ordinary resize is left out. The target's extension
 * alone decides between the GIF export and the general save.
 */
#include "tools/convert_steps.h"

#include <filesystem>
#include <string>

#include <memory>
#include "editing/editor_commands.h"
#include "engine/text.h"
#include "formats/gif_writer.h"
#include "formats/exif_facts.h"
#include "formats/photo_orientation.h"
#include "tools/streamed_resize.h"

namespace orv {

namespace {

// A new image with the source's format and palette, to receive an operation's result.
void LikeSource(TPixelGraphic& target, const TPixelGraphic& source) {
  target.SetDither(source.Dither());
  target.SetSaveColorResWarningAction(source.SaveColorResWarningAction());
  target.SetBitCount(source.BitCount());
  target.CopyPaletteFrom(source);
}

void SaveGIF(const TPixelGraphic& image, const std::string& target, const TImageSteps& steps) {
  // The image handed in stays untouched; the reduced copy lives just until the file is written.
  const std::unique_ptr<TPixelGraphic> reduced = ReducedForGIF(image);
  const int code = WriteGIFFile(*reduced, target, steps.gifInterlaced,
                                steps.gifTransparent.has_value(), steps.gifTransparent.value_or(0));
  // The writer reports failure by a code, turned into an exception here so that both ways of
  // saving fail alike for the caller.
  if (code != 0) throw EPixelGraphic("Error exporting GIF  (code " + std::to_string(code) + ")");
}

}  // namespace

void ConvertFile(const std::string& source, const std::string& target, const TImageSteps& steps) {
  // A JPEG made smaller first is never held whole (the same result, in far less memory).
  std::unique_ptr<TPixelGraphic> image;
  // Streaming is tried just for the first image of a file, and with `upright` just when the EXIF
  // turn is 1, since rows resampled on the fly are not turned. A null result means the file did
  // not suit, and the normal load follows.
  if (steps.size && steps.index == 0 && (!steps.upright || ExifTurn(source) == 1))
    image = StreamedJPEGResize(source, steps.size->first, steps.size->second, steps.stretch,
                               steps.dither);
  const bool resized = image != nullptr;
  if (!resized) {
    image = std::make_unique<TPixelGraphic>();
    image->SetReadWarningAction(TPGWarningAction::pgwaOKBox);
    image->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
    image->SetDither(steps.dither);
    LoadPicture(*image, source, steps.index, steps.upright);
  }
  auto replace = [&](std::unique_ptr<TPixelGraphic> next) { image = std::move(next); };

  if (steps.size && !resized) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->SetStretchMode(steps.stretch);
    // Size and stretch mode must be set before CopyFrom, which fits the source into the size it
    // finds.
    next->SetSize(steps.size->first, steps.size->second, image->BitCount());
    next->CopyFrom(*image);
    replace(std::move(next));
  }
  if (steps.rotate) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->SetSize(image->Width(), image->Height(), image->BitCount());
    next->Rotate(*image, *steps.rotate, steps.enlarge);
    replace(std::move(next));
  }
  if (steps.mirror == 'h') image->MirrorHorizontal();
  if (steps.mirror == 'v') image->MirrorVertical();
  if (steps.border) {
    auto next = std::make_unique<TPixelGraphic>();
    LikeSource(*next, *image);
    next->MakeBorder(*image, steps.oval, *steps.border, steps.borderColor);
    replace(std::move(next));
  }
  if (steps.resolution) {
    // LikeSource is not used here: the new picture gets another colour resolution, so the old
    // format and palette must not be carried over.
    auto next = std::make_unique<TPixelGraphic>();
    next->SetDither(steps.dither);
    next->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
    image->IdentifyPalette();
    ConvertToColorResolution(*next, *image, *steps.resolution);
    replace(std::move(next));
  }
  for (const TEditStep& edit : steps.edits) {
    // The edit gets the owning pointer and may put another picture there, so the warning action is
    // set again afterwards.
    ApplyEditStep(image, edit);
    image->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
  }
  if (LowerAscii(FileExtension(target)) == "gif")
    SaveGIF(*image, target, steps);
  else
    image->SaveToFile(target);
}

std::string BatchOutputName(const std::string& outputDir, const std::string& input,
                            const std::string& extension) {
  const std::filesystem::path in(input);
  // Just the last extension goes: "in/a.b.png" with "jpg" becomes "a.b.jpg" in the output folder.
  return (std::filesystem::path(outputDir) / (in.stem().string() + "." + extension)).string();
}

}  // namespace orv
