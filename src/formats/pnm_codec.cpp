// The portable bitmap family: PBM (P1, P4), PGM (P2, P5) and PPM (P3, P6), each in its ASCII and
// its binary form, read and written.
#include "formats/pnm_codec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/buffered_input.h"
#include "formats/codecs.h"
#include "formats/file_options.h"
#include "engine/progress_bracket.h"

namespace orv {

namespace {

// Reads and writes the six PNM types. On reading, the magic digit picks the type, TTokens parses
// the text header, Read checks the sizes against the bytes left, and ReadPixels fills the graphic
// row by row from tokens or raw bytes. On writing, the extension and the binary option pick the
// type, and WriteRows sends samples through TBufferedOutput, which needs a final Flush. Text and
// binary parsing share one TInput, so header fields must be taken strictly in order before pixel
// data. Pixels are held as 1-bit, 8-bit grey or 24-bit blue-green-red rows.
const char kPrefix[] = "PBM, PGM, PPM: ";

using TInput = TBufferedInput<EPGPxMFileFormatReader>;

[[noreturn]] void Fail(const std::string& message) {
  throw EPGPxMFileFormatReader(kPrefix + message);
}
[[noreturn]] void FailWrite(const std::string& message) {
  throw EPGPxMFileFormatWriter(kPrefix + message);
}

// Numbers larger than any size or sample we can use stop growing here.
constexpr uint64_t kNumberLimit = std::numeric_limits<uint32_t>::max();

// The header and ASCII pixel text: "#" starts a comment that runs to the next line feed, and the
// line feed stands in its place.
class TTokens {
 public:
  explicit TTokens(TInput& in) : in_(in) {}

  // False means the data ended, also when it ended inside a comment. Because a comment comes back
  // as its line feed, "12#note" followed by a line feed still ends the number 12.
  bool TryChar(uint8_t& c) {
    if (!in_.TryNext(c)) return false;
    if (c == '#') {
      do {
        if (!in_.TryNext(c)) return false;
      } while (c != '\n');
    }
    return true;
  }

  // Skips everything that is not a decimal digit, then takes digits; the first non-digit ends
  // the number and is consumed. The end of the data also ends a number that has digits.
  uint64_t Number() {
    // No digit before the end of the data goes to FailEnd. Signs and other marks are skipped like
    // spaces, so "-5" reads as 5.
    uint8_t c = SkipToDigit();
    uint64_t value = 0;
    do {
      // Clamping at each digit keeps value at 4294967295 or less, so value * 10 + 9 cannot
      // overflow 64 bits. A clamped width or height is still above the int limit, and Read refuses
      // it.
      value = std::min(value * 10 + static_cast<uint64_t>(c - '0'), kNumberLimit);
    } while (TryChar(c) && IsDigit(c));
    return value;
  }

  // One digit: plain PBM pixels need no space between them.
  unsigned Digit() { return static_cast<unsigned>(SkipToDigit() - '0'); }

 private:
  static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
  uint8_t SkipToDigit() {
    uint8_t c;
    do {
      if (!TryChar(c)) in_.FailEnd();
    } while (!IsDigit(c));
    return c;
  }

  // The same input that ReadType and ReadPixels use. No character is held back here: after the
  // last header number exactly one separator is gone and the next byte is the first of the binary
  // pixels.
  TInput& in_;
};

struct THeader {
  int type = 0;  // 1..6
  // The default maxValue of 1 stands for PBM, which has no such field, and lets it pass the zero
  // check and the division by maxValue.
  uint64_t width = 0, height = 0, maxValue = 1;

