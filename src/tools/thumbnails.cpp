#include "tools/thumbnails.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "editing/editor_commands.h"
#include "engine/exceptions.h"
#include "engine/storage_reuse.h"
#include "engine/text.h"
#include "formats/format_registry.h"
#include "formats/exif_facts.h"
#include "formats/gif_writer.h"
#include "formats/photo_orientation.h"
#include "tools/thumbnail_cache.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// The question mark, one character a 2 x 2 block of pixels.
constexpr const char* kQuestionMark[16] = {
    "................", ".....######.....", "....########....", "...###....###...",
    "...##......##...", "...........##...", "..........###...", ".........###....",
    "........###.....", ".......###......", ".......##.......", ".......##.......",
    "................", ".......##.......", ".......##.......", "................"};

// A copy of `source` scaled into a `width` x `height` 24-bit picture with `mode`.
void ScaledCopy(const TPixelGraphic& source, int width, int height, TStretchMode mode,
                TPixelGraphic& target) {
  target.SetStretchMode(mode);
  target.SetSize(width, height, TBitCount::bc24);
  if (width == source.Width() && height == source.Height())
    target.CopyRect(0, 0, source, 0, 0, width, height);
  else
    target.CopyFrom(source);
}

// The question mark in an N x N square.
void StandIn(int n, TColor background, TPixelGraphic& square) {
  TPixelGraphic mark;
  MakeQuestionMark(mark);
  MakeThumbnail(mark, n, background, square);
}

}  // namespace

TThumbPlacement ThumbnailPlacement(int w, int h, int n) {
  TThumbPlacement p;
  if (w <= 0 || h <= 0 || n <= 0) return p;
  if (w < n && h < n) {
    p.width = w;
    p.height = h;
  } else if (h < w) {
    // A picture thinner than 1:N keeps one pixel instead of vanishing.
    p.width = n;
    p.height = std::max(1, static_cast<int>(int64_t{h} * n / w));
  } else {
    p.width = std::max(1, static_cast<int>(int64_t{w} * n / h));
    p.height = n;
  }
  p.left = (n - p.width) / 2;
  return p;
}

void MakeThumbnail(const TPixelGraphic& source, int n, TColor background, TPixelGraphic& square,
                   int fileWidth, int fileHeight) {
  TPGUpdateGuard update(square);
  square.SetSize(n, n, TBitCount::bc24);
  const uint8_t bgr[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (int y = 0; y < n; ++y) {
    uint8_t* row = square.ScanLine(y);
    for (int x = 0; x < n; ++x, row += 3)
      std::copy(bgr, bgr + 3, row);
  }
  if (source.Empty()) return;
  if (fileWidth <= 0 || fileHeight <= 0) {
    fileWidth = source.Width();
    fileHeight = source.Height();
  }
  const TThumbPlacement p = ThumbnailPlacement(fileWidth, fileHeight, n);
  if (p.width <= 0 || p.height <= 0) return;
  if (p.width == source.Width() && p.height == source.Height()) {
    square.CopyRect(p.left, 0, source, 0, 0, p.width, p.height);
  } else {
    square.SetStretchMode(TStretchMode::smFast);
    square.StretchCopy(p.left, 0, p.width, p.height, source, 0, 0, source.Width(),
                       source.Height());
  }
}

void MakeQuestionMark(TPixelGraphic& g) {
  constexpr int kSide = 32;
  const TColor paper = RGB(255, 255, 255), frame = RGB(160, 160, 160), ink = RGB(0, 0, 128);
  TPGUpdateGuard update(g);
  g.SetSize(kSide, kSide, TBitCount::bc24);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool edge = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
      g.SetPixels(x, y, edge ? frame : kQuestionMark[y / 2][x / 2] == '#' ? ink : paper);
    }
}

std::string ThumbnailFileName(const std::string& prefix, const std::string& itemName,
                              const std::string& type) {
  const size_t dot = itemName.find('.');
  return prefix + (dot == std::string::npos ? std::string() : itemName.substr(0, dot + 1)) + type;
}

