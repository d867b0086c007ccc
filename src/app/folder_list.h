#pragma once
// What the main window's file list shows for a folder, apart from the window: the file-type
// switches and the mask they make, the files a folder lists, the column texts and the sort.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The listed types, in switch order: the ten of old, then the photo formats of today.
inline constexpr int kListedTypes = 13;
inline constexpr int kOldListedTypes = 10;
inline constexpr const char* kListedPatterns[kListedTypes] = {
    "*.jpg;", "*.gif;", "*.bmp;", "*.ico;",  "*.wmf;",  "*.avi;", "*.pcx;",
    "*.png;", "*.tga;", "*.tif;", "*.webp;", "*.heic;", "*.avif;"};

// The "FileTypes" setting when it is absent: every type on.
inline constexpr const char* kAllFileTypes = "1111111111";

// Whether position n (from 0) of a "FileTypes" value switches its type on: when it holds "1".
// A value stored before the newer types existed is shorter than their positions, and leaves them
// on; the ten old positions are off beyond the end.
bool FileTypeOn(std::string_view fileTypes, int n);

// The mask of the switched-on types, in switch order.
std::string FileMaskFromTypes(std::string_view fileTypes);

// The patterns a mask searches: each text before a ";" in turn, the rest of the mask kept to at
// most 100 characters after each; text after the last ";" is not searched.
std::vector<std::string> MaskPatterns(std::string_view mask);

// Case-insensitive match of a file name against a pattern with "*" and "?".
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The patterns a listed type's pattern stands for: "*.jpg" also catches .jpeg, .jpe and .jfif
// files, "*.tif" .tiff files, as three-letter short names once did, and "*.heic" the other names
// of HEIF files (.heif, .hif); any other pattern stands for itself.
std::vector<std::string> PatternAliases(std::string_view pattern);

// A folder whose entries cannot be read (gone, no permission, a link loop): the message names
// the folder and the reason.
class EFolderReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFileRow {
  std::string name;  // without folder
  uint64_t size = 0;
  std::filesystem::file_time_type modified;
};

// The files of a folder as the list shows them: every regular, not hidden file when `allFiles`,
// else those matching the mask's patterns (with their aliases), pattern by pattern. Folders,
// links to folders and names starting with "." are never listed. Raises EFolderReadError when
// the folder cannot be read.
std::vector<TFileRow> ListFolder(const std::filesystem::path& folder, std::string_view mask,
                                 bool allFiles);

// "Size (KB)": (bytes div 1024) + 1.
std::string SizeText(uint64_t bytes);
// "Type": up to three characters after the dot of the extension, upper-cased.
std::string TypeText(std::string_view name);

// The column sort: the column (0 name, 1 size, 2 type, 3 modified) and direction.
struct TSortState {
  int column = 0;
  bool ascending = true;
};

// A click on a column header: the same column reverses, another sorts ascending by it.
void ClickColumn(TSortState& state, int column);

// Less than zero when `a` goes before `b`. Names compare upper-cased by character code; sizes
// by their kilobyte number; types with the name after; times (to the second) with the name.
int CompareRows(const TFileRow& a, const TFileRow& b, const TSortState& state);

// Sorts rows in place by CompareRows.
void SortRows(std::vector<TFileRow>& rows, const TSortState& state);

}  // namespace orv
