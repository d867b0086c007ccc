// TIFF files beyond what our own reader reads, through libtiff. The library reads from our
// stream through callbacks that never let an exception into its C frames; its errors and
// warnings go to handlers of each handle (no global state, so threads decode side by side),
// which only note them: the note becomes our exception once the library call has returned.
//
// The picture is the nearest of ours: bilevel, 2- and 4-bit (as 4-bit) and 8-bit grey or palette
// stay so, deeper grey becomes 8-bit grey, everything else 24-bit; samples of more than 8 bits
// are scaled to 8, CMYK is turned to RGB as our own reader turns it, and alpha is composed over
// the graphic's background as the PNG reader composes it. Grey, palette, RGB and CMYK samples are
// read as the file holds them; the colour spaces only libtiff knows (YCbCr, CIE L*a*b*, LogLuv,
// old-style JPEG) come through its RGBA interface.
#include "formats/tiff_libtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/data_budget.h"
#include "formats/file_options.h"
#include "formats/tiff_codec.h"

namespace orv::tiff {

namespace {

// The most one allocation of the library (a strip of raw data, an array of a directory) may take.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{256} << 20;
// The most our own buffers of decoded samples (a band of strips or tiles) may take.
constexpr uint64_t kMaxBandBytes = uint64_t{256} << 20;

// The name the library's messages give the file; it is left out of our messages.
constexpr const char* kHandleName = "TIFF";

[[noreturn]] void Fail(const std::string& text) {
  throw EPGTIFFileFormatReader("TIFF: " + text);
}

// --- The library's view of our stream ---

// The file from its header on, and what the library reported about it.
struct TClient {
  TStream* stream = nullptr;
  int64_t base = 0;
  uint64_t size = 0;
  uint64_t position = 0;
  std::string error;  // the library's first error
  int errors = 0;

  bool ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (offset > size || count > size - offset) return false;
    stream->SetPosition(base + static_cast<int64_t>(offset));
    return stream->Read(buffer, count) == count;
  }
};

// The callbacks run inside the library's C frames: nothing may leave them by exception.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  TClient& c = *static_cast<TClient*>(handle);
  if (size <= 0 || c.position >= c.size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), c.size - c.position);
  try {
    c.stream->SetPosition(c.base + static_cast<int64_t>(c.position));
    const size_t got = c.stream->Read(buffer, static_cast<size_t>(count));
    c.position += got;
    return static_cast<tmsize_t>(got);
  } catch (...) {
    return -1;  // the library reports the failed read
  }
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TClient& c = *static_cast<TClient*>(handle);
  uint64_t from = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      from = c.position;
      break;
    case SEEK_END:
      from = c.size;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  // Offsets back come as their two's complement; the sum wraps to the position meant.
  const uint64_t target = from + offset;
  if (target > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2))
    return static_cast<toff_t>(-1);
  c.position = target;
  return target;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<TClient*>(handle)->size;
}

int MapProc(thandle_t, tdata_t*, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  TClient& c = *static_cast<TClient*>(user);
  if (c.errors++ > 0) return 1;
  char text[400];
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  std::vsnprintf(text, sizeof text, format, args);
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  try {
    c.error = module != nullptr && std::strcmp(module, kHandleName) != 0
                  ? std::string(module) + ": " + text
                  : std::string(text);
  } catch (...) {
    // Without memory for the text the count still tells that something failed.
  }
  return 1;
}

