/*
 * Prints the rows of a tree widget as a table on the pages of a preview printer.
 * BuildDirectoryReport sets the page texts and margins, opens the document, and measures fonts and
 * columns in the printer's dots. ReportColumns then places the columns between the margins,
 * ReportPages divides the rows among pages, and DrawRow paints the captions and each row with the
 * same column positions.
 */
#include "app/ui/report_printer.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPen>
#include <QTreeWidget>

#include "app/directory_report.h"
#include "ui/preview_printer.h"

namespace orv {

namespace {

// The report's fonts were given in screen pixels (96 per inch); the component takes points.
constexpr double PixelsToPoints(int pixels) {
  // 24 pixels become 18 points, and 13 become 9.75.
  return pixels * 72.0 / 96.0;
}

// Every column but the name is right-aligned.
Qt::Alignment ColumnAlignment(int column) {
  return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

void DrawRow(QPainter& p, const std::vector<TReportColumn>& columns, const QStringList& texts,
             int top, int height) {
  for (size_t c = 0; c < columns.size(); ++c) {
    // A hidden column keeps its place with width 0, so index `c` means the same column in
    // `columns` and in `texts`.
    if (columns[c].Width <= 0) continue;
    const QRect cell(columns[c].Left, top, columns[c].Width, height);
    const QString text =
        p.fontMetrics().elidedText(texts.value(static_cast<int>(c)), Qt::ElideRight, cell.width());
    p.drawText(cell, static_cast<int>(ColumnAlignment(static_cast<int>(c))), text);
  }
}

}  // namespace

void BuildDirectoryReport(TPreviewPrinter& printer, const QTreeWidget& list, const QString& folder) {
  printer.Margins = QMarginsF(1, 1, 1, 1);
  printer.Header = {folder, "Times New Roman", PixelsToPoints(24), true, false, 0.5, Qt::AlignHCenter};
  printer.Footer = {"Orvella Directory Report", "Times New Roman", PixelsToPoints(13), false, true,
                    0.75, Qt::AlignLeft};
  printer.PageNumber = {"Page %d", "Times New Roman", PixelsToPoints(13), false, true, 0,
                        Qt::AlignRight};
  printer.PageNumberAt = TPreviewPrinter::TPageNumberPosition::Bottom;
  printer.Body = {"", "Arial", PixelsToPoints(13)};
  printer.BeginDoc();

  const QHeaderView* header = list.header();
  std::vector<int> widths;
  QStringList captions;
  for (int c = 0; c < list.columnCount(); ++c) {
    // Hidden columns are entered as 0 and not left out, which keeps the indexes in step with the
    // captions and item texts.
    widths.push_back(header->isSectionHidden(c) ? 0 : header->sectionSize(c));
    captions << list.headerItem()->text(c);
  }
  const int left = printer.Dots(printer.Margins.left());
  const int right = printer.PageWidth() - printer.Dots(printer.Margins.right());
  const int top = printer.Dots(printer.Margins.top());
  const int bottom = printer.PageHeight() - printer.Dots(printer.Margins.bottom());
  const std::vector<TReportColumn> columns = ReportColumns(widths, left, right - left);

  const QFont body = printer.PageFont("Arial", PixelsToPoints(13));
  QFont bold = body;
  bold.setBold(true);
  const int lineHeight = QFontMetrics(body).height();
  // The extra space holds the rule, drawn 0.02 below the caption text, clear of the first row; at
  // least one dot remains at low resolutions.
  const int captionHeight = QFontMetrics(bold).height() + std::max(1, printer.Dots(0.05));
  const int rows = list.topLevelItemCount();
  // Given the same heights that the drawing below uses, so the page division and the painted rows
  // agree.
  const std::vector<TReportPage> pages = ReportPages(rows, top, bottom, lineHeight, captionHeight);
  for (size_t page = 0; page < pages.size(); ++page) {
    // BeginDoc has already opened the first page.
    if (page > 0) printer.NewPage();
    QPainter& p = printer.Canvas();
    p.setPen(Qt::black);
    p.setFont(bold);
    DrawRow(p, columns, captions, top, QFontMetrics(bold).height());
    const int rule = top + QFontMetrics(bold).height() + printer.Dots(0.02);
    // Saved so that the rule's pen width does not carry over to what follows.
    p.save();
    p.setPen(QPen(Qt::black, std::max(1, printer.Dots(0.01))));
    p.drawLine(left, rule, right, rule);
    p.restore();
    p.setFont(body);
    int y = top + captionHeight;
    // `End` is one past the page's last row.
    for (int r = pages[page].First; r < pages[page].End; ++r, y += lineHeight) {
      const QTreeWidgetItem* item = list.topLevelItem(r);
      QStringList texts;
      for (int c = 0; c < list.columnCount(); ++c)
        texts << item->text(c);
      DrawRow(p, columns, texts, y, lineHeight);
    }
  }
  printer.EndDoc();
}

}  // namespace orv
