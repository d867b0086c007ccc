// The GIF reader: one frame of a GIF file, alone at its own size, as a 1-, 4- or 8-bit image.
// Our own LZW decoder, bounded by the file in memory.
#include "formats/gif_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/progress_bracket.h"
#include "formats/codecs.h"
#include "formats/data_budget.h"

namespace orv {

namespace {

const char* const kPrefix = "GIF: ";
const char* const kNotAGif = "Not a proper GIF file";
const char* const kIndexOutOfBounds = "Index out of bounds";

constexpr int kMaxCodes = 4096;
// The least compressed bytes that can stand for a pixel: once its table is full, one 12-bit
// code gives at most 4094 pixels.
constexpr int64_t kPixelsPerDataByte = 2730;

[[noreturn]] void Fail(const std::string& text) {
  throw EPGGIFFileFormatReader(kPrefix + text);
}

// What the walk learned about one frame.
struct tSubGifInfo {
  int left = 0, top = 0, width = 0, height = 0;
  int bits = 0;   // bits per colour-table entry
  int delay = 0;  // milliseconds
  int disposal = 0;
  bool localTable = false;
  bool interlaced = false;
  bool transparent = false;
  int transparentIndex = 0;
  std::string comment;
};

// Reads LZW codes, least significant bit first, across the data sub-blocks of one frame.
class TCodeReader {
 public:
  TCodeReader(const std::vector<uint8_t>& data, size_t pos) : data_(data), pos_(pos) {}

  // The next code of `size` bits; false at the end of the sub-blocks or of the file.
  bool Next(int size, int& code) {
    while (bitCount_ < size) {
      if (blockLeft_ == 0) {
        if (ended_ || pos_ >= data_.size()) return ended_ = true, false;
        blockLeft_ = data_[pos_++];
        if (blockLeft_ == 0) return ended_ = terminated_ = true, false;
      }
      if (pos_ >= data_.size()) return ended_ = true, false;
      bits_ |= uint32_t{data_[pos_++]} << bitCount_;
      bitCount_ += 8;
      --blockLeft_;
    }
    code = static_cast<int>(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return true;
  }

  // Steps over what is left of the frame's sub-blocks; returns the position after them.
  size_t Finish() {
    if (!ended_) {
      pos_ = std::min(pos_ + blockLeft_, data_.size());
      while (pos_ < data_.size()) {
        const size_t n = data_[pos_++];
        if (n == 0) break;
        pos_ = std::min(pos_ + n, data_.size());
      }
    }
    return pos_;
  }

  // True when the sub-blocks ended with their terminator rather than with the file.
  bool Terminated() const { return terminated_; }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_;
  size_t blockLeft_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  bool ended_ = false;
  bool terminated_ = false;
};

// Where each row of the frame goes: straight down, or the four passes of an interlaced frame.
class TRowOrder {
 public:
  TRowOrder(int height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  int Row() const { return row_; }
  // Moves to the next row; false after the last.
  bool Advance() {
    if (!interlaced_) return ++row_ < height_;
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_) {
      if (++pass_ == 4) return false;
      row_ = kStart[pass_];
    }
    return true;
  }

 private:
  int height_;
  bool interlaced_;
  int row_ = 0;
  int pass_ = 0;
};

class TGifFile {
 public:
  explicit TGifFile(TStream& stream) {
    const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    data_.resize(static_cast<size_t>(size));
    data_.resize(stream.Read(data_.data(), data_.size()));
  }

  bool IsGif() const { return data_.size() >= 3 && std::memcmp(data_.data(), "GIF", 3) == 0; }