  // Bytes per sample of the binary types.
  uint64_t SampleBytes() const { return type >= 5 && maxValue > 255 ? 2 : 1; }
};

// The magic "P" and the type digit.
int ReadType(TInput& in) {
  // Reads straight from the input, not through TTokens, so the magic must be the very first two
  // bytes and no comment may come before it.
  if (in.Next() != 'P') Fail(PGLangStrFmt(msg::NotAFile, "PBM, PGM, PPM"));
  const uint8_t digit = in.Next();
  if (digit < '1' || digit > '6') Fail(PGLangStr(msg::UnknownSubformat));
  return digit - '0';
}

void ReadPixels(TInput& in, TTokens& tokens, const THeader& h, TPixelGraphic& g) {
  // The graphic must already have the size and bit format that match h.type, since the rows are
  // written without further checks.
  const int width = g.Width(), height = g.Height();
  const size_t w = static_cast<size_t>(width);
  // Samples above the maximum are clipped rather than wrapped.
  std::array<uint8_t, 256> scale{};
  // With a maximum of 15, sample 7 becomes 7 * 255 / 15 = 119, and an out-of-range 20 would give
  // 340 and is clipped to 255. The table serves one-byte binary samples; ASCII and two-byte
  // samples can exceed 255 and use scaled() instead. Both divide by maxValue, which Read has
  // checked is not zero.
  for (uint64_t v = 0; v < scale.size(); ++v)
    scale[v] = static_cast<uint8_t>(std::min<uint64_t>(v * 255 / h.maxValue, 255));
  auto scaled = [&](uint64_t v) {
    return static_cast<uint8_t>(std::min<uint64_t>(v * 255 / h.maxValue, 255));
  };
  const size_t sampleBytes = h.SampleBytes();
  // Holds one binary row as stored in the file: a PPM row 4 pixels wide with two-byte samples
  // takes 3 * 4 * 2 = 24 bytes.
  std::vector<uint8_t> raw((h.type == 6 ? 3 * w : w) * sampleBytes);
  // Two-byte samples scale by the same rule as the one-byte ones.
  auto wide = [&](size_t i) { return scaled(uint64_t{raw[2 * i]} << 8 | raw[2 * i + 1]); };
  const size_t pbmBytes = (w + 7) / 8;

  TProgressBracket progress(g);
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = g.ScanLine(y);
    switch (h.type) {
      // Bits are only set here, never cleared, so the row must start out as zeros. The leftmost
      // pixel is the highest bit.
      case 1:
        // Index 0 is black, so a white pixel (digit 0) sets its bit.
        for (size_t x = 0; x < w; ++x)
          if (tokens.Digit() == 0) dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        break;
      case 2:
        for (size_t x = 0; x < w; ++x)
          dst[x] = scaled(tokens.Number());
        break;
      case 3:
        // The file gives red, green, blue while the row stores blue first, so the three calls must
        // stay separate statements in this order.
        for (size_t x = 0; x < w; ++x) {
          dst[3 * x + 2] = scaled(tokens.Number());
          dst[3 * x + 1] = scaled(tokens.Number());
          dst[3 * x + 0] = scaled(tokens.Number());
        }
        break;
      case 4:
        // Packed rows have the same bit layout as the graphic but the opposite meaning, so they
        // are read in place and inverted.
        in.Read(dst, pbmBytes);
        for (size_t i = 0; i < pbmBytes; ++i)
          dst[i] = static_cast<uint8_t>(~dst[i]);
        // Inverting also turns zero padding bits into ones, so they are cleared. For w = 10 the
        // last byte holds 2 pixels and the mask is 0xFF << 6, cut to 0xC0.
        if (w % 8 != 0) dst[pbmBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
        break;
      case 5:
        in.Read(raw.data(), raw.size());
        for (size_t x = 0; x < w; ++x)
          dst[x] = sampleBytes == 2 ? wide(x) : scale[raw[x]];
        break;
      case 6:
        in.Read(raw.data(), raw.size());
        for (size_t x = 0; x < w; ++x)
          for (size_t c = 0; c < 3; ++c)
            dst[3 * x + 2 - c] = sampleBytes == 2 ? wide(3 * x + c) : scale[raw[3 * x + c]];
        break;
    }
    // A true result stops the reading; the rows done so far stay in the graphic and no exception
    // is thrown.
    if (g.Progress(y, height)) break;
  }
  progress.End();
}

// One class serves all three extensions. The two type digits matter only to IsSignature; Read and
// GetInfo accept any of the six types whichever instance is called.
class TPxMFileFormatReader : public TFileFormatReader {
 public:
  TPxMFileFormatReader(std::string extension, std::string description, std::string className,
                       char ascii, char binary)
      : TFileFormatReader(std::move(extension), std::move(description), std::move(className), true),
        ascii_(ascii),
        binary_(binary) {}

