// One palette image as a GIF file, coded by giflib. giflib is C: nothing may unwind through it,
// so stream failures are turned into its short-write result and reported by number.
#include "formats/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <vector>

#include "engine/temp_file.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// The largest side the 16-bit sizes of a GIF can hold.
constexpr int kLargestSide = 0xFFFF;

// Where giflib's output goes, and whether any of it was lost: giflib does not check the write
// of the trailer.
struct TOutput {
  TStream* stream = nullptr;
  bool failed = false;
};

int WriteOutput(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<TOutput*>(gif->UserData);
  try {
    out->stream->Write(data, static_cast<size_t>(length));
    return length;
  } catch (...) {
    out->failed = true;
    return 0;
  }
}

bool Writable(const TPixelGraphic& image) {
  return !image.Empty() && image.BitCount() != TBitCount::bc24 && image.Width() <= kLargestSide &&
         image.Height() <= kLargestSide;
}

// Image row y as one palette index per pixel, as giflib takes it.
void UnpackRow(const TPixelGraphic& image, int y, std::vector<GifPixelType>& line) {
  const uint8_t* row = image.ScanLine(y);
  const size_t width = line.size();
  switch (image.BitCount()) {
    case TBitCount::bc1:
      for (size_t x = 0; x < width; ++x)
        line[x] = static_cast<GifPixelType>((row[x / 8] >> (7 - x % 8)) & 1);
      break;
    case TBitCount::bc4:
      for (size_t x = 0; x < width; ++x)
        line[x] = static_cast<GifPixelType>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
      break;
    default:
      std::copy(row, row + width, line.begin());
      break;
  }
}

// The rows in the order they are stored: top to bottom, or the four interlace passes (every
// 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
std::vector<int> StoredRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y)
      order.push_back(y);
    return order;
  }
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass])
      order.push_back(y);
  return order;
}

// Entries of the colour table: the palette and every index in use, at least 2, rounded up to a
// power of two, since GIF tables hold 2^n entries and giflib masks indexes to the table's bits.
int ColorTableSize(const TPixelGraphic& image) {
  int needed = std::max(2, static_cast<int>(image.Palette().size()));
  std::vector<GifPixelType> line(static_cast<size_t>(image.Width()));
  for (int y = 0; y < image.Height() && needed < 256; ++y) {
    UnpackRow(image, y, line);
    needed = std::max(needed, *std::max_element(line.begin(), line.end()) + 1);
  }
  int size = 2;
  while (size < needed)
    size *= 2;
  return size;
}

// The palette entry equal to `color`, else the nearest by the sum of squared channel
// differences (the lowest index on ties); 0 without a palette.
int TransparentIndex(const TPixelGraphic& image, TColor color) {
  const std::span<const TColor> palette = image.Palette();
  int best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const TColor c = palette[static_cast<size_t>(i)];
    const int dr = GetRValue(c) - GetRValue(color), dg = GetGValue(c) - GetGValue(color),
              db = GetBValue(c) - GetBValue(color);
    const int64_t distance = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

struct TMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

int Encode(const TPixelGraphic& image, TStream& stream, bool interlaced, bool transparent,
           TColor transparentColor) {
  const int width = image.Width(), height = image.Height();
  const int tableSize = ColorTableSize(image);
  std::vector<GifColorType> colors(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
  const std::span<const TColor> palette = image.Palette();
  for (size_t i = 0; i < palette.size(); ++i)
    colors[i] = {GetRValue(palette[i]), GetGValue(palette[i]), GetBValue(palette[i])};
  const std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(tableSize, colors.data()));
  if (map == nullptr) return E_GIF_ERR_NOT_ENOUGH_MEM;

  TOutput out{&stream, false};
  int error = E_GIF_SUCCEEDED;
  GifFileType* gif = EGifOpen(&out, WriteOutput, &error);
  if (gif == nullptr) return error != E_GIF_SUCCEEDED ? error : E_GIF_ERR_NOT_ENOUGH_MEM;
  // Graphic control blocks are GIF 89a; giflib would otherwise stamp the file 87a, since it
  // decides by the images it keeps and we hand it rows.
  if (transparent) EGifSetGifVersion(gif, true);

  bool ok = EGifPutScreenDesc(gif, width, height, map->BitsPerPixel, 0, map.get()) == GIF_OK;
  if (ok && transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = TransparentIndex(image, transparentColor);
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&gcb, block);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (const int y : StoredRowOrder(height, interlaced)) {
    if (!ok) break;
    UnpackRow(image, y, line);
    ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
  }

  const int putError = ok ? E_GIF_SUCCEEDED : gif->Error;
  int closeError = E_GIF_SUCCEEDED;
  const bool closed = EGifCloseFile(gif, &closeError) == GIF_OK;  // frees gif in every case
  if (putError != E_GIF_SUCCEEDED) return putError;
  if (!closed) return closeError;
  return out.failed ? E_GIF_ERR_WRITE_FAILED : E_GIF_SUCCEEDED;
}

}  // namespace

int WriteGIFStream(const TPixelGraphic& image, TStream& stream, bool interlaced, bool transparent,
                   TColor transparentColor) {
  if (!Writable(image)) return kGIFErrorUnsupportedImage;
  try {
    return Encode(image, stream, interlaced, transparent, transparentColor);
  } catch (const std::bad_alloc&) {
    return E_GIF_ERR_NOT_ENOUGH_MEM;
  }
}

int WriteGIFFile(const TPixelGraphic& image, const std::string& fileName, bool interlaced,
                 bool transparent, TColor transparentColor) {
  if (!Writable(image)) return kGIFErrorUnsupportedImage;
  // Write beside the target and swap it in only when complete: a write that fails halfway must
  // neither leave a broken file nor cost the one that was there.
  std::error_code ec;
  fs::path target(fileName);
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  const std::string temporary = TemporaryNameBeside(target).string();
  int result = E_GIF_SUCCEEDED;
  try {
    TFileStream stream(temporary, TFileMode::fmCreateNew, target.string());
    result = WriteGIFStream(image, stream, interlaced, transparent, transparentColor);
    if (result == E_GIF_SUCCEEDED) {
      try {
        stream.Close();
      } catch (const std::exception&) {
        result = E_GIF_ERR_WRITE_FAILED;  // the buffered end did not reach the disk
      }
    }
  } catch (const std::exception&) {
    result = E_GIF_ERR_OPEN_FAILED;  // only making the file raises here
  }
  if (result == E_GIF_SUCCEEDED) {
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) result = kGIFErrorReplaceFailed;
  }
  if (result != E_GIF_SUCCEEDED) fs::remove(temporary, ec);
  return result;
}

}  // namespace orv
