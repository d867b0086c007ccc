#pragma once
// Byte-at-a-time input for the small codecs: a 1024-byte buffer refilled from the stream. Running
// out of bytes where the format needs one raises the codec's exception with "Unexpected end of
// file" behind its prefix.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/messages.h"
#include "engine/streams.h"

namespace orv {

template <class TException>
class TBufferedInput {
 public:
  TBufferedInput(TStream& stream, const char* prefix) : stream_(stream), prefix_(prefix) {}

  // The next byte; raises at the end of the data.
  uint8_t Next() {
    if (pos_ == len_ && !Refill()) FailEnd();
    return buffer_[pos_++];
  }
  // The next byte, or false at the end of the data.
  bool TryNext(uint8_t& b) {
    if (pos_ == len_ && !Refill()) return false;
    b = buffer_[pos_++];
    return true;
  }
  // Exactly `count` bytes; raises when fewer are left.
  void Read(uint8_t* dst, size_t count) {
    const size_t buffered = std::min(count, len_ - pos_);
    std::memcpy(dst, buffer_ + pos_, buffered);
    pos_ += buffered;
    if (buffered == count) return;
    if (stream_.Read(dst + buffered, count - buffered) != count - buffered) FailEnd();
  }
  // Bytes not yet taken: what the buffer holds and what the stream has left.
  int64_t Remaining() {
    return static_cast<int64_t>(len_ - pos_) + std::max<int64_t>(stream_.Remaining(), 0);
  }

  [[noreturn]] void FailEnd() const {
    throw TException(prefix_ + PGLangStr(msg::UnexpectedEndOfFile));
  }

 private:
  bool Refill() {
    pos_ = 0;
    len_ = stream_.Read(buffer_, sizeof buffer_);
    return len_ > 0;
  }

  TStream& stream_;
  std::string prefix_;
  uint8_t buffer_[1024];
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace orv
