#pragma once
// The worker that makes a view's display copy: optionally a 24-bit resampled intermediate, an
// optimised palette, then the copy itself. It reads the view's image, writes only images it
// made, and reports to the view through posted events.
#include <QEvent>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/pixel_graphic.h"

class QObject;

namespace orv {

// Both events carry the generation of the worker that posted them: a view replaces its worker
// without draining the event queue, so an event may arrive after a newer worker took over, and
// the view keeps only what its current worker sent.

// Posted when a display copy is ready; the event owns the copy until the view takes it, so a
// copy that arrives after its view is gone is freed with the event.
class TDisplayCopyReadyEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x400);
  TDisplayCopyReadyEvent(uint64_t fromGeneration, std::unique_ptr<TPixelGraphic> ready)
      : QEvent(kType), generation(fromGeneration), copy(std::move(ready)) {}
  uint64_t generation;
  std::unique_ptr<TPixelGraphic> copy;
};

// Posted as the work goes on: the stage (1-based) and its percentage.
class TDisplayCopyProgressEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x401);
  TDisplayCopyProgressEvent(uint64_t fromGeneration, int atStage, int atPercent)
      : QEvent(kType), generation(fromGeneration), stage(atStage), percent(atPercent) {}
  uint64_t generation;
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
  // With `receiver` the results are posted to it, tagged with `generation`; without, Work()
  // keeps the result for Take().
  TCreatePaintPGThread(TDisplayCopyJob job, QObject* receiver, uint64_t generation = 0);
  ~TCreatePaintPGThread() override;

  // Runs the work on the calling thread (the synchronous mode, or from run()).
  void Work();
  std::unique_ptr<TPixelGraphic> Take() { return std::move(result_); }

  void RequestStop() { terminated_ = true; }
  bool StopRequested() const { return terminated_; }
  uint64_t Generation() const { return generation_; }

 protected:
  void run() override { Work(); }

 private:
  void Relay(int step, int max, bool& abort);

  TDisplayCopyJob job_;
  QObject* receiver_;
  uint64_t generation_;
  std::unique_ptr<TPixelGraphic> result_;
  std::atomic<bool> terminated_{false};
  int stage_ = 1;
  int lastPercent_ = -1;
  int64_t lastTick_ = -1;
};

}  // namespace orv
