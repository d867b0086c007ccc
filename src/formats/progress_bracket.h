#pragma once
// Brackets a codec's row loop with the image's progress start and end events: the end event is
// sent on every path, also when the loop fails, without hiding the loop's own failure.
#include "engine/pixel_graphic.h"

namespace orv {

class TProgressBracket {
 public:
  explicit TProgressBracket(TPixelGraphic& graphic) : graphic_(graphic) {
    graphic_.ProgressStart();
  }
  ~TProgressBracket() {
    if (ended_) return;
    try {
      graphic_.ProgressEnd();
    } catch (...) {
      // The failure that unwinds through here is the one to report.
    }
  }
  TProgressBracket(const TProgressBracket&) = delete;
  TProgressBracket& operator=(const TProgressBracket&) = delete;

  // The normal end, whose handler may raise.
  void End() {
    ended_ = true;
    graphic_.ProgressEnd();
  }

 private:
  TPixelGraphic& graphic_;
  bool ended_ = false;
};

}  // namespace orv