TThumbTargetRule::TThumbTargetRule(const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(source, ec);
    if (!ec) canonical_.insert(canonical.string());
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0)
      identity_.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
  }
}

TThumbTarget TThumbTargetRule::Classify(const std::string& target) const {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(target, ec);
  if (!ec && canonical_.contains(canonical.string())) return TThumbTarget::SourceOfJob;
  // Where a canonical form cannot be had, the file's identity still tells (through links too).
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 &&
      identity_.contains({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}))
    return TThumbTarget::SourceOfJob;
  std::error_code statusError;
  const fs::file_status status = fs::symlink_status(target, statusError);
  return fs::exists(status) ? TThumbTarget::Exists : TThumbTarget::Free;
}

TThumbTarget ClassifyThumbnailTarget(const std::string& target,
                                     const std::vector<std::string>& sources) {
  return TThumbTargetRule(sources).Classify(target);
}

void SaveThumbnail(TPixelGraphic& square, const std::string& target) {
  if (LowerAscii(FileExtension(target)) != "gif") {
    square.SaveToFile(target);
    return;
  }
  const std::unique_ptr<TPixelGraphic> reduced = ReducedForGIF(square);
  const int code = WriteGIFFile(*reduced, target, false, false, 0);
  if (code != 0) throw EPixelGraphic("Error exporting GIF  (code " + std::to_string(code) + ")");
}

// --- The builder ---

TThumbnailBuilder::TThumbnailBuilder(std::vector<std::string> paths, TOptions options)
    : paths_(std::move(paths)), options_(std::move(options)) {
  if (options_.useCache) cacheRoot_ = ThumbnailCacheRoot(options_.cacheRoot);
  finished_.resize(paths_.size());
  size_t threads = options_.threads > 0
                       ? static_cast<size_t>(options_.threads)
                       : std::max<size_t>(1, std::thread::hardware_concurrency());
  threads = std::min(threads, paths_.size());
  lookAhead_ = 2 * std::max<size_t>(threads, 1);
  // The format lists are built on first use; building them here spares the workers the wait.
  FileFormatReaders();
  running_ = threads;
  try {
    for (size_t t = 0; t < threads; ++t)
      workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // Not every thread started: the ones that did are stopped and joined, the rest never ran.
    std::unique_lock lock(mutex_);
    running_ -= threads - workers_.size();
    stopped_ = true;
    room_.notify_all();
    lock.unlock();
    for (std::thread& w : workers_)
      w.join();
    throw;
  }
}

TThumbnailBuilder::~TThumbnailBuilder() {
  Stop();
  for (std::thread& w : workers_)
    w.join();
}

void TThumbnailBuilder::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  room_.notify_all();
  ready_.notify_all();
}

bool TThumbnailBuilder::Finished() const {
  std::lock_guard lock(mutex_);
  return nextToHand_ >= paths_.size() || (stopped_ && running_ == 0);
}

bool TThumbnailBuilder::WaitNext(TThumbnailItem& item, int milliseconds) {
  std::unique_lock lock(mutex_);
  const auto available = [this] {
    return stopped_ || nextToHand_ >= paths_.size() || finished_[nextToHand_] != nullptr;
  };
  if (!ready_.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)), available))
    return false;
  if (stopped_ || nextToHand_ >= paths_.size()) return false;
  item = std::move(*finished_[nextToHand_]);
  finished_[nextToHand_].reset();
  ++nextToHand_;
  room_.notify_all();
  return true;
}

void TThumbnailBuilder::Work() {
  const TStorageReuse reuse;  // photos of one camera share a size
  std::unique_lock lock(mutex_);
  for (;;) {
    room_.wait(lock, [this] {
      return stopped_ || nextToClaim_ >= paths_.size() || nextToClaim_ < nextToHand_ + lookAhead_;
    });
    if (stopped_ || nextToClaim_ >= paths_.size()) break;
    const size_t index = nextToClaim_++;
    lock.unlock();
    std::unique_ptr<TThumbnailItem> item;
    try {
      item = std::make_unique<TThumbnailItem>(Make(index));
    } catch (const std::exception& e) {
      // Out of memory on the way: the slot still gets its item, the question mark.
      item = Failed(index, e.what());
    }
    lock.lock();
    if (item == nullptr) {
      stopped_ = true;  // nothing can be handed out in order any more
      room_.notify_all();
      break;
    }
    finished_[index] = std::move(item);
    ready_.notify_all();
  }
  --running_;
  ready_.notify_all();
}

