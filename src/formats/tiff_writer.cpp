// Baseline TIFF writing: strip-organised "II" or "MM" files of one or more images, uncompressed
// or PackBits, as black- or white-is-zero grey, palette, RGB or CMYK, with the resolution of
// the options. Each image is its directory followed by the directory's values and the strips.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/file_options.h"
#include "formats/tiff_codec.h"

namespace orv::tiff {

namespace {

[[noreturn]] void Fail(const std::string& text) {
  throw EPGTIFFileFormatWriter("TIFF: " + text);
}

// Where a file begins and where the offset of its next directory goes. Offsets in the file count
// from `base`.
struct TFileState {
  int64_t base = 0;
  int64_t pendingNext = 0;
  TByteOrder order;
};

// Leaves the stream just past the patched field, so a caller that goes on writing must set the
// position again.
void WriteU32At(TStream& stream, const TFileState& st, int64_t at, uint32_t value) {
  uint8_t b[4];
  st.order.Put32(b, value);
  stream.SetPosition(st.base + at);
  stream.Write(b, 4);
}

// The file may start anywhere in the stream, since offsets are taken from the position found here.
// The byte order is read from the options once and kept in `st`, so later images of the same file
// use it even if the option changes.
void BeginTIFF(TStream& stream, TFileState& st) {
  st.base = stream.Position();
  st.order.bigEndian = FileOptions.TIFFWriteMotorola;
  uint8_t header[kHeaderBytes] = {};
  header[0] = header[1] = st.order.bigEndian ? 'M' : 'I';
  st.order.Put16(header + 2, 42);
  stream.Write(header, sizeof header);
  // Header bytes 4 to 7 hold the offset of the first directory. They are 0 for now, and
  // WriteTIFFGraphic fills them in.
  st.pendingNext = 4;
}

// How one image is written.
struct TImageForm {
  int bits = 24;
  bool cmyk = false;
  bool grey = false;    // photometric 0 or 1
  bool invert = false;  // samples stored white-is-zero
  uint32_t photometric = kRGB;
  uint16_t samples = 3;
  // Bytes of one row as the file holds it before compression, without padding beyond the last
  // byte.
  size_t rowBytes = 0;
};

// Reads the options anew for each image, so images of one file may differ in form.
TImageForm FormOf(const TPixelGraphic& g) {
  const TFileOptions& o = FileOptions;
  TImageForm f;
  f.bits = g.BitCountNum();
  const TPaletteIdent kind = g.PaletteIdent();
  const size_t w = static_cast<size_t>(g.Width());
  switch (g.BitCount()) {
    case TBitCount::bc1:
      f.grey = true;
      f.invert = o.TIFFWriteWhiteIsZero && kind == TPaletteIdent::pBlackWhite;
      // Rows are rounded up to whole bytes: 10 one-bit pixels take 2 bytes, and 5 four-bit pixels
      // below take 3.
      f.rowBytes = (w + 7) / 8;
      break;
    case TBitCount::bc4:
      f.grey = kind == TPaletteIdent::pGray16;
      f.invert = o.TIFFWriteWhiteIsZero && f.grey;
      f.rowBytes = (w + 1) / 2;
      break;
    case TBitCount::bc8:
      f.grey = kind == TPaletteIdent::pGray256;
      f.invert = o.TIFFWriteWhiteIsZero && f.grey;
      f.rowBytes = w;
      break;
    case TBitCount::bc24:
      f.cmyk = o.TIFFWriteCMYK;
      f.rowBytes = (f.cmyk ? 4 : 3) * w;
      break;
  }
  if (f.bits == 24) {
    f.photometric = f.cmyk ? kSeparated : kRGB;
    f.samples = f.cmyk ? 4 : 3;
  } else {
    f.photometric = f.grey ? (o.TIFFWriteWhiteIsZero ? kWhiteIsZero : kBlackIsZero) : kPalette;
    f.samples = 1;
  }
  return f;
}

// Image row `y` in the file's sample order.
void BuildRow(const TPixelGraphic& g, int y, const TImageForm& f, uint8_t* out) {
  const uint8_t* in = g.ScanLine(y);
  const size_t width = static_cast<size_t>(g.Width());
  if (f.bits < 24) {
    for (size_t i = 0; i < f.rowBytes; ++i)
      out[i] = f.invert ? static_cast<uint8_t>(~in[i]) : in[i];
    // Bits past the last pixel are written as 0, whatever the storage holds there.
    const size_t usedBits = width * static_cast<size_t>(f.bits) % 8;
    // Example: 10 one-bit pixels leave usedBits = 2, and 0xFF00 >> 2 cut to a byte is 0xC0, which
    // keeps the top two bits. This runs after the inversion, which would otherwise turn clear
    // padding into ones.
    if (usedBits != 0) out[f.rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> usedBits);
    return;
  }
  // Storage holds blue, green, red; the file wants red first.
  for (size_t x = 0; x < width; ++x) {
    const uint8_t b = in[3 * x], gr = in[3 * x + 1], r = in[3 * x + 2];
    if (!f.cmyk) {
      out[3 * x] = r;
      out[3 * x + 1] = gr;
      out[3 * x + 2] = b;
      continue;
    }
    const uint8_t c = static_cast<uint8_t>(255 - r), m = static_cast<uint8_t>(255 - gr),
                  ye = static_cast<uint8_t>(255 - b);
    // The part common to all three inks moves to black. Red 200, green 100, blue 50 give inks 55,
    // 155, 205, so k = 55 and the pixel is written as 0, 100, 150, 55.
    const uint8_t k = std::min({c, m, ye});
    out[4 * x] = static_cast<uint8_t>(c - k);
    out[4 * x + 1] = static_cast<uint8_t>(m - k);
    out[4 * x + 2] = static_cast<uint8_t>(ye - k);
    out[4 * x + 3] = k;
  }
}

// A directory and the values that follow it, laid out before anything is written.
class TDirectoryBlock {
 public:
  TDirectoryBlock(const TByteOrder& order, int64_t position, size_t entryCount)
      : order_(order), position_(position), entryCount_(entryCount) {
    // Entry count, entries, then the offset of the next directory. The resize zeroes everything,
    // so that last field already says "no further directory" until another image patches it.
    bytes_.resize(2 + kEntryBytes * entryCount + 4);
    order_.Put16(bytes_.data(), static_cast<uint16_t>(entryCount));
  }

