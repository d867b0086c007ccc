#pragma once
// The freedesktop thumbnail cache, shared with the desktop's other programs: PNG pictures named
// by the MD5 of the file's URI under "normal" (up to 128 pixels a side) and "large" (up to 256),
// valid while their Thumb::URI and Thumb::MTime match the file. Reading ignores anything that is
// not a valid entry; writing never fails loudly, since the cache is only a speed-up.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/color.h"
#include "engine/pixel_graphic.h"

namespace orv {

// "file://" + an absolute path, every byte but the unreserved characters (letters, digits,
// "-", ".", "_", "~") and "/" percent-encoded with upper-case hex digits. A relative path is made
// absolute first; links are not resolved (the URI names the file as it was reached).
std::string ThumbnailURI(const std::string& path);

// The cache folder: `configured` when not empty, else $XDG_CACHE_HOME/thumbnails when that is
// an absolute path, else $HOME/.cache/thumbnails; "" when there is no home either.
std::string ThumbnailCacheRoot(const std::string& configured = "");

// The facts an entry must match: the URI and the modification time in whole seconds (plus the
// size, which entries record).
struct TThumbnailCacheKey {
  std::string uri;
  int64_t mtime = 0;
  uint64_t size = 0;
};
// The key of a file; none when it is not a regular file that can be examined.
std::optional<TThumbnailCacheKey> ThumbnailCacheKey(const std::string& path);

// The entry's side: 128 ("normal") for thumbnails up to 128 pixels, 256 ("large") above.
int ThumbnailCacheSide(int thumbnailSize);
// root + "/normal/" or "/large/" + the lower-case hex MD5 of the URI + ".png".
std::string ThumbnailCachePath(const std::string& root, const std::string& uri, int side);
// True for a file inside the cache folder, which is never cached itself.
bool IsInsideThumbnailCache(const std::string& root, const std::string& path);

// Reads the entry at `entryPath` when it is valid for `key`: a readable PNG of at most 1024
// pixels a side whose Thumb::URI and Thumb::MTime equal the key's. Its pixels go into `picture`
// (24-bit; transparency composed over `background`); fileWidth/fileHeight get the picture's size
// in its file from Thumb::Image::Width/Height, 0 when the entry does not say. False, with
// `picture` undefined, for anything else.
bool ReadThumbnailCache(const std::string& entryPath, const TThumbnailCacheKey& key,
                        TColor background, TPixelGraphic& picture, int& fileWidth,
                        int& fileHeight);

// Writes `picture` (any bit count) as the entry at `entryPath` with Thumb::URI, Thumb::MTime,
// Thumb::Size, Thumb::Image::Width/Height (fileWidth/fileHeight) and Software "Orvella": into
// a temporary file of mode 0600 beside it, renamed over it when complete; missing folders are
// made with mode 0700. False when anything failed; nothing half-written is left behind.
bool WriteThumbnailCache(const std::string& entryPath, const TThumbnailCacheKey& key,
                         const TPixelGraphic& picture, int fileWidth, int fileHeight);

}  // namespace orv