// The library's warnings are about files it reads all the same.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// One open file. The client outlives the handle that points to it.
class TLibTiff {
 public:
  explicit TLibTiff(TStream& stream) {
    client_.stream = &stream;
    client_.base = stream.Position();
    const int64_t size = stream.Size() - client_.base;
    client_.size = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  ~TLibTiff() {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  TLibTiff(const TLibTiff&) = delete;
  TLibTiff& operator=(const TLibTiff&) = delete;

  // False when the library does not take the file.
  bool Open() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return false;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &client_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &client_);
    // "m": no memory mapping; every byte comes through ReadProc.
    tif_ = TIFFClientOpenExt(kHandleName, "rm", &client_, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif_ != nullptr;
  }

  TIFF* get() const { return tif_; }
  TClient& client() { return client_; }

  // Our exception for the library's last failure.
  [[noreturn]] void FailInLibraryWords() const {
    Fail(client_.error.empty() ? PGLangStr(msg::UnexpectedEndOfFile) : client_.error);
  }

 private:
  TClient client_;
  TIFF* tif_ = nullptr;
};

// --- Images of a file ---

// The number of images as our own reader counts them: one unless counting is asked for, and one
// when the chain is broken, loops or is longer than the limit. Counts classic and BigTIFF chains.
int CountImages(TClient& c) {
  if (!FileOptions.TIFFCountImages) return 1;
  uint8_t header[16] = {};
  if (!c.ReadAt(0, header, 8)) return 1;
  const TByteOrder order{header[0] == 'M'};
  const bool big = order.U16(header + 2) == 43;
  const auto u64 = [&](const uint8_t* p) {
    const uint64_t a = order.U32(p), b = order.U32(p + 4);
    return order.bigEndian ? (a << 32) | b : (b << 32) | a;
  };
  uint64_t offset = order.U32(header + 4);
  if (big) {
    if (!c.ReadAt(0, header, 16)) return 1;
    offset = u64(header + 8);
  }
  std::set<uint64_t> seen;
  int count = 0;
  while (offset != 0) {
    if (!seen.insert(offset).second || ++count > FileOptions.TIFFMaxImages) return 1;
    uint8_t b[8];
    if (!c.ReadAt(offset, b, big ? 8 : 2)) return 1;
    const uint64_t entries = big ? u64(b) : order.U16(b);
    const uint64_t entryBytes = big ? 20 : 12;
    if (entries > c.size / entryBytes) return 1;
    const uint64_t next = offset + (big ? 8 : 2) + entries * entryBytes;
    if (!c.ReadAt(next, b, big ? 8 : 4)) return 1;
    offset = big ? u64(b) : order.U32(b);
  }
  return std::max(count, 1);
}

// --- What the picture will be ---

enum class TKind { Grey, Palette, RGB, CMYK, RGBA };

// An image libtiff holds and the picture of ours it becomes.
struct TPlan {
  uint32_t width = 0, height = 0;
  uint16_t compression = COMPRESSION_NONE, photometric = 0, bits = 0, samples = 0;
  uint16_t planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
  int alpha = -1;  // the sample that is alpha, if any
  bool premultiplied = false;
  bool tiled = false;
  uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
  TKind kind = TKind::Grey;
  TBitCount format = TBitCount::bc8;
  std::vector<TColor> palette;
};

bool SampleFormatTaken(uint16_t format, uint16_t bits) {
  switch (format) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID:
      return (bits >= 1 && bits <= 16) || bits == 32;
    case SAMPLEFORMAT_INT:
      return bits == 8 || bits == 16 || bits == 32;
    case SAMPLEFORMAT_IEEEFP:
      return bits == 16 || bits == 32 || bits == 64;
    default:
      return false;
  }
}

// True for grey and palette samples of 1, 2, 4 or 8 bits alone: the picture takes them as they
// are (2 bits spread to 4). Palette plans are always so.
bool StoredAsIs(const TPlan& p) {
  return p.samples == 1 && p.alpha < 0 &&
         (p.sampleFormat == SAMPLEFORMAT_UINT || p.sampleFormat == SAMPLEFORMAT_VOID) &&
         (p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8);
}

// The plan for the current directory; none when there is no picture of ours for it.
std::optional<TPlan> PlanImage(TIFF* tif) {
  TPlan p;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) == 0 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height) == 0)
    return std::nullopt;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric) == 0) return std::nullopt;
  p.tiled = TIFFIsTiled(tif) != 0;
  if (p.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.tileLength);
    if (p.tileWidth == 0 || p.tileLength == 0) return std::nullopt;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
    p.rowsPerStrip = std::clamp<uint32_t>(p.rowsPerStrip, 1, std::max<uint32_t>(p.height, 1));
  }
  if (p.samples == 0) return std::nullopt;

  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (extraCount > p.samples) return std::nullopt;
  const int colourSamples = p.samples - extraCount;
  if (extraCount > 0 && extra != nullptr &&
      (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
    p.alpha = colourSamples;
    p.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }

  // Compressed YCbCr comes out as RGB when the JPEG codec converts it.
  if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR) {
    if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 0) return std::nullopt;
    p.photometric = PHOTOMETRIC_RGB;
  }
  const bool samplesTaken = SampleFormatTaken(p.sampleFormat, p.bits);
  // Separate planes are put together sample by sample, so their samples are whole bytes.
  if (p.planar == PLANARCONFIG_SEPARATE && p.samples > 1 && p.bits % 8 != 0) return std::nullopt;
  if (p.planar != PLANARCONFIG_CONTIG && p.planar != PLANARCONFIG_SEPARATE) return std::nullopt;

  switch (p.compression == COMPRESSION_OJPEG ? PHOTOMETRIC_YCBCR : p.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      if (colourSamples < 1 || !samplesTaken) return std::nullopt;
      p.kind = TKind::Grey;
      if (StoredAsIs(p) && p.bits < 8) p.format = p.bits == 1 ? TBitCount::bc1 : TBitCount::bc4;
      break;
    case PHOTOMETRIC_PALETTE: {
      if (!StoredAsIs(p)) return std::nullopt;
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
          green == nullptr || blue == nullptr)
        return std::nullopt;
      p.kind = TKind::Palette;
      p.format = p.bits == 1 ? TBitCount::bc1 : p.bits <= 4 ? TBitCount::bc4 : TBitCount::bc8;
      // The entries' high bytes, as our own reader takes them.
      for (size_t i = 0; i < (size_t{1} << p.bits); ++i)
        p.palette.push_back(RGB(red[i] >> 8, green[i] >> 8, blue[i] >> 8));
      break;
    }
    case PHOTOMETRIC_RGB:
      if (colourSamples < 3 || !samplesTaken) return std::nullopt;
      p.kind = TKind::RGB;
      p.format = TBitCount::bc24;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
      if (colourSamples != 4 || inkSet != INKSET_CMYK || !samplesTaken) return std::nullopt;
      p.kind = TKind::CMYK;
      p.format = TBitCount::bc24;
      break;
    }
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: {
      char why[1024] = {};
      if (TIFFRGBAImageOK(tif, why) == 0) return std::nullopt;
      p.kind = TKind::RGBA;
      p.format = TBitCount::bc24;
      break;
    }
    default:
      return std::nullopt;
  }
  if (p.kind != TKind::RGBA && p.compression == COMPRESSION_OJPEG) return std::nullopt;
  return p;
}

