/*
 * Turns the arguments after `web-album` into a command, then runs that command as one pass from
 * album file to web pages. Parsing comes first and touches no files: it returns a problem text, or
 * nullopt once both an album and an output folder are known. The run reads the album, fills the
 * settings the user left open from its frame setup, and reduces the outcome to an exit code.
 */
#include "cli/web_album_command.h"

#include <charconv>

#include "albums/album_file.h"

namespace orv::cli {

namespace {

// The whole text must be the number: "96" passes, while "96px", "+96" and an empty text fail, as
// does a value too large for int. `value` may already be changed when a range check fails, so use
// it only on true.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && value >= low && value <= high;
}

// Both bounds are inclusive.
struct TNumberOption {
  const char* name;
  int low;
  int high;
};

}  // namespace

std::optional<std::string> ParseWebAlbumArgs(const std::vector<std::string>& args,
                                             TWebAlbumCommand& out) {
  out.options.DisplayResults = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      if (!out.album.empty()) return "web-album takes one album file";
      out.album = a;
      continue;
    }
    if (i + 1 >= args.size()) return a + " needs a value";
    // The value is taken as it stands, even with a leading dash: `--title --cols` sets the title
    // to "--cols". A repeated option keeps its last value.
    const std::string& v = args[++i];
    // The ranges are the wizard's.
    static const TNumberOption kNumbers[] = {{"--thumb", 32, 256}, {"--max", 40, 2000},
                                             {"--cols", 1, 6},     {"--rows", 1, 6},
                                             {"--quality", 10, 100}};
    // A new numeric option needs a table row and an assignment below; with the row alone it would
    // be accepted and ignored.
    bool known = false;
    for (const TNumberOption& o : kNumbers) {
      if (a != o.name) continue;
      known = true;
      int n = 0;
      if (!ParseNumber(v, o.low, o.high, n))
        return a + " takes a number from " + std::to_string(o.low) + " to " + std::to_string(o.high);
      if (a == "--thumb") out.options.ThumbnailSize = n;
      if (a == "--max") out.options.MaxSize = n;
      if (a == "--cols") out.cols = n;
      if (a == "--rows") out.rows = n;
      if (a == "--quality") out.options.ImageQuality = n;
    }
    if (known) continue;
    if (a == "--out") {
      out.options.OutputFolder = v;
    } else if (a == "--title") {
      out.options.Title = v;
    } else if (a == "--page") {
      out.options.PageName = v;
    } else {
      return "unknown option " + a;
    }
  }
  if (out.album.empty()) return "web-album needs an album file";
  if (out.options.OutputFolder.empty()) return "web-album needs --out DIR";
  return std::nullopt;
}

// Exceptions pass through to the caller.
int RunWebAlbum(const TWebAlbumCommand& command,
                const std::function<void(const std::string&)>& report) {
  const TAlbum album = ReadAlbumFile(command.album);
  TWebAlbumOptions options = command.options;
  // Each dimension falls back separately: `--cols 4` on an album of 3 x 5 gives 4 x 5.
  options.Cols = command.cols.value_or(album.Frames.Cols);
  options.Rows = command.rows.value_or(album.Frames.Rows);
  options.ShowFrames = album.Frames.PrintFrames;
  options.CaptionOption = album.Frames.CaptionOption;
  bool failed = false;
  TWebAlbumHooks hooks;
  // One message is enough for exit code 1, even when the result is Done.
  hooks.Message = [&](const std::string& text) {
    report(text);
    failed = true;
  };
  const TWebAlbumResult result = GenerateWebAlbum(album.Entries, options, hooks);
  return result == TWebAlbumResult::Done && !failed ? 0 : 1;
}

// The ranges here are typed by hand and must follow the table in ParseWebAlbumArgs.
std::string WebAlbumHelp() {
  return R"(web-album reads the album file ALBUM.alb and writes its web album into DIR, as the album
maker's web publishing wizard does: for every entry a JPEG thumbnail ("tm_" + name) and a full-size
JPEG (a JPEG no larger than --max is copied), and HTML pages of --cols x --rows thumbnails (the
album's frame setup unless given), captioned as the album says. No file of the album is ever
written over.
  --out DIR                the folder to write into (made when missing)
  --thumb N                longer side of a thumbnail, 32..256 (96)
  --max N                  longest side of a full-size picture, 40..2000 (2000)
  --cols N, --rows N       thumbnails per row and rows per page, 1..6
  --quality Q              JPEG quality, 10..100 (80)
  --title T                the pages' title
  --page NAME              the first page's name (myphotos.html)
)";
}

}  // namespace orv::cli
