#pragma once
// TfrmThumbOrv: a window showing one picture fitted into it, opened from the thumbnail explorer;
// it frees itself when closed.
#include <QWidget>
#include <string>

namespace orv {

class TPGImage;

class TfrmThumbOrv : public QWidget {
 public:
  // Loads `path`; raises the engine's exception when it does not load (the window is then not
  // shown and the caller frees it).
  TfrmThumbOrv(QWidget* owner, const std::string& path, const std::string& caption);
  TPGImage* PGImage1() const { return view_; }

 private:
  TPGImage* view_;
};

}  // namespace orv
