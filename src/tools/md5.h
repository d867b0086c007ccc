#pragma once
// MD5 (RFC 1321), which names the entries of the freedesktop thumbnail cache. Not for security.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

class TMD5 {
 public:
  TMD5();
  void Update(const void* data, size_t length);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The 16-byte digest; the object is spent afterwards.
  std::array<uint8_t, 16> Finish();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes so far
  uint8_t buffer_[64] = {};
};

// The lower-case hexadecimal MD5 of `text` (32 characters).
std::string MD5Hex(std::string_view text);

}  // namespace orv
