#include "app/directory_report.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(DirectoryReport, ColumnsTakeTheirShareOfThePrintableWidth) {
  // The main list's four columns at 200, 80, 120, 100 pixels on 6.5 inches at 600 dpi.
  const auto columns = ReportColumns({200, 80, 120, 100}, 600, 3900);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0].Left, 600);
  EXPECT_EQ(columns[0].Width, 1560);
  EXPECT_EQ(columns[1].Left, 2160);
  EXPECT_EQ(columns[1].Width, 624);
  EXPECT_EQ(columns[2].Width, 936);
  EXPECT_EQ(columns[3].Left + columns[3].Width, 4500);
  // Widths that do not divide evenly still end at the right margin.
  const auto odd = ReportColumns({1, 1, 1}, 0, 100);
  EXPECT_EQ(odd[0].Width + odd[1].Width + odd[2].Width, 100);
  // A list with no width shares equally; hidden (zero-width) columns print nothing.
  EXPECT_EQ(ReportColumns({0, 0}, 10, 100)[1].Left, 60);
  EXPECT_EQ(ReportColumns({100, 0, 100}, 0, 100)[1].Width, 0);
  EXPECT_TRUE(ReportColumns({}, 0, 100).empty());
}

TEST(DirectoryReport, RowsFlowOntoPagesBelowTheCaptionRow) {
  struct Case {
    int rows;
    std::vector<std::pair<int, int>> pages;
  } cases[] = {
      {0, {{0, 0}}},            // an empty list: one page with the captions only
      {1, {{0, 1}}},
      {9, {{0, 9}}},            // (1000 - 100 - 0) / 100 = 9 rows fit
      {10, {{0, 9}, {9, 10}}},
      {27, {{0, 9}, {9, 18}, {18, 27}}},
  };
  for (const Case& c : cases) {
    const auto pages = ReportPages(c.rows, 100, 1100, 100, 100);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.rows;
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].First, c.pages[i].first);
      EXPECT_EQ(pages[i].End, c.pages[i].second);
    }
  }
  // A page too small for a row still takes one, so the report ends.
  EXPECT_EQ(ReportPages(3, 0, 10, 100, 100).size(), 3u);
}

}  // namespace
}  // namespace orv