  bool IsSignature(const TSignature& header) const override {
    return header[0] == 'P' && (header[1] == ascii_ || header[1] == binary_);
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) throw EPGPxMFileFormatReader("PxM: " + PGLangStrFmt(msg::Invalid, "Index"));
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    TInput in(stream, kPrefix);
    TTokens tokens(in);
    THeader h;
    h.type = ReadType(in);
    // Drops the old picture before the rest of the header is parsed, so a later failure there
    // leaves an empty graphic. A wrong magic throws earlier, before the old picture is touched.
    graphic.SetSize(0, 0, graphic.BitCount());
    h.width = tokens.Number();
    h.height = tokens.Number();
    // Types 1 and 4 have no maximum in the header; reading a number here would eat into their
    // pixels.
    if (h.type != 1 && h.type != 4) h.maxValue = tokens.Number();
    constexpr uint64_t kIntMax = std::numeric_limits<int>::max();
    // Binary samples above 255 take two bytes, most significant first, so 65535 is their limit.
    if (h.width == 0 || h.height == 0 || (h.type >= 4 && h.maxValue > 65535) || h.maxValue == 0 ||
        h.width > kIntMax || h.height > kIntMax)
      Fail(PGLangStr(msg::NotSupportedSubformat));

    // Binary rows have a fixed length and every ASCII sample takes a byte at least: a file
    // shorter than that cannot hold the picture its header promises, so no storage is made.
    const uint64_t samples = h.type == 3 || h.type == 6 ? 3 : 1;
    const uint64_t rowData = h.type == 4 ? (h.width + 7) / 8 : h.width * samples * h.SampleBytes();
    // A negative remainder would turn into a huge unsigned value and defeat the check below.
    const uint64_t available = static_cast<uint64_t>(std::max<int64_t>(in.Remaining(), 0));
    // Dividing avoids height * rowData, which can overflow 64 bits at the largest sizes. For a P6
    // picture of 100 x 50 with one-byte samples rowData is 300; 14999 bytes left give 49 full
    // rows, fewer than 50, so reading fails. rowData is at least 1 because the width is not zero.
    if (h.height > available / rowData) in.FailEnd();

    const TBitCount format = h.type == 1 || h.type == 4   ? TBitCount::bc1
                             : h.type == 2 || h.type == 5 ? TBitCount::bc8
                                                          : TBitCount::bc24;
    graphic.SetSize(static_cast<int>(h.width), static_cast<int>(h.height), format);
    // The pixel values written by ReadPixels are palette indexes for these two formats, so each
    // needs its matching palette; 24-bit rows carry their colours themselves.
    if (format == TBitCount::bc1) graphic.SetPaletteIdent(TPaletteIdent::pBlackWhite);
    if (format == TBitCount::bc8) graphic.SetPaletteIdent(TPaletteIdent::pGray256);
    ReadPixels(in, tokens, h, graphic);
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    TInput in(stream, kPrefix);
    TTokens tokens(in);
    const int type = ReadType(in);
    TGraphicInfo info;
    info.SubType = type <= 3 ? "ASCII" : "Binary";
    info.BitsPerPixel = type == 1 || type == 4 ? 1 : type == 2 || type == 5 ? 8 : 24;
    constexpr uint64_t kIntMax = std::numeric_limits<int>::max();
    // Width comes before height in the file. The clamp keeps the cast in range: 4294967295 is
    // reported as 2147483647. The maximum and the pixel data are not looked at.
    info.Width = static_cast<int>(std::min(tokens.Number(), kIntMax));
    info.Height = static_cast<int>(std::min(tokens.Number(), kIntMax));
    info.Colors = info.BitsPerPixel == 24 ? "16.7M" : info.BitsPerPixel == 8 ? "256" : "2";
    return info;
  }

