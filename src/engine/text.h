#pragma once
// ASCII case changes: extensions, file-list keys and filter texts compare letters a to z only,
// whatever the user's locale.
#include <string>
#include <string_view>

namespace orv {

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    c = LowerAscii(c);
  return r;
}

inline std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    c = UpperAscii(c);
  return r;
}

}  // namespace orv
