// The HEIF reader on libheif: HEIC (HEVC) and AVIF (AV1) pictures as 24-bit images. Image 0 is
// the file's primary image, the others follow in the file's order of top-level images. Alpha is
// composed over the image's background colour with the rounding libpng uses for PNG files;
// samples of more than 8 bits are brought to 8 bits by libheif.
//
// libheif reports faults as heif_error values and never jumps or exits; its objects belong to
// RAII holders. The whole file is read into memory and handed to libheif without a copy.
#include "formats/heif_codec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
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

const char kPrefix[] = "HEIF: ";

// libheif refuses pictures of more than this squared pixels (its limit is set as a side), the
// largest a WebP file can hold too: decoding keeps the coded planes and libheif's interleaved copy
// beside our storage, so the whole stays within a few times the engine's image limit.
constexpr int kMaxSide = 16384;

// The least a complete file codes, as pixels per byte. A flat AVIF picture codes almost nothing
// but its container (395 bytes for 4096 x 4096, 328 for 2048 x 2048), a flat HEIC picture about
// 4,000 pixels per byte; the bound refuses only files far too short for what they claim.
constexpr int64_t kPixelsPerDataByte = 65536;

// The major brands of HEIF and AVIF files. Only the major brand fits in the 17 bytes the format
// lists show a reader (the compatible brands start at byte 16), so a file whose major brand is
// some other one is not taken by its content.
constexpr const char* kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                   "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

[[noreturn]] void Fail(const std::string& text) {
  throw EPGHEIFFileFormatReader(kPrefix + text);
}

void Check(const heif_error& error) {
  if (error.code == heif_error_Ok) return;
  if (error.code == heif_error_Memory_allocation_error)
    Fail(PGLangStrFmt(msg::Failed, "Memory allocation"));
  // libheif's texts may end in a line break.
  std::string text = error.message != nullptr ? error.message : "";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
    text.pop_back();
  Fail(!text.empty() ? text : PGLangStrFmt(msg::Failed, "libheif"));
}

// libheif wants to be started once before use (its codec plugins register there); it stays
// started for the program's run.
void StartLibrary() {
  static const bool started = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)started;
}

std::vector<uint8_t> ReadRest(TStream& stream) {
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(stream.Remaining(), 0)));
  data.resize(stream.Read(data.data(), data.size()));
  return data;
}

uint32_t BE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t BE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t{static_cast<uint8_t>(s[0])} << 24 | uint32_t{static_cast<uint8_t>(s[1])} << 16 |
         uint32_t{static_cast<uint8_t>(s[2])} << 8 | static_cast<uint8_t>(s[3]);
}

// How an item's pixels are coded, as far as we tell them apart.
enum class TCoding { HEVC, AV1 };

// The item types of the file's 'meta' box and the first image each derived item ('grid', 'iovl',
// 'iden') is made from. libheif 1.15 does not tell an image's coding, and the picture's SubType
// and the check for a missing decoder need it. A box that does not parse ends the walk: libheif
// judges the file.
class TItemTypes {
 public:
  explicit TItemTypes(const std::vector<uint8_t>& data) : data_(data) {
    size_t pos = 0;
    TBox box;
    while (Next(pos, data_.size(), box)) {
      if (box.type == FourCC("ftyp") && box.end - box.body >= 4)
        majorBrand_ = BE32(&data_[box.body]);
      if (box.type == FourCC("meta")) {
        Meta(box);
        break;
      }
    }
  }

  TCoding CodingOf(uint32_t id) const {
    for (int depth = 0; depth < 8; ++depth) {
      const auto type = types_.find(id);
      if (type == types_.end()) break;
      if (type->second == FourCC("hvc1")) return TCoding::HEVC;
      if (type->second == FourCC("av01")) return TCoding::AV1;
      const auto source = derivedFrom_.find(id);
      if (source == derivedFrom_.end()) break;
      id = source->second;
    }
    // Without item facts the file's brand tells.
    if (majorBrand_ == FourCC("avif") || majorBrand_ == FourCC("avis")) return TCoding::AV1;
    return TCoding::HEVC;
  }

 private:
  struct TBox {
    uint32_t type = 0;
    size_t body = 0, end = 0;
  };

  bool Next(size_t& pos, size_t end, TBox& box) const {
    if (end < pos || end - pos < 8) return false;
    uint64_t size = BE32(&data_[pos]);
    size_t header = 8;
    if (size == 1) {
      if (end - pos < 16) return false;
      size = uint64_t{BE32(&data_[pos + 8])} << 32 | BE32(&data_[pos + 12]);
      header = 16;
    } else if (size == 0) {
      size = end - pos;
    }
    if (size < header || size > end - pos) return false;
    box.type = BE32(&data_[pos + 4]);
    box.body = pos + header;
    box.end = pos + static_cast<size_t>(size);
    pos = box.end;
    return true;
  }

  void Meta(const TBox& meta) {
    size_t pos = meta.body + 4;  // version and flags
    TBox box;
    while (Next(pos, meta.end, box)) {
      if (box.type == FourCC("iinf")) Infos(box);
      if (box.type == FourCC("iref")) References(box);
    }
  }