 private:
  char ascii_, binary_;
};

// --- Writing ---

// Output in blocks of 1024 bytes.
class TBufferedOutput {
 public:
  explicit TBufferedOutput(TStream& stream) : stream_(stream) {}

  void Put(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  void Put(std::string_view s) {
    while (!s.empty()) {
      // Flushing a full buffer first means n is at least 1, so the loop always advances. A row of
      // 90000 bytes put into an empty buffer goes in as 65536, a flush, then 24464.
      if (used_ == sizeof buffer_) Flush();
      const size_t n = std::min(s.size(), sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, s.data(), n);
      used_ += n;
      s.remove_prefix(n);
    }
  }
  void PutNumber(unsigned v) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    Put(std::string_view(text, static_cast<size_t>(end - text)));
  }
  // Must be called once after the last Put: there is no destructor that writes out what is left.
  void Flush() {
    stream_.Write(buffer_, used_);
    used_ = 0;
  }

 private:
  TStream& stream_;
  char buffer_[64 * 1024];
  size_t used_ = 0;
};

// The order matters: the values are added to '1' to form the type digit and index kNames in Write.
enum class TPxMKind { pbm, pgm, ppm };

// Relies on the format check in Write: colour output reads three bytes per pixel straight from the
// row, while the other kinds go through PixelIndex unless the bit format allows direct use.
void WriteRows(TBufferedOutput& out, TPixelGraphic& g, TPxMKind kind, bool binary) {
  const int width = g.Width(), height = g.Height();
  const size_t w = static_cast<size_t>(width);
  // Binary colour and 8-bit grey rows go out whole: the samples are the row's bytes, with red
  // and blue swapped for colour.
  const bool wholeRows = binary && ((kind == TPxMKind::ppm && g.BitCount() == TBitCount::bc24) ||
                                    (kind == TPxMKind::pgm && g.BitCount() == TBitCount::bc8));
  std::string samples(wholeRows ? (kind == TPxMKind::ppm ? 3 * w : w) : 0, '\0');
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = g.ScanLine(y);
    if (wholeRows) {
      if (kind == TPxMKind::ppm) {
        for (size_t x = 0; x < 3 * w; x += 3) {
          samples[x] = static_cast<char>(row[x + 2]);
          samples[x + 1] = static_cast<char>(row[x + 1]);
          samples[x + 2] = static_cast<char>(row[x]);
        }
      } else {
        std::memcpy(samples.data(), row, w);
      }
      out.Put(samples);
    } else if (kind == TPxMKind::pbm && binary) {
      // PBM's 1 is black, our index 0.
      for (size_t i = 0; i < (w + 7) / 8; ++i) {
        uint8_t b = 0;
        if (g.BitCount() == TBitCount::bc1) {
          b = static_cast<uint8_t>(~row[i]);
        } else {
          // Packs 8 pixels per byte for graphics of other depths. With w = 10 and i = 1 only x = 8
          // and 9 are visited, masks 0x80 and 0x40, and the padding bits stay 0.
          for (size_t x = 8 * i; x < std::min(w, 8 * i + 8); ++x)
            if (g.PixelIndex(static_cast<int>(x), y) == 0)
              b |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        out.Put(static_cast<char>(b));
      }
    } else {
      for (size_t x = 0; x < w; ++x) {
        // ASCII samples are parted by single spaces with none at the row's end, where the line
        // feed follows.
        if (!binary && x > 0) out.Put(' ');
        const int xi = static_cast<int>(x);
        if (kind == TPxMKind::pbm) {
          out.Put(g.PixelIndex(xi, y) != 0 ? '0' : '1');
        } else if (kind == TPxMKind::pgm) {
          const unsigned v = g.PixelIndex(xi, y);
          if (binary)
            out.Put(static_cast<char>(v));
          else
            out.PutNumber(v);
        } else {
          const uint8_t rgb[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x + 0]};
          for (int i = 0; i < 3; ++i) {
            if (binary) {
              out.Put(static_cast<char>(rgb[i]));
            } else {
              if (i > 0) out.Put(' ');
              out.PutNumber(rgb[i]);
            }
          }
        }
      }
      if (!binary) out.Put('\n');
    }
    g.Progress(y, height);  // a half-written file is worse than a slow one
  }
}

