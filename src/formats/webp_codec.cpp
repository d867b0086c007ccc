// The WebP reader on libwebp: still pictures (lossy, lossless, either with alpha) and the first
// frame of an animation, as 24-bit pictures. Alpha is composed over the image's background
// colour with the rounding libpng uses for PNG files, so both formats show the same pixels.
//
// libwebp reports faults by status codes and never jumps or exits, so no guard is needed around
// its calls; its objects belong to RAII holders.
#include "formats/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/codecs.h"
#include "formats/data_budget.h"
#include "formats/file_options.h"

namespace orv {

namespace {

const char kPrefix[] = "WebP: ";

// Compressed data handed to the incremental decoder at a time: progress and abort are looked at
// between such steps.
constexpr size_t kFeedBytes = 64 * 1024;

// The least a complete file codes, as pixels per byte. cwebp codes a flat picture losslessly in
// about one byte per 24,000 pixels (88 bytes for 1024 x 1024, 704 for 4096 x 4096: a back
// reference of up to 4096 pixels costs a few bits); the budget asks a sixteenth of the bytes this
// bound promises, one byte per 65,536 pixels, which such files hold with room to spare. Files that
// claim a large picture in fewer bytes are refused before any storage is made.
constexpr int64_t kPixelsPerDataByte = 4096;

// The animation decoder keeps two canvases of four bytes per pixel beside our storage; a canvas
// whose working memory would pass the engine's image limit is refused.
constexpr int64_t kAnimationBytesPerPixel = 8;

[[noreturn]] void Fail(const std::string& text) {
  throw EPGWebPFileFormatReader(kPrefix + text);
}

std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
      return PGLangStr(msg::UnexpectedEndOfFile);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return PGLangStr(msg::NotSupportedSubformat);
    case VP8_STATUS_OUT_OF_MEMORY:
      return PGLangStrFmt(msg::Failed, "Memory allocation");
    case VP8_STATUS_BITSTREAM_ERROR:
      return PGLangStrFmt(msg::Invalid, "Bitstream");
    default:
      return PGLangStrFmt(msg::Invalid, "Parameter");
  }
}

// The bytes from the stream position to its end.
std::vector<uint8_t> ReadRest(TStream& stream) {
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(stream.Remaining(), 0)));
  data.resize(stream.Read(data.data(), data.size()));
  return data;
}

// The file's header facts; faults of the header raise.
WebPBitstreamFeatures Features(const std::vector<uint8_t>& data) {
  WebPBitstreamFeatures f;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &f);
  if (status != VP8_STATUS_OK) Fail(StatusText(status));
  if (f.width <= 0 || f.height <= 0) Fail(PGLangStr(msg::WidthOrHeightZero));
  return f;
}

// True when the RIFF header claims more bytes than the file holds.
bool CutShort(const std::vector<uint8_t>& data) {
  if (data.size() < 12) return true;
  const uint32_t riffSize =
      data[4] | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 | uint32_t{data[7]} << 24;
  return uint64_t{riffSize} + 8 > data.size();
}

// Refuses a picture the file cannot stand for before any storage is made.
void CheckBudget(int width, int height, size_t available) {
  const int64_t pixels = int64_t{width} * height;
  if (!DataBacksPicture(static_cast<int64_t>(available), 1, pixels / kPixelsPerDataByte,
                        StorageBytesOf(width, height, 24)))
    Fail(PGLangStr(msg::UnexpectedEndOfFile));
}

// The image's background as a colour; a stale index (a palette that shrank) reads as black.
TColor CurrentBackground(const TPixelGraphic& graphic) {
  if (graphic.BitCount() != TBitCount::bc24 &&
      graphic.BackGroundValue() >= static_cast<uint32_t>(graphic.PaletteCount()))
    return 0;
  return graphic.BackGroundColor();
}