  void Infos(const TBox& iinf) {
    if (iinf.end - iinf.body < 6) return;
    size_t pos = iinf.body + (data_[iinf.body] == 0 ? 6 : 8);
    TBox box;
    while (Next(pos, iinf.end, box)) {
      if (box.type != FourCC("infe") || box.end - box.body < 4) continue;
      const uint8_t version = data_[box.body];
      if (version < 2) continue;  // no item type before version 2
      const size_t idBytes = version == 2 ? 2 : 4;
      if (box.end - box.body < 4 + idBytes + 2 + 4) continue;
      const uint8_t* p = &data_[box.body + 4];
      const uint32_t id = idBytes == 2 ? BE16(p) : BE32(p);
      types_.emplace(id, BE32(p + idBytes + 2));
    }
  }

  void References(const TBox& iref) {
    if (iref.end - iref.body < 4) return;
    const size_t idBytes = data_[iref.body] == 0 ? 2 : 4;
    size_t pos = iref.body + 4;
    TBox box;
    while (Next(pos, iref.end, box)) {
      if (box.type != FourCC("dimg") || box.end - box.body < 2 * idBytes + 2) continue;
      const uint8_t* p = &data_[box.body];
      const auto id = [&](const uint8_t* at) { return idBytes == 2 ? BE16(at) : BE32(at); };
      if (BE16(p + idBytes) > 0) derivedFrom_.emplace(id(p), id(p + idBytes + 2));
    }
  }

  const std::vector<uint8_t>& data_;
  uint32_t majorBrand_ = 0;
  std::map<uint32_t, uint32_t> types_;
  std::map<uint32_t, uint32_t> derivedFrom_;
};

struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TOptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using THandle = std::unique_ptr<heif_image_handle, THandleRelease>;

// A file read into memory and opened by libheif, with its top-level images in our order.
class THeifFile {
 public:
  explicit THeifFile(TStream& stream) : data_(ReadRest(stream)), items_(data_) {
    StartLibrary();
    context_.reset(heif_context_alloc());
    if (!context_) Fail(PGLangStrFmt(msg::Failed, "heif_context_alloc"));
    heif_context_set_maximum_image_size_limit(context_.get(), kMaxSide);
    Check(heif_context_read_from_memory_without_copy(context_.get(), data_.data(), data_.size(),
                                                     nullptr));
    heif_item_id primary = 0;
    Check(heif_context_get_primary_image_ID(context_.get(), &primary));
    const int count = heif_context_get_number_of_top_level_images(context_.get());
    std::vector<heif_item_id> all(static_cast<size_t>(std::max(count, 0)));
    all.resize(static_cast<size_t>(std::max(
        0, heif_context_get_list_of_top_level_image_IDs(context_.get(), all.data(), count))));
    ids_.push_back(primary);
    for (heif_item_id id : all)
      if (id != primary) ids_.push_back(id);
  }

  int Count() const { return static_cast<int>(ids_.size()); }
  heif_item_id Id(int index) const { return ids_[static_cast<size_t>(index)]; }

  THandle Image(int index) const {
    if (index < 0 || index >= Count()) Fail(PGLangStrFmt(msg::OutOfRange, "Index"));
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_image_handle(context_.get(), Id(index), &handle));
    if (handle == nullptr) Fail(PGLangStrFmt(msg::Failed, "heif_context_get_image_handle"));
    return THandle(handle);
  }

  TCoding Coding(int index) const { return items_.CodingOf(Id(index)); }
  size_t Bytes() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
  TItemTypes items_;
  std::unique_ptr<heif_context, TContextFree> context_;
  std::vector<heif_item_id> ids_;
};

// Refuses a picture the file cannot stand for before any storage is made.
void CheckBudget(int width, int height, size_t available) {
  if (width <= 0 || height <= 0) Fail(PGLangStr(msg::WidthOrHeightZero));
  const int64_t pixels = int64_t{width} * height;
  if (!DataBacksPicture(static_cast<int64_t>(available), 1, pixels / kPixelsPerDataByte,
                        StorageBytesOf(width, height, 24)))
    Fail(PGLangStr(msg::UnexpectedEndOfFile));
}

// A missing codec plugin is said by name rather than left to the decoder's general message.
void CheckDecoder(TCoding coding) {
  if (coding == TCoding::AV1 && heif_have_decoder_for_format(heif_compression_AV1) == 0)
    Fail(PGLangStr(msg::NotSupportedSubformat) + " (no AV1 decoder installed)");
  if (coding == TCoding::HEVC && heif_have_decoder_for_format(heif_compression_HEVC) == 0)
    Fail(PGLangStr(msg::NotSupportedSubformat) + " (no HEVC decoder installed)");
}

TColor CurrentBackground(const TPixelGraphic& graphic) {
  if (graphic.BitCount() != TBitCount::bc24 &&
      graphic.BackGroundValue() >= static_cast<uint32_t>(graphic.PaletteCount()))
    return 0;
  return graphic.BackGroundColor();
}

