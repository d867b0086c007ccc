// PNG reader and writer on top of libpng.
//
// libpng reports fatal errors by longjmp, so every call into it runs inside RunGuarded, whose
// setjmp is the landing point. Callbacks never let a C++ exception cross the library's C
// frames: they copy the text into the context and leave through png_longjmp, and the C++
// exception is raised after the jump, once we are back in our own frames. Code between the
// setjmp and a library call keeps no object with a destructor alive, because the jump would
// skip it. The library structures belong to RAII holders made before the setjmp, so they are
// released on every path.
#include "formats/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/codecs.h"
#include "formats/file_options.h"
#include "formats/warnings.h"

namespace orv {

namespace {

const char kPrefix[] = "PNG: ";

[[noreturn]] void RaisePNG(const std::string& text) {
  throw EPGPNGFileFormatReaderWriter(kPrefix + text);
}

// What the callbacks share with the code that started the library call.
struct TPngContext {
  TStream* stream = nullptr;
  TPGWarningAction warningAction = TPGWarningAction::pgwaRaise;
  // True while RunGuarded's landing point is set; before that a jump would have nowhere to go.
  bool armed = false;
  // The text of the error that ended the library call (library errors are below 200 chars).
  char message[512] = {};
  // An exception thrown by the warning handler, raised again as it was.
  std::exception_ptr pending;

  // `text` may already be this buffer: png_error is called with it.
  void SetMessage(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::min(std::strlen(text), sizeof message - 1);
    std::memmove(message, text, length);
    message[length] = '\0';
  }
  [[noreturn]] void Raise() const {
    if (pending) std::rethrow_exception(pending);
    RaisePNG(message);
  }
};

TPngContext& ContextOf(png_structp png) {
  return *static_cast<TPngContext*>(png_get_error_ptr(png));
}

void ErrorCallback(png_structp png, png_const_charp text) {
  ContextOf(png).SetMessage(text);
  png_longjmp(png, 1);
}

// Asks what to do about a warning; every C++ object of that question lives and dies in here.
TPGWarningOutcome DecideOnWarning(TPngContext& ctx, const char* text) noexcept {
  try {
    const TPGWarningOutcome outcome =
        ActOnWarning(ctx.warningAction, "PNG " + PGLangStr(msg::Warning), text);
    if (outcome == TPGWarningOutcome::Cancelled)
      ctx.SetMessage(PGLangStr(msg::OperationAborted).c_str());
    else if (outcome == TPGWarningOutcome::Raise)
      ctx.SetMessage(text);
    return outcome;
  } catch (...) {
    ctx.pending = std::current_exception();
    return TPGWarningOutcome::Raise;
  }
}

void WarningCallback(png_structp png, png_const_charp text) {
  TPngContext& ctx = ContextOf(png);
  // The only warning before we arm is the library's own version check while it creates the
  // structure; that creation fails by itself, and its failure is what we report.
  if (!ctx.armed) return;
  if (DecideOnWarning(ctx, text) != TPGWarningOutcome::GoOn) png_longjmp(png, 1);
}

// Copies a failure of our stream into the context; the caller then calls png_error with it.
void NoteStreamFailure(TPngContext& ctx) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    ctx.SetMessage(e.what());
  } catch (...) {
    ctx.SetMessage("Stream error");
  }
}

bool ReadFromStream(TPngContext& ctx, png_bytep data, size_t length) noexcept {
  try {
    if (ctx.stream->Read(data, length) == length) return true;
    ctx.SetMessage(PGLangStr(msg::UnexpectedEndOfFile).c_str());
  } catch (...) {
    NoteStreamFailure(ctx);
  }
  return false;
}

void ReadCallback(png_structp png, png_bytep data, size_t length) {
  TPngContext& ctx = *static_cast<TPngContext*>(png_get_io_ptr(png));
  if (!ReadFromStream(ctx, data, length)) png_error(png, ctx.message);
}

bool WriteToStream(TPngContext& ctx, png_bytep data, size_t length) noexcept {
  try {
    ctx.stream->Write(data, length);
    return true;
  } catch (...) {
    NoteStreamFailure(ctx);
    return false;
  }
}

