#pragma once
// The print preview component: a document is drawn page by page on a canvas in printer dots,
// each page recorded as a QPicture with its header, footer and page number; the pages are then
// shown in a preview window, from which they print on any printer (PDF included).
#include <QFont>
#include <QMarginsF>
#include <QPainter>
#include <QPicture>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QPrinter;
class QWidget;

namespace orv {

class TPreviewPrinter {
 public:
  // A line of page text: margins are inches from the page's edge; the size is in points.
  struct TTextOption {
    QString Text;
    QString FontName;
    double PointSize = 10;
    bool Bold = false;
    bool Italic = false;
    double Margin = 0.5;
    Qt::Alignment Alignment = Qt::AlignHCenter;
  };
  enum class TPageNumberPosition { None, Top, Bottom };

  // Pages take the size and resolution `printer` has when BeginDoc is called.
  explicit TPreviewPrinter(QPrinter& printer);
  ~TPreviewPrinter();
  TPreviewPrinter(const TPreviewPrinter&) = delete;
  TPreviewPrinter& operator=(const TPreviewPrinter&) = delete;

  // Margins in inches, from the physical page's edges.
  QMarginsF Margins{1, 1, 1, 1};
  TTextOption Header{"", "Times New Roman", 18, true, false, 0.5, Qt::AlignHCenter};
  TTextOption Footer{"", "Times New Roman", 10, false, true, 0.75, Qt::AlignHCenter};
  // "%d" stands for the page's number; its Margin is unused: it shares the header's or the
  // footer's line.
  TTextOption PageNumber{"Page %d", "Times New Roman", 10, false, true, 0, Qt::AlignRight};
  TPageNumberPosition PageNumberAt = TPageNumberPosition::Bottom;
  TTextOption Body{"", "Arial", 10};

  // Starts a new document on its first page (decorated); earlier pages are dropped.
  void BeginDoc();
  // Ends the current page and starts the next one, decorated.
  void NewPage();
  // Ends the last page.
  void EndDoc();
  bool Printing() const { return painter_ != nullptr; }

  // The current page's canvas; coordinates are printer dots from the physical page's top-left.
  QPainter& Canvas();
  int Dpi() const { return dpi_; }
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }
  // Dots of `inches` at the page's resolution.
  int Dots(double inches) const;
  // A font of `points` points sized for the page's dots.
  QFont PageFont(const QString& name, double points, bool bold = false, bool italic = false) const;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Page `index` drawn into `image` scaled to its size (for tests and thumbnails).
  void RenderPage(int index, QImage& image) const;
  // Replays every page onto `printer`, scaled to its page when that differs. False when the
  // printer cannot start.
  bool PrintPages(QPrinter& printer) const;

  // The preview window, modal: zoom, page navigation, page setup and printing are its own.
  void Preview(QWidget* parent);
  // The printer's page setup dialog.
  void PageSetup(QWidget* parent);
  // Tests replace the preview window; it receives the component instead.
  static std::function<void(TPreviewPrinter&)>& PreviewHook();

 private:
  void StartPage();
  void FinishPage();
  void DrawLine(const TTextOption& option, const QString& text, int top, bool fromBottom);

  QPrinter& printer_;
  std::vector<std::unique_ptr<QPicture>> pages_;
  std::unique_ptr<QPainter> painter_;
  int dpi_ = 600;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
};

}  // namespace orv
