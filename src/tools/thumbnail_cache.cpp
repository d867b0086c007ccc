// The freedesktop thumbnail cache through libpng directly: the engine's PNG codec neither reads
// nor writes the text chunks the entries are keyed by.
//
// libpng leaves through longjmp on errors. Every library call runs under RunGuarded, whose frame
// holds nothing but the setjmp; the steps it runs keep their objects in a job made before it, so
// the jump skips no destructor. The library structures belong to holders made before it too.
#include "tools/thumbnail_cache.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/md5.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// Entries are a few tens of kilobytes; anything far larger is not one.
constexpr uintmax_t kMaxEntryBytes = 16u << 20;
// The largest side of a picture read from the cache (the cache's biggest flavour today).
constexpr png_uint_32 kMaxEntrySide = 1024;

// An entry must carry both of these to count as a match; CollectTexts looks for them and
// WriteThumbnailCache writes them.
const char kURIKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";

// --- libpng plumbing ---

void ErrorExit(png_structp png, png_const_charp) {
  // libpng requires its error handler not to return. The jump lands in RunGuarded, which then
  // gives false; the message is dropped, since callers just need to know that it failed.
  png_longjmp(png, 1);
}
// Keeps libpng from printing its warnings to the standard error stream, as its default handler
// does.
void IgnoreWarning(png_structp, png_const_charp) {}

// A reading position in bytes owned elsewhere; they must outlive the decoding.
struct TMemorySource {
  const uint8_t* next = nullptr;
  size_t left = 0;
};

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<TMemorySource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs just when enough bytes are left. A truncated
  // entry ends here.
  if (length > source->left) png_error(png, "short");
  std::memcpy(data, source->next, length);
  source->next += length;
  source->left -= length;
}

// Appends to a byte vector; an allocation failure leaves as a library error, never as a C++
// exception through the library's frames.
bool AppendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t length) noexcept {
  try {
    out.insert(out.end(), data, data + length);
    return true;
  } catch (...) {
    return false;
  }
}

void WriteToMemory(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  // The library error is raised after AppendBytes has returned, so the jump does not cross its try
  // block.
  if (!AppendBytes(*out, data, length)) png_error(png, "out of memory");
}

// The bytes go straight into a vector, so there is nothing to flush. A null pointer would make
// libpng use its own flush, which expects a FILE.
void FlushNothing(png_structp) {}

