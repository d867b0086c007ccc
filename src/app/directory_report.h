#pragma once
// The printed directory listing's arithmetic: each list column's share of the printable width,
// and which rows go on which page. All values are printer dots.
#include <vector>

namespace orv {

struct TReportColumn {
  int Left = 0;
  int Width = 0;
};

// Columns as wide as each list column's share of the list's total width, applied to the
// printable width from `left`; the last ends exactly at the right margin. Columns of a list
// whose widths add up to nothing share the width equally.
std::vector<TReportColumn> ReportColumns(const std::vector<int>& listWidths, int left,
                                         int printableWidth);

// The rows of each page, as [first, end): every page starts with the caption row below `top`
// and holds the rows that end above `bottom`, each `lineHeight` high. An empty list gives one
// page without rows; a page holds at least one row, however small it is.
struct TReportPage {
  int First = 0;
  int End = 0;
};
std::vector<TReportPage> ReportPages(int rows, int top, int bottom, int lineHeight,
                                     int captionHeight);

}  // namespace orv
