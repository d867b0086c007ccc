#pragma once
// The format lists: every image file the program reads or writes passes through one list of
// readers and one list of writers. Readers are chosen by a file's first bytes, and by its
// extension only for formats without a signature; writers by the target's extension.
#include "engine/exceptions.h"
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pixel_graphic.h"
#include "engine/streams.h"

namespace orv {

// Loading and saving through the format lists.
ORV_DECLARE_EXCEPTION(EPGUnknownFileFormat, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGFileFormatWritersEmpty, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGCanWriteResolutionsEmpty, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGCannotWriteColorRes, EPixelGraphic);
ORV_DECLARE_EXCEPTION(EPGUnknownExtension, EPixelGraphic);

// The eight colour-resolution classes a save decides by.
enum class TPGColorResolution : uint8_t {
  crBlackWhite,
  cr2Colors,
  cr16Grays,
  cr16SysColors,
  cr16Colors,
  cr256Grays,
  cr256Colors,
  crTrueColor,
};

// A set of colour-resolution classes, one bit per class.
class TPGColorResolutions {
 public:
  constexpr TPGColorResolutions() = default;
  constexpr TPGColorResolutions(std::initializer_list<TPGColorResolution> list) {
    for (TPGColorResolution r : list)
      Include(r);
  }
  static constexpr TPGColorResolutions All() {
    TPGColorResolutions s;
    s.bits_ = 0xFF;
    return s;
  }
  constexpr void Include(TPGColorResolution r) { bits_ |= Bit(r); }
  constexpr void Exclude(TPGColorResolution r) { bits_ &= static_cast<uint8_t>(~Bit(r)); }
  constexpr bool Contains(TPGColorResolution r) const { return (bits_ & Bit(r)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }

 private:
  static constexpr uint8_t Bit(TPGColorResolution r) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(r));
  }
  uint8_t bits_ = 0;
};

// Header facts of one image of a file, read without decoding its pixels.
struct TGraphicInfo {
  int GraphicCount = 1;
  int BitsPerPixel = 0;
  std::string Colors;  // "256", "16.7M", ...
  int Height = 0;
  int Width = 0;
  std::string Options;  // format-specific flags
  std::string SubType;  // variant of the format
};

class TFileFormatReaderWriter {
 public:
  TFileFormatReaderWriter(std::string extension, std::string description, bool visible,
                          std::string className)
      : visible_(visible),
        extension_(std::move(extension)),
        description_(std::move(description)),
        className_(std::move(className)) {}
  virtual ~TFileFormatReaderWriter() = default;

  // Shown in the dialogs' default filters.
  bool Visible() const { return visible_; }
  // Lower case, without a leading dot.
  const std::string& Extension() const { return extension_; }
  const std::string& Description() const { return description_; }
  // The class name messages refer to ("TBMPFileFormatWriter").
  const std::string& ClassName() const { return className_; }

 private:
  bool visible_;
  std::string extension_;
  std::string description_;
  std::string className_;
};

inline constexpr size_t kSignatureBytes = 17;
using TSignature = std::array<uint8_t, kSignatureBytes>;

class TFileFormatReader : public TFileFormatReaderWriter {
 public:
  TFileFormatReader(std::string extension, std::string description, std::string className,
                    bool checkSignature)
      : TFileFormatReaderWriter(std::move(extension), std::move(description), true,
                                std::move(className)),
        checkSignature_(checkSignature) {}

  // True when the reader is chosen by a file's content, false when by its extension only.
  bool CheckSignature() const { return checkSignature_; }
  // `header` holds the first 17 bytes of the file, zero past the end of a shorter one.
  virtual bool IsSignature(const TSignature& header) const = 0;
  // Reads image `index` (0 = first) from the stream position into `graphic`, replacing its
  // size, format and palette. Faults raise the format's exception.
  virtual void Read(TStream& stream, TPixelGraphic& graphic, int index) = 0;
  // Reads only the headers of image `index`.
  virtual TGraphicInfo GetInfo(TStream& stream, int index) = 0;