// Owns the two libpng structures for reading. `info` is created just when `png` exists, so a
// caller need test nothing but `info`. Copying is ruled out because two holders would destroy the
// same structures.
class TReadStructs {
 public:
  TReadStructs() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, IgnoreWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~TReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
  TReadStructs(const TReadStructs&) = delete;
  TReadStructs& operator=(const TReadStructs&) = delete;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// The counterpart of TReadStructs for writing, with the same rule: a non-null `info` means both
// structures exist.
class TWriteStructs {
 public:
  TWriteStructs() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, IgnoreWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~TWriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
  TWriteStructs(const TWriteStructs&) = delete;
  TWriteStructs& operator=(const TWriteStructs&) = delete;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// The text chunks read so far that the cache cares about.
struct TEntryTexts {
  std::string uri, mtime, width, height;
  // Tell a chunk that is absent from one that is present but empty.
  bool hasURI = false, hasMTime = false;
};

// Runs once before the pixels and once after the end of the file, because text chunks may stand in
// either place. A key found again replaces the earlier value. The values are copied, as the array
// belongs to `info`.
void CollectTexts(png_structp png, png_infop info, TEntryTexts& texts) {
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  for (int i = 0; i < count; ++i) {
    const std::string_view key = text[i].key != nullptr ? text[i].key : "";
    const std::string value = text[i].text != nullptr ? text[i].text : "";
    if (key == kURIKey) {
      texts.uri = value;
      texts.hasURI = true;
    } else if (key == kMTimeKey) {
      texts.mtime = value;
      texts.hasMTime = true;
    } else if (key == "Thumb::Image::Width") {
      texts.width = value;
    } else if (key == "Thumb::Image::Height") {
      texts.height = value;
    }
  }
}

// Accepts a text just when all of it is a number that fits: "12" gives 12, while "12x", " 12", an
// empty text and an overflowing number fail. `value` may have been changed even on failure, as
// with "12x", so the result must be tested first.
template <class Number>
bool ParseWhole(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && p == end;
}

// The URI guards against an entry of another file, the time against one made before the file
// changed. The times are compared as numbers, and one with a fraction does not match. The file
// size is not compared.
bool Matches(const TEntryTexts& texts, const TThumbnailCacheKey& key) {
  int64_t mtime = 0;
  return texts.hasURI && texts.hasMTime && texts.uri == key.uri &&
         ParseWhole(texts.mtime, mtime) && mtime == key.mtime;
}

// Runs `steps`, which call the library, with its error exit armed; false when the library left
// through it. Nothing but the call lives in this frame, so the jump clobbers nothing.
template <class Job>
[[gnu::noinline]] bool RunGuarded(png_structp png, void (*steps)(Job&), Job& job) {
  // setjmp gives 0 on the direct call and 1 when ErrorExit jumps back. What the steps had done by
  // then stays in `job`.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  steps(job);
  return true;
}

// Carries the state of one decoding across the guarded call. The source position and row pointers
// are its own; the other pointers belong to DecodeEntry and its caller. `valid` turns true just in
// the last step, so an early return counts as a failure.
struct TDecodeJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const TThumbnailCacheKey* key = nullptr;
  TMemorySource source;
  std::vector<uint8_t>* rgba = nullptr;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  TEntryTexts* texts = nullptr;
  bool valid = false;
};

// Must run under RunGuarded, as the calls here may leave by a jump. The limits come before the
// first read, and the conversions before png_read_update_info, which works them into the row size.
void DecodeSteps(TDecodeJob& job) {
  png_structp png = job.png;
  png_infop info = job.info;
  png_set_read_fn(png, &job.source, ReadFromMemory);
  // A header that gives a side above the limit becomes a library error before memory for pixels is
  // taken.
  png_set_user_limits(png, kMaxEntrySide, kMaxEntrySide);
  // Bounds the memory a single chunk may claim to 1 MiB.
  png_set_chunk_malloc_max(png, 1u << 20);
  png_read_info(png, info);
  CollectTexts(png, info, *job.texts);
  // Keys before the pixels (where writers put them) settle the matter without decoding.
  if (job.texts->hasURI && job.texts->hasMTime && !Matches(*job.texts, *job.key)) return;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &job.width, &job.height, &depth, &colorType, nullptr, nullptr, nullptr);
  // Together these bring the PNG colour types to four bytes a pixel: palettes, low depths and
  // transparency chunks are expanded, 16-bit samples cut to 8, grey widened to RGB, and opaque
  // alpha added where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer and row pointers below count on four bytes a pixel, 512 for a width of 128. Another
  // row size would make the library write outside its row.
  if (png_get_rowbytes(png, info) != size_t{4} * job.width) return;
  // At most 4 MiB, given the limit of 1024 on both sides. The vector belongs to the caller, so a
  // jump does not leak it.
  job.rgba->resize(size_t{4} * job.width * job.height);
  job.rows.resize(job.height);
  for (png_uint_32 y = 0; y < job.height; ++y)
    job.rows[y] = job.rgba->data() + size_t{4} * job.width * y;
  png_read_image(png, job.rows.data());
  // Reads on to the end of the file, so that keys standing after the pixels are known for the
  // final check.
  png_read_end(png, info);
  CollectTexts(png, info, *job.texts);
  job.valid = Matches(*job.texts, *job.key);
}

// Decodes a PNG held in memory into 8-bit RGBA rows when its keys match; false for anything else.
bool DecodeEntry(const std::vector<uint8_t>& bytes, const TThumbnailCacheKey& key,
                 std::vector<uint8_t>& rgba, png_uint_32& width, png_uint_32& height,
                 TEntryTexts& texts) {
  // The structures and the job are made outside the guarded frame, so their destructors run after
  // an error too. On failure `rgba` and `texts` may be partly filled, while `width` and `height`
  // stay unchanged.
  TReadStructs s;
  if (s.info == nullptr) return false;
  TDecodeJob job;
  job.png = s.png;
  job.info = s.info;
  job.key = &key;
  job.source = {bytes.data(), bytes.size()};
  job.rgba = &rgba;
  job.texts = &texts;
  if (!RunGuarded(s.png, DecodeSteps, job) || !job.valid) return false;
  width = job.width;
  height = job.height;
  return true;
}

// The chunks and rows are just pointers into the caller's texts and pixels, which must stay alive
// and unmoved until RunGuarded returns.
struct TEncodeJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  int width = 0, height = 0;
  std::vector<png_text> chunks;
  std::vector<png_bytep> rows;
  std::vector<uint8_t>* out = nullptr;
};

