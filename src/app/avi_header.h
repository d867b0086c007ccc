#pragma once
// The frame size of an AVI file, read from its main header, so that the preview can size the
// player whether or not a playback engine is present.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/preview_fit.h"

namespace orv {

// Parses the bytes at the start of an AVI file: RIFF "AVI ", LIST "hdrl", chunk "avih".
// Nothing when they are not a well-formed AVI header or the size is not positive.
std::optional<TViewerSize> ParseAviFrameSize(std::string_view bytes);

// Reads the start of the file and parses it.
std::optional<TViewerSize> ReadAviFrameSize(const std::string& fileName);

}  // namespace orv