void WriteCallback(png_structp png, png_bytep data, size_t length) {
  TPngContext& ctx = *static_cast<TPngContext*>(png_get_io_ptr(png));
  if (!WriteToStream(ctx, data, length)) png_error(png, ctx.message);
}

// Our streams have nothing to flush; the library's default would treat them as FILE*.
void FlushCallback(png_structp) {}

// Runs `body` with the library's error exit armed. False when the library left through it; a
// C++ exception thrown by our own code in `body` passes through as usual.
template <class Body>
bool RunGuarded(png_structp png, TPngContext& ctx, const Body& body) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    ctx.armed = false;
    return false;
  }
  ctx.armed = true;
  body();
  ctx.armed = false;
  return true;
}

// The largest ancillary chunk read (text, profile); larger ones are skipped with a warning.
constexpr png_alloc_size_t kMaxAncillaryChunk = 8u << 20;

class TPngReadStructs {
 public:
  explicit TPngReadStructs(TPngContext& ctx) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, ErrorCallback, WarningCallback);
    if (png == nullptr) RaisePNG(PGLangStrFmt(msg::Failed, "png_create_read_struct"));
    info = png_create_info_struct(png);
    if (info == nullptr) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      RaisePNG(PGLangStrFmt(msg::Failed, "png_create_info_struct"));
    }
    png_set_read_fn(png, &ctx, ReadCallback);
    // A text or profile chunk can claim 2 GB in a file of a few bytes, and the library would
    // clear that much memory before it finds the data missing; such chunks are skipped.
    png_set_chunk_malloc_max(png, kMaxAncillaryChunk);
  }
  ~TPngReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
  TPngReadStructs(const TPngReadStructs&) = delete;
  TPngReadStructs& operator=(const TPngReadStructs&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

class TPngWriteStructs {
 public:
  explicit TPngWriteStructs(TPngContext& ctx) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, ErrorCallback, WarningCallback);
    if (png == nullptr) RaisePNG(PGLangStrFmt(msg::Failed, "png_create_write_struct"));
    info = png_create_info_struct(png);
    if (info == nullptr) {
      png_destroy_write_struct(&png, nullptr);
      RaisePNG(PGLangStrFmt(msg::Failed, "png_create_info_struct"));
    }
    png_set_write_fn(png, &ctx, WriteCallback, FlushCallback);
  }
  ~TPngWriteStructs() { png_destroy_write_struct(&png, &info); }
  TPngWriteStructs(const TPngWriteStructs&) = delete;
  TPngWriteStructs& operator=(const TPngWriteStructs&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// --- Reading ---

// A sample of `depth` bits scaled to 8 bits.
uint8_t SampleTo8(unsigned value, int depth) {
  if (depth >= 8) return static_cast<uint8_t>(value >> (depth - 8));
  const unsigned top = (1u << depth) - 1;
  return static_cast<uint8_t>((value & top) * 255 / top);
}

// The colour of a bKGD chunk. The chunk holds samples at the file's depth (palette files get
// the entry's 8-bit colour from the library), so 16-bit samples give their high bytes.
TColor BackgroundChunkColor(const png_color_16& c, int colorType, int depth) {
  if (colorType == PNG_COLOR_TYPE_PALETTE) return RGB(c.red, c.green, c.blue);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) return Gray(SampleTo8(c.gray, depth));
  return RGB(SampleTo8(c.red, depth), SampleTo8(c.green, depth), SampleTo8(c.blue, depth));
}

// The background handed to the library for composition. Without expansion libpng takes it in
// the file's own sample depth (8 bits for palette entries) and keeps only the low bits of each
// field, so the colour goes in at that depth; grey is the mean of the three channels. 16-bit
// samples are the 8-bit value x 256: libpng 1.6 multiplies them by 257 when it strips to 8 bits,
// which keeps such a value intact and would corrupt one with a non-zero low byte.
png_color_16 CompositionBackground(TColor color, int colorType, int depth) {
  const int sampleDepth = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : depth;
  const auto atDepth = [sampleDepth](unsigned v) {
    return static_cast<png_uint_16>(sampleDepth >= 16  ? v * 256
                                    : sampleDepth >= 8 ? v
                                                       : v >> (8 - sampleDepth));
  };
  const unsigned r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  png_color_16 bg{};
  bg.red = atDepth(r);
  bg.green = atDepth(g);
  bg.blue = atDepth(b);
  bg.gray = atDepth((r + g + b) / 3);
  return bg;
}