// One channel over the background, rounded as libpng's png_composite does. A premultiplied
// sample already holds value x alpha / 255.
inline uint8_t Compose(unsigned value, unsigned alpha, unsigned background, bool premultiplied) {
  const unsigned t =
      (premultiplied ? value * 255 : value * alpha) + background * (255 - alpha) + 128;
  return static_cast<uint8_t>(std::min(255u, (t + (t >> 8)) >> 8));
}

void StoreRow(const uint8_t* rgb, int width, bool alpha, bool premultiplied, TColor background,
              uint8_t* target) {
  if (!alpha) {
    for (int x = 0; x < width; ++x, rgb += 3, target += 3) {
      target[0] = rgb[2];
      target[1] = rgb[1];
      target[2] = rgb[0];
    }
    return;
  }
  const unsigned r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
  for (int x = 0; x < width; ++x, rgb += 4, target += 3) {
    const unsigned a = rgb[3];
    target[0] = Compose(rgb[2], a, b, premultiplied);
    target[1] = Compose(rgb[1], a, g, premultiplied);
    target[2] = Compose(rgb[0], a, r, premultiplied);
  }
}

class THEIFFileFormatReader : public TFileFormatReader {
 public:
  THEIFFileFormatReader(std::string extension, std::string description, std::string className)
      : TFileFormatReader(std::move(extension), std::move(description), std::move(className),
                          true) {}

  // An ISO base media file whose first box is 'ftyp' with a HEIF or AVIF major brand.
  bool IsSignature(const TSignature& header) const override {
    if (std::memcmp(header.data() + 4, "ftyp", 4) != 0) return false;
    return std::any_of(std::begin(kBrands), std::end(kBrands), [&](const char* brand) {
      return std::memcmp(header.data() + 8, brand, 4) == 0;
    });
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    // HEIF pictures are taken as made for the screen, as JPEG files are.
    graphic.SetImageGamma(FileOptions.ScreenGamma);
    const TColor background = CurrentBackground(graphic);
    const THeifFile file(stream);
    const THandle handle = file.Image(index);
    CheckDecoder(file.Coding(index));
    CheckBudget(heif_image_handle_get_width(handle.get()),
                heif_image_handle_get_height(handle.get()), file.Bytes());

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, TOptionsFree> options(
        heif_decoding_options_alloc());
    if (!options) Fail(PGLangStrFmt(msg::Failed, "heif_decoding_options_alloc"));
    // The file's rotation, mirroring and crop (irot, imir, clap) are part of the picture's
    // geometry in HEIF, not a hint for the viewer as EXIF orientation is: libheif applies them.
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        handle.get(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, TImageRelease> image(decoded);
    Check(error);
    if (!image) Fail(PGLangStrFmt(msg::Failed, "heif_decode_image"));

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int64_t rowBytes = int64_t{width} * (alpha ? 4 : 3);
    if (plane == nullptr || stride < rowBytes ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
      Fail(PGLangStr(msg::NotSupportedSubformat));
    CheckBudget(width, height, file.Bytes());

    graphic.SetSize(width, height, TBitCount::bc24);
    graphic.SetPaletteIdent(TPaletteIdent::pTrueColor);
    graphic.SetBackGroundColor(background);
    TProgressBracket progress(graphic);
    for (int y = 0; y < height; ++y) {
      StoreRow(plane + static_cast<size_t>(stride) * static_cast<size_t>(y), width, alpha,
               premultiplied, background, graphic.ScanLine(y));
      if (graphic.Progress(y, height)) break;
    }
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    const THeifFile file(stream);
    const THandle handle = file.Image(index);
    TGraphicInfo info;
    info.GraphicCount = file.Count();
    // The size as shown, after the file's rotation and crop.
    info.Width = heif_image_handle_get_width(handle.get());
    info.Height = heif_image_handle_get_height(handle.get());
    info.BitsPerPixel = 24;
    info.Colors = "16.7M";
    info.SubType = file.Coding(index) == TCoding::AV1 ? "AVIF" : "HEIC";
    if (heif_image_handle_has_alpha_channel(handle.get()) != 0) info.Options = "Alpha";
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    if (bits > 8)
      info.Options += (info.Options.empty() ? "" : ", ") + std::to_string(bits) + " bit";
    return info;
  }
};

}  // namespace

void RegisterHEIFFormats(TFormatLists& lists) {
  // One reader under each name; every one of them reads HEIC and AVIF files alike.
  static constexpr const char* kHEIF = "High Efficiency Image File";
  static constexpr struct {
    const char* extension;
    const char* description;
    const char* className;
  } kNames[] = {{"heic", kHEIF, "THEICFileFormatReader"},
                {"heif", kHEIF, "THEIFFileFormatReader"},
                {"hif", kHEIF, "THIFFileFormatReader"},
                {"avif", "AV1 Image File", "TAVIFFileFormatReader"}};
  for (const auto& name : kNames)
    lists.readers.push_back(
        std::make_unique<THEIFFileFormatReader>(name.extension, name.description, name.className));
}

}  // namespace orv