// The most bytes of decoded samples one byte of a compression's code stands for, roughly, so
// that a header cannot promise much more picture than its data can make.
uint64_t MostBytesPerCodeByte(const TPlan& p) {
  switch (p.compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_LZW:
      return 2730;  // 12-bit codes of strings up to 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      // A blank fax row can take one bit.
      return std::max<uint64_t>(8 * ((uint64_t{p.width} + 7) / 8), 1);
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 2048;
    default:
      return uint64_t{1} << 16;
  }
}

// The sizes of the picture are checked as our own reader checks them, and the file must hold
// data enough for what the header promises (see data_budget.h).
void CheckSizes(TIFF* tif, const TPlan& p, const TClient& c) {
  if (p.width == 0 || p.width > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    Fail(PGLangStrFmt(msg::Invalid, "ImageWidth"));
  if (p.height == 0 || p.height > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    Fail(PGLangStrFmt(msg::Invalid, "ImageLength"));
  const int bits = BitsOf(p.format);
  const uint64_t storageRow = (uint64_t{p.width} * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  if (storageRow > static_cast<uint64_t>(kMaxImageBytes) / p.height)
    Fail(PGLangStrFmt(msg::OutOfRange, "Image size " + std::to_string(p.width) + " x " +
                                           std::to_string(p.height) + " x " + std::to_string(bits) +
                                           " bit"));

  const uint32_t striles = p.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (striles == 0 || striles > c.size) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  uint64_t available = 0;
  for (uint32_t s = 0; s < striles; ++s) {
    const uint64_t offset = TIFFGetStrileOffset(tif, s);
    const uint64_t count = TIFFGetStrileByteCount(tif, s);
    if (offset < c.size) available += std::min(count, c.size - offset);
  }
  const uint64_t decoded = uint64_t{p.width} * p.height * p.samples * p.bits / 8;
  const int64_t storage = StorageBytesOf(p.width, p.height, bits);
  if (!DataBacksPicture(static_cast<int64_t>(std::min<uint64_t>(available, INT64_MAX)), 1,
                        static_cast<int64_t>(decoded / MostBytesPerCodeByte(p)), storage))
    Fail(PGLangStr(msg::UnexpectedEndOfFile));
}

// True when the data of strip or tile `strile` runs past the end of the file.
bool CutShort(TIFF* tif, const TClient& c, uint32_t strile) {
  const uint64_t offset = TIFFGetStrileOffset(tif, strile);
  const uint64_t count = TIFFGetStrileByteCount(tif, strile);
  return offset >= c.size || count > c.size - offset;
}

bool AnyCutShort(TIFF* tif, const TClient& c, const TPlan& p) {
  const uint32_t striles = p.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t s = 0; s < striles; ++s)
    if (CutShort(tif, c, s)) return true;
  return false;
}

// --- Samples to pixels ---

// Sample `i` of a row as the library decodes it: whole bytes in the machine's order, smaller
// samples packed from the high bit.
uint64_t RawSample(const uint8_t* row, size_t i, int bits) {
  switch (bits) {
    case 8:
      return row[i];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * i, 2);
      return v;
    }
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * i, 4);
      return v;
    }
    case 64: {
      uint64_t v;
      std::memcpy(&v, row + 8 * i, 8);
      return v;
    }
    default: {
      uint64_t v = 0;
      size_t bit = i * static_cast<size_t>(bits);
      for (int b = 0; b < bits; ++b, ++bit)
        v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
      return v;
    }
  }
}