  // Walks the blocks up to the end; decodes frame `target` into `graphic` when one is given.
  void Walk(int target, TPixelGraphic* graphic) {
    if (!IsGif()) return;
    version_ = data_.size() > 4 && data_[4] == '7' ? "87a" : "89a";
    if (!Has(13)) return;
    screenWidth_ = U16(6);
    screenHeight_ = U16(8);
    const uint8_t packed = data_[10];
    pos_ = 13;
    if ((packed & 0x80) != 0) {
      globalBits_ = (packed & 7) + 1;
      if (!ReadTable(globalBits_, globalTable_)) return;
    }
    std::array<uint8_t, 6> control{};
    bool haveControl = false;
    std::string comment;
    while (pos_ < data_.size() && !aborted_) {
      const uint8_t introducer = data_[pos_++];
      if (introducer == ';') break;
      if (introducer == '!') {
        if (!Has(1)) break;
        const uint8_t label = data_[pos_++];
        if (label == 0x01) {
          if (!SkipSubBlocks()) break;
        } else if (label == 0xF9) {
          if (!Has(6)) break;
          std::copy_n(data_.begin() + static_cast<ptrdiff_t>(pos_), 6, control.begin());
          haveControl = true;
          pos_ += 6;
        } else if (label == 0xFE) {
          if (!ReadSubBlocks(comment)) break;
        } else if (label == 0xFF) {
          if (!ReadApplication()) break;
        } else {
          break;  // an extension we do not know ends the walk
        }
      } else if (introducer == ',') {
        tSubGifInfo frame;
        frame.comment = std::move(comment);
        comment.clear();
        if (haveControl) {
          const uint8_t flags = control[1];
          frame.delay = (control[2] | control[3] << 8) * 10;
          const int disposal = (flags >> 2) & 7;
          frame.disposal = disposal == 0 || disposal == 1 || disposal == 3 ? disposal : 2;
          frame.transparent = (flags & 1) != 0;
          frame.transparentIndex = control[4];
        }
        haveControl = false;
        if (!Frame(frame, frames_ == target ? graphic : nullptr, frames_ == target)) break;
      } else {
        break;  // no block starts with this byte
      }
    }
  }

  int Frames() const { return frames_; }
  const std::string& Version() const { return version_; }
  bool AnyInterlaced() const { return anyInterlaced_; }
  int LastTableBits() const { return lastTableBits_; }
  const tSubGifInfo& Target() const { return target_; }
  bool TargetSeen() const { return targetSeen_; }

 private:
  bool Has(size_t n) const { return data_.size() - pos_ >= n; }
  int U16(size_t at) const { return data_[at] | data_[at + 1] << 8; }

  bool ReadTable(int bits, std::vector<TColor>& table) {
    const size_t entries = size_t{1} << bits;
    if (!Has(3 * entries)) return false;
    table.resize(entries);
    for (TColor& c : table) {
      c = RGB(data_[pos_], data_[pos_ + 1], data_[pos_ + 2]);
      pos_ += 3;
    }
    return true;
  }

  // Sub-blocks up to their terminator; false when the file ends first.
  bool SkipSubBlocks() {
    std::string unused;
    return ReadSubBlocks(unused, false);
  }
  bool ReadSubBlocks(std::string& into, bool keep = true) {
    while (Has(1)) {
      const size_t n = data_[pos_++];
      if (n == 0) return true;
      if (!Has(n)) return false;
      if (keep) into.append(reinterpret_cast<const char*>(data_.data() + pos_), n);
      pos_ += n;
    }
    return false;
  }

  // The NETSCAPE 2.0 block carries the loop count; other applications' blocks are skipped.
  bool ReadApplication() {
    if (!Has(1)) return false;
    const size_t idLength = data_[pos_];
    if (idLength == 11 && Has(12) && std::memcmp(data_.data() + pos_ + 1, "NETSCAPE2.0", 11) == 0) {
      pos_ += 12;
      if (Has(4) && data_[pos_] >= 3) loopCount_ = U16(pos_ + 2);
    }
    return SkipSubBlocks();
  }