void EncodeSteps(TEncodeJob& job) {
  png_set_write_fn(job.png, job.out, WriteToMemory, FlushNothing);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.width),
               static_cast<png_uint_32>(job.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Set before png_write_info, the text chunks come ahead of the pixels, where DecodeSteps can
  // turn down a stale entry without decoding it.
  png_set_text(job.png, job.info, job.chunks.data(), static_cast<int>(job.chunks.size()));
  png_write_info(job.png, job.info);
  png_write_image(job.png, job.rows.data());
  png_write_end(job.png, job.info);
}

// Encodes 8-bit RGB rows with the entry's text chunks.
bool EncodeEntry(const std::vector<uint8_t>& rgb, int width, int height,
                 std::vector<std::pair<std::string, std::string>>& texts,
                 std::vector<uint8_t>& out) {
  TWriteStructs s;
  if (s.info == nullptr) return false;
  TEncodeJob job;
  job.png = s.png;
  job.info = s.info;
  job.width = width;
  job.height = height;
  job.out = &out;
  // resize clears the new elements, so the fields not set below are zero.
  job.chunks.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    job.chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    job.chunks[i].key = texts[i].first.data();
    job.chunks[i].text = texts[i].second.data();
  }
  // One pointer for each row of three bytes a pixel. The cast is needed because libpng takes
  // non-const rows, though it just reads them when writing.
  job.rows.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    job.rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(rgb.data() + size_t{3} * static_cast<size_t>(width * y));
  return RunGuarded(s.png, EncodeSteps, job);
}

// Takes the size from the open descriptor and reads exactly that many bytes. A file that turns out
// shorter fails, and bytes added later are ignored. An empty file succeeds here and is then
// refused by the decoder.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uintmax_t>(st.st_size) <= kMaxEntryBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      // An interrupted call has read nothing and is repeated; a result of 0 means the file ended
      // too early.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// Makes `dir` and any missing folder above it with mode 0700.
bool MakeFolders(const fs::path& dir) {
  // An existing folder ends the recursion, and a link to a folder counts as one. Where just "/a"
  // exists, "/a/b/c" makes "/a/b" first and then "/a/b/c".
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // The root is its own parent, so comparing the two keeps the recursion from running on.
  if (dir.has_parent_path() && dir.parent_path() != dir && !MakeFolders(dir.parent_path()))
    return false;
  // Another process may have made the folder since the stat call; EEXIST therefore counts as
  // success.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// One write call may take just part of the bytes, so the loop goes on from where it stopped. A
// result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The text is both hashed into the entry's name and compared with the stored key, so one file must
// give the same text every time. "/a/./b.jpg" and "/a/b.jpg" agree after normalising; symbolic
// links are not resolved.
std::string ThumbnailURI(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  const std::string text = absolute.lexically_normal().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : text) {
    // Plain char may be signed, and a negative value would index outside kHex. Working by bytes, a
    // space (0x20) becomes "%20" and a two-byte UTF-8 letter gives two escapes.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~' || byte == '/';
    if (keep) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

// The configured folder wins, then XDG_CACHE_HOME if it is an absolute path, then the home folder.
// An empty result means there is no cache folder to use.
std::string ThumbnailCacheRoot(const std::string& configured) {
  if (!configured.empty()) return configured;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "thumbnails").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return (fs::path(home) / ".cache" / "thumbnails").string();
  return "";
}

// None for a missing path or anything but a regular file. stat follows links, so the time and size
// are those of the file linked to, while the URI names the path given.
std::optional<TThumbnailCacheKey> ThumbnailCacheKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  TThumbnailCacheKey key;
  key.uri = ThumbnailURI(path);
  key.mtime = static_cast<int64_t>(st.st_mtime);
  key.size = static_cast<uint64_t>(st.st_size);
  return key;
}

int ThumbnailCacheSide(int thumbnailSize) {
  // 96 and 128 give 128; 129 gives 256, and so does anything larger.
  return thumbnailSize <= 128 ? 128 : 256;
}

// `uri` must be the same text as in the key, or the entry found here fails the match on reading. A
// side of 256 leads to the "large" folder.
std::string ThumbnailCachePath(const std::string& root, const std::string& uri, int side) {
  return (fs::path(root) / (side <= 128 ? "normal" : "large") / (MD5Hex(uri) + ".png")).string();
}

