#pragma once
// Thumbnails: where a picture goes in an N x N square, the square itself, the stand-in for a file
// that does not load, the names and overwrite rule of saved thumbnails, and the builder that makes
// a folder's thumbnails on worker threads and hands them out in list order. The thumbnail
// explorer shows them; `orvella-cli thumbnails` saves them.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

namespace orv {

// Where a W x H picture goes in an N x N thumbnail: unchanged when W < N and H < N (no
// enlargement); otherwise, when H < W, N x trunc(H / W * N), else trunc(W / H * N) x N. Centred
// horizontally ((N - width) div 2), at the top. The quotients are exact (integer arithmetic).
struct TThumbPlacement {
  int width = 0, height = 0, left = 0;
};
TThumbPlacement ThumbnailPlacement(int w, int h, int n);

// The N x N 24-bit square of `background` with `source` scaled in (CopyFrom's smFast sampling)
// and placed as above. fileWidth/fileHeight: the picture's size in its file when `source` was
// decoded smaller (0: source's own size); placement always follows the file's size, so a scaled
// decode gives the same geometry.
void MakeThumbnail(const TPixelGraphic& source, int n, TColor background, TPixelGraphic& square,
                   int fileWidth = 0, int fileHeight = 0);

// The stand-in picture for a file that does not load: a question mark drawn in code (24-bit,
// 32 x 32).
void MakeQuestionMark(TPixelGraphic& g);

// A saved thumbnail's file name: prefix + the item name up to and including its first "." + the
// type letters ("thm_", "photo.final.jpg", "tif" -> "thm_photo.tif"); without a dot in the name:
// prefix + type letters (no extension).
std::string ThumbnailFileName(const std::string& prefix, const std::string& itemName,
                              const std::string& type);

// The save job's overwrite rule: never write onto a file that is one of the job's sources (it
// would be lost while the job still reads it); any other existing file needs the user's word.
enum class TThumbTarget { Free, SourceOfJob, Exists };
// Paths are compared as std::filesystem::weakly_canonical gives them, and existing files also by
// device and inode, so another spelling, a link or a second name of a source is still the source.
// A link that points nowhere counts as existing.
TThumbTarget ClassifyThumbnailTarget(const std::string& target,
                                     const std::vector<std::string>& sources);
// The same rule for many targets of one job: the sources are resolved once.
class TThumbTargetRule {
 public:
  explicit TThumbTargetRule(const std::vector<std::string>& sources);
  TThumbTarget Classify(const std::string& target) const;

 private:
  std::set<std::string> canonical_;                   // weakly_canonical forms
  std::set<std::pair<uint64_t, uint64_t>> identity_;  // device and inode of existing sources
};

// Saves a thumbnail square with the writer of the target's extension, or as the editor exports a
// GIF (which has no writer in the format lists). The target is replaced only when complete.
// Raises the engine's exceptions.
void SaveThumbnail(TPixelGraphic& square, const std::string& target);

// One finished thumbnail, handed out in list order.
struct TThumbnailItem {
  size_t index = 0;
  std::unique_ptr<TPixelGraphic> square;
  bool loaded = false;  // false: the question mark stands in
  std::string error;    // why the file did not load (when not loaded)
  bool fromCache = false;  // made from a freedesktop cache entry, not from the file
};

// Makes the thumbnails of a list of files on worker threads: each worker takes the next index,
// and finished squares wait until they are handed out in order. A worker takes an index only
// while fewer than two per worker are finished and waiting, so memory stays bounded whatever the
// reader does with the squares. Reader warnings are ignored (a picture cut short still gives
// what it has): workers never ask anyone.
class TThumbnailBuilder {
 public:
  struct TOptions {
    int size = 64;
    TColor background = 0;   // the list's colour
    int threads = 0;         // 0: one per core
    bool fastDecode = true;  // FastLoad + DCT-scaled JPEG decoding with a size hint
    bool useCache = true;    // read and write the freedesktop cache
    bool upright = false;    // photos turned by their EXIF orientation
    std::string cacheRoot;   // "" : $XDG_CACHE_HOME/thumbnails or ~/.cache/thumbnails
  };
  TThumbnailBuilder(std::vector<std::string> paths, TOptions options);
  ~TThumbnailBuilder();  // stops and joins the workers
  TThumbnailBuilder(const TThumbnailBuilder&) = delete;
  TThumbnailBuilder& operator=(const TThumbnailBuilder&) = delete;

  // Waits up to `milliseconds` for the next thumbnail in list order; true with it in `item`.
  // False when it is not ready yet or the job is over (Finished()). Items are handed out strictly
  // in order 0, 1, 2, ...; a file that does not load still gives an item (the question mark,
  // loaded = false), so pictures and list items always stay aligned.
  bool WaitNext(TThumbnailItem& item, int milliseconds);
  bool Finished() const;  // every item handed out, or stopped and the workers done
  void Stop();            // workers finish the file they are on, then end; WaitNext then returns false

 private:
  void Work();
  TThumbnailItem Make(size_t index) const;
  // The question-mark item of a file whose thumbnail could not be made; null without memory.
  std::unique_ptr<TThumbnailItem> Failed(size_t index, const std::string& error) const;

  const std::vector<std::string> paths_;
  const TOptions options_;
  std::string cacheRoot_;  // "" when the cache is off or has no home
  size_t lookAhead_ = 2;

  mutable std::mutex mutex_;
  std::condition_variable ready_;  // a finished item, or a worker ended
  std::condition_variable room_;   // an item handed out, or Stop
  std::vector<std::unique_ptr<TThumbnailItem>> finished_;  // by index, until handed out
  size_t nextToClaim_ = 0;
  size_t nextToHand_ = 0;
  size_t running_ = 0;  // workers not yet ended
  bool stopped_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace orv