double HalfToDouble(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  double v = exponent == 0    ? std::ldexp(mantissa, -24)
             : exponent == 31 ? (mantissa == 0 ? HUGE_VAL : 0.0)
                              : std::ldexp(mantissa + 1024, exponent - 25);
  return (h & 0x8000) != 0 ? -v : v;
}

// Samples of more than 8 bits come down as ImageMagick brings them: scaled, then cut.
uint8_t SampleTo8Unsigned(uint64_t raw, int bits) {
  const uint64_t top = (uint64_t{1} << bits) - 1;
  return static_cast<uint8_t>(std::min(raw, top) * 255 / top);
}

// A sample as 0..255: unsigned ones scaled from their range, signed ones of more than a byte with
// zero at the middle, floating-point ones from 0..1.
uint8_t SampleTo8(uint64_t raw, const TPlan& p) {
  const int bits = p.bits;
  switch (p.sampleFormat) {
    case SAMPLEFORMAT_INT: {
      // Signed bytes stay as stored, as our own reader and ImageMagick take them.
      if (bits == 8) return static_cast<uint8_t>(raw);
      const uint64_t half = uint64_t{1} << (bits - 1);
      return SampleTo8Unsigned((raw + half) & ((half << 1) - 1), bits);
    }
    case SAMPLEFORMAT_IEEEFP: {
      double v = 0;
      if (bits == 16) {
        v = HalfToDouble(static_cast<uint16_t>(raw));
      } else if (bits == 32) {
        float f;
        const uint32_t u = static_cast<uint32_t>(raw);
        std::memcpy(&f, &u, 4);
        v = f;
      } else {
        std::memcpy(&v, &raw, 8);
      }
      if (!(v > 0)) return 0;  // NaN too
      if (v >= 1) return 255;
      return static_cast<uint8_t>(v * 255);
    }
    default:
      return SampleTo8Unsigned(raw, bits);
  }
}

// Composition as libpng composes: the rounded division by 255 of png_composite.
uint8_t Blend(unsigned weighted) {
  const unsigned t = weighted + 128;
  return static_cast<uint8_t>(std::min(255u, (t + (t >> 8)) >> 8));
}

uint8_t Compose(unsigned value, unsigned alpha, unsigned background, bool premultiplied) {
  return Blend((premultiplied ? value * 255 : value * alpha) + background * (255 - alpha));
}

// Turns rows of samples (contiguous, as the library decodes them) into rows of the picture.
class TRowStore {
 public:
  TRowStore(const TPlan& p, TColor background) : p_(p), background_(background) {
    greyBackground_ = (GetRValue(background) + GetGValue(background) + GetBValue(background)) / 3;
  }

  void Store(const uint8_t* in, uint8_t* out) const {
    const size_t width = p_.width;
    const size_t spp = p_.samples;
    const auto sample = [&](size_t x, size_t k) { return SampleTo8(Raw(in, x * spp + k), p_); };
    const auto alphaOf = [&](size_t x) {
      return p_.alpha < 0 ? 255u : sample(x, static_cast<size_t>(p_.alpha));
    };
    switch (p_.kind) {
      case TKind::Grey:
      case TKind::Palette: {
        const bool invert = p_.photometric == PHOTOMETRIC_MINISWHITE;
        if (!StoredAsIs(p_)) {
          // Grey of other sizes, or with more samples: one byte a pixel.
          for (size_t x = 0; x < width; ++x) {
            unsigned v = sample(x, 0);
            if (invert) v = 255 - v;
            out[x] = p_.alpha < 0 ? static_cast<uint8_t>(v)
                                  : Compose(v, alphaOf(x), greyBackground_, p_.premultiplied);
          }
        } else if (p_.bits == 2) {
          // Four levels or entries a nibble each, as the PNG reader keeps them.
          for (size_t x = 0; x < width; ++x) {
            unsigned v = static_cast<unsigned>(RawSample(in, x, 2));
            if (invert && p_.kind == TKind::Grey) v = 3 - v;
            uint8_t& d = out[x / 2];
            d = (x & 1) == 0 ? static_cast<uint8_t>(v << 4) : static_cast<uint8_t>(d | v);
          }
        } else {
          // 1, 4 and 8 bits as they are; bits past the last pixel stay clear.
          const size_t rowBytes = (width * p_.bits + 7) / 8;
          const bool flip = invert && p_.kind == TKind::Grey;
          for (size_t i = 0; i < rowBytes; ++i)
            out[i] = flip ? static_cast<uint8_t>(~in[i]) : in[i];
          const size_t usedBits = width * p_.bits % 8;
          if (usedBits != 0) out[rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> usedBits);
        }
        break;
      }
      case TKind::RGB:
        for (size_t x = 0; x < width; ++x) {
          const unsigned a = alphaOf(x);
          for (size_t k = 0; k < 3; ++k)
            out[3 * x + 2 - k] = Put(sample(x, k), a, k);
        }
        break;
      case TKind::CMYK:
        for (size_t x = 0; x < width; ++x) {
          // As our own reader turns CMYK to RGB: 255 - ink - black, at least 0.
          const int black = sample(x, 3);
          const unsigned a = alphaOf(x);
          for (size_t k = 0; k < 3; ++k)
            out[3 * x + 2 - k] =
                Put(static_cast<unsigned>(std::max(255 - sample(x, k) - black, 0)), a, k);
        }
        break;
      case TKind::RGBA:
        break;  // see StoreRGBA
    }
  }

