// The print preview component: pages recorded in printer dots with their header, footer and
// page number, replayed one to one onto an image and onto a PDF printer.
#include "ui/preview_printer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <filesystem>

#include "common/test_util.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;


// Dark pixels inside a rectangle of a rendered page.
int DarkPixels(const QImage& page, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(page.pixel(x, y)) < 128) ++dark;
  return dark;
}

QImage Render(const TPreviewPrinter& pp, int page) {
  QImage image(850, 1100, QImage::Format_RGB32);  // a letter page at 100 dpi
  image.fill(Qt::white);
  pp.RenderPage(page, image);
  return image;
}

TEST(PreviewPrinter, PagesAreDrawnInPrinterDotsWithTheirDecorations) {
  auto printer = test::LetterPdfPrinter();
  TPreviewPrinter pp(*printer);
  pp.Header.Text = "Holiday";
  pp.Footer.Text = "Orvella Directory Report";
  pp.Footer.Alignment = Qt::AlignLeft;
  pp.BeginDoc();
  ASSERT_EQ(pp.Dpi(), printer->resolution());
  EXPECT_EQ(pp.PageWidth(), pp.Dots(8.5));
  EXPECT_EQ(pp.PageHeight(), pp.Dots(11));
  pp.Canvas().fillRect(pp.Dots(1), pp.Dots(1), pp.Dots(1), pp.Dots(1), Qt::black);
  pp.NewPage();
  pp.Canvas().fillRect(pp.Dots(6), pp.Dots(9), pp.Dots(1), pp.Dots(0.5), Qt::black);
  pp.EndDoc();
  ASSERT_EQ(pp.PageCount(), 2);

  const QImage first = Render(pp, 0);
  // The square lands on one inch to two inches at 100 dpi, give or take the edge pixel.
  EXPECT_EQ(DarkPixels(first, QRect(102, 102, 96, 96)), 96 * 96);
  EXPECT_EQ(DarkPixels(first, QRect(210, 210, 200, 200)), 0);
  // The header is centred half an inch from the top, the footer on the left and the page
  // number on the right, in the bottom margin.
  EXPECT_GT(DarkPixels(first, QRect(350, 50, 150, 30)), 20);
  EXPECT_EQ(DarkPixels(first, QRect(100, 50, 200, 30)), 0);
  EXPECT_GT(DarkPixels(first, QRect(100, 1000, 200, 30)), 20);
  EXPECT_GT(DarkPixels(first, QRect(650, 1000, 100, 30)), 20);
  EXPECT_EQ(DarkPixels(first, QRect(350, 1000, 150, 30)), 0);
  const QImage second = Render(pp, 1);
  EXPECT_EQ(DarkPixels(second, QRect(102, 102, 96, 96)), 0);
  EXPECT_GT(DarkPixels(second, QRect(602, 902, 96, 46)), 96 * 46 - 10);

  // Without texts a page is blank apart from what was drawn.
  TPreviewPrinter plain(*printer);
  plain.PageNumberAt = TPreviewPrinter::TPageNumberPosition::None;
  plain.BeginDoc();
  plain.EndDoc();
  EXPECT_EQ(DarkPixels(Render(plain, 0), QRect(0, 0, 850, 1100)), 0);
}

TEST(PreviewPrinter, PrintsEveryPageToPdfAndShowsThePreview) {
  const fs::path pdf = fs::temp_directory_path() / "orv_preview_printer.pdf";
  fs::remove(pdf);
  auto printer = test::LetterPdfPrinter();
  TPreviewPrinter pp(*printer);
  pp.BeginDoc();
  for (int i = 0; i < 2; ++i) {
    pp.NewPage();
    pp.Canvas().drawText(pp.Dots(1), pp.Dots(2), "text");
  }
  pp.EndDoc();
  ASSERT_EQ(pp.PageCount(), 3);

  auto target = test::LetterPdfPrinter();
  target->setOutputFileName(QString::fromStdString(pdf.string()));
  ASSERT_TRUE(pp.PrintPages(*target));
  const std::string bytes = test::ReadFileText(pdf);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(test::PdfPageCount(bytes), 3);
  fs::remove(pdf);

  int shown = -1;
  TPreviewPrinter::PreviewHook() = [&](TPreviewPrinter& p) { shown = p.PageCount(); };
  pp.Preview(nullptr);
  TPreviewPrinter::PreviewHook() = nullptr;
  EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace orv
