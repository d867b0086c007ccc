/*
 * Lays out a printed listing by arithmetic alone: ReportColumns scales the list's column widths to
 * the paper and ReportPages cuts the rows into page ranges.
 */
#include "app/directory_report.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace orv {

std::vector<TReportColumn> ReportColumns(const std::vector<int>& listWidths, int left,
                                         int printableWidth) {
  std::vector<TReportColumn> columns;
  if (listWidths.empty()) return columns;
  int64_t total = 0;
  for (int w : listWidths)
    total += std::max(0, w);
  const size_t n = listWidths.size();
  int64_t before = 0;  // list width left of the column
  for (size_t i = 0; i < n; ++i) {
    // A negative width counts as 0, just as in the total; without a total each column gets 1 part
    // of n.
    const int64_t share = total > 0 ? std::max(0, listWidths[i]) : 1;
    const int64_t all = total > 0 ? total : static_cast<int64_t>(n);
    // Edges from the running sum, so the widths add up to the printable width exactly.
    const int start = static_cast<int>(before * printableWidth / all);
    // This is also the next column's start: three equal widths on 100 dots give edges 0, 33, 66
    // and 100, so widths 33, 33 and 34.
    const int end = static_cast<int>((before + share) * printableWidth / all);
    columns.push_back({left + start, end - start});
    before += share;
  }
  return columns;
}

std::vector<TReportPage> ReportPages(int rows, int top, int bottom, int lineHeight,
                                     int captionHeight) {
  const int space = bottom - top - captionHeight;
  // With 850 dots of space and lines of 100, a page takes 8 rows, so 20 rows make [0, 8), [8, 16)
  // and [16, 20).
  const int perPage = lineHeight > 0 ? std::max(1, space / lineHeight) : 1;
  std::vector<TReportPage> pages;
  int first = 0;
  do {
    const int end = std::min(rows, first + perPage);
    pages.push_back({first, end});
    first = end;
  } while (first < rows);
  return pages;
}

}  // namespace orv
