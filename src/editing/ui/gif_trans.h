#pragma once
// TfrmGIFTrans: the window in which the user picks the colour a GIF is saved with as
// transparent, by pointing at it in the picture. The colour under the pointer shows in the status
// bar as its red, green and blue values; a click on the picture takes it and closes the window.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

class QLabel;
class QStatusBar;

namespace orv {

class TPGImage;

class TfrmGIFTrans : public QDialog {
 public:
  explicit TfrmGIFTrans(QWidget* parent = nullptr);
  ~TfrmGIFTrans() override;

  // Shows `image` modally; true when the user clicked a colour, false when the window was closed
  // without one. The view shows a copy, freed again when the window closes.
  bool Execute(const TPixelGraphic& image);
  // The colour last pointed at (black before the first).
  TColor ChosenColor() const { return chosen_; }

  TPGImage* Image() const { return view_; }
  // The status bar's panels 0..2: "R=", "G=" and "B=" with the channel values.
  QLabel* Panel(int index) const { return panels_[index]; }

  // Shows an engine message; a warning box unless a test replaces it.
  std::function<void(const QString&)> ShowMessage;

 private:
  // Takes the colour under picture-box point `at`; points off the picture take the nearest edge
  // pixel, since the mouse may leave the picture while a button is held.
  void PickAt(QPoint at);

  TPGImage* view_ = nullptr;
  QLabel* panels_[3] = {};
  QStatusBar* status_ = nullptr;
  const TPixelGraphic* image_ = nullptr;  // the caller's picture while the window is open
  TColor chosen_ = 0;
  bool picked_ = false;      // the pointer's last place gave a colour
  bool errorShown_ = false;  // a faulty picture is reported once, not on every move
};

}  // namespace orv
