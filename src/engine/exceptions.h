#pragma once
// The engine's exceptions. Each kind of fault has its own class so that callers can tell them
// apart; every message comes from the message table.
#include <stdexcept>
#include <string>

namespace orv {

class EPixelGraphic : public std::runtime_error {
 public:
  explicit EPixelGraphic(const std::string& message) : std::runtime_error(message) {}
};

#define ORV_DECLARE_EXCEPTION(Name, Base)                        \
  class Name : public Base {                                     \
   public:                                                       \
    explicit Name(const std::string& message) : Base(message) {} \
  }

ORV_DECLARE_EXCEPTION(EPGXYIndexOutOfRange, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGNoPalette, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidPaletteIndex, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidSize, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGInvalidBitCountNum, EPixelGraphic);
// A stream ended before the bytes a reader required.
ORV_DECLARE_EXCEPTION(EPGStreamError, EPixelGraphic);
// An operation that needs an image found none ("PixelGraphic is empty").
ORV_DECLARE_EXCEPTION(EPGEmpty, EPixelGraphic);

// The format layer's exceptions are declared with their code: the format lists' in
// formats/format_registry.h, each codec's in its own header.

}  // namespace orv
