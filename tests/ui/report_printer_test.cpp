// "Print Directory Listings": the main list laid out as report pages, rendered offscreen.
#include "app/ui/report_printer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSettings>
#include <QTreeWidget>

#include "app/ui/main_window.h"
#include "common/test_util.h"
#include "ui_fixtures.h"
#include "ui/preview_printer.h"

namespace orv {
namespace {

QImage RenderAt100Dpi(const TPreviewPrinter& pp, int page) {
  QImage image(850, 1100, QImage::Format_RGB32);  // letter
  image.fill(Qt::white);
  pp.RenderPage(page, image);
  return image;
}

// The text lines inked between y0 and y1 within x0..x1: for each, its first row and how far
// right its ink reaches.
struct TInkLine {
  int top;
  int right;
};
std::vector<TInkLine> InkLines(const QImage& page, int x0, int x1, int y0, int y1) {
  std::vector<TInkLine> lines;
  bool inLine = false;
  for (int y = y0; y < y1; ++y) {
    int right = -1;
    for (int x = x0; x < x1; ++x)
      if (qGray(page.pixel(x, y)) < 140) right = x;
    if (right >= 0 && !inLine) lines.push_back({y, right});
    if (right >= 0) lines.back().right = std::max(lines.back().right, right);
    inLine = right >= 0;
  }
  return lines;
}


void FillList(QTreeWidget& list, const std::vector<QStringList>& rows) {
  list.setColumnCount(4);
  list.setHeaderLabels({"Name (Images)", "Size", "Type", "Modified"});
  for (int c = 0; c < 4; ++c)
    list.header()->resizeSection(c, c == 0 ? 200 : 100);
  for (const QStringList& row : rows)
    new QTreeWidgetItem(&list, row);
}

TEST(DirectoryReport, AnEmptyListGivesOnePageWithTheCaptions) {
  auto printer = test::LetterPdfPrinter();
  TPreviewPrinter pp(*printer);
  QTreeWidget list;
  FillList(list, {});
  BuildDirectoryReport(pp, list, "/home/ann/pictures");
  ASSERT_EQ(pp.PageCount(), 1);
  EXPECT_EQ(pp.Header.Text, "/home/ann/pictures");
  EXPECT_EQ(pp.Footer.Text, "Orvella Directory Report");
  const QImage page = RenderAt100Dpi(pp, 0);
  // Header, caption row with its rule, then nothing down to the footer.
  EXPECT_FALSE(InkLines(page, 100, 750, 45, 80).empty());
  const auto lines = InkLines(page, 100, 750, 95, 1000);
  ASSERT_EQ(lines.size(), 2u);  // captions and rule
  EXPECT_LT(lines[0].top, 110);
  // The size caption is right-aligned in its column (the second sixth of 6.5 inches).
  const auto size = InkLines(page, 362, 490, 95, 112);
  ASSERT_FALSE(size.empty());
  EXPECT_GT(size[0].right, 480);
}

TEST(DirectoryReport, RowsKeepTheListOrderAndFlowOverPagesWithTheirNumbers) {
  auto printer = test::LetterPdfPrinter();
  TPreviewPrinter pp(*printer);
  QTreeWidget list;
  std::vector<QStringList> rows;
  rows.push_back({"wwwwwwwwwwwwwwww.bmp", "900K", "BMP", "2026-01-01"});
  rows.push_back({"a.bmp", "1K", "BMP", "2026-01-01"});
  for (int i = 0; i < 198; ++i)
    rows.push_back({QString("file%1.jpg").arg(i), "2K", "JPG", "2026-01-01"});
  FillList(list, rows);
  BuildDirectoryReport(pp, list, "/pics");
  ASSERT_GE(pp.PageCount(), 3);
  const QImage first = RenderAt100Dpi(pp, 0);
  const auto lines = InkLines(first, 100, 400, 95, 1000);
  ASSERT_GE(lines.size(), 4u);  // captions, rule, the two first rows, ...
  // The long name prints first, the short one under it.
  EXPECT_GT(lines[2].right, lines[3].right + 50);
  for (int p = 0; p < pp.PageCount(); ++p) {
    const QImage page = RenderAt100Dpi(pp, p);
    // Every page repeats the caption row and carries its number at the bottom right.
    EXPECT_FALSE(InkLines(page, 100, 400, 95, 112).empty()) << p;
    EXPECT_FALSE(InkLines(page, 650, 750, 990, 1040).empty()) << p;
    // No row runs into the bottom margin.
    EXPECT_TRUE(InkLines(page, 100, 400, 1000, 1010).empty()) << p;
  }
}

TEST(DirectoryReport, TheMainWindowPrintsItsListSortedAsShown) {
  test::TTempDir config{"report_config"};
  test::TTempDir folder{"report_folder"};
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(config.Path().string()));
  test::WriteFileBytes(folder / "a.bmp", std::vector<uint8_t>(10, 'x'));
  test::WriteFileBytes(folder / "wwwwwwwwwwwwwwww.bmp", std::vector<uint8_t>(50000, 'x'));
  TForm1 form({folder.Path().string()}, config / "bookmrks.dat");
  form.show();
  QCoreApplication::processEvents();
  std::vector<QImage> pages;
  QString header;
  TPreviewPrinter::PreviewHook() = [&](TPreviewPrinter& pp) {
    header = pp.Header.Text;
    for (int i = 0; i < pp.PageCount(); ++i)
      pages.push_back(RenderAt100Dpi(pp, i));
  };
  // Only the name column is looked at: 6.5 inches shared as the list's columns are.
  const QTreeWidget* list = form.findChild<QTreeWidget*>("SLV1");
  int total = 0;
  for (int c = 0; c < list->columnCount(); ++c)
    total += list->header()->isSectionHidden(c) ? 0 : list->header()->sectionSize(c);
  const int nameRight = 100 + 650 * list->header()->sectionSize(0) / std::max(1, total) - 2;
  const auto firstRowIsLong = [&] {
    pages.clear();
    form.findChild<QAction*>("PrintDirectoryListings1")->trigger();
    EXPECT_EQ(pages.size(), 1u);
    const auto lines = InkLines(pages.at(0), 100, nameRight, 95, 1000);
    EXPECT_GE(lines.size(), 4u);
    return lines.size() >= 4 && lines[2].right > lines[3].right;
  };
  EXPECT_FALSE(firstRowIsLong());  // by name: a.bmp first
  EXPECT_EQ(header.toStdString(), folder.Path().string());
  // Sorted by size, descending: the large file first.
  form.SLV1ColumnClick(1);
  if (form.findChild<QTreeWidget*>("SLV1")->topLevelItem(0)->text(0) != "wwwwwwwwwwwwwwww.bmp")
    form.SLV1ColumnClick(1);
  ASSERT_EQ(form.findChild<QTreeWidget*>("SLV1")->topLevelItem(0)->text(0), "wwwwwwwwwwwwwwww.bmp");
  EXPECT_TRUE(firstRowIsLong());
  TPreviewPrinter::PreviewHook() = nullptr;
}

}  // namespace
}  // namespace orv