 private:
  bool checkSignature_;
};

class TFileFormatWriter : public TFileFormatReaderWriter {
 public:
  TFileFormatWriter(std::string extension, std::string description, std::string className,
                    bool visible, TPGColorResolutions canWrite)
      : TFileFormatReaderWriter(std::move(extension), std::move(description), visible,
                                std::move(className)),
        canWrite_(canWrite) {}

  // The colour-resolution classes this format can store.
  TPGColorResolutions CanWriteResolutions() const { return canWrite_; }
  // Writes `graphic` as one complete file at the stream position. The caller makes sure its
  // colour resolution is one the writer can store.
  virtual void Write(TStream& stream, TPixelGraphic& graphic) = 0;
  // The parts of a file that can hold several images; only multi-image formats implement them.
  virtual void BeginFile(TStream&) {}
  virtual void WriteGraphic(TStream&, TPixelGraphic&) {}
  virtual void EndFile(TStream&) {}

 private:
  TPGColorResolutions canWrite_;
};

struct TFormatLists {
  std::vector<std::unique_ptr<TFileFormatReader>> readers;
  std::vector<std::unique_ptr<TFileFormatWriter>> writers;
};

// The engine's lists, filled on first use from the registration list and kept sorted by
// extension. Changing them is for start-up and tests only: they are read without locks.
TFormatLists& FormatLists();
const std::vector<std::unique_ptr<TFileFormatReader>>& FileFormatReaders();
const std::vector<std::unique_ptr<TFileFormatWriter>>& FileFormatWriters();
// Sorts both lists by extension (byte-wise, stable) when they are out of order.
void SortFileFormats(TFormatLists& lists);

// The text after the last dot of the file name, lower-cased; empty without a dot.
std::string FileExtension(std::string_view fileName);

// The reader for the stream's content (by signature), else for `extension` among readers that
// do not check signatures. Never raises; none when nothing fits. The stream position is kept.
TFileFormatReader* FindReader(TStream& stream, std::string_view extension);

// The writer for an extension (a leading dot is ignored), or none.
TFileFormatWriter* FindWriter(std::string_view extension);

struct TFileInfo {
  std::string Type;  // the reader's description
  TGraphicInfo Info;
};

// Header facts of image `index` of a file; false (and empty facts) when the file does not
// exist, no reader takes it, or anything fails.
bool GetFileInfo(const std::string& fileName, int index, TFileInfo& info);

// --- Colour resolutions ---

// The class of an image by its pixel format and palette kind (identify the palette first).
TPGColorResolution ColorResolutionOf(const TPixelGraphic& graphic);
// "black and white", "2 colors", ... from the message table.
std::string ColorResolutionText(TPGColorResolution r);
// The class a writer stores an image of class `current` as: the first of the fallback order the
// writer can hold. Raises EPGCanWriteResolutionsEmpty when it holds none.
TPGColorResolution TargetColorResolution(const TFileFormatWriter& writer,
                                         TPGColorResolution current);
// Makes `target` a copy of `source` in the form a class is written in: its pixel format and
// palette (optimised palettes are computed from the source), the source's size and pixels
// converted through CopyFrom. `target` takes the source's progress events for the copy.
void ConvertToColorResolution(TPixelGraphic& target, const TPixelGraphic& source,
                              TPGColorResolution r);

// --- Dialog filters ---

// "Image files|*.bmp; *.dib; ...|BMP - Bitmap|*.bmp|...|All files|*.*"
std::string DefaultOpenFilter();
// "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|...|" with the trailing bar.
std::string DefaultSaveFilter();
// The extension of filter entry `n` (1-based as the dialogs count); empty when out of range.
std::string OpenFilterExtension(int n);
std::string SaveFilterExtension(int n);

}  // namespace orv
