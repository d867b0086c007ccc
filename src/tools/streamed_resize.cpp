/*
 * Resizes a JPEG while it is being decoded, using two threads joined by a bounded row queue. The
 * decoder thread announces the size, puts rows in and marks the end; the calling thread waits for
 * the size, then drains the rows into a resampler. One mutex and one condition variable guard the
 * queue's state. Errors from the decoder are stored and raised again on the calling thread, and a
 * failure there stops the decoder before it is joined.
 */
#include "tools/streamed_resize.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/row_resampler.h"
#include "engine/streams.h"
#include "formats/format_registry.h"
#include "formats/jpeg_codec.h"

namespace orv {

namespace {

// Rows handed from the decoding thread to the resampling one through a ring of a few rows.
class TRowQueue {
 public:
  // Thrown into the decoder to stop it when the resampling side gave up.
  struct TStopped {};

  // Must come before the first Put, which needs the row size and the ring. `begun_` is set last,
  // so a failed allocation leaves the queue not begun.
  void Begin(int width, int height) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    rowBytes_ = size_t{3} * static_cast<size_t>(width);
    ring_.resize(rowBytes_ * kRows);
    begun_ = true;
    changed_.notify_all();
  }

  // Decoder side: copies a row in once there is room.
  void Put(const uint8_t* row) {
    std::unique_lock lock(mutex_);
    // With 64 rows waiting the decoder blocks; once row 0 is taken, row 64 goes into slot 0. Stop
    // also ends the wait.
    changed_.wait(lock, [&] { return stopped_ || put_ - taken_ < kRows; });
    if (stopped_) throw TStopped();
    std::memcpy(&ring_[(put_ % kRows) * rowBytes_], row, rowBytes_);
    ++put_;
    changed_.notify_all();
  }

  // Called on success too, with a null error; without it the other side would wait for ever.
  void End(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    error_ = error;
    changed_.notify_all();
  }

  // Resampling side: waits for the size; false when the decoder ended without one.
  bool WaitForBegin(int& width, int& height) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return begun_ || ended_; });
    width = width_;
    height = height_;
    return begun_;
  }

  // Hands each row to `use` as it arrives, until the decoder ended.
  template <class Use>
  void Drain(Use use) {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return taken_ < put_ || ended_; });
      // The end counts just when the ring is empty, so rows put in before End are still handed
      // out.
      if (taken_ == put_) return;
      const uint8_t* row = &ring_[(taken_ % kRows) * rowBytes_];
      // The row is used without the lock so that decoding goes on meanwhile. Its slot cannot be
      // overwritten, because `taken_` is raised after the use.
      lock.unlock();
      use(row);
      lock.lock();
      ++taken_;
      changed_.notify_all();
    }
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  std::exception_ptr Error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  static constexpr size_t kRows = 64;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> ring_;
  size_t rowBytes_ = 0;
  size_t put_ = 0, taken_ = 0;
  int width_ = 0, height_ = 0;
  bool begun_ = false, ended_ = false, stopped_ = false;
  std::exception_ptr error_;
};

bool IsJPEG(const std::string& source) {
  TFileStream stream(source, TFileMode::fmOpenRead);
  const TFileFormatReader* reader = FindReader(stream, FileExtension(source));
  return reader != nullptr && reader->Description() == kJPEGDescription;
}

}  // namespace

std::unique_ptr<TPixelGraphic> StreamedJPEGResize(const std::string& source, int width, int height,
                                                  TStretchMode mode, bool dither) {
  if (!IsJPEG(source)) return nullptr;
  TRowQueue queue;
  std::thread decoder([&] {
    std::exception_ptr error;
    try {
      TFileStream stream(source, TFileMode::fmOpenRead);
      ReadJPEGRows(
          stream, TPGWarningAction::pgwaOKBox, [&](int w, int h) { queue.Begin(w, h); },
          [&](int, const uint8_t* bgr) { queue.Put(bgr); });
    } catch (const TRowQueue::TStopped&) {
    } catch (...) {
      error = std::current_exception();
    }
    queue.End(error);
  });
  std::unique_ptr<TPixelGraphic> result;
  try {
    int sourceWidth = 0, sourceHeight = 0;
    if (queue.WaitForBegin(sourceWidth, sourceHeight)) {
      auto target = std::make_unique<TPixelGraphic>();
      target->SetDither(dither);
      target->SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
      target->SetStretchMode(mode);
      target->SetSize(width, height, TBitCount::bc24);
      TRowResampler resampler(*target, sourceWidth, sourceHeight);
      queue.Drain([&](const uint8_t* row) { resampler.PushRow(row); });
      resampler.Finish();
      result = std::move(target);
    }
  } catch (...) {
    // Stop must come before join: the decoder may be blocked on a full ring and would not finish
    // otherwise.
    queue.Stop();
    decoder.join();
    throw;
  }
  decoder.join();
  // A file that breaks off midway ends Drain normally, so the error is checked before the result
  // is returned.
  if (const std::exception_ptr error = queue.Error()) std::rethrow_exception(error);
  return result;
}

}  // namespace orv
