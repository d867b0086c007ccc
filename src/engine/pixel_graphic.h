#pragma once
// TPixelGraphic: the in-memory raster image every reader, writer, filter, tool and view works on.
//
// Storage keeps the Windows DIB layout exactly, because the codecs and the clipboard copy it
// byte for byte: rows bottom-up (image row 0 is the last storage row), each row padded to a
// multiple of 4 bytes, 1 bit with the leftmost pixel in bit 7, 4 bits with the left pixel in the
// high nibble, 24 bits as blue, green, red.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color.h"
#include "engine/types.h"

namespace orv {

class TStream;

// Refuse images whose pixel storage would exceed this; sizes come from files.
inline constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

// Clipboard format numbers the image speaks.
inline constexpr uint16_t CF_BITMAP = 2;
inline constexpr uint16_t CF_DIB = 8;

// The 40-byte header that describes the storage, as drawing and the clipboard expect it.
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

class TPixelGraphic {
 public:
  TPixelGraphic();
  virtual ~TPixelGraphic();
  TPixelGraphic(const TPixelGraphic&) = delete;
  TPixelGraphic& operator=(const TPixelGraphic&) = delete;

  // --- Size and format ---

  // The one operation that (re)creates storage. Unchanged values only clear the pixels.
  void SetSize(int width, int height, TBitCount bitCount);
  int Width() const { return width_; }
  void SetWidth(int value);
  int Height() const { return height_; }
  void SetHeight(int value);
  TBitCount BitCount() const { return bitCount_; }
  void SetBitCount(TBitCount value);
  int BitCountNum() const { return BitsOf(bitCount_); }
  int64_t RowBytes() const { return rowBytes_; }
  int64_t ImageSize() const { return imageSize_; }
  bool Empty() const { return bits_ == nullptr; }

  uint8_t* Bits() {
    ++changeStamp_;
    return bits_.get();
  }
  const uint8_t* Bits() const { return bits_.get(); }
  // Image row y (0 = top). Raises EPGXYIndexOutOfRange for a row outside the image; null when
  // there is no storage.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;

  // The DIB header and colour table kept beside the storage (none while empty).
  const TBitmapInfoHeader& InfoHeader() const { return infoHeader_; }
  std::span<const uint32_t> DibColorTable() const { return dibColorTable_; }

  // Fills every pixel with the background value.
  void Clear();

  // --- Pixels ---

  // The raw value: a palette index, or the colour for 24 bits. Outside the image reads give the
  // background value and writes do nothing, unless RaiseOnOutOfRange is set.
  uint32_t PixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, uint32_t value);
  // The colour of a pixel; writing a colour into a palette image stores its nearest index.
  TColor Pixels(int x, int y) const;
  void SetPixels(int x, int y, TColor color);

  // The fill value read as a colour; writing converts a colour to an index for palette images.
  TColor BackGroundColor() const;
  void SetBackGroundColor(TColor color);
  // The stored fill value itself (an index for palette images).
  uint32_t BackGroundValue() const { return backGroundColor_; }
  void SetBackGroundValue(uint32_t value) { backGroundColor_ = value; }

  // --- Palette ---

  int PaletteCount() const { return static_cast<int>(palette_.size()); }
  virtual void SetPaletteCount(int count);
  TColor PaletteColors(int index) const;
  virtual void SetPaletteColor(int index, TColor color);
  std::span<const TColor> Palette() const { return palette_; }
  void CopyPaletteFrom(const TPixelGraphic& source);
  void IdentifyPalette();
  bool PaletteIsGray() const { return paletteIsGray_; }
  TPaletteIdent PaletteIdent() const { return paletteIdent_; }
  // Replaces the palette by a predefined one.
  virtual void SetPaletteIdent(TPaletteIdent kind);
  // The palette index that stands for a colour (the colour itself for true colour). A repeat of
  // the last colour costs one comparison, which makes flat areas cheap.
  uint32_t NearestIndex(TColor color) {
    if (!lastLookupInvalid_ && color == lastLookupColor_) return lastLookupResult_;
    const uint32_t result = ComputeNearestIndex(color);
    lastLookupInvalid_ = false;
    lastLookupColor_ = color;
    lastLookupResult_ = result;
    return result;
  }
  // The longest palette this format can carry: its colour-table size, 256 for true colour.
  int MaxPaletteCount() const;

