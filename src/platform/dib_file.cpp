/*
 * Checks a packed bitmap's own header, works out how large its parts are, then writes them behind
 * a newly built 14-byte file header. Numbers are assembled and split byte by byte, low byte first,
 * so neither the host's byte order nor alignment matters.
 */
#include "platform/dib_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

namespace orv {

namespace {

constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// write may take only part of the data or be interrupted by a signal, so this loops on from where
// the last call stopped.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int TWAIN_SaveDIBToFile(const TDib& dib, const std::string& fileName) {
  if (dib.size() < kInfoHeaderSize || ReadU32(dib.data()) != kInfoHeaderSize) return kDibInvalid;
  const int64_t width = static_cast<int32_t>(ReadU32(dib.data() + 4));
  const int64_t height = static_cast<int32_t>(ReadU32(dib.data() + 8));
  const uint32_t bits = ReadU16(dib.data() + 14);
  const uint32_t compression = ReadU32(dib.data() + 16);
  const uint32_t statedSize = ReadU32(dib.data() + 20);
  const uint32_t clrUsed = ReadU32(dib.data() + 32);
  if (width <= 0 || height == 0 || bits == 0 || bits > 32) return kDibInvalid;

  // A zero colour count means the full table for 8 bits or less: an 8-bit image gets 256 entries,
  // so its pixels start at 14 + 40 + 1024 = 1078.
  const uint64_t colors = clrUsed != 0 ? clrUsed : bits <= 8 ? uint64_t{1} << bits : 0;
  uint64_t imageSize;
  if (compression == 0) {
    // The stated size of an uncompressed DIB is often 0 or stale; the rows decide.
    const uint64_t rowBytes = (uint64_t{bits} * static_cast<uint64_t>(width) + 31) / 32 * 4;
    // A 24-bit row of 5 pixels is 120 bits, padded to 16 bytes. A negative height marks top-down
    // rows and counts by its magnitude.
    imageSize = static_cast<uint64_t>(height < 0 ? -height : height) * rowBytes;
  } else {
    if (statedSize == 0) return kDibWriteFailed;  // no way to know how much to write
    imageSize = statedSize;
  }
  const uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colors;
  const uint64_t fileSize = pixelOffset + imageSize;
  // The in-memory DIB must hold everything it declares, and the sizes must fit the header.
  if (fileSize > UINT32_MAX || kInfoHeaderSize + 4 * colors + imageSize > dib.size())
    return kDibInvalid;

  std::array<uint8_t, kFileHeaderSize + kInfoHeaderSize> head{};
  head[0] = 'B';
  head[1] = 'M';
  PutU32(&head[2], static_cast<uint32_t>(fileSize));
  PutU32(&head[10], static_cast<uint32_t>(pixelOffset));
  std::copy(dib.begin(), dib.begin() + kInfoHeaderSize, head.begin() + kFileHeaderSize);
  // Overwrites the copied size field, which may be 0, and so must follow the copy.
  PutU32(&head[kFileHeaderSize + 20], static_cast<uint32_t>(imageSize));

  // O_EXCL makes an existing name fail here, so the removal below is reached only for a file this
  // call created.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return kDibCannotCreate;
  bool ok = WriteAll(fd, head.data(), head.size()) &&
            WriteAll(fd, dib.data() + kInfoHeaderSize, static_cast<size_t>(4 * colors + imageSize));
  // close can report a write error that was delayed until now, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(fileName.c_str());  // we made it, so a half-written file is ours to remove
    return kDibWriteFailed;
  }
  return kDibSaved;
}

}  // namespace orv