// The image's background as a colour; a stale index (a palette that shrank) reads as black.
TColor CurrentBackground(const TPixelGraphic& graphic) {
  if (graphic.BitCount() != TBitCount::bc24 &&
      graphic.BackGroundValue() >= static_cast<uint32_t>(graphic.PaletteCount()))
    return 0;
  return graphic.BackGroundColor();
}

// The 2-bit samples read into a 4-bit row, packed four to a byte from its start, spread to one
// sample per nibble. Working from the right end never overwrites a sample not yet moved.
void ExpandTwoToFourBits(uint8_t* row, int width) {
  for (int x = width - 1; x >= 0; --x) {
    const int shift = 6 - 2 * (x & 3);
    const uint8_t v = static_cast<uint8_t>((row[x >> 2] >> shift) & 3);
    uint8_t& dst = row[x >> 1];
    dst = (x & 1) == 0 ? static_cast<uint8_t>((dst & 0x0F) | (v << 4))
                       : static_cast<uint8_t>((dst & 0xF0) | v);
  }
}

// Results of the guarded part of Read that the code after it needs.
struct TReadState {
  bool progressStarted = false;
  bool progressEnded = false;
};

// What a walk over the chunk headers before the image data finds.
struct TChunkWalk {
  png_uint_32 present = 0;  // the ancillary chunks, as the library's PNG_INFO_ flags
  bool cutShort = false;    // a chunk claims more bytes than the file has left
};

// The ancillary chunks a file holds before its image data. The library's own flags cannot tell:
// it reports gAMA and cHRM as present when it derives them from an sRGB or iCCP chunk. The walk
// reads chunk headers only and puts the stream back. It also finds a chunk that claims more than
// the file holds: the library would reserve and clear that much (up to 2 GB) before it finds
// the bytes missing, and no image data can follow such a chunk anyway.
TChunkWalk ChunksBeforeImageData(TStream& stream) {
  static constexpr struct {
    char type[5];
    png_uint_32 flag;
  } kKnown[] = {{"gAMA", PNG_INFO_gAMA}, {"sBIT", PNG_INFO_sBIT}, {"cHRM", PNG_INFO_cHRM},
                {"PLTE", PNG_INFO_PLTE}, {"tRNS", PNG_INFO_tRNS}, {"bKGD", PNG_INFO_bKGD},
                {"hIST", PNG_INFO_hIST}, {"pHYs", PNG_INFO_pHYs}, {"oFFs", PNG_INFO_oFFs},
                {"tIME", PNG_INFO_tIME}, {"sRGB", PNG_INFO_sRGB}, {"iCCP", PNG_INFO_iCCP}};
  const int64_t start = stream.Position();
  TChunkWalk walk;
  png_uint_32& present = walk.present;
  try {
    uint8_t header[8];
    if (stream.Read(header, 8) == 8) {
      // A chunk is at least 12 bytes, so the walk ends within the stream's size.
      while (stream.Read(header, 8) == 8) {
        const uint32_t length =
            static_cast<uint32_t>(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu) break;
        for (const auto& known : kKnown)
          if (type == known.type) present |= known.flag;
        if (stream.Position() + int64_t{length} + 4 > stream.Size()) {
          walk.cutShort = true;
          break;
        }
        stream.Seek(int64_t{length} + 4, TSeekOrigin::soCurrent);
      }
    }
  } catch (const EPixelGraphic&) {
    // The library reports a broken file in its own words.
  }
  stream.SetPosition(start);
  return walk;
}

