/*
 * Records each page's drawing once and replays it at whatever scale an image or a printer needs.
 * BeginDoc fixes the resolution and page size and opens the first page, NewPage closes one page
 * and opens the next, and EndDoc closes the last. painter_ is set just while a page is open, and
 * the methods use it to tell whether there is one to finish. Call EndDoc before replaying, as a
 * recording is complete only when its painter has ended.
 */
#include "ui/preview_printer.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cmath>

#include "engine/numeric.h"

namespace orv {

namespace {

// A QPicture replays scaled by the target's resolution over its own; undoing that makes one
// recorded unit one target dot.
void PlayOneToOne(QPainter& painter, const QPicture& page, double scale) {
  // For a page recorded at 96 dpi and a 600 dpi target, the replay enlarges by 600 / 96 and the
  // factor 96 / 600 cancels that, leaving just `scale`.
  painter.save();
  painter.scale(scale * page.logicalDpiX() / painter.device()->logicalDpiX(),
                scale * page.logicalDpiY() / painter.device()->logicalDpiY());
  painter.drawPicture(0, 0, page);
  painter.restore();
}

}  // namespace

TPreviewPrinter::TPreviewPrinter(QPrinter& printer) : printer_(printer) {}

TPreviewPrinter::~TPreviewPrinter() {
  if (painter_) painter_->end();
}

std::function<void(TPreviewPrinter&)>& TPreviewPrinter::PreviewHook() {
  // One hook serves all instances, and it is empty until someone assigns it.
  static std::function<void(TPreviewPrinter&)> hook;
  return hook;
}

int TPreviewPrinter::Dots(double inches) const {
  return static_cast<int>(Round(dpi_ * inches));
}

QFont TPreviewPrinter::PageFont(const QString& name, double points, bool bold, bool italic) const {
  QFont font(name);
  // The size is set in pixels because the canvas counts page dots: 10 points at 600 dpi are 10 *
  // 600 / 72, rounded to 83. Qt wants a pixel size above zero, hence the minimum of 1.
  font.setPixelSize(std::max(1, static_cast<int>(Round(points * dpi_ / 72.0))));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

void TPreviewPrinter::BeginDoc() {
  // The painter draws into the last picture, so it has to end before the pages are cleared.
  if (painter_) painter_->end();
  painter_.reset();
  pages_.clear();
  dpi_ = printer_.resolution() > 0 ? printer_.resolution() : 600;
  // This is the whole sheet, not the printable area, so recorded coordinates start at the paper's
  // corner.
  const QRect full = printer_.pageLayout().fullRectPixels(dpi_);
  pageWidth_ = full.width();
  pageHeight_ = full.height();
  StartPage();
}

void TPreviewPrinter::NewPage() {
  if (!painter_) return;
  FinishPage();
  StartPage();
}

void TPreviewPrinter::EndDoc() {
  if (painter_) FinishPage();
}

QPainter& TPreviewPrinter::Canvas() {
  // Drawing without an open page starts one, so using the canvas after EndDoc adds a page to the
  // document.
  if (!painter_) StartPage();
  return *painter_;
}

void TPreviewPrinter::StartPage() {
  // The picture joins the list first, so PageCount() below is already this page's own number.
  pages_.push_back(std::make_unique<QPicture>());
  painter_ = std::make_unique<QPainter>(pages_.back().get());
  painter_->setFont(PageFont(Body.FontName, Body.PointSize, Body.Bold, Body.Italic));
  const QString number = PageNumber.Text.contains("%d")
                             ? QString(PageNumber.Text).replace("%d", QString::number(PageCount()))
                             : PageNumber.Text;
  DrawLine(Header, Header.Text, Dots(Header.Margin), false);
  DrawLine(Footer, Footer.Text, Dots(Footer.Margin), true);
  if (PageNumberAt == TPageNumberPosition::Top)
    DrawLine(PageNumber, number, Dots(Header.Margin), false);
  else if (PageNumberAt == TPageNumberPosition::Bottom)
    DrawLine(PageNumber, number, Dots(Footer.Margin), true);
  painter_->setFont(PageFont(Body.FontName, Body.PointSize, Body.Bold, Body.Italic));
}

void TPreviewPrinter::FinishPage() {
  painter_->end();
  painter_.reset();
}

// A line between the left and right margins, `distance` dots from the top, or with its bottom
// that far from the page's bottom.
void TPreviewPrinter::DrawLine(const TTextOption& option, const QString& text, int distance,
                               bool fromBottom) {
  if (text.isEmpty()) return;
  QPainter& p = *painter_;
  p.save();
  p.setFont(PageFont(option.FontName, option.PointSize, option.Bold, option.Italic));
  p.setPen(Qt::black);
  const int height = p.fontMetrics().height();
  const int left = Dots(Margins.left());
  const int right = pageWidth_ - Dots(Margins.right());
  // On a page 6600 dots high, a footer 300 dots from the bottom with a 100 dot line starts at 6200
  // and ends at 6300.
  const int top = fromBottom ? pageHeight_ - distance - height : distance;
  p.drawText(QRect(left, top, std::max(1, right - left), height),
             static_cast<int>(option.Alignment | Qt::AlignTop) | Qt::TextSingleLine, text);
  p.restore();
}

// The smaller of the two ratios keeps the page's proportions and fits it whole, from the top left
// corner. The image isn't cleared first, so the caller provides the paper colour.
void TPreviewPrinter::RenderPage(int index, QImage& image) const {
  if (index < 0 || index >= PageCount() || image.isNull() || pageWidth_ <= 0) return;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PlayOneToOne(painter, *pages_[static_cast<size_t>(index)],
               std::min(double(image.width()) / pageWidth_, double(image.height()) / pageHeight_));
}

bool TPreviewPrinter::PrintPages(QPrinter& printer) const {
  const bool wasFullPage = printer.fullPage();
  printer.setFullPage(true);  // recorded coordinates start at the paper's corner
  QPainter painter;
  const bool started = painter.begin(&printer);
  if (started) {
    const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
    // A page recorded at 600 dpi and printed at 1200 dpi on the same paper gets a scale of 2.
    const double scale =
        pageWidth_ > 0 && pageHeight_ > 0
            ? std::min(double(full.width()) / pageWidth_, double(full.height()) / pageHeight_)
            : 1.0;
    for (int i = 0; i < PageCount(); ++i) {
      // begin() has already opened the first sheet, so a new one is needed only between pages.
      if (i > 0) printer.newPage();
      PlayOneToOne(painter, *pages_[static_cast<size_t>(i)], scale);
    }
    painter.end();
  }
  printer.setFullPage(wasFullPage);
  return started;
}

void TPreviewPrinter::Preview(QWidget* parent) {
  if (PreviewHook()) {
    PreviewHook()(*this);
    return;
  }
  QPrintPreviewDialog dialog(&printer_, parent);
  dialog.setObjectName("PreviewWindow");
  dialog.setWindowTitle(QObject::tr("Print Preview"));
  if (auto* view = dialog.findChild<QPrintPreviewWidget*>()) view->setZoomMode(QPrintPreviewWidget::FitInView);
  // Each request replays the recorded pages. A change of paper in the dialog therefore rescales
  // them and doesn't lay the document out again.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [this](QPrinter* printer) { PrintPages(*printer); });
  dialog.resize(900, 1000);
  dialog.exec();  // a dialog: Esc closes it
}

void TPreviewPrinter::PageSetup(QWidget* parent) {
  QPageSetupDialog dialog(&printer_, parent);
  dialog.exec();
}

}  // namespace orv
