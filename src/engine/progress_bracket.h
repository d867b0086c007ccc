#pragma once
// The one way an image operation or a codec brackets its row loop with the image's progress
// start and end events. The end event is sent on every path; when the loop fails, an end handler
// that fails too is not heard, so the loop's own failure is the one reported.
#include <exception>

#include "engine/pixel_graphic.h"

namespace orv {

// Sends the end event after a failure, keeping that failure: for code that cannot hold a
// bracket object (codecs whose C library unwinds by longjmp).
inline void EndProgressAfterFailure(TPixelGraphic& graphic) noexcept {
  try {
    graphic.ProgressEnd();
  } catch (...) {
    // The failure being handled is the one to report.
  }
}

class TProgressBracket {
 public:
  explicit TProgressBracket(TPixelGraphic& graphic)
      : graphic_(graphic), failuresBefore_(std::uncaught_exceptions()) {
    graphic_.ProgressStart();
  }
  // Leaving normally sends the end event, whose handler may raise; leaving by an exception
  // sends it and keeps that exception.
  ~TProgressBracket() noexcept(false) {
    if (ended_) return;
    if (std::uncaught_exceptions() > failuresBefore_)
      EndProgressAfterFailure(graphic_);
    else
      graphic_.ProgressEnd();
  }
  TProgressBracket(const TProgressBracket&) = delete;
  TProgressBracket& operator=(const TProgressBracket&) = delete;

  // Ends now, before the scope does (for work that follows the loop).
  void End() {
    ended_ = true;
    graphic_.ProgressEnd();
  }

 private:
  TPixelGraphic& graphic_;
  int failuresBefore_;
  bool ended_ = false;
};

}  // namespace orv