class TPXMFileFormatWriter : public TFileFormatWriter {
 public:
  TPXMFileFormatWriter(std::string extension, std::string description, std::string className,
                       TPGColorResolution canWrite)
      : TFileFormatWriter(std::move(extension), std::move(description), std::move(className), true,
                          {canWrite}) {}

  void Write(TStream& stream, TPixelGraphic& graphic) override {
    // Set on every path that goes on, because FailWrite does not return.
    TPxMKind kind;
    if (Extension() == "pbm")
      kind = TPxMKind::pbm;
    else if (Extension() == "pgm")
      kind = TPxMKind::pgm;
    else if (Extension() == "ppm")
      kind = TPxMKind::ppm;
    else
      FailWrite(PGLangStrFmt(msg::UnknownFileExtension, Extension()));
    if (graphic.Width() < 1 || graphic.Height() < 1) FailWrite(PGLangStr(msg::WidthOrHeightZero));

    const bool binary = FileOptions.PXMWriteBinary;
    TBufferedOutput out(stream);
    out.Put('P');
    // Binary types lie three above their ASCII twins: binary PPM gives '1' + 2 + 3 = '6'.
    out.Put(static_cast<char>('1' + static_cast<int>(kind) + (binary ? 3 : 0)));
    out.Put('\n');
    out.PutNumber(static_cast<unsigned>(graphic.Width()));
    out.Put(' ');
    out.PutNumber(static_cast<unsigned>(graphic.Height()));
    out.Put('\n');
    // Samples are written as 8-bit values, so the maximum is fixed at 255. PBM has no such field.
    if (kind != TPxMKind::pbm) out.Put("255\n");

    const bool fits =
        kind == TPxMKind::pbm ? graphic.BitCount() == TBitCount::bc1 ||
                                    graphic.PaletteIdent() == TPaletteIdent::pBlackWhite
        : kind == TPxMKind::pgm ? graphic.BitCount() == TBitCount::bc8 ||
                                      graphic.PaletteIdent() == TPaletteIdent::pGray256
                                : graphic.BitCount() == TBitCount::bc24;
    // The header so far is only a few bytes in the buffer, so throwing here leaves the stream
    // without any output.
    if (!fits) {
      static const char* const kNames[] = {"PBM: ", "PGM: ", "PPM: "};
      throw EPGPxMFileFormatWriter(kNames[static_cast<int>(kind)] +
                                   PGLangStr(msg::InvalidColorResolution));
    }

    TProgressBracket progress(graphic);
    WriteRows(out, graphic, kind, binary);
    progress.End();
    out.Flush();
  }
};

}  // namespace

// The extension given to a writer is also what Write compares to choose its kind, and the digits
// given to a reader are those its IsSignature accepts, so both must stay in step with that code.
void RegisterPNMFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TPxMFileFormatReader>("pbm", "Portable Bitmap",
                                                                 "TPBMFileFormatReader", '1', '4'));
  lists.readers.push_back(std::make_unique<TPxMFileFormatReader>("pgm", "Portable Graymap",
                                                                 "TPGMFileFormatReader", '2', '5'));
  lists.readers.push_back(std::make_unique<TPxMFileFormatReader>("ppm", "Portable Pixelmap",
                                                                 "TPPMFileFormatReader", '3', '6'));
  lists.writers.push_back(std::make_unique<TPXMFileFormatWriter>(
      "pbm", "Portable Bitmap", "TPBMFileFormatWriter", TPGColorResolution::crBlackWhite));
  lists.writers.push_back(std::make_unique<TPXMFileFormatWriter>(
      "pgm", "Portable Graymap", "TPGMFileFormatWriter", TPGColorResolution::cr256Grays));
  lists.writers.push_back(std::make_unique<TPXMFileFormatWriter>(
      "ppm", "Portable Pixelmap", "TPPMFileFormatWriter", TPGColorResolution::crTrueColor));
}

}  // namespace orv
