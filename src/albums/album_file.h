#pragma once
// An album: its frame setup, caption font and captioned entries, and the ".alb" file that holds
// them (8-bit text, fixed-width header, entries as path TAB caption CR LF).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// How pages are laid out; shared by the album maker and the web publishing wizard.
struct TFrameSetup {
  int Rows = 3;             // 1..6
  int Cols = 2;             // 1..6
  int Border = 150;         // printer dots, 10..500
  bool PrintFrames = false;
  int CaptionOption = 0;    // 0 none, 1 file name, 2 caption
};

struct TAlbumFont {
  std::string Name = "Arial";
  int Size = 8;         // points
  int32_t Color = 0;    // a colour value (red in the low byte); negative values are kept as read
  bool Bold = false;
  bool Italic = false;
};

struct TAlbumEntry {
  std::string Path;     // native path
  std::string Caption;  // UTF-8
};

struct TAlbum {
  TFrameSetup Frames;
  TAlbumFont Font;
  std::vector<TAlbumEntry> Entries;
};

class EAlbumFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Field limits of the file.
inline constexpr size_t kAlbumHeaderSize = 1067;
inline constexpr size_t kAlbumFieldMax = 2000;

// Rows and columns as the layout can hold them (1..6).
int ClampAlbumGrid(int value);

// The file's bytes. Rows and columns are clamped to 1..6, the border to 10..500, the font size
// to 6..24, a font name is cut to 40 bytes (at a character boundary); a caption over 2000 bytes
// is cut, and tabs and line breaks in it become blanks. A path that cannot be stored (over 2000
// bytes, or holding a tab or line break) raises EAlbumFile naming it.
std::string AlbumFileBytes(const TAlbum& album);

// Reads the bytes of an album file. Text that is not valid UTF-8 was written in the Windows code
// page and is read as CP1252, except a path whose raw bytes name an existing file. A file that
// ends inside an entry yields the entries read so far; one shorter than its header raises
// EAlbumFile.
TAlbum ParseAlbum(std::string_view bytes);

// Writes the album to `path` through a temporary file renamed over it when complete; raises
// EAlbumFile when the album has no entries ("You need to have entries in the Album to save")
// or the file cannot be written.
void WriteAlbumFile(const TAlbum& album, const std::string& path);
TAlbum ReadAlbumFile(const std::string& path);

}  // namespace orv
