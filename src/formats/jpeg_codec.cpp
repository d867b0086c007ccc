// JPEG reading and writing through libjpeg (release 6 interface, libjpeg-turbo build).
//
// The library reports errors by calling a routine that must not return. C++ exceptions may not
// pass through its C frames, so our routine longjmps back to the call site, and the exception
// is raised there, after the library structures are released.
#include "formats/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "engine/pixel_graphic.h"
#include "engine/streams.h"
#include "formats/codecs.h"
#include "formats/data_budget.h"
#include "formats/file_options.h"
#include "formats/warnings.h"

namespace orv {

namespace {

// libjpeg-turbo's fast Huffman decoder runs only while the buffer holds at least 512 bytes per
// block of an MCU (3 KB for common colour files), so a small buffer keeps it on the slow path.
constexpr size_t kBufferSize = 64 * 1024;

// The library may buffer a whole progressive image as coefficients; beyond this it fails with
// its own error instead of asking the allocator for whatever a corrupt header claims.
constexpr long kMaxLibraryMemory = static_cast<long>(3 * kMaxImageBytes);

// Every scan of a progressive file walks all blocks of its components, even a scan that brings
// no data, so a small file of thousands of empty scans keeps the decoder busy for minutes.
// Encoders write about ten; elaborate scan scripts stay well under a hundred.
constexpr int kMaxScans = 100;

// A file of several scans is held whole as coefficients (128 bytes a block) before the first
// row comes out. Beyond the size every reader allows without data (kStorageWithoutData) that
// buffer must be backed by data: a complete file codes every block with at least one bit, one
// byte per 1024 bytes of coefficients. (Arithmetic coding can go below that bit, but only for
// pictures that are nearly flat.)
constexpr int64_t kCoefficientBytesPerDataByte = 1024;

[[noreturn]] void Raise(const std::string& text) {
  throw EPGJPGFileFormatReaderWriter("JPG: " + text);
}

enum class TFailure : uint8_t {
  None,
  Library,    // error, or a warning whose action is to raise: `text` holds the library's text
  Cancelled,  // a warning answered with Cancel
  Fault,      // the warning handler itself threw: `fault`
};

// Everything the library's callbacks reach. It lives in the frame that calls the library, so a
// longjmp never skips it.
struct TSession {
  std::jmp_buf jump;
  jpeg_error_mgr err{};
  jpeg_source_mgr source{};
  jpeg_destination_mgr destination{};
  jpeg_progress_mgr progress{};
  TStream* stream = nullptr;
  TPGWarningAction warningAction = TPGWarningAction::pgwaRaise;
  TFailure failure = TFailure::None;
  bool startOfFile = true;
  bool fakeEnd = false;  // the buffer holds the end marker we made up, not stream bytes
  bool progressStarted = false;
  std::exception_ptr fault;
  char text[JMSG_LENGTH_MAX] = {};
  JOCTET buffer[kBufferSize] = {};
};

TSession& SessionOf(j_common_ptr c) {
  return *static_cast<TSession*>(c->client_data);
}
TSession& SessionOf(j_decompress_ptr c) {
  return *static_cast<TSession*>(c->client_data);
}
TSession& SessionOf(j_compress_ptr c) {
  return *static_cast<TSession*>(c->client_data);
}

// --- Error and warning routines ---

// Calls the library's error routine, as its ERREXIT macro does.
void Fail(j_common_ptr c, int code) {
  c->err->msg_code = code;
  c->err->error_exit(c);
}

void Warn(j_common_ptr c, int code) {
  c->err->msg_code = code;
  c->err->emit_message(c, -1);
}

[[noreturn]] void ErrorExit(j_common_ptr c) {
  TSession& s = SessionOf(c);
  c->err->format_message(c, s.text);
  s.failure = TFailure::Library;
  std::longjmp(s.jump, 1);
}

// In a frame of its own, so that its strings are gone before the caller longjmps.
[[gnu::noinline]] TPGWarningOutcome AskAboutWarning(TSession& s) noexcept {
  try {
    return ActOnWarning(s.warningAction, "JPG " + PGLangStr(msg::Warning), s.text);
  } catch (...) {
    s.fault = std::current_exception();
    return TPGWarningOutcome::Raise;
  }
}

void EmitMessage(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace output
  // Like the library's own manager, only the first warning is reported: corrupt data may warn
  // once per block, and nobody wants a box for each.
  const bool first = c->err->num_warnings == 0;
  ++c->err->num_warnings;
  if (!first) return;
  TSession& s = SessionOf(c);
  c->err->format_message(c, s.text);
  switch (AskAboutWarning(s)) {
    case TPGWarningOutcome::GoOn:
      return;
    case TPGWarningOutcome::Cancelled:
      s.failure = TFailure::Cancelled;
      break;
    case TPGWarningOutcome::Raise:
      s.failure = s.fault ? TFailure::Fault : TFailure::Library;
      break;
  }
  std::longjmp(s.jump, 1);
}

// A refusal of our own from inside the library: the text goes into the session in a frame of its
// own, so that its strings are gone before the caller longjmps.
[[gnu::noinline]] void NoteRefusal(TSession& s, int message, const char* subject) noexcept {
  try {
    std::snprintf(s.text, sizeof s.text, "%s", PGLangStrFmt(message, subject).c_str());
  } catch (...) {
    s.text[0] = '\0';
  }
  s.failure = TFailure::Library;
}

void ProgressMonitor(j_common_ptr c) {
  if (!c->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number <= kMaxScans) return;
  TSession& s = SessionOf(c);
  NoteRefusal(s, msg::OutOfRange, "Number of scans");
  std::longjmp(s.jump, 1);
}

[[noreturn]] void RaiseFailure(const TSession& s) {
  if (s.failure == TFailure::Fault) std::rethrow_exception(s.fault);
  if (s.failure == TFailure::Cancelled) Raise(PGLangStr(msg::OperationAborted));
  Raise(s.text);
}

// Runs `body`, which calls the library, with the error routine's jump target set. False when
// the library left through the error or warning routine; the session says why. While a library
// call runs, `body` must hold no object with a destructor: the longjmp would skip it.
template <class Body>
[[gnu::noinline]] bool Guarded(TSession& s, Body&& body) {
  if (setjmp(s.jump) != 0) return false;
  body();
  return true;
}

// --- Stream source ---

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr c) {
  TSession& s = SessionOf(c);
  size_t count = 0;
  bool readFailed = false;
  try {
    count = s.stream->Read(s.buffer, kBufferSize);
  } catch (...) {
    readFailed = true;
  }
  if (readFailed) Fail(reinterpret_cast<j_common_ptr>(c), JERR_FILE_READ);
  if (count == 0) {
    if (s.startOfFile) Fail(reinterpret_cast<j_common_ptr>(c), JERR_INPUT_EMPTY);
    Warn(reinterpret_cast<j_common_ptr>(c), JWRN_JPEG_EOF);
    // An end marker lets the library finish the image with what it has.
    s.buffer[0] = 0xFF;
    s.buffer[1] = JPEG_EOI;
    count = 2;
    s.fakeEnd = true;
  } else {
    s.fakeEnd = false;
  }
  s.source.next_input_byte = s.buffer;
  s.source.bytes_in_buffer = count;
  s.startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr c, long count) {
  if (count <= 0) return;
  TSession& s = SessionOf(c);
  while (count > static_cast<long>(s.source.bytes_in_buffer)) {
    count -= static_cast<long>(s.source.bytes_in_buffer);
    FillInputBuffer(c);
    // Past the end there is nothing to skip; leave the end marker for the library to find.
    if (s.fakeEnd) return;
  }
  s.source.next_input_byte += count;
  s.source.bytes_in_buffer -= static_cast<size_t>(count);
}

// Gives back what was read ahead, so the stream stands right after the image.
void TermSource(j_decompress_ptr c) {
  TSession& s = SessionOf(c);
  if (s.fakeEnd || s.source.bytes_in_buffer == 0) return;
  try {
    s.stream->Seek(-static_cast<int64_t>(s.source.bytes_in_buffer), TSeekOrigin::soCurrent);
  } catch (...) {
    // The image is complete; an unmovable stream only keeps its read-ahead.
  }
}

// --- Stream destination ---

bool WriteBuffer(TSession& s, size_t count) noexcept {
  try {
    s.stream->Write(s.buffer, count);
    return true;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr c) {
  TSession& s = SessionOf(c);
  s.destination.next_output_byte = s.buffer;
  s.destination.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr c) {
  TSession& s = SessionOf(c);
  if (!WriteBuffer(s, kBufferSize)) Fail(reinterpret_cast<j_common_ptr>(c), JERR_FILE_WRITE);
  s.destination.next_output_byte = s.buffer;
  s.destination.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr c) {
  TSession& s = SessionOf(c);
  const size_t count = kBufferSize - s.destination.free_in_buffer;
  if (count > 0 && !WriteBuffer(s, count)) Fail(reinterpret_cast<j_common_ptr>(c), JERR_FILE_WRITE);
}

// --- Library structures with guaranteed release ---

void InitSession(TSession& s, TStream& stream, TPGWarningAction action) {
  s.stream = &stream;
  s.warningAction = action;
  jpeg_std_error(&s.err);
  s.err.error_exit = ErrorExit;
  s.err.emit_message = EmitMessage;
}

class TDecoder {
 public:
  TDecoder(TStream& stream, TPGWarningAction action) {
    InitSession(s, stream, action);
    info.err = &s.err;
    info.client_data = &s;
  }
  ~TDecoder() { jpeg_destroy_decompress(&info); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Creates the library's decompressor, which checks its release and our record size, and
  // attaches the stream. Only inside Guarded.
  void Create() {
    jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    info.client_data = &s;
    info.mem->max_memory_to_use = kMaxLibraryMemory;
    s.source.init_source = InitSource;
    s.source.fill_input_buffer = FillInputBuffer;
    s.source.skip_input_data = SkipInputData;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = TermSource;
    s.source.next_input_byte = nullptr;
    s.source.bytes_in_buffer = 0;
    info.src = &s.source;
    s.progress.progress_monitor = ProgressMonitor;
    info.progress = &s.progress;
  }

  // True when the file is buffered as coefficients before output and what is left of it cannot
  // fill that buffer (see kStorageWithoutData). Only after the header.
  bool LacksDataForCoefficients() {
    if (!jpeg_has_multiple_scans(&info)) return false;
    int64_t coefficients = 0;
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& c = info.comp_info[i];
      const auto roundUp = [](int64_t v, int64_t m) { return (v + m - 1) / m * m; };
      coefficients += roundUp(c.width_in_blocks, c.h_samp_factor) *
                      roundUp(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2 *
                      static_cast<int64_t>(sizeof(JCOEF));
    }
    if (coefficients <= kStorageWithoutData) return false;
    const int64_t data = s.stream->Remaining() + static_cast<int64_t>(s.source.bytes_in_buffer);
    return coefficients > kCoefficientBytesPerDataByte * data;
  }

  TSession s;
  jpeg_decompress_struct info{};
};

class TEncoder {
 public:
  TEncoder(TStream& stream, TPGWarningAction action) {
    InitSession(s, stream, action);
    info.err = &s.err;
    info.client_data = &s;
  }
  ~TEncoder() { jpeg_destroy_compress(&info); }
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;

  void Create() {
    jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(info));
    info.client_data = &s;
    s.destination.init_destination = InitDestination;
    s.destination.empty_output_buffer = EmptyOutputBuffer;
    s.destination.term_destination = TermDestination;
    info.dest = &s.destination;
  }

  TSession s;
  jpeg_compress_struct info{};
};

J_DCT_METHOD DctMethod(TJPEGDCTMethod method) {
  switch (method) {
    case TJPEGDCTMethod::IntegerPrecise:
      return JDCT_ISLOW;
    case TJPEGDCTMethod::IntegerFast:
      return JDCT_IFAST;
    case TJPEGDCTMethod::FloatingPoint:
      return JDCT_FLOAT;
  }
  return JDCT_ISLOW;
}

// The decode scale's denominator: with FastLoad and a size hint, the smallest of 1/8, 1/4, 1/2 that
// leaves the longer side at least twice the hint (a picture made smaller from it keeps its
// detail); 1 otherwise. Sides round up as the library rounds them.
unsigned ScaleDenominator(const TPixelGraphic& graphic, JDIMENSION width, JDIMENSION height) {
  const int hint = graphic.LoadSizeHint();
  if (!graphic.FastLoad() || hint <= 0) return 1;
  const uint64_t longer = std::max(width, height);
  for (const unsigned denominator : {8u, 4u, 2u})
    if ((longer + denominator - 1) / denominator >= 2 * static_cast<uint64_t>(hint))
      return denominator;
  return 1;
}

// Four inks to blue, green, red: each colour is the paper left by its ink times the paper left by
// the black, rounded. Adobe's writers store every ink inverted (255 = none), and nearly every CMYK
// file carries their marker; without it the samples are plain ink amounts.
void InksToBGR(const JSAMPLE* inks, uint8_t* bgr, JDIMENSION width, bool inverted) {
  const unsigned flip = inverted ? 0 : 255;
  for (JDIMENSION x = 0; x < width; ++x, inks += 4, bgr += 3) {
    const unsigned paper = inks[3] ^ flip;
    for (int c = 0; c < 3; ++c)
      bgr[2 - c] = static_cast<uint8_t>(((inks[c] ^ flip) * paper + 127) / 255);
  }
}

std::string ColorsText(int components) {
  switch (components) {
    case 1:
      return "256";
    case 2:
      return "64K";
    case 3:
      return "16.7M";
    case 4:
      return "4294.9M";
    default:
      return "?";
  }
}

std::string ColorSpaceText(J_COLOR_SPACE space) {
  static constexpr const char* kNames[] = {"unknown", "GrayScale", "RGB",
                                           "YCbCr",   "CMYK",      "YCbCrK"};
  const int n = static_cast<int>(space);
  return n >= 0 && n < static_cast<int>(std::size(kNames)) ? kNames[n] : "";
}

// --- Decoding ---

// Decodes image 0 of `stream` with `graphic`'s reading options, warnings and progress events:
// `start(info, gray)` once the output size is known (false stops there), then for each row
// `rowAt(y)` the storage the row goes to and `done(y)` once it is there. Rows of a read that
// stops early are not delivered. Raises the codec's exceptions.
template <class Start, class RowAt, class Done>
void DecodeRows(TStream& stream, TPixelGraphic& graphic, Start start, RowAt rowAt, Done done) {
  TDecoder d(stream, graphic.ReadWarningAction());
  jpeg_decompress_struct& info = d.info;
  // Outside the guarded body: the library's errors jump past its frames without unwinding.
  std::vector<JSAMPLE> inkRow;
  const bool ok = Guarded(d.s, [&] {
    d.Create();
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = ScaleDenominator(graphic, info.image_width, info.image_height);
    info.dct_method = graphic.FastLoad() ? JDCT_IFAST : DctMethod(FileOptions.JPEGReadDCTMethod);
    info.quantize_colors = FALSE;
    info.two_pass_quantize = FALSE;
    info.dither_mode = JDITHER_NONE;
    // Colour rows land in the storage's byte order; CMYK and YCCK come out as CMYK, which each
    // row turns into colours below.
    if (info.out_color_space == JCS_RGB) info.out_color_space = JCS_EXT_BGR;
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (inks) info.out_color_space = JCS_CMYK;
    // Refuse other colour spaces and oversized images before the library decodes anything.
    jpeg_calc_output_dimensions(&info);
    const bool gray = info.output_components == 1;
    if (!gray && info.output_components != (inks ? 4 : 3))
      Raise(PGLangStr(msg::NotSupportedSubformat));
    if (inks) inkRow.resize(size_t{4} * info.output_width);
    // Such a file ends long before its picture would, whatever the warnings say.
    if (d.LacksDataForCoefficients()) Fail(reinterpret_cast<j_common_ptr>(&info), JWRN_JPEG_EOF);
    if (!start(static_cast<const jpeg_decompress_struct&>(info), gray)) return;
    const int height = static_cast<int>(info.output_height);

    jpeg_start_decompress(&info);
    d.s.progressStarted = true;
    graphic.ProgressStart();
    while (info.output_scanline < info.output_height) {
      const int y = static_cast<int>(info.output_scanline);
      JSAMPROW row = inks ? inkRow.data() : rowAt(y);
      if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
      if (inks) InksToBGR(inkRow.data(), rowAt(y), info.output_width, info.saw_Adobe_marker != 0);
      done(y);
      // After an abort the library finds rows missing and fails the read.
      if (graphic.Progress(static_cast<int>(info.output_scanline), height)) break;
    }
    d.s.progressStarted = false;
    graphic.ProgressEnd();
    jpeg_finish_decompress(&info);
  });
  if (!ok) {
    if (d.s.progressStarted) EndProgressAfterFailure(graphic);
    RaiseFailure(d.s);
  }
}

// --- Reader and writer ---

class TJPGFileFormatReader final : public TFileFormatReader {
 public:
  TJPGFileFormatReader(std::string extension, std::string className)
      : TFileFormatReader(std::move(extension), kJPEGDescription, std::move(className),
                          true) {}

  bool IsSignature(const TSignature& header) const override {
    return header[0] == 0xFF && header[1] == 0xD8;
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) Raise(PGLangStrFmt(msg::Invalid, "Index"));
    // JPEG files carry no gamma: they are taken as made for the screen.
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    DecodeRows(
        stream, graphic,
        [&](const jpeg_decompress_struct& info, bool gray) {
          graphic.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                          gray ? TBitCount::bc8 : TBitCount::bc24);
          graphic.SetPaletteIdent(gray ? TPaletteIdent::pGray256 : TPaletteIdent::pTrueColor);
          graphic.SetFileSize(static_cast<int>(info.image_width),
                              static_cast<int>(info.image_height));
          return true;
        },
        [&](int y) { return graphic.ScanLine(y); }, [](int) {});
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Raise(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    TDecoder d(stream, TPGWarningAction::pgwaRaise);
    if (!Guarded(d.s, [&] {
          d.Create();
          jpeg_read_header(&d.info, TRUE);
        }))
      RaiseFailure(d.s);
    const jpeg_decompress_struct& info = d.info;
    TGraphicInfo result;
    result.Width = static_cast<int>(info.image_width);
    result.Height = static_cast<int>(info.image_height);
    result.BitsPerPixel = 8 * info.num_components;
    result.Colors = ColorsText(info.num_components);
    result.SubType = ColorSpaceText(info.jpeg_color_space);
    if (info.progressive_mode) result.SubType += ", Progressive";
    // The misspelling is what users of the program have always seen.
    if (info.saw_Adobe_marker) result.SubType = "Adope, " + result.SubType;
    if (info.saw_JFIF_marker) result.SubType = "JFIF, " + result.SubType;
    return result;
  }
};

class TJPGFileFormatWriter final : public TFileFormatWriter {
 public:
  TJPGFileFormatWriter(std::string extension, std::string className, bool visible)
      : TFileFormatWriter(std::move(extension), kJPEGDescription, std::move(className),
                          visible,
                          {TPGColorResolution::cr256Grays, TPGColorResolution::crTrueColor}) {}