// Both paths are resolved first, so links and ".." cannot hide where a file lies; parts that do
// not exist are allowed. With the root "/c/t", "/c/t/normal/x.png" gives "normal/x.png" and is
// inside, while "/c/t2/x.png" gives "../t2/x.png" and is outside. An error counts as outside.
bool IsInsideThumbnailCache(const std::string& root, const std::string& path) {
  if (root.empty()) return false;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return false;
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path relative = file.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

// Gives false for a missing, damaged or stale entry alike, so the caller can treat them all as a
// miss. `picture` is not touched until the entry has been decoded and matched.
bool ReadThumbnailCache(const std::string& entryPath, const TThumbnailCacheKey& key,
                        TColor background, TPixelGraphic& picture, int& fileWidth,
                        int& fileHeight) {
  fileWidth = fileHeight = 0;
  try {
    std::vector<uint8_t> bytes, rgba;
    if (!ReadWholeFile(entryPath, bytes)) return false;
    png_uint_32 width = 0, height = 0;
    TEntryTexts texts;
    if (!DecodeEntry(bytes, key, rgba, width, height, texts)) return false;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    picture.SetSize(w, h, TBitCount::bc24);
    const int backRGB[3] = {GetRValue(background), GetGValue(background), GetBValue(background)};
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = rgba.data() + size_t{4} * static_cast<size_t>(w * y);
      uint8_t* out = picture.ScanLine(y);
      for (int x = 0; x < w; ++x, in += 4, out += 3) {
        // Adding 127 rounds to the nearest value. With alpha 128, a sample of 200 over a
        // background of 100 gives (25600 + 12700 + 127) / 255 = 150. Alpha 255 keeps the sample,
        // and 0 gives the background.
        const int alpha = in[3];
        // Blue, green, red, each composed over the background.
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<uint8_t>((in[2 - c] * alpha + backRGB[2 - c] * (255 - alpha) + 127) /
                                        255);
      }
    }
    int fw = 0, fh = 0;
    // The original's size is taken just when both numbers are whole and positive; otherwise both
    // stay 0, and the entry still counts as a hit.
    if (ParseWhole(texts.width, fw) && ParseWhole(texts.height, fh) && fw > 0 && fh > 0) {
      fileWidth = fw;
      fileHeight = fh;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool WriteThumbnailCache(const std::string& entryPath, const TThumbnailCacheKey& key,
                         const TPixelGraphic& picture, int fileWidth, int fileHeight) {
  const int width = picture.Width(), height = picture.Height();
  // The same limit as in reading, so an entry written here is not refused for its size later. It
  // also keeps the products of width and row small.
  if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxEntrySide) ||
      height > static_cast<int>(kMaxEntrySide))
    return false;
  // Declared outside the try block so that the handler can delete the file; empty as long as there
  // is none.
  std::string temporary;
  try {
    std::vector<uint8_t> rgb(size_t{3} * static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      uint8_t* out = rgb.data() + size_t{3} * static_cast<size_t>(width * y);
      // 24-bit rows hold blue, green, red and are swapped directly; other depths go through
      // Pixels, which gives the colour itself.
      if (picture.BitCount() == TBitCount::bc24) {
        const uint8_t* in = picture.ScanLine(y);
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
      } else {
        for (int x = 0; x < width; ++x, out += 3) {
          const TColor c = picture.Pixels(x, y);
          out[0] = GetRValue(c);
          out[1] = GetGValue(c);
          out[2] = GetBValue(c);
        }
      }
    }
    std::vector<std::pair<std::string, std::string>> texts = {
        {kURIKey, key.uri},
        {kMTimeKey, std::to_string(key.mtime)},
        {"Thumb::Size", std::to_string(key.size)},
        {"Software", "Orvella"}};
    // Left out when the size is unknown; ReadThumbnailCache then reports 0 for both.
    if (fileWidth > 0 && fileHeight > 0) {
      texts.emplace_back("Thumb::Image::Width", std::to_string(fileWidth));
      texts.emplace_back("Thumb::Image::Height", std::to_string(fileHeight));
    }
    std::vector<uint8_t> png;
    // The whole PNG is made in memory first, so a failed encoding leaves nothing on disk.
    if (!EncodeEntry(rgb, width, height, texts, png)) return false;

    const fs::path target(entryPath);
    if (!MakeFolders(target.parent_path())) return false;
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X's in place, after which `pattern` holds the real name.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"))
                              .string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    temporary = pattern;
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, png);
    // Closes the file whether or not the writing worked. Its result counts too, since some file
    // systems report a write error just at this point.
    const bool closed = ::close(fd) == 0;
    // rename replaces an older entry in one step, so another program reading the cache sees the
    // old file or the new one, not half of one.
    if (!written || !closed || ::rename(temporary.c_str(), entryPath.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  } catch (...) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return false;
  }
}

}  // namespace orv