  // Room for `size` bytes of values after the directory; returns their file offset.
  uint32_t Reserve(size_t size) {
    // Values are appended in the order of the calls, so two successive reservations lie next to
    // each other in the file.
    const size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), size, uint8_t{0});
    return static_cast<uint32_t>(position_ + static_cast<int64_t>(at));
  }
  // Takes an offset from Reserve. The pointer is good only until the next Reserve, which may move
  // the buffer.
  uint8_t* At(uint32_t offset) { return bytes_.data() + (offset - position_); }

  // Entry `i`: SHORT values take the first two bytes of the value field.
  void Entry(size_t i, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    uint8_t* p = bytes_.data() + 2 + kEntryBytes * i;
    order_.Put16(p, tag);
    order_.Put16(p + 2, type);
    order_.Put32(p + 4, count);
    // In a big-endian file a four-byte 3 is 00 00 00 03, and a reader taking the first two bytes
    // as the SHORT would see 0.
    if (type == kShort && count == 1)
      order_.Put16(p + 8, static_cast<uint16_t>(value));
    else
      order_.Put32(p + 8, value);
  }
  // The file offset of entry `i`'s value field.
  int64_t ValueField(size_t i) const {
    // The value follows the tag (2 bytes), the type (2) and the count (4).
    return position_ + 2 + static_cast<int64_t>(kEntryBytes * i) + 8;
  }
  int64_t NextField() const {
    return position_ + 2 + static_cast<int64_t>(kEntryBytes * entryCount_);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  TByteOrder order_;
  int64_t position_;
  size_t entryCount_;
  std::vector<uint8_t> bytes_;
};

// Appends one image at the stream position, which must be the end of the file so far, and leaves
// the stream at the new end. The directory goes out first with the strip positions still blank;
// they are patched once the strips are coded and their sizes known.
void WriteTIFFGraphic(TStream& stream, TPixelGraphic& g, TFileState& st) {
  const TFileOptions& o = FileOptions;
  const uint16_t compression = o.TIFFWriteCompression;
  if (compression != kTIFFCompressionNone && compression != kTIFFCompressionPackBits)
    Fail("Internal Error");
  const bool packBits = compression == kTIFFCompressionPackBits;
  const TImageForm f = FormOf(g);
  const int height = g.Height();

  // Strips of at most 32767 coded bytes, as old readers expect.
  const size_t worstRow = packBits ? 2 * f.rowBytes : f.rowBytes;
  // Example: a 24-bit row of 1000 pixels is 3000 bytes, so 32767 / 3000 gives 10 rows, and 25 rows
  // make 3 strips. With PackBits the row counts as 6000 bytes, giving 5 rows and 5 strips. A row
  // too long for the limit still gets a strip of its own.
  const int rowsPerStrip =
      static_cast<int>(std::max<size_t>(std::min<size_t>(32767 / std::max<size_t>(worstRow, 1),
                                                         static_cast<size_t>(std::max(height, 0))),
                                        1));
  const size_t strips = static_cast<size_t>((height + rowsPerStrip - 1) / rowsPerStrip);

  // A directory starts on a word boundary.
  int64_t position = stream.Position() - st.base;
  if (position % 2 != 0) {
    stream.WriteU8(0);
    ++position;
  }
  const size_t colorMapEntries = f.photometric == kPalette ? size_t{1} << f.bits : 0;
  const size_t entryCount = colorMapEntries != 0 ? 14 : 13;
  // An upper bound on the file's end: directory, colour map, at most 8 bytes of bits per sample,
  // two resolutions, both strip arrays, and each row at its worst plus a pad byte. Checking it
  // before the link is written lets the later casts to 32 bits hold.
  const uint64_t worstEnd = static_cast<uint64_t>(position) + 2 + kEntryBytes * entryCount + 4 +
                            6 * colorMapEntries + 8 + 16 + 8 * strips +
                            (worstRow + 1) * static_cast<uint64_t>(std::max(height, 0));
  if (worstEnd > std::numeric_limits<uint32_t>::max())
    Fail(PGLangStrFmt(msg::OutOfRange, "File size"));
  // Links this directory into the chain, from the header for the first image and from the previous
  // directory after that.
  WriteU32At(stream, st, st.pendingNext, static_cast<uint32_t>(position));
  stream.SetPosition(st.base + position);

  TDirectoryBlock block(st.order, position, entryCount);
  const uint32_t colorMap = block.Reserve(6 * colorMapEntries);
  const uint32_t bitsPerSample = f.bits == 24 ? block.Reserve(2 * size_t{f.samples}) : 0;
  const uint32_t xResolution = block.Reserve(8);
  const uint32_t yResolution = block.Reserve(8);
  // A single strip needs no arrays: its offset and size fit in the entries themselves. With more,
  // the two reservations must stay adjacent, because both arrays are written in one go at the end.
  const uint32_t offsetArray = strips > 1 ? block.Reserve(4 * strips) : 0;
  const uint32_t countArray = strips > 1 ? block.Reserve(4 * strips) : 0;

  // The map holds all reds, then all greens, then all blues. Indices beyond the image's palette
  // become 0.
  for (size_t i = 0; i < colorMapEntries; ++i) {
    const TColor c =
        static_cast<int>(i) < g.PaletteCount() ? g.PaletteColors(static_cast<int>(i)) : 0;
    // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 becomes 65535.
    st.order.Put16(block.At(colorMap) + 2 * i, static_cast<uint16_t>(GetRValue(c) * 257));
    st.order.Put16(block.At(colorMap) + 2 * (colorMapEntries + i),
                   static_cast<uint16_t>(GetGValue(c) * 257));
    st.order.Put16(block.At(colorMap) + 2 * (2 * colorMapEntries + i),
                   static_cast<uint16_t>(GetBValue(c) * 257));
  }
  for (size_t i = 0; f.bits == 24 && i < f.samples; ++i)
    st.order.Put16(block.At(bitsPerSample) + 2 * i, 8);
  st.order.Put32(block.At(xResolution), o.TIFFWriteXResolution.Numerator);
  st.order.Put32(block.At(xResolution) + 4, o.TIFFWriteXResolution.Denominator);
  st.order.Put32(block.At(yResolution), o.TIFFWriteYResolution.Numerator);
  st.order.Put32(block.At(yResolution) + 4, o.TIFFWriteYResolution.Denominator);

  const auto stripCount = static_cast<uint32_t>(strips);
  size_t e = 0;
  // TIFF requires entries in ascending tag order, so a new one must go in its sorted place and
  // entryCount must grow with it.
  block.Entry(e++, kNewSubfileType, kLong, 1, 0);
  block.Entry(e++, kImageWidth, kLong, 1, static_cast<uint32_t>(g.Width()));
  block.Entry(e++, kImageLength, kLong, 1, static_cast<uint32_t>(height));
  if (f.bits == 24)
    block.Entry(e++, kBitsPerSample, kShort, f.samples, bitsPerSample);
  else
    block.Entry(e++, kBitsPerSample, kShort, 1, static_cast<uint32_t>(f.bits));
  block.Entry(e++, kCompression, kShort, 1, compression);
  block.Entry(e++, kPhotometricInterpretation, kShort, 1, f.photometric);
  const size_t stripOffsetsEntry = e;
  block.Entry(e++, kStripOffsets, kLong, stripCount, offsetArray);
  block.Entry(e++, kSamplesPerPixel, kShort, 1, f.samples);
  block.Entry(e++, kRowsPerStrip, kLong, 1, static_cast<uint32_t>(rowsPerStrip));
  const size_t stripByteCountsEntry = e;
  block.Entry(e++, kStripByteCounts, kLong, stripCount, countArray);
  block.Entry(e++, kXResolution, kRational, 1, xResolution);
  block.Entry(e++, kYResolution, kRational, 1, yResolution);
  // TIFF numbers its units from 1, hence the added one.
  block.Entry(e++, kResolutionUnit, kShort, 1,
              static_cast<uint32_t>(o.TIFFWriteResolutionUnit) + 1);
  if (colorMapEntries != 0)
    block.Entry(e++, kColorMap, kShort, static_cast<uint32_t>(3 * colorMapEntries), colorMap);
  stream.Write(block.Bytes().data(), block.Bytes().size());
  st.pendingNext = block.NextField();

  std::vector<uint32_t> offsets(strips), counts(strips);
  std::vector<uint8_t> row(f.rowBytes), coded;
  coded.reserve(worstRow);
  {
    TProgressBracket progress(g);
    for (int y = 0; y < height; ++y) {
      const size_t strip = static_cast<size_t>(y / rowsPerStrip);
      // Each strip starts on an even offset. The pad byte is written before the offset is taken
      // and after the previous strip's count, so it belongs to neither.
      if (y % rowsPerStrip == 0) {
        int64_t at = stream.Position() - st.base;
        if (at % 2 != 0) {
          stream.WriteU8(0);
          ++at;
        }
        offsets[strip] = static_cast<uint32_t>(at);
      }
      BuildRow(g, y, f, row.data());
      if (packBits) {
        coded.clear();
        // Rows are packed one at a time, so no run crosses a row end.
        PackBitsEncodeRow(row, coded);
        stream.Write(coded.data(), coded.size());
      } else {
        stream.Write(row.data(), row.size());
      }
      // The last strip may hold fewer rows, so the final row closes it too.
      if (y % rowsPerStrip == rowsPerStrip - 1 || y == height - 1)
        counts[strip] = static_cast<uint32_t>(stream.Position() - st.base - offsets[strip]);
      g.Progress(y, height - 1);  // a half-written file is worse than a slow one
    }
  }

  const int64_t end = stream.Position();
  if (strips == 1) {
    WriteU32At(stream, st, block.ValueField(stripOffsetsEntry), offsets[0]);
    WriteU32At(stream, st, block.ValueField(stripByteCountsEntry), counts[0]);
  } else if (strips > 1) {
    std::vector<uint8_t> arrays(8 * strips);
    for (size_t s = 0; s < strips; ++s) {
      st.order.Put32(&arrays[4 * s], offsets[s]);
      st.order.Put32(&arrays[4 * (strips + s)], counts[s]);
    }
    stream.SetPosition(st.base + offsetArray);
    stream.Write(arrays.data(), arrays.size());  // the count array follows the offset array
  }
  // The next image is appended from here, not from where the patching stopped.
  stream.SetPosition(end);
}

// Each object has its own table of open files, so BeginFile, WriteGraphic and EndFile for a stream
// must go to the same writer.
class TTIFFFileFormatWriter : public TFileFormatWriter {
 public:
  TTIFFFileFormatWriter(std::string extension, std::string className, bool visible)
      : TFileFormatWriter(std::move(extension), "Tagged Image File Format", std::move(className),
                          visible, Resolutions()) {}