  void Write(TStream& stream, TPixelGraphic& graphic) override {
    graphic.IdentifyPalette();
    const bool gray =
        graphic.BitCount() == TBitCount::bc8 && graphic.PaletteIdent() == TPaletteIdent::pGray256;
    if (!gray && graphic.BitCount() != TBitCount::bc24)
      Raise(PGLangStrFmt(msg::InvalidValueFor, "BitCount"));

    TEncoder e(stream, graphic.ReadWarningAction());
    jpeg_compress_struct& info = e.info;
    const int height = graphic.Height();
    const bool ok = Guarded(e.s, [&] {
      e.Create();
      info.image_width = static_cast<JDIMENSION>(graphic.Width());
      info.image_height = static_cast<JDIMENSION>(height);
      info.input_components = gray ? 1 : 3;
      // Grey rows are palette indices, which the 256-grey palette makes grey levels.
      info.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
      jpeg_set_defaults(&info);
      if (FileOptions.JPEGWriteProgressive) jpeg_simple_progression(&info);
      jpeg_set_quality(&info, FileOptions.JPEGWriteQuality, TRUE);
      info.dct_method = DctMethod(FileOptions.JPEGWriteDCTMethod);

      jpeg_start_compress(&info, TRUE);
      e.s.progressStarted = true;
      graphic.ProgressStart();
      for (int y = 0; y < height; ++y) {
        JSAMPROW row = graphic.ScanLine(y);
        jpeg_write_scanlines(&info, &row, 1);
        graphic.Progress(y + 1, height);  // a half-written file is no use: abort is ignored
      }
      e.s.progressStarted = false;
      graphic.ProgressEnd();
      jpeg_finish_compress(&info);
    });
    if (!ok) {
      if (e.s.progressStarted) EndProgressAfterFailure(graphic);
      RaiseFailure(e.s);
    }
  }
};

}  // namespace