  // A row of the library's RGBA raster, whose alpha is always multiplied in.
  void StoreRGBA(const uint32_t* in, uint8_t* out) const {
    for (size_t x = 0; x < p_.width; ++x) {
      const uint32_t v = in[x];
      const unsigned a = TIFFGetA(v);
      const unsigned rgb[3] = {TIFFGetR(v), TIFFGetG(v), TIFFGetB(v)};
      for (size_t k = 0; k < 3; ++k)
        out[3 * x + 2 - k] =
            a == 255 ? static_cast<uint8_t>(rgb[k]) : Compose(rgb[k], a, Channel(k), true);
    }
  }

 private:
  uint64_t Raw(const uint8_t* in, size_t i) const { return RawSample(in, i, p_.bits); }
  unsigned Channel(size_t k) const {
    return k == 0   ? GetRValue(background_)
           : k == 1 ? GetGValue(background_)
                    : GetBValue(background_);
  }
  uint8_t Put(unsigned v, unsigned alpha, size_t k) const {
    return p_.alpha < 0 ? static_cast<uint8_t>(v) : Compose(v, alpha, Channel(k), p_.premultiplied);
  }

  const TPlan& p_;
  TColor background_;
  unsigned greyBackground_ = 0;
};

// --- Reading the samples ---

enum class TRowsEnd { Done, Aborted };

// Copies `count` bits from the start of `src` to bit `dstBit` of `dst` (bits from the high one).
void CopyBits(const uint8_t* src, uint8_t* dst, uint64_t dstBit, uint64_t count) {
  if (dstBit % 8 == 0) {
    const size_t whole = static_cast<size_t>(count / 8);
    std::memcpy(dst + dstBit / 8, src, whole);
    const unsigned rest = static_cast<unsigned>(count % 8);
    if (rest != 0) {
      const auto mask = static_cast<uint8_t>(0xFF00u >> rest);
      uint8_t& d = dst[dstBit / 8 + whole];
      d = static_cast<uint8_t>((d & ~mask) | (src[whole] & mask));
    }
    return;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const bool set = ((src[i >> 3] >> (7 - (i & 7))) & 1u) != 0;
    const uint64_t at = dstBit + i;
    const auto bit = static_cast<uint8_t>(0x80u >> (at & 7));
    uint8_t& d = dst[at >> 3];
    d = set ? static_cast<uint8_t>(d | bit) : static_cast<uint8_t>(d & ~bit);
  }
}

