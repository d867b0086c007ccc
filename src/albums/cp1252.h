#pragma once
// UTF-8 and the Windows code page 1252: albums written by older versions and the web pages'
// declared charset use the code page, everything else UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Decodes the code point at `i` into `code` and moves `i` past it. A byte that does not start a
// valid sequence (overlong forms and surrogates included) moves `i` by one, gives U+FFFD and
// returns false.
bool DecodeUtf8(std::string_view text, size_t& i, uint32_t& code);
bool IsValidUtf8(std::string_view text);

// Code-page bytes as UTF-8; the five unassigned bytes become the C1 controls of the same value.
std::string Cp1252ToUtf8(std::string_view text);
// The code-page byte of a code point, or -1 when the code page lacks it.
int Cp1252Byte(uint32_t code);

}  // namespace orv