  // --- Colour-reduction settings ---

  bool Dither() const { return dither_; }
  void SetDither(bool v) { dither_ = v; }
  uint8_t DitherErrorLimit() const { return ditherErrorLimit_; }
  void SetDitherErrorLimit(uint8_t v) { ditherErrorLimit_ = v; }
  bool DitherErrorLimitAuto() const { return ditherErrorLimitAuto_; }
  void SetDitherErrorLimitAuto(bool v) { ditherErrorLimitAuto_ = v; }
  bool DitherErrorLimitSoft() const { return ditherErrorLimitSoft_; }
  void SetDitherErrorLimitSoft(bool v) { ditherErrorLimitSoft_ = v; }
  bool UseColorCache() const { return useColorCache_; }
  virtual void SetUseColorCache(bool value);
  bool RGBWeighting() const { return rgbWeighting_; }
  virtual void SetRGBWeighting(bool value);
  virtual void FreeColorCache();

  // --- Error diffusion ---
  // BeginDither once; per row in ascending order NextDitherRow, then SetPixelDithered for every
  // pixel of the row, left to right on even rows and right to left on odd rows; EndDither at the
  // end, also after a failure. The width must not change in between.
  void BeginDither();
  void NextDitherRow();
  void SetPixelDithered(int x, int y, int r, int g, int b);
  void EndDither();
  // The error limit table in use, indexed by error + 255 (empty outside BeginDither/EndDither).
  std::span<const int32_t> DitherLimitTable() const { return ditherLimit_; }

  // --- Other settings, stored and copied ---

  bool FastLoad() const { return fastLoad_; }
  void SetFastLoad(bool v) { fastLoad_ = v; }
  // With FastLoad set, a reader that can decode smaller (JPEG: 1/2, 1/4, 1/8) may do so while the
  // longer side stays at least twice this hint; 0 (the default) asks for the full size. A load
  // setting like FastLoad: not copied by Assign.
  int LoadSizeHint() const { return loadSizeHint_; }
  void SetLoadSizeHint(int longestSide) { loadSizeHint_ = longestSide; }
  // The picture's size in the file it was loaded from. SetSize sets it to the new size; a reader
  // that decoded smaller then sets the file's own, so it differs from Width()/Height() only
  // after a scaled load.
  int FileWidth() const { return fileWidth_; }
  int FileHeight() const { return fileHeight_; }
  void SetFileSize(int width, int height) {
    fileWidth_ = width;
    fileHeight_ = height;
  }
  long double ImageGamma() const { return imageGamma_; }
  void SetImageGamma(long double v) { imageGamma_ = v; }
  bool RotateInterpolation() const { return rotateInterpolation_; }
  void SetRotateInterpolation(bool v) { rotateInterpolation_ = v; }
  TStretchMode StretchMode() const { return stretchMode_; }
  void SetStretchMode(TStretchMode v) { stretchMode_ = v; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { transparent_ = v; }
  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor v) { transparentColor_ = v; }
  TPGWarningAction ReadWarningAction() const { return readWarningAction_; }
  void SetReadWarningAction(TPGWarningAction v) { readWarningAction_ = v; }
  TPGWarningAction SaveColorResWarningAction() const { return saveColorResWarningAction_; }
  void SetSaveColorResWarningAction(TPGWarningAction v) { saveColorResWarningAction_ = v; }
  bool RaiseOnOutOfRange() const { return raiseOnOutOfRange_; }
  void SetRaiseOnOutOfRange(bool v) { raiseOnOutOfRange_ = v; }