// The part of Read that calls the library. Nothing here may own memory across a library call.
void ReadImage(png_structp png, png_infop info, TPixelGraphic& graphic, TColor imageBackground,
               png_uint_32 chunksInFile, TReadState& state) {
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const int channels = png_get_channels(png, info);

  TBitCount format = TBitCount::bc8;
  bool expandTwoBits = false;
  if (channels > 2) {
    format = TBitCount::bc24;
  } else if (depth == 1) {
    format = TBitCount::bc1;
  } else if (depth == 2) {
    format = TBitCount::bc4;
    expandTwoBits = true;
  } else if (depth == 4) {
    format = TBitCount::bc4;
  }

  // Copied before any transformation is set up: composing a tRNS palette file makes libpng
  // rewrite its own palette, while the image keeps the entries the file stores.
  std::array<png_color, PNG_MAX_PALETTE_LENGTH> palette{};
  int paletteCount = 0;
  const bool isPalette = colorType == PNG_COLOR_TYPE_PALETTE;
  if (isPalette && format != TBitCount::bc24) {
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &paletteCount) != 0 && entries != nullptr) {
      if (paletteCount > PNG_MAX_PALETTE_LENGTH) paletteCount = PNG_MAX_PALETTE_LENGTH;
      std::memcpy(palette.data(), entries, sizeof(png_color) * static_cast<size_t>(paletteCount));
    } else {
      paletteCount = 0;
    }
  }

  bool useFileBackground = false;
  TColor fileBackground = 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0 || (colorType & PNG_COLOR_MASK_ALPHA) != 0) {
    png_color_16p chunk = nullptr;
    if (FileOptions.PNGUseBackground && png_get_bKGD(png, info, &chunk) != 0 && chunk != nullptr) {
      useFileBackground = true;
      fileBackground = BackgroundChunkColor(*chunk, colorType, depth);
      const png_color_16 bg = CompositionBackground(fileBackground, colorType, depth);
      png_set_background(png, &bg, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
    } else {
      const png_color_16 bg = CompositionBackground(imageBackground, colorType, depth);
      png_set_background(png, &bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
  }

  graphic.SetImageGamma(FileOptions.ScreenGamma);
  // Only a gAMA chunk of the file's own counts; an sRGB chunk alone leaves the picture as is.
  double fileGamma = 0;
  if ((chunksInFile & PNG_INFO_gAMA) != 0 && png_get_gAMA(png, info, &fileGamma) != 0 &&
      fileGamma > 0)
    graphic.SetImageGamma(1.0L / fileGamma);

  if (depth == 16) png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) != 0 && !isPalette) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Rows go straight into storage, so a row the library makes longer than ours is refused.
  const int64_t ourRowBytes = (int64_t{BitsOf(format)} * width + 31) / 32 * 4;
  if (static_cast<int64_t>(png_get_rowbytes(png, info)) > ourRowBytes)
    RaisePNG(PGLangStrFmt(msg::InvalidCountOfBytesInRow, "0"));  // the first row already overflows

  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  graphic.SetSize(w, h, format);
  if (format != TBitCount::bc24) {
    if (isPalette) {
      graphic.SetPaletteCount(0);
      graphic.SetPaletteCount(paletteCount);
      for (int i = 0; i < graphic.PaletteCount(); ++i) {
        const png_color& c = palette[static_cast<size_t>(i)];
        graphic.SetPaletteColor(i, RGB(c.red, c.green, c.blue));
      }
    } else {
      graphic.SetPaletteIdent(depth == 1   ? TPaletteIdent::pBlackWhite
                              : depth == 2 ? TPaletteIdent::pGray4
                              : depth == 4 ? TPaletteIdent::pGray16
                                           : TPaletteIdent::pGray256);
    }
  }
  // The background is a palette index in palette images; set it again for the new palette.
  if (graphic.PaletteCount() > 0 || format == TBitCount::bc24)
    graphic.SetBackGroundColor(useFileBackground ? fileBackground : imageBackground);

  graphic.ProgressStart();
  state.progressStarted = true;
  bool aborted = false;
  if (w > 0 && h > 0) {
    for (int pass = 0; pass < passes && !aborted; ++pass) {
      for (int n = 0; n < h; ++n) {
        png_read_row(png, graphic.ScanLine(n), nullptr);
        if (graphic.Progress(n + h * pass, h * passes)) {
          aborted = true;
          break;
        }
      }
    }
  }
  if (expandTwoBits && !aborted)
    for (int n = 0; n < h; ++n)
      ExpandTwoToFourBits(graphic.ScanLine(n), w);

  state.progressEnded = true;
  graphic.ProgressEnd();
  if (!aborted) png_read_end(png, info);
}