  // The state lives on the stack, so a single-image file needs neither the table nor the lock.
  void Write(TStream& stream, TPixelGraphic& graphic) override {
    TFileState st;
    BeginTIFF(stream, st);
    WriteTIFFGraphic(stream, graphic, st);
  }

  // A file of several images: BeginFile, WriteGraphic per image, EndFile. Several such files may
  // be written at once, each on its own stream.
  void BeginFile(TStream& stream) override {
    TFileState st;
    BeginTIFF(stream, st);
    std::lock_guard lock(mutex_);
    files_[&stream] = st;
  }

  void WriteGraphic(TStream& stream, TPixelGraphic& graphic) override {
    TFileState st;
    {
      // The lock covers only the table. The state is copied out and stored back after the image,
      // so long writes on different streams do not wait for each other.
      std::lock_guard lock(mutex_);
      const auto it = files_.find(&stream);
      if (it == files_.end()) Fail("Internal Error");  // no BeginFile on this stream
      st = it->second;
    }
    WriteTIFFGraphic(stream, graphic, st);
    std::lock_guard lock(mutex_);
    files_[&stream] = st;
  }

  // The last directory keeps 0 as its next offset: nothing is left to write.
  void EndFile(TStream& stream) override {
    std::lock_guard lock(mutex_);
    files_.erase(&stream);
  }

 private:
  // Static because it runs while the base class is being constructed, before any member here
  // exists.
  static TPGColorResolutions Resolutions() {
    TPGColorResolutions r = TPGColorResolutions::All();
    r.Exclude(TPGColorResolution::cr2Colors);
    return r;
  }

  std::mutex mutex_;
  // Keyed by the stream's address, so the same stream object must serve from BeginFile to EndFile.
  std::map<const TStream*, TFileState> files_;
};

}  // namespace

void AddTIFFWriters(TFormatLists& lists) {
  // Two separate writers, one per extension; only the first is marked visible.
  lists.writers.push_back(
      std::make_unique<TTIFFFileFormatWriter>("tif", "TTIFFileFormatWriter", true));
  lists.writers.push_back(
      std::make_unique<TTIFFFileFormatWriter>("tiff", "TTIFFFileFormatWriter", false));
}

}  // namespace orv::tiff