// Reads the image's rows of samples in order, each contiguous, and hands them to `row(y, bytes)`,
// which answers true to stop. A strip or tile whose data runs past the end of the file ends the
// rows; one whose decoder ran out of data with a warning only (it fills the rest) lets them go
// on; both set `endedEarly`. Any other failure raises the library's error.
template <class TRowSink>
TRowsEnd ReadSampleRows(TLibTiff& t, const TPlan& p, TRowSink row, bool& endedEarly) {
  TIFF* tif = t.get();
  const TClient& c = t.client();
  int errorsBefore = c.errors;
  // True when the rows stop.
  const auto failed = [&](uint32_t strile) {
    endedEarly = true;
    if (c.errors == errorsBefore) return false;
    if (!CutShort(tif, c, strile)) t.FailInLibraryWords();
    return true;
  };
  const uint64_t bytesPerSample = (p.bits + 7u) / 8u;
  const uint64_t rowBytes = (uint64_t{p.width} * p.samples * p.bits + 7) / 8;
  const auto checkBand = [&](uint64_t bytes) {
    if (bytes > kMaxBandBytes) Fail(PGLangStrFmt(msg::OutOfRange, "Strip or tile size"));
  };

  if (!p.tiled && (p.planar == PLANARCONFIG_CONTIG || p.samples == 1)) {
    // Strips of whole pixels: the library decodes them row by row.
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0) t.FailInLibraryWords();
    checkBand(std::max<uint64_t>(static_cast<uint64_t>(lineSize), rowBytes));
    std::vector<uint8_t> line(std::max<uint64_t>(static_cast<uint64_t>(lineSize), rowBytes));
    for (uint32_t y = 0; y < p.height; ++y) {
      errorsBefore = c.errors;
      if (TIFFReadScanline(tif, line.data(), y, 0) < 0 && failed(TIFFComputeStrip(tif, y, 0)))
        return TRowsEnd::Done;
      if (row(y, line.data())) return TRowsEnd::Aborted;
    }
    return TRowsEnd::Done;
  }

  std::vector<uint8_t> band;
  if (!p.tiled) {
    // Strips of one sample each: a band of strips, one of every plane, makes rows of pixels.
    const uint64_t stripSize = TIFFStripSize64(tif);
    const uint64_t planeRowBytes = uint64_t{p.width} * bytesPerSample;
    if (stripSize == 0) t.FailInLibraryWords();
    checkBand(stripSize * p.samples + rowBytes);
    const uint32_t stripsPerPlane = (p.height + p.rowsPerStrip - 1) / p.rowsPerStrip;
    std::vector<std::vector<uint8_t>> planes(p.samples);
    band.resize(static_cast<size_t>(rowBytes));
    for (uint32_t s = 0; s < stripsPerPlane; ++s) {
      const uint32_t y0 = s * p.rowsPerStrip;
      const uint32_t rows = std::min(p.rowsPerStrip, p.height - y0);
      for (uint16_t k = 0; k < p.samples; ++k) {
        std::vector<uint8_t>& plane = planes[k];
        plane.assign(std::max<uint64_t>(stripSize, planeRowBytes * rows), 0);
        const uint32_t strip = k * stripsPerPlane + s;
        errorsBefore = c.errors;
        if (TIFFReadEncodedStrip(tif, strip, plane.data(), static_cast<tmsize_t>(stripSize)) < 0 &&
            failed(strip))
          return TRowsEnd::Done;
      }
      for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t x = 0; x < p.width; ++x)
          for (uint16_t k = 0; k < p.samples; ++k)
            std::memcpy(&band[(uint64_t{x} * p.samples + k) * bytesPerSample],
                        &planes[k][r * planeRowBytes + x * bytesPerSample], bytesPerSample);
        if (row(y0 + r, band.data())) return TRowsEnd::Aborted;
      }
    }
    return TRowsEnd::Done;
  }

  // Tiles: a row of tiles (of every plane) fills a band of rows.
  const uint64_t tileSize = TIFFTileSize64(tif);
  const uint64_t tileRowBytes = TIFFTileRowSize64(tif);
  if (tileSize == 0 || tileRowBytes == 0) t.FailInLibraryWords();
  const bool separate = p.planar == PLANARCONFIG_SEPARATE && p.samples > 1;
  const uint64_t pixelBits = separate ? p.bits : uint64_t{p.bits} * p.samples;
  const uint32_t bandRows = std::min(p.tileLength, p.height);
  checkBand(tileSize + rowBytes * bandRows);
  if (tileRowBytes * std::min(p.tileLength, p.height) > tileSize ||
      (pixelBits * std::min(p.tileWidth, p.width) + 7) / 8 > tileRowBytes)
    Fail(PGLangStrFmt(msg::Invalid, "TileWidth"));
  std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
  band.resize(static_cast<size_t>(rowBytes * bandRows));
  for (uint32_t y0 = 0; y0 < p.height; y0 += std::min(p.tileLength, p.height - y0)) {
    const uint32_t rows = std::min(p.tileLength, p.height - y0);
    std::fill(band.begin(), band.end(), uint8_t{0});
    for (uint32_t x0 = 0; x0 < p.width; x0 += std::min(p.tileWidth, p.width - x0)) {
      const uint32_t cols = std::min(p.tileWidth, p.width - x0);
      for (uint16_t k = 0; k < (separate ? p.samples : 1); ++k) {
        const uint32_t index = TIFFComputeTile(tif, x0, y0, 0, k);
        std::fill(tile.begin(), tile.end(), uint8_t{0});
        errorsBefore = c.errors;
        if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tileSize)) < 0 &&
            failed(index))
          return TRowsEnd::Done;
        for (uint32_t r = 0; r < rows; ++r) {
          const uint8_t* src = &tile[r * tileRowBytes];
          uint8_t* dst = &band[r * rowBytes];
          if (!separate) {
            CopyBits(src, dst, uint64_t{x0} * pixelBits, uint64_t{cols} * pixelBits);
          } else {
            for (uint32_t x = 0; x < cols; ++x)
              std::memcpy(dst + (uint64_t{x0 + x} * p.samples + k) * bytesPerSample,
                          src + x * bytesPerSample, bytesPerSample);
          }
        }
      }
    }
    for (uint32_t r = 0; r < rows; ++r)
      if (row(y0 + r, &band[r * rowBytes])) return TRowsEnd::Aborted;
  }
  return TRowsEnd::Done;
}

