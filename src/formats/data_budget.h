#pragma once
// A header can claim any picture size; the bytes of the file cannot. Readers weigh the one
// against the other before they make storage, so a file of a few bytes never turns into
// gigabytes of empty picture, and a file cut short is told apart from one with no pixels at all.
#include <cstdint>
#include <string>

#include "engine/messages.h"
#include "engine/pixel_graphic.h"
#include "engine/types.h"
#include "formats/warnings.h"

namespace orv {

// Storage up to this size needs only one row of data behind it: small pictures cut short still
// show what they hold.
inline constexpr int64_t kStorageWithoutData = int64_t{64} << 20;
// Above it the file must hold at least this fraction (1/n) of the bytes a complete file would.
inline constexpr int64_t kPromisedBytesPerDataByte = 16;

// The bytes SetSize would take for the picture, without taking them.
inline int64_t StorageBytesOf(int64_t width, int64_t height, int bitsPerPixel) {
  return (bitsPerPixel * width + 31) / 32 * 4 * height;
}

// True when `available` bytes of pixel data can stand for a picture: at least `leastBytes` (one
// row, as coded), and for storage above kStorageWithoutData a fixed fraction of `promisedBytes`
// (the least a complete file holds).
inline bool DataBacksPicture(int64_t available, int64_t leastBytes, int64_t promisedBytes,
                             int64_t storageBytes) {
  if (available < leastBytes) return false;
  if (storageBytes <= kStorageWithoutData) return true;
  return available >= promisedBytes / kPromisedBytesPerDataByte;
}

// Tells through the warning hook that the pixel data of a file ended early and the rest of the
// picture stays as it was made. `prefix` is the format's message prefix ("BMP: "). An answer of
// Cancel, or an action that says to raise, raises TException with the same text instead.
template <class TException>
void WarnDataEndedEarly(const TPixelGraphic& graphic, const std::string& prefix) {
  const std::string text = prefix + PGLangStr(msg::UnexpectedEndOfFile);
  std::string caption = prefix.substr(0, prefix.find(':'));
  caption += " " + PGLangStr(msg::Warning);
  if (ActOnWarning(graphic.ReadWarningAction(), caption, text) != TPGWarningOutcome::GoOn)
    throw TException(text);
}

}  // namespace orv
