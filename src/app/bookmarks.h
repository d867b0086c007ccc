#pragma once
// Bookmarked folders: a text file of one folder per line (CR LF written, any line end read),
// and the editing steps of the bookmark editor.
#include <string>
#include <vector>

namespace orv {

// The Bookmarks menu shows at most this many bookmarks, each caption at most this many
// characters: a file anyone can edit must not make the menu unusable. The file keeps them all.
inline constexpr int kMaxBookmarkMenuItems = 100;
inline constexpr int kMaxBookmarkCaption = 160;

// The bookmark file's name.
inline constexpr const char* kBookmarkFileName = "bookmrks.dat";

// "bookmrks.dat" in the user's data folder: a program folder is shared by every user and is
// seldom writable.
std::string BookmarkFilePath(const std::string& dataFolder);

// Takes over a bookmark file an earlier run kept beside the program: when `file` does not exist
// yet and `oldFile` does, `file` (and its folder) is made with the old lines. True when it
// imported. The old file is left alone.
bool ImportOldBookmarks(const std::string& oldFile, const std::string& file);

// The file's lines; an empty line is an empty bookmark. False (and `lines` untouched) when the
// file cannot be read.
bool LoadBookmarks(const std::string& fileName, std::vector<std::string>& lines);

// Writes the lines, each ending in CR LF, replacing the file only once written. Raises
// EFCreateError when it cannot be written.
void SaveBookmarks(const std::string& fileName, const std::vector<std::string>& lines);

// True when `folder` is among `lines`. Letter case counts where the file system tells such
// folders apart (two folders that differ in case are two folders); on Windows it does not.
bool IsBookmarked(const std::vector<std::string>& lines, const std::string& folder);

// The editor's list: Up and Down keep the moved line selected and do nothing at the ends;
// Delete selects the first remaining line. Each does nothing without a selection.
struct TBookmarkEditList {
  std::vector<std::string> lines;
  int selected = -1;

  void Up();
  void Down();
  void Delete();
};

}  // namespace orv
