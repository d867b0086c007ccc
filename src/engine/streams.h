#pragma once
// Byte streams that readers and writers work on: a file, an owned memory buffer, or a read-only
// view of memory. Reads never go past the data; a short read is reported, not invented.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace orv {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes; returns how many were read (fewer only at the end of the data).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all `count` bytes or raises.
  virtual void Write(const void* buffer, size_t count) = 0;
  // Moves the position (clamped at 0) and returns the new one.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Remaining() { return Size() - Position(); }

  // Reads exactly `count` bytes or raises EPGStreamError "Unexpected end of file".
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count) { Write(buffer, count); }

  uint8_t ReadU8();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  int32_t ReadI32LE() { return static_cast<int32_t>(ReadU32LE()); }
  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteU16LE(uint16_t v);
  void WriteU32LE(uint32_t v);
};

// A growable buffer the stream owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  void Reserve(size_t capacity) { data_.reserve(capacity); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> TakeData();

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

// Reads from memory the caller keeps alive; writing raises.
class TReadOnlyMemoryStream : public TStream {
 public:
  explicit TReadOnlyMemoryStream(std::span<const uint8_t> data) : data_(data) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

// fmCreateNew fails when the file exists already.
enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite, fmCreateNew };

// A file on disk. Opening failures and write failures (a full disk) raise EPGStreamError with
// the system's reason.
class TFileStream : public TStream {
 public:
  // `shownName` names the file in error messages when it differs from the real one (a file
  // written under a temporary name).
  TFileStream(const std::string& fileName, TFileMode mode, const std::string& shownName = "");
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Flushes and closes, raising when buffered data could not be written.
  void Close();
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::string shownName_;
  std::FILE* file_ = nullptr;
};

}  // namespace orv