// The rows through the library's RGBA interface, a band of strips or tiles at a time.
template <class TRowSink>
TRowsEnd ReadRGBARows(TLibTiff& t, const TPlan& p, TRowSink row, bool& endedEarly) {
  TIFF* tif = t.get();
  TIFFRGBAImage image{};
  char why[1024] = {};
  if (TIFFRGBAImageBegin(&image, tif, 0, why) == 0)
    Fail(why[0] != 0 ? std::string(why) : PGLangStr(msg::UnexpectedEndOfFile));
  struct TEnd {
    TIFFRGBAImage& image;
    ~TEnd() { TIFFRGBAImageEnd(&image); }
  } end{image};
  // Rows as stored, as every other path reads them: the library would otherwise flip some
  // orientations (and only flip, never turn); the windows turn photos themselves.
  image.req_orientation = image.orientation;
  uint32_t bandRows = std::min(p.tiled ? p.tileLength : p.rowsPerStrip, p.height);
  const uint64_t rowBytes = uint64_t{p.width} * 4;
  if (rowBytes * bandRows > kMaxBandBytes) {
    // A band of a part of a strip; 16 rows keep every subsampling whole.
    bandRows = static_cast<uint32_t>(std::max<uint64_t>(kMaxBandBytes / rowBytes / 16 * 16, 16));
    if (rowBytes * bandRows > kMaxBandBytes) Fail(PGLangStrFmt(msg::OutOfRange, "Strip size"));
  }
  std::vector<uint32_t> raster(size_t{p.width} * bandRows);
  for (uint32_t y0 = 0; y0 < p.height; y0 += bandRows) {
    const uint32_t rows = std::min(bandRows, p.height - y0);
    image.row_offset = static_cast<int>(y0);
    image.col_offset = 0;
    const int errorsBefore = t.client().errors;
    if (TIFFRGBAImageGet(&image, raster.data(), p.width, rows) == 0) {
      endedEarly = true;
      if (t.client().errors != errorsBefore) {
        if (!AnyCutShort(tif, t.client(), p)) t.FailInLibraryWords();
        return TRowsEnd::Done;
      }
    }
    for (uint32_t r = 0; r < rows; ++r)
      if (row(y0 + r, &raster[size_t{r} * p.width])) return TRowsEnd::Aborted;
  }
  return TRowsEnd::Done;
}

// The image's background as a colour, as the PNG reader takes it: a stale index reads as black.
TColor CurrentBackground(const TPixelGraphic& graphic) {
  if (graphic.BitCount() != TBitCount::bc24 &&
      graphic.BackGroundValue() >= static_cast<uint32_t>(graphic.PaletteCount()))
    return 0;
  return graphic.BackGroundColor();
}

// Opens the file at image `index`; none when the library does not take it or has no plan for
// the image. An index past the images raises as in our own reader.
std::optional<TPlan> OpenImage(TLibTiff& t, int index, int& imageCount) {
  imageCount = CountImages(t.client());
  if (index < 0 || index >= imageCount) Fail(PGLangStrFmt(msg::Invalid, "Index"));
  if (!t.Open()) return std::nullopt;
  if (index > 0 && TIFFSetDirectory(t.get(), static_cast<tdir_t>(index)) == 0) return std::nullopt;
  return PlanImage(t.get());
}

const char* CompressionName(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return "Uncompr.";
    case COMPRESSION_CCITTRLE:
      return "CCITT 1D";
    case COMPRESSION_CCITTFAX3:
      return "Group 3 F.";
    case COMPRESSION_CCITTFAX4:
      return "Group 4 F.";
    case COMPRESSION_LZW:
      return "LZW";
    case COMPRESSION_OJPEG:
      return "Old JPEG";
    case COMPRESSION_JPEG:
      return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return "Deflate";
    case COMPRESSION_PACKBITS:
      return "PackBits";
    case COMPRESSION_CCITTRLEW:
      return "CCITT 1D W";
    case COMPRESSION_NEXT:
      return "NeXT";
    case COMPRESSION_THUNDERSCAN:
      return "ThunderScan";
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
      return "SGILog";
    case COMPRESSION_PIXARLOG:
      return "PixarLog";
    case COMPRESSION_LZMA:
      return "LZMA";
    case COMPRESSION_ZSTD:
      return "ZSTD";
    case COMPRESSION_WEBP:
      return "WebP";
    default:
      return "";
  }
}

