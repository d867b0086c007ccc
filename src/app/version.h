#pragma once
// The name and version the program shows in its windows.

namespace orv {

inline constexpr const char* kVersionCaption = "Orvella 7.5";

}  // namespace orv
