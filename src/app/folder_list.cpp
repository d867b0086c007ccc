/*
 * Reads a folder into file rows, filters them by name patterns and sorts them by a column.
 * FileMaskFromTypes turns stored switches into a mask, which ListFolder takes apart again with
 * MaskPatterns, widens with PatternAliases and tests against each name with MatchesPattern.
 * SortRows then orders rows through CompareRows, using the TSortState that ClickColumn changes.
 * Nothing is kept between calls, so the caller owns the rows and the sort state.
 */
#include "app/folder_list.h"

#include "engine/text.h"

#include <algorithm>
#include <cctype>

namespace orv {

namespace {

// Needs only "<" and gives exactly -1, 0 or 1, so CompareRows can turn the order round by negating
// it.
template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool FileTypeOn(std::string_view fileTypes, int n) {
  const size_t at = static_cast<size_t>(n);
  if (at < fileTypes.size()) return fileTypes[at] == '1';
  // With the ten-character "1111111111", positions 10 to 12 end up here and are on; with "111",
  // position 5 ends up here and is off.
  return n >= kOldListedTypes && n < kListedTypes;
}

std::string FileMaskFromTypes(std::string_view fileTypes) {
  std::string mask;
  for (int i = 0; i < kListedTypes; ++i)
    if (FileTypeOn(fileTypes, i)) mask += kListedPatterns[i];
  return mask;
}

std::vector<std::string> MaskPatterns(std::string_view mask) {
  std::vector<std::string> patterns;
  std::string rest(mask);
  for (size_t semicolon; (semicolon = rest.find(';')) != std::string::npos;) {
    patterns.push_back(rest.substr(0, semicolon));
    // The mask of all thirteen listed types is 81 characters long, so this limit cuts none of
    // them.
    rest = rest.substr(semicolon + 1, 100);
  }
  return patterns;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative glob with one back-tracking point for the last "*".
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // The text after the last star failed, so the star takes one more character and the pattern
      // resumes just behind it. For "*.gz" and "a.b.gz" the first dot matches, "g" fails on "b",
      // and the retries go on until the second dot fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left at the end may stand for nothing, so "a*" matches "a".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

std::vector<std::string> PatternAliases(std::string_view pattern) {
  const std::string upper = UpperAscii(pattern);
  if (upper == "*.JPG") return {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"};
  if (upper == "*.TIF") return {"*.tif", "*.tiff"};
  if (upper == "*.HEIC") return {"*.heic", "*.heif", "*.hif"};
  return {std::string(pattern)};
}

std::vector<TFileRow> ListFolder(const std::filesystem::path& folder, std::string_view mask,
                                 bool allFiles) {
  namespace fs = std::filesystem;
  // Read the folder once; each pattern then takes its entries in the folder's own order.
  std::vector<TFileRow> entries;
  std::error_code listError;
  fs::directory_iterator it(folder, listError);
  // Stepping with increment reports a failure in listError instead of throwing, so the one check
  // after the loop covers both opening and reading.
  for (; !listError && it != fs::directory_iterator(); it.increment(listError)) {
    const fs::directory_entry& e = *it;
    std::error_code ec;
    const std::string name = e.path().filename().string();
    // The type test follows links: a link to a file is listed, one to a folder is not. An entry
    // whose type cannot be read counts as not regular and is skipped.
    if (name.empty() || name[0] == '.' || !e.is_regular_file(ec)) continue;
    TFileRow row;
    row.name = name;
    row.size = e.file_size(ec);
    if (ec) continue;  // gone meanwhile
    row.modified = e.last_write_time(ec);
    entries.push_back(std::move(row));
  }
  if (listError)
    throw EFolderReadError("Cannot read folder " + folder.string() + ": " + listError.message());
  if (allFiles) return entries;
  std::vector<TFileRow> rows;
  for (const std::string& pattern : MaskPatterns(mask)) {
    const std::vector<std::string> aliases = PatternAliases(pattern);
    // A row is added once for a pattern, even when several of its aliases match.
    for (const TFileRow& row : entries)
      if (std::any_of(aliases.begin(), aliases.end(),
                      [&](const std::string& a) { return MatchesPattern(row.name, a); }))
        rows.push_back(row);
  }
  return rows;
}

std::string SizeText(uint64_t bytes) {
  // An empty file shows 1 and one of 1024 bytes shows 2.
  return std::to_string(bytes / 1024 + 1);
}

std::string TypeText(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  // "photo.jpeg" gives "JPE"; a name ending in a dot gives an empty text.
  return UpperAscii(name.substr(dot + 1, 3));
}

void ClickColumn(TSortState& state, int column) {
  if (column == state.column) {
    state.ascending = !state.ascending;
  } else {
    state.column = column;
    state.ascending = true;
  }
}

int CompareRows(const TFileRow& a, const TFileRow& b, const TSortState& state) {
  int order = 0;
  switch (state.column) {
    case 1:
      // The same number as SizeText shows, so files of 10 and 900 bytes tie.
      order = Order(a.size / 1024 + 1, b.size / 1024 + 1);
      break;
    case 2:
      // The type goes in front of the name: "b.gif" compares as "GIFB.GIF" and so precedes "a.jpg"
      // as "JPGA.JPG".
      order = Order(UpperAscii(TypeText(a.name) + a.name), UpperAscii(TypeText(b.name) + b.name));
      break;
    case 3: {
      using std::chrono::seconds;
      // floor rounds down on both sides of the clock's epoch; a plain cast would round towards
      // zero and merge the two seconds around it.
      const auto ta = std::chrono::floor<seconds>(a.modified.time_since_epoch()).count();
      const auto tb = std::chrono::floor<seconds>(b.modified.time_since_epoch()).count();
      order = ta != tb ? Order(ta, tb) : Order(UpperAscii(a.name), UpperAscii(b.name));
      break;
    }
    default:
      order = Order(UpperAscii(a.name), UpperAscii(b.name));
      break;
  }
  return state.ascending ? order : -order;
}

void SortRows(std::vector<TFileRow>& rows, const TSortState& state) {
  // Rows that compare equal keep their earlier order, in either direction, because a tie stays 0
  // when negated.
  std::stable_sort(rows.begin(), rows.end(), [&](const TFileRow& a, const TFileRow& b) {
    return CompareRows(a, b, state) < 0;
  });
}

}  // namespace orv