std::unique_ptr<TThumbnailItem> TThumbnailBuilder::Failed(size_t index,
                                                          const std::string& error) const {
  try {
    auto item = std::make_unique<TThumbnailItem>();
    item->index = index;
    item->error = error;
    item->square = std::make_unique<TPixelGraphic>();
    StandIn(options_.size, options_.background, *item->square);
    return item;
  } catch (...) {
    return nullptr;
  }
}

TThumbnailItem TThumbnailBuilder::Make(size_t index) const {
  const std::string& path = paths_[index];
  const int n = options_.size;
  const TColor background = options_.background;
  TThumbnailItem item;
  item.index = index;
  item.square = std::make_unique<TPixelGraphic>();

  // The cache entry's key is taken before the file is read: an entry written for a file that
  // changes meanwhile records the older time and is found stale later.
  std::optional<TThumbnailCacheKey> key;
  const int side = ThumbnailCacheSide(n);
  if (!cacheRoot_.empty() && !IsInsideThumbnailCache(cacheRoot_, path))
    key = ThumbnailCacheKey(path);
  if (key) {
    // A "large" entry serves small thumbnails too; a "normal" one would be enlarged for big ones.
    std::vector<int> sides = {side};
    if (side == 128) sides.push_back(256);
    for (const int s : sides) {
      TPixelGraphic cached;
      int fileWidth = 0, fileHeight = 0;
      if (!ReadThumbnailCache(ThumbnailCachePath(cacheRoot_, key->uri, s), *key, background,
                              cached, fileWidth, fileHeight))
        continue;
      if (fileWidth <= 0 || fileHeight <= 0) {
        // The entry does not say the picture's size: the file's header does.
        TFileInfo info;
        if (!GetFileInfo(path, 0, info) || info.Info.Width <= 0 || info.Info.Height <= 0) continue;
        fileWidth = info.Info.Width;
        fileHeight = info.Info.Height;
      }
      MakeThumbnail(cached, n, background, *item.square, fileWidth, fileHeight);
      item.loaded = true;
      item.fromCache = true;
      return item;
    }
  }

  TPixelGraphic picture;
  picture.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
  if (options_.fastDecode) {
    picture.SetFastLoad(true);
    // Large enough for the cache entry too when one is written.
    picture.SetLoadSizeHint(key ? std::max(n, side) : n);
  }
  // Other programs share the cache and keep photos upright in it: a photo shown as stored is
  // not written there.
  const int turn = options_.upright || key ? ExifTurn(path) : 1;
  if (!options_.upright && turn != 1) key.reset();
  try {
    picture.LoadFromFile(path);
    if (options_.upright) ApplyOrientation(picture, turn);
  } catch (const std::exception& e) {
    // Whatever rows a failed read left are not shown.
    item.error = e.what();
    StandIn(n, background, *item.square);
    return item;
  }
  if (picture.Empty()) {
    item.error = "no picture";
    StandIn(n, background, *item.square);
    return item;
  }
  MakeThumbnail(picture, n, background, *item.square, picture.FileWidth(), picture.FileHeight());
  item.loaded = true;

  if (key) {
    const TThumbPlacement p = ThumbnailPlacement(picture.FileWidth(), picture.FileHeight(), side);
    if (p.width > 0 && p.height > 0) {
      TPixelGraphic entry;
      ScaledCopy(picture, p.width, p.height, TStretchMode::smPrecise, entry);
      WriteThumbnailCache(ThumbnailCachePath(cacheRoot_, key->uri, side), *key, entry,
                          picture.FileWidth(), picture.FileHeight());
    }
  }
  return item;
}

}  // namespace orv
