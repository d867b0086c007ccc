/*
 * Decodes and checks UTF-8 one code point at a time and maps between code page 1252 and Unicode
 * through one table for the bytes 0x80 to 0x9F. The other bytes equal their code points.
 */
#include "albums/cp1252.h"

namespace orv {

namespace {

// What 0x80..0x9F stand for; 0 where the code page assigns nothing.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough here: the largest code passed in is 0x2122 from the table.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// `i` must be below text.size(), since the first byte is read without a check.
bool DecodeUtf8(std::string_view text, size_t& i, uint32_t& code) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    ++i;
    code = c;
    return true;
  }
  size_t length = 0;
  code = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    code = c & 0x07;
  }
  // The least code point each length may carry, indexed by that length. The bytes C0 80 decode to
  // 0, below 0x80, and are rejected as overlong.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = length > 0 && i + length <= text.size();
  for (size_t k = 1; valid && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    valid = (next & 0xC0) == 0x80;
    code = (code << 6) | (next & 0x3F);
  }
  valid = valid && code >= kLeast[length] && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
  if (!valid) {
    // Moving by one byte lets a caller go on and find the next valid sequence.
    ++i;
    code = 0xFFFD;
    return false;
  }
  i += length;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  uint32_t code = 0;
  for (size_t i = 0; i < text.size();)
    if (!DecodeUtf8(text, i, code)) return false;
  return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // An unassigned byte has 0 in the table and falls through to its own value, so 0x81 becomes
    // U+0081.
    const uint32_t high = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : 0;
    AppendUtf8(out, high != 0 ? high : c);
  }
  return out;
}

int Cp1252Byte(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  // The search skips the unassigned slots. U+20AC gives 0x80, but U+0081 gives -1, so the
  // conversion of an unassigned byte does not reverse.
  for (int b = 0; b < 32; ++b)
    if (kHigh[b] != 0 && kHigh[b] == code) return 0x80 + b;
  return -1;
}

}  // namespace orv