// Header facts gathered under the guard; texts are made from them afterwards.
struct THeaderFacts {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0, channels = 0;
  png_uint_32 valid = 0;
};

void ReadHeader(png_structp png, png_infop info, png_uint_32 chunksInFile, THeaderFacts& facts) {
  png_read_info(png, info);
  png_get_IHDR(png, info, &facts.width, &facts.height, &facts.depth, &facts.colorType,
               &facts.interlace, nullptr, nullptr);
  facts.channels = png_get_channels(png, info);
  // Named are the chunks that are in the file and that the library took.
  facts.valid = png_get_valid(png, info, ~png_uint_32{0}) & chunksInFile;
}

std::string ColorsText(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return "2";
    case 2:
      return "4";
    case 4:
      return "16";
    case 8:
      return "256";
    case 16:
      return "64K?";
    case 24:
      return "16.7M";
    case 32:
      return "16.7M?";
    default:
      return "?";
  }
}

// --- Writing ---

// From this many pixels on, true-colour and grey pictures are deflated with run-length matches
// only (a 512 x 512 picture).
constexpr uint64_t kRunLengthFromPixels = 512 * 512;

struct TWriteSetup {
  png_uint_32 width = 0, height = 0;
  int depth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  std::array<png_color, PNG_MAX_PALETTE_LENGTH> palette{};
  int paletteCount = 0;
  bool writeGamma = false;
  double gamma = 0;
};

void WriteImage(png_structp png, png_infop info, TPixelGraphic& graphic, const TWriteSetup& s) {
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Photos: zlib's match search costs most of the write and finds little that run-length coding
  // after the row filters does not. Palette pictures (line art) and small pictures, where the
  // search costs little and finds more, keep the default. Filtering and compression level stay
  // the library's defaults.
  const bool photo =
      s.colorType == PNG_COLOR_TYPE_RGB || (s.colorType == PNG_COLOR_TYPE_GRAY && s.depth == 8);
  if (photo && uint64_t{s.width} * s.height >= kRunLengthFromPixels)
    png_set_compression_strategy(png, Z_RLE);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, s.palette.data(), s.paletteCount);
  if (s.writeGamma) png_set_gAMA(png, info, s.gamma);
  png_write_info(png, info);
  if (s.colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);

  graphic.ProgressStart();
  const int h = static_cast<int>(s.height);
  for (int row = 0; row < h; ++row) {
    png_write_row(png, graphic.ScanLine(row));
    graphic.Progress(row, h - 1);  // a half-written file is worse than a slow one
  }
  graphic.ProgressEnd();
  png_write_end(png, info);
}

// --- The format objects ---

class TPNGFileFormatReader : public TFileFormatReader {
 public:
  TPNGFileFormatReader()
      : TFileFormatReader("png", "Portable Network Graphics", "TPNGFileFormatReader", true) {}

