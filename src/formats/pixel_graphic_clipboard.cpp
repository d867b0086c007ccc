// Clipboard transfer of TPixelGraphic as packed DIBs.
#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/dib.h"
#include "formats/file_options.h"

namespace orv {

void TPixelGraphic::SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data) {
  TMemoryStream stream;
  stream.Reserve(static_cast<size_t>(40 + 4 * DIBColorTableEntries(*this) + ImageSize()));
  WritePackedDIB(stream, *this);
  format = CF_DIB;
  data = stream.TakeData();
}

void TPixelGraphic::LoadFromClipboardFormat(uint16_t format, std::span<const uint8_t> data) {
  // A CF_BITMAP handle is not a packed DIB; the platform layer converts such data first.
  if (format != CF_DIB || data.empty())
    throw EPGUnknownClipboardFormat(PGLangStr(msg::UnknownClipboardFormat));
  TPGUpdateGuard update(*this);
  try {
    TReadOnlyMemoryStream stream(data);
    ReadDIB(stream, *this);
    imageGamma_ = FileOptions.ScreenGamma;
  } catch (...) {
    IdentifyPalette();
    throw;
  }
  IdentifyPalette();
}

}  // namespace orv
