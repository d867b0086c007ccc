#pragma once
// AVIPlay1: a black box that plays an AVI file. The frame size comes from the file's own header,
// so sizing works whether or not a playback engine is present; playback uses Qt Multimedia when
// the program was built with it.
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "app/preview_fit.h"

namespace orv {

class TAviPlayer : public QWidget {
 public:
  explicit TAviPlayer(QWidget* parent);
  ~TAviPlayer() override;

  // Opens a file; raises std::runtime_error when it has no readable AVI header.
  void SetFileName(const std::string& fileName);
  TViewerSize FrameSize() const { return frame_; }
  void Play();
  void Stop();
  // The frame on show, or a null image.
  QImage CurrentFrame() const;

 private:
  struct TEngine;
  std::unique_ptr<TEngine> engine_;
  std::string fileName_;
  TViewerSize frame_;
};

}  // namespace orv
