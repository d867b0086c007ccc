/*
 * Makes a display copy of an image in up to three stages and hands it over once. Work() resamples
 * into the intermediate if there is one, builds a palette if asked, then fills the copy; Relay()
 * reports progress and passes stop requests back to the engine. The finished copy goes to the
 * receiver in an event, or into result_ when there is no receiver. The source image is borrowed,
 * so it must outlive the work.
 */
#include "ui/create_paint_thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <array>

namespace orv {

TCreatePaintPGThread::TCreatePaintPGThread(TDisplayCopyJob job, QObject* receiver,
                                           uint64_t generation)
    : job_(std::move(job)), receiver_(receiver), generation_(generation) {
  auto relay = [this](TPixelGraphic&, int step, int max, bool& abort) { Relay(step, max, abort); };
  if (job_.intermediate) job_.intermediate->OnProgress = relay;
  if (job_.copy) job_.copy->OnProgress = relay;
}

// The thread uses this object's members, so they may not go before run() has returned.
TCreatePaintPGThread::~TCreatePaintPGThread() {
  RequestStop();
  wait();
}

// Progress goes out only when the percentage changed and a new 50 ms tick began.
void TCreatePaintPGThread::Relay(int step, int max, bool& abort) {
  // Set before the throttle below can return, so a stop gets through even when no progress is
  // posted.
  abort = terminated_;
  const int percent = max == 0 ? 100 : step * 100 / max;
  const int64_t tick = QDateTime::currentMSecsSinceEpoch() / 50;
  if (percent == lastPercent_ || tick == lastTick_) return;
  lastPercent_ = percent;
  lastTick_ = tick;
  if (receiver_ != nullptr)
    QCoreApplication::postEvent(receiver_,
                                new TDisplayCopyProgressEvent(generation_, stage_, percent));
}

void TCreatePaintPGThread::Work() {
  stage_ = 1;
  try {
    const TPixelGraphic& source = *job_.source;
    if (job_.intermediate && !terminated_) {
      job_.intermediate->CopyFrom(source);
      // Counts only stages that take place: the final copy is stage 1 without the optional steps
      // and stage 3 with both.
      ++stage_;
    }
    const TPixelGraphic& inter = job_.intermediate ? *job_.intermediate : source;
    TPixelGraphic& copy = *job_.copy;
    if (job_.optimizePalette && !terminated_) {
      BuildOptimizedPalette(copy, inter, 252, true);
      ++stage_;
    }
    if (!terminated_) {
      if (job_.optimizePalette && inter.BitCount() == TBitCount::bc8 &&
          inter.Width() == copy.Width() && inter.Height() == copy.Height()) {
        // Same size, 8 bits: map the 256 entries once instead of every pixel.
        std::array<uint8_t, 256> map{};
        copy.SetUseColorCache(false);
        for (int i = 0; i < inter.PaletteCount(); ++i)
          map[static_cast<size_t>(i)] =
              static_cast<uint8_t>(copy.NearestIndex(inter.PaletteColors(i)));
        copy.SetUseColorCache(true);
        copy.ProgressStart();
        for (int y = 0; y < copy.Height() && !terminated_; ++y) {
          const uint8_t* src = inter.ScanLine(y);
          uint8_t* dst = copy.ScanLine(y);
          for (int x = 0; x < copy.Width(); ++x)
            dst[x] = map[src[x]];
          bool abort = false;
          // The last row reports 100; for a height of 1, max is 0 and Relay also takes that as
          // 100. `abort` is ignored because the loop tests terminated_ itself.
          Relay(y, copy.Height() - 1, abort);
        }
        copy.ProgressEnd();
      } else {
        copy.CopyFrom(inter);
      }
      ++stage_;
    }
  } catch (...) {
    // A display copy that cannot be made is simply not shown.
    job_.copy.reset();
  }
  job_.intermediate.reset();
  // A stopped job may have left a half-filled copy, so it is dropped and nothing is posted.
  if (terminated_ || !job_.copy) {
    job_.copy.reset();
    return;
  }
  // The callback captures this worker, which the copy may outlive.
  job_.copy->OnProgress = nullptr;
  if (receiver_ != nullptr)
    QCoreApplication::postEvent(receiver_,
                                new TDisplayCopyReadyEvent(generation_, std::move(job_.copy)));
  else
    result_ = std::move(job_.copy);
}

}  // namespace orv
