/*
 * Keeps the bookmark list as plain text on disk and edits it in memory. LoadBookmarks splits the
 * file into lines and SaveBookmarks joins them again; empty lines survive the trip.
 * ImportOldBookmarks chains the two to carry an older file over, once. TBookmarkEditList works on
 * its lines and an index alone, so an edit lasts only when the caller saves the lines.
 */
#include "app/bookmarks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/file_ops.h"
#include "engine/text.h"

namespace orv {

std::string BookmarkFilePath(const std::string& dataFolder) {
  return (std::filesystem::path(dataFolder) / kBookmarkFileName).string();
}

bool ImportOldBookmarks(const std::string& oldFile, const std::string& file) {
  std::error_code ec;
  // An error while checking counts as "exists", so a file that may be there is not overwritten.
  if (std::filesystem::exists(file, ec) || ec) return false;
  std::vector<std::string> lines;
  if (!LoadBookmarks(oldFile, lines)) return false;
  // An error here is not checked: without the folder the save below raises, which gives false.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  try {
    SaveBookmarks(file, lines);
  } catch (const EFCreateError&) {
    return false;
  }
  return true;
}

bool LoadBookmarks(const std::string& fileName, std::vector<std::string>& lines) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  std::vector<std::string> read;
  size_t start = 0;
  // "a", CR LF, CR LF, "b" gives "a", "" and "b". A line end at the very end of the text adds no
  // empty line, because the loop stops there.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    read.push_back(text.substr(start, end - start));
    // CR LF is one line end; a lone CR or LF is one too.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  lines = std::move(read);
  return true;
}

void SaveBookmarks(const std::string& fileName, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFileReplacing(fileName, text);
}

bool IsBookmarked(const std::vector<std::string>& lines, const std::string& folder) {
#ifdef _WIN32
  const std::string wanted = LowerAscii(folder);
  for (const std::string& line : lines)
    if (LowerAscii(line) == wanted) return true;
  return false;
#else
  return std::find(lines.begin(), lines.end(), folder) != lines.end();
#endif
}

void TBookmarkEditList::Up() {
  if (selected <= 0 || selected >= static_cast<int>(lines.size())) return;
  std::swap(lines[static_cast<size_t>(selected)], lines[static_cast<size_t>(selected) - 1]);
  --selected;
}

void TBookmarkEditList::Down() {
  if (selected < 0 || selected + 1 >= static_cast<int>(lines.size())) return;
  std::swap(lines[static_cast<size_t>(selected)], lines[static_cast<size_t>(selected) + 1]);
  ++selected;
}

void TBookmarkEditList::Delete() {
  if (selected < 0 || selected >= static_cast<int>(lines.size())) return;
  lines.erase(lines.begin() + selected);
  // Index 0 would point past an emptied list; -1 is refused by all three edits.
  selected = lines.empty() ? -1 : 0;
}

}  // namespace orv
