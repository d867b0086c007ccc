/*
 * Converts an album to the bytes of its file and back, and moves those bytes to and from disk.
 * Writing clamps each number, pads it to its column and then appends the entries; parsing slices
 * the header at the same fixed offsets and finds the entries by their tabs and carriage returns.
 * The two directions share no table of columns, so a width changed in one must be changed in the
 * other, together with kAlbumHeaderSize. Failures to open, read, parse or write are raised as
 * EAlbumFile.
 */
#include "albums/album_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "albums/cp1252.h"
#include "app/file_ops.h"

namespace orv {

namespace {

// Blank filler after the fields. Those take 3 + 3 + 3 + 1 + 1 + 40 + 2 + 12 + 1 + 1 = 67 bytes, so
// 1000 more reach kAlbumHeaderSize, where the parser expects the first entry.
constexpr size_t kReserved = 1000;
constexpr size_t kFontNameWidth = 40;

// "%<width>s" applied to a text: blanks on the left, never cut.
std::string PadLeft(const std::string& text, size_t width) {
  // A text wider than its column would shift the fields behind it, so the callers clamp or cut
  // first. The longest colour, -2147483648, has 11 characters and fits its 12.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// A header number: blanks trimmed, digits with an optional sign; anything else gives `fallback`.
int HeaderNumber(std::string_view field, int fallback) {
  const std::string text = Trimmed(field);
  const char* first = text.c_str();
  if (!text.empty() && text[0] == '+') ++first;
  int64_t value = 0;
  // from_chars takes a minus sign but no plus, hence the skipped '+'. Parsing into 64 bits lets a
  // field such as 99999999999 be clamped to INT32_MAX instead of falling back.
  const auto [end, error] = std::from_chars(first, text.c_str() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.c_str() + text.size()) return fallback;
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t end = limit;
  // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character: with limit 40 and a two-byte character at 39 and 40, end moves back to 39 and the
  // whole character goes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return std::string(text.substr(0, end));
}

bool HoldsLineBreakOrTab(std::string_view text) {
  return text.find_first_of("\t\r\n") != std::string_view::npos;
}

// A tab or line break would be confused with the separators of the entry. Each is replaced by one
// blank, so the length is unchanged before the cut.
std::string StoredCaption(std::string caption) {
  std::replace_if(
      caption.begin(), caption.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
      ' ');
  return CutUtf8(caption, kAlbumFieldMax);
}

std::string ReadText(std::string_view raw) {
  return IsValidUtf8(raw) ? std::string(raw) : Cp1252ToUtf8(raw);
}

// A path written by a Linux version is the file name's own bytes, which need not be UTF-8; an
// older Windows version wrote the code page.
std::string ReadPath(std::string_view raw) {
  if (IsValidUtf8(raw)) return std::string(raw);
  std::error_code ec;
  // The error_code overload does not throw on a failed lookup; it reports false, and the path is
  // then read as CP1252.
  if (std::filesystem::exists(std::filesystem::path(std::string(raw)), ec))
    return std::string(raw);
  return Cp1252ToUtf8(raw);
}

}  // namespace

int ClampAlbumGrid(int value) {
  return std::clamp(value, 1, 6);
}

std::string AlbumFileBytes(const TAlbum& album) {
  const TFrameSetup& f = album.Frames;
  const TAlbumFont& font = album.Font;
  std::string bytes;
  bytes += PadLeft(std::to_string(ClampAlbumGrid(f.Rows)), 3);
  bytes += PadLeft(std::to_string(ClampAlbumGrid(f.Cols)), 3);
  bytes += PadLeft(std::to_string(std::clamp(f.Border, 10, 500)), 3);
  bytes += f.PrintFrames ? '1' : '0';
  bytes += static_cast<char>('0' + std::clamp(f.CaptionOption, 0, 2));
  // Cut first and padded after, so the name fills exactly 40 bytes whatever its length.
  bytes += PadLeft(CutUtf8(font.Name, kFontNameWidth), kFontNameWidth);
  bytes += PadLeft(std::to_string(std::clamp(font.Size, 6, 24)), 2);
  bytes += PadLeft(std::to_string(font.Color), 12);
  bytes += font.Bold ? '1' : '0';
  bytes += font.Italic ? '1' : '0';
  bytes.append(kReserved, ' ');
  for (const TAlbumEntry& entry : album.Entries) {
    // A path is refused, not shortened like a caption, because an altered path would name another
    // file.
    if (entry.Path.size() > kAlbumFieldMax || HoldsLineBreakOrTab(entry.Path))
      throw EAlbumFile("An album file cannot hold the file name " + entry.Path);
    bytes += entry.Path;
    bytes += '\t';
    bytes += StoredCaption(entry.Caption);
    bytes += "\r\n";
  }
  return bytes;
}

TAlbum ParseAlbum(std::string_view bytes) {
  // This check keeps each fixed offset below inside the data, including the direct indexing of
  // single bytes.
  if (bytes.size() < kAlbumHeaderSize) throw EAlbumFile("Not an album file: the header is cut short");
  TAlbum album;
  TFrameSetup& f = album.Frames;
  f.Rows = ClampAlbumGrid(HeaderNumber(bytes.substr(0, 3), 3));
  f.Cols = ClampAlbumGrid(HeaderNumber(bytes.substr(3, 3), 2));
  f.Border = std::clamp(HeaderNumber(bytes.substr(6, 3), 150), 10, 500);
  f.PrintFrames = bytes[9] == '1';
  // A character that is no digit is clamped too: a blank gives 32 - 48 = -16 and so 0, while '7'
  // gives 2.
  f.CaptionOption = std::clamp(bytes[10] - '0', 0, 2);
  TAlbumFont& font = album.Font;
  font.Name = ReadText(Trimmed(bytes.substr(11, kFontNameWidth)));
  if (font.Name.empty()) font.Name = "Arial";
  font.Size = std::clamp(HeaderNumber(bytes.substr(51, 2), 8), 6, 24);
  font.Color = HeaderNumber(bytes.substr(53, 12), 0);
  font.Bold = bytes[65] == '1';
  font.Italic = bytes[66] == '1';

  size_t at = kAlbumHeaderSize;
  while (at < bytes.size()) {
    const size_t tab = bytes.find('\t', at);
    // Text without a tab is no entry, so a path cut off at the end of the file is dropped.
    if (tab == std::string_view::npos) break;
    TAlbumEntry entry;
    entry.Path = ReadPath(bytes.substr(at, tab - at));
    const size_t cr = bytes.find('\r', tab + 1);
    const size_t captionEnd = cr == std::string_view::npos ? bytes.size() : cr;
    entry.Caption = ReadText(bytes.substr(tab + 1, captionEnd - tab - 1));
    album.Entries.push_back(std::move(entry));
    if (cr == std::string_view::npos) break;
    // If the file ends right at the CR, `at` lands beyond the end and the loop condition stops the
    // scan.
    at = cr + 2;  // CR LF
  }
  return album;
}

void WriteAlbumFile(const TAlbum& album, const std::string& path) {
  if (album.Entries.empty()) throw EAlbumFile("You need to have entries in the Album to save");
  // The bytes are complete before the disk is touched, so a path that cannot be stored leaves an
  // existing file as it was.
  const std::string bytes = AlbumFileBytes(album);
  try {
    WriteFileReplacing(path, bytes);
  } catch (const std::exception& e) {
    throw EAlbumFile(e.what());
  }
}

TAlbum ReadAlbumFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EAlbumFile("Cannot open the album " + path);
  // Binary mode above keeps CR LF unchanged on every platform, which the parser's search for CR
  // relies on.
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EAlbumFile("Cannot read the album " + path);
  return ParseAlbum(bytes);
}

}  // namespace orv
