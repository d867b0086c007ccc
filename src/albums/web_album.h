#pragma once
// A web album: the entries of an album written into a folder as JPEG thumbnails ("tm_" names),
// full-size JPEG pictures (copied when they are JPEGs small enough) and HTML pages with a table
// of thumbnails, each linking to its picture, with page links when there is more than one page.
// The wizard window and orvella-cli both run GenerateWebAlbum; nothing here needs Qt.
//
// Pages say charset=windows-1252, so every text goes out as windows-1252 bytes with numeric
// character references for what that code page lacks. Names from the album are percent-encoded
// in links and escaped in text, so a file name or caption never adds markup to a page. No output
// is ever written over a picture of the album: such a name gets a "_1", "_2", ... suffix.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "albums/album_file.h"
#include "engine/color.h"
#include "engine/pixel_graphic.h"

namespace orv {

// A page or thumbnail that cannot be written ("Error writing file: " + path).
class EWebAlbum : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TWebCaption : int { wcNone = 0, wcFilename = 1, wcCaption = 2 };

// Every setting of the wizard.
struct TWebAlbumOptions {
  int ThumbnailSize = 96;  // longer side of a thumbnail
  int MaxSize = 2000;      // longest side a full-size picture may keep
  int Cols = 3;            // below 1 counts as 1
  int Rows = 2;            // below 1 counts as 1
  bool ShowFrames = false;
  int ImageQuality = 80;  // JPEG quality, 10..100
  bool AutoSharpen = true;
  int SharpeningAmount = 60;  // percent
  bool Progressive = true;
  int CaptionOption = wcNone;
  std::string OutputFolder;
  std::string PageName = "myphotos.html";
  // The user's own text (UTF-8), kept as typed: it may hold markup.
  std::string Title, Header, Footer;
  TColor BackgroundColor = RGB(255, 255, 255);
  TColor TextColor = RGB(0, 0, 0);
  bool UseBackgroundImage = false;
  std::string BackgroundImage;  // as entered; the file is not copied
  bool DisplayResults = true;
  bool Upright = false;  // photos turned by their EXIF orientation
};

// What the generation tells its caller. Every hook may be empty.
struct TWebAlbumHooks {
  // Entries done so far of `max`; 0 again at the end.
  std::function<void(int position, int max)> Progress;
  std::function<void(const std::string& text)> Message;
  // Called after every table cell; false stops the generation there.
  std::function<bool()> ProcessEvents;
  // The first page, to be shown when the options ask for it.
  std::function<void(const std::string& path)> OpenResult;
};

enum class TWebAlbumResult {
  Done,
  NoEntries,           // "You need to have some image files added to the Album list!"
  CannotCreateFolder,  // "Cannot create " + folder
  Stopped,             // ProcessEvents said stop
};

// Writes the album. Sets FileOptions' JPEG quality and progressive flag from the options (they
// stay set). A picture that cannot be written is reported through Message ("Error writing file:
// " + path) and the generation goes on. A source that cannot be read raises the engine's
// exception, and a thumbnail or page that cannot be written raises EWebAlbum; either ends the
// generation after the progress has gone back to 0 and the first page was offered to
// OpenResult. Messages for NoEntries and CannotCreateFolder go through Message too.
TWebAlbumResult GenerateWebAlbum(const std::vector<TAlbumEntry>& entries,
                                 const TWebAlbumOptions& options, const TWebAlbumHooks& hooks);

// --- The parts, for the wizard and for tests ---

// Pages for `entries` at cols x rows per page (each at least 1).
int WebPageCount(int entries, int cols, int rows);
// "1 page", "N pages".
std::string WebPageCountText(int pages);

// The part of `pageName` before its first "." (all of it without one).
std::string WebPageStem(const std::string& pageName);
// The file of page `page` (from 1) of `pages`: stem + ".html", or stem + "_" + page + ".html".
std::string WebPageFileName(const std::string& pageName, int page, int pages);

// The output name of a file name (without folder): its part before the first "." + ".jpg".
std::string WebBaseName(const std::string& fileName);
// Whether a path names a JPEG by its extension (.jpg, .jpeg, .jpe, .jfif, any case).
bool IsJpegName(const std::string& path);

// The album's pictures, to keep outputs off them; compared by canonical path and by the file
// itself (hard links, names differing only in case on such file systems).
class TWebSources {
 public:
  explicit TWebSources(const std::vector<TAlbumEntry>& entries);
  bool Holds(const std::string& path) const;

 private:
  std::vector<std::string> canonical_;
  std::vector<std::pair<uint64_t, uint64_t>> files_;  // device, inode; sorted
};

// The full-size and thumbnail names (without folder) an entry is written under in `folder`:
// WebBaseName and "tm_" + it, or with "_1", "_2", ... before ".jpg" while either would be a
// picture of the album.
struct TWebOutputNames {
  std::string Full;
  std::string Thumb;
};
TWebOutputNames WebOutputNames(const std::string& source, const std::string& folder,
                               const TWebSources& sources);

// The size an image of w x h is scaled to for longer side `size`: square size x size, wide
// size x Trunc(h / w * size), tall Trunc(size * (w / h)) x size; no side below 1.
std::pair<int, int> WebScaledSize(int w, int h, int size);
// The image scaled to that size as a new 24-bit image, sharpened (tent, no distance weighting,
// deviation 0.75, `percent`) when `sharpen` is on.
std::unique_ptr<TPixelGraphic> WebScaledImage(const TPixelGraphic& image, int size, bool sharpen,
                                              int percent);

// Writes one entry's thumbnail and full-size picture into `folder` (ending in a separator).
// Raises the engine's exception when the source does not load and EWebAlbum when the thumbnail
// cannot be written; a full-size picture that cannot be written goes to `message`.
void ProcessWebEntry(const std::string& source, const std::string& folder,
                     const TWebOutputNames& names, const TWebAlbumOptions& options,
                     const std::function<void(const std::string&)>& message);

// --- Page text ---

// "#RRGGBB", upper-case hexadecimal.
std::string WebColor(TColor color);
// UTF-8 as windows-1252 bytes, other characters (and bytes that are not UTF-8, as U+FFFD) as
// "&#N;". Markup passes unchanged.
std::string Cp1252WithReferences(std::string_view utf8);
// Text for a page: & < > " escaped, then as Cp1252WithReferences; control characters become
// references so a text never breaks a line of the page.
std::string HtmlText(std::string_view utf8);
// A name for href or src: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string UrlEncoded(std::string_view name);
// The text under a thumbnail: none, the full-size name, or the caption after its last
// backslash or colon.
std::string WebCaptionText(int captionOption, const std::string& fullName,
                           const std::string& caption);
// The table cell of one entry.
std::string WebCellLine(const TWebOutputNames& names, int captionOption,
                        const std::string& caption);
// "<p>Page 1 <a href="p_2.html">2</a></p>" for page `page` of `pages`.
std::string WebPageLinkLine(const std::string& pageName, int page, int pages);
// The lines of a page up to its table line, and those after the table.
std::vector<std::string> WebPageHead(const TWebAlbumOptions& options, int page, int pages);
std::vector<std::string> WebPageTail(const TWebAlbumOptions& options);

}  // namespace orv