  bool IsSignature(const TSignature& header) const override {
    static constexpr uint8_t kSig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return std::memcmp(header.data(), kSig, sizeof kSig) == 0;
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) RaisePNG(PGLangStrFmt(msg::Invalid, "Index"));
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    TPngContext ctx;
    ctx.stream = &stream;
    ctx.warningAction = graphic.ReadWarningAction();
    TPngReadStructs structs(ctx);
    const TColor imageBackground = CurrentBackground(graphic);
    const TChunkWalk walk = ChunksBeforeImageData(stream);
    if (walk.cutShort) RaisePNG(PGLangStr(msg::UnexpectedEndOfFile));
    const png_uint_32 chunksInFile = walk.present;
    TReadState state;
    bool finished = false;
    try {
      finished = RunGuarded(structs.png, ctx, [&] {
        ReadImage(structs.png, structs.info, graphic, imageBackground, chunksInFile, state);
      });
    } catch (...) {
      EndProgressAfterFailure(graphic, state);
      throw;
    }
    if (!finished) {
      EndProgressAfterFailure(graphic, state);
      ctx.Raise();
    }
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) RaisePNG(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    TPngContext ctx;
    ctx.stream = &stream;
    ctx.warningAction = TPGWarningAction::pgwaRaise;
    TPngReadStructs structs(ctx);
    const TChunkWalk walk = ChunksBeforeImageData(stream);
    if (walk.cutShort) RaisePNG(PGLangStr(msg::UnexpectedEndOfFile));
    const png_uint_32 chunksInFile = walk.present;
    THeaderFacts f;
    if (!RunGuarded(structs.png, ctx,
                    [&] { ReadHeader(structs.png, structs.info, chunksInFile, f); }))
      ctx.Raise();

    TGraphicInfo info;
    info.SubType = (f.colorType & PNG_COLOR_MASK_PALETTE) != 0 ? "palette"
                   : (f.colorType & PNG_COLOR_MASK_COLOR) != 0 ? "RGB"
                                                               : "GrayScale";
    if ((f.colorType & PNG_COLOR_MASK_ALPHA) != 0) info.SubType += ", alpha";
    if (f.interlace == PNG_INTERLACE_ADAM7) info.SubType += ", interlaced";

    static constexpr struct {
      png_uint_32 flag;
      const char* name;
    } kChunks[] = {
        {PNG_INFO_gAMA, "gama"}, {PNG_INFO_sBIT, "sbit"}, {PNG_INFO_cHRM, "chrm"},
        {PNG_INFO_PLTE, "plte"}, {PNG_INFO_tRNS, "trns"}, {PNG_INFO_bKGD, "bkgd"},
        {PNG_INFO_hIST, "hist"}, {PNG_INFO_pHYs, "phys"}, {PNG_INFO_oFFs, "offs"},
        {PNG_INFO_tIME, "time"},
    };
    for (const auto& chunk : kChunks) {
      if ((f.valid & chunk.flag) == 0) continue;
      info.Options += info.Options.empty() ? "(" : ", ";
      info.Options += chunk.name;
    }
    if (!info.Options.empty()) info.Options += ")";

    info.Width = static_cast<int>(f.width);
    info.Height = static_cast<int>(f.height);
    info.BitsPerPixel = f.depth * f.channels;
    info.Colors = ColorsText(info.BitsPerPixel);
    info.GraphicCount = 1;
    return info;
  }

 private:
  static void EndProgressAfterFailure(TPixelGraphic& graphic, const TReadState& state) {
    if (state.progressStarted && !state.progressEnded) orv::EndProgressAfterFailure(graphic);
  }
};

class TPNGFileFormatWriter : public TFileFormatWriter {
 public:
  TPNGFileFormatWriter()
      : TFileFormatWriter("png", "Portable Network Graphics", "TPNGFileFormatWriter", true,
                          TPGColorResolutions::All()) {}

  void Write(TStream& stream, TPixelGraphic& graphic) override {
    TPngContext ctx;
    ctx.stream = &stream;
    ctx.warningAction = graphic.ReadWarningAction();
    TPngWriteStructs structs(ctx);

    TWriteSetup s;
    s.width = static_cast<png_uint_32>(graphic.Width());
    s.height = static_cast<png_uint_32>(graphic.Height());
    if (graphic.BitCount() == TBitCount::bc24) {
      s.depth = 8;
      s.colorType = PNG_COLOR_TYPE_RGB;
    } else {
      s.depth = graphic.BitCountNum();
      if (graphic.PaletteIdent() == TPaletteIdent::pGray256) {
        s.colorType = PNG_COLOR_TYPE_GRAY;
      } else {
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.paletteCount = std::min(graphic.PaletteCount(), PNG_MAX_PALETTE_LENGTH);
        for (int i = 0; i < s.paletteCount; ++i) {
          const TColor c = graphic.PaletteColors(i);
          s.palette[static_cast<size_t>(i)] = {GetRValue(c), GetGValue(c), GetBValue(c)};
        }
      }
    }
    s.writeGamma = FileOptions.WriteGamma;
    if (s.writeGamma) s.gamma = static_cast<double>(1.0L / graphic.ImageGamma());

    if (!RunGuarded(structs.png, ctx, [&] { WriteImage(structs.png, structs.info, graphic, s); }))
      ctx.Raise();
  }
};

}  // namespace

void RegisterPNGFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TPNGFileFormatReader>());
  lists.writers.push_back(std::make_unique<TPNGFileFormatWriter>());
}

}  // namespace orv