// One channel composed over the background, rounded as libpng's png_composite does.
inline uint8_t Compose(unsigned value, unsigned alpha, unsigned background) {
  const unsigned t = value * alpha + background * (255 - alpha) + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// A row of blue-green-red-alpha pixels composed over `background` into a 24-bit row.
void ComposeRow(const uint8_t* bgra, int width, TColor background, uint8_t* target) {
  const unsigned r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
  for (int x = 0; x < width; ++x, bgra += 4, target += 3) {
    const unsigned a = bgra[3];
    target[0] = Compose(bgra[0], a, b);
    target[1] = Compose(bgra[1], a, g);
    target[2] = Compose(bgra[2], a, r);
  }
}

void SetUpPicture(TPixelGraphic& graphic, int width, int height, TColor background) {
  graphic.SetSize(width, height, TBitCount::bc24);
  graphic.SetPaletteIdent(TPaletteIdent::pTrueColor);
  graphic.SetBackGroundColor(background);
}

struct TIncrementalDecoder {
  explicit TIncrementalDecoder(WebPDecoderConfig& config)
      : decoder(WebPIDecode(nullptr, 0, &config)) {
    if (decoder == nullptr) Fail(PGLangStrFmt(msg::Failed, "WebPIDecode"));
  }
  ~TIncrementalDecoder() { WebPIDelete(decoder); }
  TIncrementalDecoder(const TIncrementalDecoder&) = delete;
  TIncrementalDecoder& operator=(const TIncrementalDecoder&) = delete;

  // Rows finished so far (0 before the decoder has its output).
  int RowsDone() const {
    int lastY = 0;
    return WebPIDecGetRGB(decoder, &lastY, nullptr, nullptr, nullptr) != nullptr ? lastY : 0;
  }

  WebPIDecoder* decoder;
};

// A still picture, decoded step by step so that progress runs and a cut file keeps its rows.
// Opaque pictures land straight in the storage (rows flipped to its bottom-up order); pictures
// with alpha go through a buffer of four bytes per pixel and are composed row by row.
void ReadStill(const std::vector<uint8_t>& data, const WebPBitstreamFeatures& f,
               TPixelGraphic& graphic, TColor background) {
  const int width = f.width, height = f.height;
  CheckBudget(width, height, data.size());
  SetUpPicture(graphic, width, height, background);

  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) Fail(PGLangStrFmt(msg::Failed, "WebPInitDecoderConfig"));
  std::vector<uint8_t> bgra;
  const bool alpha = f.has_alpha != 0;
  WebPRGBABuffer& out = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  if (alpha) {
    bgra.resize(size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height));
    config.output.colorspace = MODE_BGRA;
    out.rgba = bgra.data();
    out.stride = 4 * width;
    out.size = bgra.size();
  } else {
    config.output.colorspace = MODE_BGR;
    out.rgba = graphic.Bits();
    out.stride = static_cast<int>(graphic.RowBytes());
    out.size = static_cast<size_t>(graphic.ImageSize());
    // The storage's first row is the picture's last.
    config.options.flip = 1;
  }

  TIncrementalDecoder d(config);
  TProgressBracket progress(graphic);
  int composed = 0;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  for (size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < data.size();) {
    fed = std::min(data.size(), fed + kFeedBytes);
    status = WebPIUpdate(d.decoder, data.data(), fed);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) Fail(StatusText(status));
    const int done = std::min(d.RowsDone(), height);
    if (alpha)
      for (; composed < done; ++composed)
        ComposeRow(&bgra[size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(composed)],
                   width, background, graphic.ScanLine(composed));
    if (graphic.Progress(done, height)) return;
  }
  if (status == VP8_STATUS_OK) return;
  // The data ended before the picture: keep the rows that came, or refuse a file without any.
  if (d.RowsDone() <= 0) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  progress.End();
  WarnDataEndedEarly<EPGWebPFileFormatReader>(graphic, kPrefix);
}

struct TAnimationDecoder {
  TAnimationDecoder(const std::vector<uint8_t>& data, WEBP_CSP_MODE mode) {
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0)
      Fail(PGLangStrFmt(msg::Failed, "WebPAnimDecoderOptionsInit"));
    options.color_mode = mode;
    options.use_threads = 0;
    const WebPData webpData{data.data(), data.size()};
    decoder = WebPAnimDecoderNew(&webpData, &options);
    if (decoder == nullptr) Fail(PGLangStrFmt(msg::Invalid, "Animation"));
  }
  ~TAnimationDecoder() { WebPAnimDecoderDelete(decoder); }
  TAnimationDecoder(const TAnimationDecoder&) = delete;
  TAnimationDecoder& operator=(const TAnimationDecoder&) = delete;

  WebPAnimDecoder* decoder = nullptr;
};

