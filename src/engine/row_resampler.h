#pragma once
// Resampling a true-colour picture that arrives row by row, top to bottom, for pipelines that
// never hold the whole source (a large JPEG made smaller while it decodes).
#include <cstdint>
#include <memory>

#include "engine/pixel_graphic.h"

namespace orv {

class TRowResampler {
 public:
  // `target` is sized already (24 bits) and has its stretch mode set. The result equals
  // target.StretchCopy(0, 0, target.Width(), target.Height(), source, 0, 0, sourceWidth,
  // sourceHeight) from the whole 24-bit source, bit for bit, while only the few source rows a
  // target row draws from are kept.
  TRowResampler(TPixelGraphic& target, int sourceWidth, int sourceHeight);
  ~TRowResampler();
  TRowResampler(const TRowResampler&) = delete;
  TRowResampler& operator=(const TRowResampler&) = delete;

  // The next source row: sourceWidth pixels of three bytes, blue first.
  void PushRow(const uint8_t* bgr);
  // After the last row; rows never pushed count as black, as in a picture whose read stopped.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace orv
