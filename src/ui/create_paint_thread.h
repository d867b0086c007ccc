#pragma once
// The worker that makes a view's display copy: optionally a 24-bit resampled intermediate, an
// optimised palette, then the copy itself. It reads the view's image, writes only images it
// made, and reports to the view through posted events.
#include <QEvent>
#include <QThread>
#include <atomic>
#include <memory>

#include "engine/pixel_graphic.h"

class QObject;

namespace orv {

// Posted when a display copy is ready; the event owns the copy until the view takes it, so a
// copy that arrives after its view is gone is freed with the event.
class TDisplayCopyReadyEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x400);
  explicit TDisplayCopyReadyEvent(std::unique_ptr<TPixelGraphic> ready)
      : QEvent(kType), copy(std::move(ready)) {}
  std::unique_ptr<TPixelGraphic> copy;
};

// Posted as the work goes on: the stage (1-based) and its percentage.
class TDisplayCopyProgressEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x401);
  TDisplayCopyProgressEvent(int atStage, int atPercent)
      : QEvent(kType), stage(atStage), percent(atPercent) {}
  int stage, percent;
};

struct TDisplayCopyJob {
  const TPixelGraphic* source = nullptr;        // the view's image, read only
  std::unique_ptr<TPixelGraphic> intermediate;  // a 24-bit resample target, or none
  std::unique_ptr<TPixelGraphic> copy;          // the display copy, sized and set up
  bool optimizePalette = false;
};

class TCreatePaintPGThread : public QThread {
 public:
  // With `receiver` the results are posted to it; without, Work() keeps the result for Take().
  TCreatePaintPGThread(TDisplayCopyJob job, QObject* receiver);
  ~TCreatePaintPGThread() override;

  // Runs the work on the calling thread (the synchronous mode, or from run()).
  void Work();
  std::unique_ptr<TPixelGraphic> Take() { return std::move(result_); }

  void RequestStop() { terminated_ = true; }
  bool StopRequested() const { return terminated_; }

 protected:
  void run() override { Work(); }

 private:
  void Relay(int step, int max, bool& abort);

  TDisplayCopyJob job_;
  QObject* receiver_;
  std::unique_ptr<TPixelGraphic> result_;
  std::atomic<bool> terminated_{false};
  int stage_ = 1;
  int lastPercent_ = -1;
  int64_t lastTick_ = -1;
};

}  // namespace orv