// The pixels the first frame of an animation covers; 0 when it has none.
int64_t FirstFramePixels(const std::vector<uint8_t>& data) {
  const WebPData webpData{data.data(), data.size()};
  WebPDemuxer* demux = WebPDemux(&webpData);
  if (demux == nullptr) Fail(PGLangStrFmt(msg::Invalid, "Animation"));
  WebPIterator frame;
  int64_t pixels = 0;
  if (WebPDemuxGetFrame(demux, 1, &frame) != 0) {
    pixels = int64_t{frame.width} * frame.height;
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  return pixels;
}

// The first frame of an animation as shown: the canvas after that frame, which starts out
// transparent, composed over the background.
void ReadAnimated(const std::vector<uint8_t>& data, const WebPBitstreamFeatures& f,
                  TPixelGraphic& graphic, TColor background) {
  // The demuxer wants the whole file.
  if (CutShort(data)) Fail(PGLangStr(msg::UnexpectedEndOfFile));
  const int width = f.width, height = f.height;
  if (int64_t{width} * height * kAnimationBytesPerPixel > kMaxImageBytes)
    Fail(PGLangStrFmt(msg::OutOfRange, "Canvas size"));
  // The canvas outside the frames costs the file nothing, so the first frame stands for the
  // picture: a canvas far larger than it is refused as a still picture far larger than its data.
  const int64_t framePixels = FirstFramePixels(data);
  const int64_t canvasPixels = int64_t{width} * height;
  if (!DataBacksPicture(framePixels, 1, canvasPixels, StorageBytesOf(width, height, 24)))
    Fail(PGLangStrFmt(msg::OutOfRange, "Canvas size"));
  CheckBudget(width, height, data.size());
  TAnimationDecoder d(data, MODE_BGRA);
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(d.decoder, &info) == 0 ||
      info.canvas_width != static_cast<uint32_t>(width) ||
      info.canvas_height != static_cast<uint32_t>(height))
    Fail(PGLangStrFmt(msg::Invalid, "Animation"));
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetNext(d.decoder, &canvas, &timestamp) == 0 || canvas == nullptr)
    Fail(PGLangStrFmt(msg::Invalid, "Animation frame"));

  SetUpPicture(graphic, width, height, background);
  TProgressBracket progress(graphic);
  for (int y = 0; y < height; ++y) {
    ComposeRow(canvas + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(y), width,
               background, graphic.ScanLine(y));
    if (graphic.Progress(y, height)) break;
  }
}

// The frames an animation holds (as many as the file has whole, when it is cut short).
int FrameCount(const std::vector<uint8_t>& data) {
  const WebPData webpData{data.data(), data.size()};
  WebPDemuxer* demux = WebPDemuxPartial(&webpData, nullptr);
  if (demux == nullptr) Fail(PGLangStrFmt(msg::Invalid, "Animation"));
  const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  WebPDemuxDelete(demux);
  return static_cast<int>(std::min<uint32_t>(frames, 0x7FFFFFFF));
}

class TWebPFileFormatReader : public TFileFormatReader {
 public:
  TWebPFileFormatReader() : TFileFormatReader("webp", "WebP", "TWebPFileFormatReader", true) {}

  // "RIFF", the container's size, "WEBP".
  bool IsSignature(const TSignature& header) const override {
    return std::memcmp(header.data(), "RIFF", 4) == 0 &&
           std::memcmp(header.data() + 8, "WEBP", 4) == 0;
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::Invalid, "Index"));
    // WebP pictures are sRGB: taken as made for the screen.
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    const TColor background = CurrentBackground(graphic);
    const std::vector<uint8_t> data = ReadRest(stream);
    const WebPBitstreamFeatures f = Features(data);
    if (f.has_animation != 0)
      ReadAnimated(data, f, graphic, background);
    else
      ReadStill(data, f, graphic, background);
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    if (index != 0) Fail(PGLangStrFmt(msg::InvalidValueFor, "Index"));
    const std::vector<uint8_t> data = ReadRest(stream);
    const WebPBitstreamFeatures f = Features(data);
    TGraphicInfo info;
    info.Width = f.width;
    info.Height = f.height;
    info.BitsPerPixel = 24;
    info.Colors = "16.7M";
    info.GraphicCount = 1;  // an animation shows its first frame
    info.SubType = f.has_animation != 0 ? "Animated" : f.format == 2 ? "Lossless" : "Lossy";
    if (f.has_alpha != 0) info.Options = "Alpha";
    if (f.has_animation != 0) {
      const int frames = FrameCount(data);
      info.Options += (info.Options.empty() ? "" : ", ") + std::to_string(frames) +
                      (frames == 1 ? " frame" : " frames");
    }
    return info;
  }
};

}  // namespace

void RegisterWebPFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<TWebPFileFormatReader>());
}

}  // namespace orv
