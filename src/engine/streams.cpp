/*
 * Byte streams over growing memory, read-only memory and C files, with little-endian integer
 * helpers on top. The helpers go through ReadBuffer, which turns a short Read into an end-of-file
 * error, while Read itself just returns the smaller count. Both memory streams share the same copy
 * and seek arithmetic, and their position may lie past the end of the data. File failures are
 * thrown with the shown name and the system's error text.
 */
#include "engine/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/exceptions.h"
#include "engine/messages.h"

namespace orv {

namespace {

[[noreturn]] void RaiseEndOfFile() {
  throw EPGStreamError(PGLangStr(msg::UnexpectedEndOfFile));
}

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& fileName, int err) {
  throw EPGStreamError(PGLangStrFmt(msg::Failed, what + " \"" + fileName + "\"") + ": " +
                       std::strerror(err));
}

// Negative targets become 0, but targets past the end are kept. With size 10, seeking -12 from the
// end gives 0, and +5 from the end gives 15.
size_t SeekTarget(int64_t offset, TSeekOrigin origin, size_t position, size_t size) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(position);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(size);
  int64_t target = base + offset;
  return target < 0 ? 0 : static_cast<size_t>(target);
}

size_t CopyOut(std::span<const uint8_t> data, size_t& position, void* buffer, size_t count) {
  // Also keeps the unsigned subtraction below from wrapping when a seek went past the end.
  if (position >= data.size()) return 0;
  size_t n = std::min(count, data.size() - position);
  if (n == 0) return 0;  // `buffer` may be null for an empty read
  std::memcpy(buffer, data.data() + position, n);
  position += n;
  return n;
}

}  // namespace

// All or nothing for the caller: bytes a short Read did deliver are already consumed when the
// error is thrown.
void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) RaiseEndOfFile();
}

uint8_t TStream::ReadU8() {
  uint8_t b = 0;
  ReadBuffer(&b, 1);
  return b;
}

uint16_t TStream::ReadU16LE() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadU32LE() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void TStream::WriteU16LE(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Write(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Write(b, 4);
}

// --- TMemoryStream ---

size_t TMemoryStream::Read(void* buffer, size_t count) {
  return CopyOut(data_, position_, buffer, count);
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // A write after a seek past the end fills the gap with zeros.
  if (position_ > data_.size()) data_.resize(position_);
  // Appending copies once; zero-filling first would touch every new page twice.
  const size_t overlap = std::min(count, data_.size() - position_);
  // The part over existing bytes is overwritten and the rest appended. With 4 bytes held, position
  // 2 and count 5, two bytes are replaced, three are added, and size and position both end at 7.
  if (overlap != 0) std::memcpy(data_.data() + position_, bytes, overlap);
  data_.insert(data_.end(), bytes + overlap, bytes + count);
  position_ += count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, data_.size());
  return static_cast<int64_t>(position_);
}

// Moves the bytes out without copying, leaving the stream empty and at position 0.
std::vector<uint8_t> TMemoryStream::TakeData() {
  position_ = 0;
  return std::move(data_);
}

// --- TReadOnlyMemoryStream ---

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
  return CopyOut(data_, position_, buffer, count);
}

void TReadOnlyMemoryStream::Write(const void*, size_t) {
  throw EPGStreamError(PGLangStrFmt(msg::Failed, "Write"));
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, data_.size());
  return static_cast<int64_t>(position_);
}

// --- TFileStream ---

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, const std::string& shownName)
    : fileName_(fileName), shownName_(shownName.empty() ? fileName : shownName) {
  // Indexed by the numeric value of TFileMode, so the two orders must match. The "x" in the last
  // mode makes opening fail if the file already exists.
  const char* modes[] = {"rb", "wb", "r+b", "wbx"};
  file_ = std::fopen(fileName.c_str(), modes[static_cast<int>(mode)]);
  if (file_ == nullptr)
    RaiseFileError(mode == TFileMode::fmOpenRead ? "Open" : "Create", shownName_, errno);
}

TFileStream::~TFileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (file_ == nullptr || count == 0) return 0;
  return std::fread(buffer, 1, count, file_);
}

void TFileStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (file_ == nullptr || std::fwrite(buffer, 1, count, file_) != count)
    RaiseFileError("Write", shownName_, errno);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (file_ == nullptr) return 0;
  // A plain position query avoids fseek, which could discard buffered input.
  if (origin == TSeekOrigin::soCurrent && offset == 0) return std::ftell(file_);
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  // A seek that fails, such as one before the start, ends at position 0, in line with the clamping
  // of the memory streams.
  if (std::fseek(file_, offset, whence) != 0) std::fseek(file_, 0, SEEK_SET);
  return std::ftell(file_);
}

// Measures by seeking to the end, then restores the position, so callers can ask in the middle of
// reading.
int64_t TFileStream::Size() {
  if (file_ == nullptr) return 0;
  long here = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return size;
}

void TFileStream::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  // Cleared before anything can throw, so the destructor or a second Close never closes the handle
  // again.
  file_ = nullptr;
  bool failed = std::fflush(f) != 0;
  // Saved at once because fclose may change errno; the flush error, being the first, is the one
  // reported. The destructor ignores such errors, so a writer learns of a failed final flush only
  // through Close.
  int err = errno;
  if (std::fclose(f) != 0 && !failed) {
    failed = true;
    err = errno;
  }
  if (failed) RaiseFileError("Write", shownName_, err);
}

}  // namespace orv