  // One image: its descriptor, its table, its data, decoded when `graphic` is given.
  bool Frame(tSubGifInfo& frame, TPixelGraphic* graphic, bool isTarget) {
    ++frames_;
    if (!Has(9)) return false;
    frame.left = U16(pos_);
    frame.top = U16(pos_ + 2);
    frame.width = U16(pos_ + 4);
    frame.height = U16(pos_ + 6);
    const uint8_t packed = data_[pos_ + 8];
    pos_ += 9;
    std::vector<TColor> table;
    frame.localTable = (packed & 0x80) != 0;
    frame.interlaced = (packed & 0x40) != 0;
    int localBits = 0;
    if (frame.localTable) {
      localBits = (packed & 7) + 1;
      if (!ReadTable(localBits, table)) return false;
      frame.bits = localBits;
    } else {
      // A frame without a table of its own gets as many entries as the widest table so far;
      // those beyond the global table are black.
      frame.bits = globalBits_;
      table = globalTable_;
      table.resize(size_t{1} << frame.bits, 0);
    }
    lastTableBits_ = frame.bits;
    if (isTarget) {
      target_ = frame;
      targetSeen_ = true;
    }
    if (graphic != nullptr) {
      Decode(frame, table, *graphic);
    } else {
      if (!Has(1)) return false;
      ++pos_;  // the minimum code size
      if (!SkipSubBlocks()) return false;
    }
    globalBits_ = std::max(globalBits_, localBits);
    anyInterlaced_ = anyInterlaced_ || frame.interlaced;
    anyTransparent_ = anyTransparent_ || frame.transparent;
    return true;
  }

  void Decode(const tSubGifInfo& frame, const std::vector<TColor>& table, TPixelGraphic& g) {
    const int w = frame.width, h = frame.height;
    if (w == 0 || h == 0) Fail(PGLangStr(msg::UnknownSubformat));
    if (!Has(1)) Fail(PGLangStr(msg::UnexpectedEndOfFile));
    const int minCodeSize = data_[pos_++];
    if (minCodeSize > 11) Fail(PGLangStr(msg::UnknownSubformat));
    const TBitCount format = frame.bits <= 1   ? TBitCount::bc1
                             : frame.bits <= 4 ? TBitCount::bc4
                                               : TBitCount::bc8;
    const int formatBits = BitsOf(format);
    const int64_t pixels = int64_t{w} * h;
    const int64_t available = static_cast<int64_t>(data_.size() - pos_);
    if (!DataBacksPicture(available, 2, pixels / kPixelsPerDataByte,
                          StorageBytesOf(w, h, formatBits)))
      Fail(PGLangStr(msg::UnexpectedEndOfFile));
    g.SetSize(w, h, format);
    const int entries = std::max(1, std::min(1 << std::max(frame.bits, 0), 1 << formatBits));
    g.SetPaletteCount(entries);
    for (int i = 0; i < entries; ++i)
      g.SetPaletteColor(i,
                        static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0);

    TCodeReader codes(data_, pos_);
    TRowOrder rows(h, frame.interlaced);
    const uint32_t indexMask = (1u << formatBits) - 1;
    int x = 0, rowsDone = 0;
    bool complete = false;
    uint8_t* row = g.ScanLine(rows.Row());
    const auto put = [&](uint8_t value) {
      const uint32_t v = value & indexMask;
      if (formatBits == 8) {
        row[x] = static_cast<uint8_t>(v);
      } else if (formatBits == 4) {
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
      } else {
        row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
      }
      if (++x < w) return true;
      x = 0;
      ++rowsDone;
      if (g.Progress(rowsDone, h - 1)) {
        aborted_ = true;
        return false;
      }
      if (!rows.Advance()) {
        complete = true;
        return false;
      }
      row = g.ScanLine(rows.Row());
      return true;
    };

    const int clear = 1 << minCodeSize, end = clear + 1;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{}, first{};
    std::array<uint16_t, kMaxCodes> length{};
    for (int i = 0; i < clear && i < kMaxCodes; ++i) {
      suffix[static_cast<size_t>(i)] = first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
      length[static_cast<size_t>(i)] = 1;
    }
    std::array<uint8_t, kMaxCodes + 1> stack{};
    int size = minCodeSize + 1, next = clear + 2, previous = -1;
    // The string of `code`, then `extra` when it is at least 0.
    const auto emit = [&](int code, int extra) {
      size_t n = 0;
      if (extra >= 0) stack[n++] = static_cast<uint8_t>(extra);
      for (int c = code;; c = prefix[static_cast<size_t>(c)]) {
        stack[n++] = suffix[static_cast<size_t>(c)];
        if (length[static_cast<size_t>(c)] <= 1) break;
      }
      while (n > 0)
        if (!put(stack[--n])) return false;
      return true;
    };
    for (int code; !complete && !aborted_ && codes.Next(size, code);) {
      if (code == clear) {
        size = minCodeSize + 1;
        next = clear + 2;
        previous = -1;
        continue;
      }
      if (code == end) break;
      if (previous < 0) {
        if (code >= clear) continue;  // nothing to repeat yet
        previous = code;
        if (!emit(code, -1)) break;
        continue;
      }
      const bool known = code < next;
      const uint8_t head = first[static_cast<size_t>(known ? code : previous)];
      if (next < kMaxCodes) {
        const auto n = static_cast<size_t>(next);
        prefix[n] = static_cast<uint16_t>(previous);
        suffix[n] = head;
        first[n] = first[static_cast<size_t>(previous)];
        length[n] = static_cast<uint16_t>(length[static_cast<size_t>(previous)] + 1);
        ++next;
        if (next >= (1 << size) && size < 12) ++size;
      }
      const bool more = known ? emit(code, -1) : emit(previous, head);
      // An unknown code stood for the entry just made (previous string and its first byte).
      previous = known ? code : next - 1;
      if (!more) break;
    }
    if (!aborted_) pos_ = codes.Finish();
    if (!complete && !aborted_) WarnDataEndedEarly<EPGGIFFileFormatReader>(g, kPrefix);
  }

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  std::string version_;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::vector<TColor> globalTable_;
  int globalBits_ = 0;
  int frames_ = 0;
  int loopCount_ = -1;
  bool anyInterlaced_ = false, anyTransparent_ = false;
  int lastTableBits_ = 0;
  tSubGifInfo target_;
  bool targetSeen_ = false;
  bool aborted_ = false;
};

class tGifFileFormatReader : public TFileFormatReader {
 public:
  tGifFileFormatReader() : TFileFormatReader("gif", "GIF", "tGifFileFormatReader", true) {}