bool ReadJPEGRows(TStream& stream, TPGWarningAction warnings,
                  const std::function<void(int width, int height)>& begin,
                  const std::function<void(int y, const uint8_t* bgr)>& row) {
  // Options, warnings and progress as a reader's picture would have them, but no storage.
  TPixelGraphic options;
  options.SetReadWarningAction(warnings);
  std::vector<uint8_t> buffer;
  bool colour = false;
  DecodeRows(
      stream, options,
      [&](const jpeg_decompress_struct& info, bool gray) {
        colour = !gray;
        if (gray) return false;
        buffer.resize(size_t{3} * info.output_width);
        begin(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
        return true;
      },
      [&](int) { return buffer.data(); }, [&](int y) { row(y, buffer.data()); });
  return colour;
}

void RegisterJPEGFormats(TFormatLists& lists) {
  static constexpr std::pair<const char*, const char*> kReaders[] = {
      {"jpg", "TJPGFileFormatReader"},
      {"jpeg", "TJPEGFileFormatReader"},
      {"jif", "TJIFFileFormatReader"},
  };
  for (const auto& [extension, className] : kReaders)
    lists.readers.push_back(std::make_unique<TJPGFileFormatReader>(extension, className));

  struct WriterRow {
    const char* extension;
    const char* className;
    bool visible;
  };
  static constexpr WriterRow kWriters[] = {
      {"jpg", "TJPGFileFormatWriter", true},
      {"jpeg", "TJPEGFileFormatWriter", false},
      {"jif", "TJIFFileFormatWriter", false},
  };
  for (const WriterRow& w : kWriters)
    lists.writers.push_back(
        std::make_unique<TJPGFileFormatWriter>(w.extension, w.className, w.visible));
}

}  // namespace orv
