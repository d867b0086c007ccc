#pragma once
// TfAPrefs, "Frame Setup": rows and columns per page, the frame border in printer dots, whether
// frames are drawn, and what each picture's caption shows. The album maker and the web wizard
// share it.
#include <QDialog>
#include <functional>

#include "albums/album_file.h"

class QButtonGroup;
class QCheckBox;
class QSpinBox;

namespace orv {

class TfAPrefs : public QDialog {
 public:
  explicit TfAPrefs(QWidget* parent = nullptr);

  TFrameSetup Setup() const;
  // Shows the values; a caption option chosen this way is not announced.
  void SetSetup(const TFrameSetup& setup);

  // Called when the user chooses a caption option (the web wizard takes it over).
  std::function<void(int)> OnCaptionOptionChosen;

 private:
  QSpinBox* rows_ = nullptr;
  QSpinBox* cols_ = nullptr;
  QSpinBox* border_ = nullptr;
  QCheckBox* printFrames_ = nullptr;
  QButtonGroup* caption_ = nullptr;
};

}  // namespace orv