const char* PhotometricName(uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      return "WhiteIsZero";
    case PHOTOMETRIC_MINISBLACK:
      return "BlackIsZero";
    case PHOTOMETRIC_RGB:
      return "RGB";
    case PHOTOMETRIC_PALETTE:
      return "RGB Palette";
    case PHOTOMETRIC_SEPARATED:
      return "CMYK";
    case PHOTOMETRIC_YCBCR:
      return "YCbCr";
    case PHOTOMETRIC_CIELAB:
      return "CIELab";
    case PHOTOMETRIC_ICCLAB:
      return "ICCLab";
    case PHOTOMETRIC_ITULAB:
      return "ITULab";
    case PHOTOMETRIC_LOGL:
      return "LogL";
    case PHOTOMETRIC_LOGLUV:
      return "LogLuv";
    default:
      return "";
  }
}

}  // namespace

bool LibTiffDecodes(uint32_t compression) {
  return compression <= std::numeric_limits<uint16_t>::max() &&
         TIFFIsCODECConfigured(static_cast<uint16_t>(compression)) != 0;
}

bool ReadThroughLibTiff(TStream& stream, TPixelGraphic& graphic, int index) {
  TLibTiff t(stream);
  int imageCount = 1;
  const std::optional<TPlan> plan = OpenImage(t, index, imageCount);
  if (!plan) return false;
  const TPlan& p = *plan;
  CheckSizes(t.get(), p, t.client());

  const TColor background = CurrentBackground(graphic);
  graphic.SetSize(static_cast<int>(p.width), static_cast<int>(p.height), p.format);
  if (p.kind == TKind::Palette) {
    graphic.SetPaletteCount(static_cast<int>(p.palette.size()));
    for (size_t i = 0; i < p.palette.size(); ++i)
      graphic.SetPaletteColor(static_cast<int>(i), p.palette[i]);
  } else if (p.format != TBitCount::bc24) {
    graphic.SetPaletteIdent(p.format == TBitCount::bc1   ? TPaletteIdent::pBlackWhite
                            : p.format == TBitCount::bc8 ? TPaletteIdent::pGray256
                            : p.bits == 2                ? TPaletteIdent::pGray4
                                                         : TPaletteIdent::pGray16);
  }
  // The background is a palette index in grey pictures; set it again for the new palette.
  if (p.alpha >= 0) graphic.SetBackGroundColor(background);

  const TRowStore store(p, background);
  const int height = static_cast<int>(p.height);
  bool endedEarly = false;
  {
    TProgressBracket progress(graphic);
    if (p.kind == TKind::RGBA) {
      ReadRGBARows(
          t, p,
          [&](uint32_t y, const uint32_t* row) {
            store.StoreRGBA(row, graphic.ScanLine(static_cast<int>(y)));
            return graphic.Progress(static_cast<int>(y), height);
          },
          endedEarly);
    } else {
      ReadSampleRows(
          t, p,
          [&](uint32_t y, const uint8_t* row) {
            store.Store(row, graphic.ScanLine(static_cast<int>(y)));
            return graphic.Progress(static_cast<int>(y), height);
          },
          endedEarly);
    }
  }
  if (endedEarly) WarnDataEndedEarly<EPGTIFFileFormatReader>(graphic, "TIFF: ");
  return true;
}

std::optional<TGraphicInfo> InfoThroughLibTiff(TStream& stream, int index) {
  TLibTiff t(stream);
  int imageCount = 1;
  const std::optional<TPlan> plan = OpenImage(t, index, imageCount);
  if (!plan) return std::nullopt;
  uint16_t photometric = plan->photometric;
  TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);

  TGraphicInfo info;
  info.GraphicCount = imageCount;
  info.SubType = TIFFIsBigEndian(t.get()) != 0 ? "M, " : "I, ";
  info.SubType += CompressionName(plan->compression);
  info.SubType += std::string(", ") + PhotometricName(photometric);
  constexpr uint32_t kIntMax = std::numeric_limits<int>::max();
  info.Width = static_cast<int>(std::min(plan->width, kIntMax));
  info.Height = static_cast<int>(std::min(plan->height, kIntMax));
  info.BitsPerPixel = BitsOf(plan->format);
  info.Colors = info.BitsPerPixel > 23 ? "16.7 M" : std::to_string(1u << info.BitsPerPixel);
  return info;
}

}  // namespace orv::tiff
