#pragma once
// What one fuzz input does to a reader, shared by the libFuzzer harnesses and by the unit test
// that replays every input that once crashed. An input either loads or fails with an engine
// exception; anything else (another exception, a sanitizer report) leaves these functions and
// is the finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/exceptions.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/dib.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/warnings.h"

namespace orv::fuzz {

// The registry's reader for an extension, whether or not it checks signatures; none when no
// reader has that extension.
inline TFileFormatReader* ReaderForExtension(std::string_view extension) {
  for (const auto& r : FileFormatReaders())
    if (r->Extension() == extension) return r.get();
  return nullptr;
}

// How an input ended.
struct TOutcome {
  bool loaded = false;
  std::string readError;  // the engine's message when Read failed
  bool infoRead = false;
  std::string infoError;
};

// The reading options and warning answers an input runs under, picked from a hash of its bytes
// so that every input always runs the same way and mutations reach every combination.
class TInputSettings {
 public:
  explicit TInputSettings(std::span<const uint8_t> data) : saved_(FileOptions) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint8_t b : data)
      h = (h ^ b) * 16777619u;
    h ^= h >> 16;
    // Ignore, OK, Cancel (OK/Cancel box answered Cancel) or raise.
    warningAction = static_cast<TPGWarningAction>(h & 3);
    fastLoad = (h & 4) != 0;
    FileOptions.PNGUseBackground = (h & 8) == 0;
    FileOptions.BMPExpand16Bit = (h & 16) == 0;
    FileOptions.JPEGReadDCTMethod = static_cast<TJPEGDCTMethod>(((h >> 5) & 3) % 3);
    // OK boxes answer OK, OK/Cancel boxes answer Cancel.
    savedHandler_ = SetPGWarningHandler(
        [](const std::string&, const std::string&, bool withCancel) { return !withCancel; });
  }
  ~TInputSettings() {
    FileOptions = saved_;
    SetPGWarningHandler(savedHandler_);
  }
  TInputSettings(const TInputSettings&) = delete;
  TInputSettings& operator=(const TInputSettings&) = delete;

  TPGWarningAction warningAction;
  bool fastLoad;

 private:
  TFileOptions saved_;
  TPGWarningHandler savedHandler_;
};

// The reader's Read into a new image, then its GetInfo, each from the start of the data.
inline TOutcome ReadInput(TFileFormatReader& reader, std::span<const uint8_t> data) {
  const TInputSettings settings(data);
  TOutcome outcome;
  try {
    TReadOnlyMemoryStream stream(data);
    TPixelGraphic graphic;
    graphic.SetReadWarningAction(settings.warningAction);
    graphic.SetFastLoad(settings.fastLoad);
    reader.Read(stream, graphic, 0);
    // The load's last step; it walks the palette the reader left.
    graphic.IdentifyPalette();
    outcome.loaded = true;
  } catch (const EPixelGraphic& e) {
    outcome.readError = e.what();
  }
  try {
    TReadOnlyMemoryStream stream(data);
    reader.GetInfo(stream, 0);
    outcome.infoRead = true;
  } catch (const EPixelGraphic& e) {
    outcome.infoError = e.what();
  }
  return outcome;
}

// A packed DIB as the clipboard hands it over, then its header on its own.
inline TOutcome ReadPackedDIBInput(std::span<const uint8_t> data) {
  TOutcome outcome;
  try {
    TPixelGraphic graphic;
    graphic.LoadFromClipboardFormat(CF_DIB, data);
    outcome.loaded = true;
  } catch (const EPixelGraphic& e) {
    outcome.readError = e.what();
  }
  try {
    TReadOnlyMemoryStream stream(data);
    ReadDIBHeader(stream);
    outcome.infoRead = true;
  } catch (const EPixelGraphic& e) {
    outcome.infoError = e.what();
  }
  return outcome;
}

// The name under which packed DIBs are fuzzed and their regressions kept ("dib" is the
// registry's reader of BMP files named .dib).
inline constexpr std::string_view kPackedDIBName = "packed_dib";

}  // namespace orv::fuzz
