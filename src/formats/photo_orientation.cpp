#include "formats/photo_orientation.h"

#include "formats/exif_facts.h"

namespace orv {

void ApplyOrientation(TPixelGraphic& graphic, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  // Each orientation undone: 2 and 4 are mirror images, 3 half a turn, 6 and 8 quarter turns,
  // 5 and 7 a quarter turn followed by a mirror.
  static constexpr struct {
    int quarterTurns;  // clockwise
    bool mirrorRows, mirrorColumns;
  } kSteps[9] = {{}, {}, {0, true, false}, {2, false, false}, {0, false, true},
                 {1, true, false}, {1, false, false}, {1, false, true}, {3, false, false}};
  const auto& step = kSteps[orientation];
  if (step.quarterTurns != 0) graphic.Rotate(graphic, 90.0 * step.quarterTurns, true);
  // The file's own size (larger than the picture after a scaled decode) turns with it.
  if (step.quarterTurns % 2 != 0) graphic.SetFileSize(graphic.FileHeight(), graphic.FileWidth());
  if (step.mirrorRows) graphic.MirrorHorizontal();
  if (step.mirrorColumns) graphic.MirrorVertical();
}

void LoadPicture(TPixelGraphic& graphic, const std::string& fileName, int index, bool upright) {
  graphic.LoadFromFile(fileName, index);
  if (upright && index == 0) ApplyOrientation(graphic, ExifTurn(fileName));
}

}  // namespace orv