  // --- Notification ---

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Fires OnChange unless an update is in progress.
  virtual void Changed();
  // Grows with every change of pixels, palette or size, and with every hand-out of writable
  // pixel memory; caches of converted copies compare it to know when to remake them.
  uint64_t ChangeStamp() const { return changeStamp_; }

  TNotifyEvent OnChange;
  TPGProgressEvent OnProgress;
  TNotifyEvent OnProgressEnd;
  TNotifyEvent OnProgressStart;

  // Helpers for long operations: fire the progress events; Progress returns true on abort.
  void ProgressStart();
  bool Progress(int step, int max);
  void ProgressEnd();

  // --- Operations: copies, rotation, mirroring, borders ---
  // Each writes through the colour store: bytes into 24-bit targets, error diffusion into palette
  // targets with Dither on, the nearest palette entry otherwise. Progress runs once per row.

  // The whole source resampled onto the whole target.
  void CopyFrom(const TPixelGraphic& source);
  // A source rectangle resampled into a target rectangle, by the target's StretchMode.
  void StretchCopy(int destLeft, int destTop, int destWidth, int destHeight,
                   const TPixelGraphic& source, int sourceLeft, int sourceTop, int sourceWidth,
                   int sourceHeight);
  // An unscaled rectangle; parts outside either image are skipped.
  void CopyRect(int destLeft, int destTop, const TPixelGraphic& source, int sourceLeft,
                int sourceTop, int width, int height);
  // The source turned clockwise by `angle` degrees about its centre, centred on the target;
  // with `enlarge` the target is resized to hold all of it. Quarter turns are exact.
  void Rotate(const TPixelGraphic& source, double angle, bool enlarge);
  void MirrorHorizontal();  // reverses every row
  void MirrorVertical();    // reverses every column
  // The source with its edge faded into `color` over `borderWidth` pixels, as a rectangle or
  // an ellipse.
  void MakeBorder(const TPixelGraphic& source, bool oval, int borderWidth, TColor color);

  // --- Files and streams (through the format lists) ---

  // Loads image `index` of a file; the reader is chosen by the content, then by the extension.
  void LoadFromFile(const std::string& fileName, int index = 0);
  // Loads image 0 choosing the reader by content only.
  void LoadFromStream(TStream& stream);
  // The load with an explicit extension and image index.
  void LoadFromStreamAs(TStream& stream, std::string_view extension, int index);
  // Saves with the writer of the name's extension. The file is written beside the target and
  // renamed over it only when complete, so a failed save leaves any earlier file as it was.
  void SaveToFile(const std::string& fileName);
  // Saves with the writer registered for `extension`, converting the colour resolution first
  // when the writer cannot hold the image's.
  void SaveToStreamAs(TStream& stream, std::string_view extension);
  // Always a BMP file, whatever the format lists hold.
  void SaveToStream(TStream& stream) const;
  // The image as a length-prefixed BMP file inside a larger stream, and back.
  void WriteData(TStream& stream) const;
  void ReadData(TStream& stream);

  // --- Copies and clipboard ---

  // Makes this image an exact copy of `source` (pixels, palette and settings, not events or
  // FastLoad). A null source empties the image.
  void Assign(const TPixelGraphic* source);