  bool IsSignature(const TSignature& h) const override {
    return h[0] == 'G' && h[1] == 'I' && h[2] == 'F';
  }

  void Read(TStream& stream, TPixelGraphic& graphic, int index) override {
    TProgressBracket progress(graphic);
    TGifFile file(stream);
    // A file that is not a GIF, or a frame that is not there, is said, not loaded as nothing.
    if (!file.IsGif()) throw EPixelGraphic(kNotAGif);
    if (index < 0) throw EPixelGraphic(kIndexOutOfBounds);
    file.Walk(index, &graphic);
    if (!file.TargetSeen()) throw EPixelGraphic(kIndexOutOfBounds);
  }

  TGraphicInfo GetInfo(TStream& stream, int index) override {
    TGifFile file(stream);
    if (!file.IsGif()) throw EPixelGraphic(kNotAGif);
    file.Walk(index, nullptr);
    if (index < 0 || index >= file.Frames()) throw EPixelGraphic(kIndexOutOfBounds);
    TGraphicInfo info;
    info.Width = file.Target().width;
    info.Height = file.Target().height;
    info.BitsPerPixel = file.LastTableBits();
    info.Colors = std::to_string(file.LastTableBits() > 0 ? 1 << file.LastTableBits() : 0);
    info.GraphicCount = file.Frames();
    info.SubType = file.Version();
    info.Options = file.AnyInterlaced() ? "Interlaced" : "Non-interlaced";
    return info;
  }
};

}  // namespace

void RegisterGIFFormats(TFormatLists& lists) {
  lists.readers.push_back(std::make_unique<tGifFileFormatReader>());
}

}  // namespace orv