  // A packed DIB (info header, PaletteCount colour-table entries, pixel storage) as CF_DIB.
  void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data);
  // Accepts CF_DIB with non-empty data; anything else raises EPGUnknownClipboardFormat.
  void LoadFromClipboardFormat(uint16_t format, std::span<const uint8_t> data);

 protected:
  // The colour-lookup memory and cache depend on the palette; every palette change drops them.
  void InvalidateLastLookup() { lastLookupInvalid_ = true; }

 private:
  friend class TRowStore;

  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };

  uint32_t ComputeNearestIndex(TColor color);
  uint32_t ExactNearestIndex(TColor color) const;
  uint32_t CachedNearestIndex(TColor color);
  void BuildColorCache();
  void RaiseOutOfRange() const;
  bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  uint8_t* RowPtr(int y) const;  // unchecked
  uint32_t ReadRaw(int x, int y) const;
  void WriteRaw(int x, int y, uint32_t value);
  void BuildDibHeader();
  void ReleaseStorage();

  uint32_t backGroundColor_ = 0;
  TBitCount bitCount_ = TBitCount::bc24;
  std::unique_ptr<uint8_t, FreeDeleter> bits_;
  TBitmapInfoHeader infoHeader_;
  std::vector<uint32_t> dibColorTable_;
  bool dither_ = true;
  uint8_t ditherErrorLimit_ = 32;
  bool ditherErrorLimitAuto_ = true;
  bool ditherErrorLimitSoft_ = true;
  bool useColorCache_ = true;
  bool fastLoad_ = false;
  int loadSizeHint_ = 0;
  int fileWidth_ = 0;
  int fileHeight_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool paletteIsGray_ = false;
  long double imageGamma_;
  int64_t imageSize_ = 0;
  int64_t rowBytes_ = 0;
  std::vector<TColor> palette_;
  TPaletteIdent paletteIdent_ = TPaletteIdent::pTrueColor;
  bool rgbWeighting_ = true;
  bool rotateInterpolation_ = true;
  TStretchMode stretchMode_ = TStretchMode::smPrecise;
  bool transparent_ = false;
  TColor transparentColor_ = 0;
  int updateCount_ = 0;
  TPGWarningAction readWarningAction_ = TPGWarningAction::pgwaOKCancelBox;
  bool raiseOnOutOfRange_ = false;
  TPGWarningAction saveColorResWarningAction_ = TPGWarningAction::pgwaOKCancelBox;

  // Nearest-colour lookup memory.
  bool lastLookupInvalid_ = true;
  TColor lastLookupColor_ = 0;
  uint32_t lastLookupResult_ = 0;
  uint64_t changeStamp_ = 0;

  // Nearest-colour cache for arbitrary palettes: one index per (R/8, G/4, B/8) cell and a bit
  // telling whether the cell holds one. Made on the first lookup after a palette change.
  std::unique_ptr<uint8_t[]> colorCache_;
  std::unique_ptr<uint8_t[]> colorCacheValid_;
  bool cacheNeedsBuild_ = true;

  // Error diffusion: two rows of (red, green, blue) accumulators in sixteenths, pixel x at entry
  // x + 1 so both neighbours exist; the limit table for errors -255..255.
  std::vector<int32_t> ditherRows_[2];
  int ditherCurrent_ = 0;
  std::vector<int32_t> ditherLimit_;
};

// The 0..765 grey sum of a colour: three times its luminance, or the plain channel sum.
constexpr int GraySum(TColor c, bool rgbWeighting) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  return rgbWeighting ? (897 * r + 1761 * g + 342 * b) / 1000 : r + g + b;
}

// Gives `target` a palette made for the colours of `source` (median cut for 24-bit sources, an
// octree for palette sources), `count` entries at most, the last 16 of them the system colours
// when `addSystemColors`. The target's pixels are untouched; its OnProgress reports the analysis.
void BuildOptimizedPalette(TPixelGraphic& target, const TPixelGraphic& source, int count,
                           bool addSystemColors);

// Brackets a multi-step change so that listeners see one notification, also when it fails.
class TPGUpdateGuard {
 public:
  explicit TPGUpdateGuard(TPixelGraphic& g) : g_(g), uncaught_(std::uncaught_exceptions()) {
    g_.BeginUpdate();
  }
  ~TPGUpdateGuard() noexcept(false);
  TPGUpdateGuard(const TPGUpdateGuard&) = delete;
  TPGUpdateGuard& operator=(const TPGUpdateGuard&) = delete;

 private:
  TPixelGraphic& g_;
  int uncaught_;
};

}  // namespace orv
