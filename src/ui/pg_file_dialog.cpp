/*
 * Builds the open and save dialogs on Qt's widget dialog and loads a preview of the current file
 * off the GUI thread. A selection change stops the previous worker, clears the panel and starts a
 * timer; when that fires, StartPreview reads the header facts and starts a thread that loads,
 * shrinks and adapts the picture. The worker hands progress and result back through queued calls,
 * so widgets and preview fields are touched on the GUI thread alone. Worker and dialog share a
 * stop flag, and StopWorker must run before another thread starts or the dialog goes away.
 */
#include "ui/pg_file_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/numeric.h"
#include "engine/pixel_graphic.h"
#include "formats/format_registry.h"
#include "platform/pg_draw.h"
#include "platform/screen_depth.h"
#include "ui/progress_clock.h"
#include "formats/photo_orientation.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

constexpr int kPreviewDelayMs = 150;

// The extension inside a Qt filter entry "BMP - Bitmap (*.bmp)": "bmp"; empty for none or "*".
std::string ExtensionOfQtFilter(const QString& filter) {
  // Only the first pattern counts: "JPEG (*.jpg *.jpeg)" gives "jpg".
  const int dot = filter.indexOf("*.");
  if (dot < 0) return "";
  QString ext = filter.mid(dot + 2);
  ext = ext.left(ext.indexOf(QRegularExpression("[ ;)]")));
  return ext == "*" ? "" : ext.toStdString();
}

// The preview as the screen can show it: below 8 bits the 16 system colours, at 8 bits a
// palette of the kind asked for the picture's own depth.
void AdaptToScreen(TPixelGraphic& g, int depth, TPaletteIdent for24, TPaletteIdent for8) {
  if (depth > 8) return;
  TPixelGraphic out;
  if (depth < 8) {
    out.SetSize(g.Width(), g.Height(), TBitCount::bc4);
    out.SetPaletteIdent(TPaletteIdent::pSys16);
  } else {
    out.SetSize(g.Width(), g.Height(), TBitCount::bc8);
    // Reached only at a depth of exactly 8. Any picture that is not 24-bit takes the `for8` kind.
    const TPaletteIdent kind = g.BitCount() == TBitCount::bc24 ? for24 : for8;
    if (kind == TPaletteIdent::pOptimized252Sys16)
      BuildOptimizedPalette(out, g, 252, true);
    else if (kind == TPaletteIdent::pSource)
      out.CopyPaletteFrom(g);
    else
      out.SetPaletteIdent(kind);
  }
  out.CopyFrom(g);
  g.Assign(&out);
}

// Progress goes out only when the percentage changed and a new 100 ms tick or a new sixteenth
// of the range began, so a fast load does not flood the dialog.
class TProgressGate {
 public:
  bool Pass(int step, int max) {
    // Widened to 64 bits because step * 100 can overflow an int. Step 50 of 200 gives 25 percent
    // and sixteenth 4; a max of 0 or less counts as finished.
    const int percent = max <= 0 ? 100 : static_cast<int>(int64_t{step} * 100 / max);
    const int sixteenth = max <= 0 ? 16 : static_cast<int>(int64_t{step} * 16 / max);
    const int64_t tick = QDateTime::currentMSecsSinceEpoch() / 100;
    // Step == max is the first to reach both 100 percent and sixteenth 16, so the end of a load
    // gets through even within the same tick.
    if (percent == percent_ || (tick == tick_ && sixteenth == sixteenth_)) return false;
    percent_ = percent;
    tick_ = tick;
    sixteenth_ = sixteenth;
    return true;
  }
  int Percent() const { return percent_; }

 private:
  int percent_ = -1, sixteenth_ = -1;
  int64_t tick_ = -1;
};

}  // namespace

QStringList QtFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // The closing "|" leaves an empty last part, which the i + 1 bound skips: "BMP|*.bmp|" splits
  // into three parts and gives one entry, "BMP (*.bmp)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace("; ", " ");
    out << parts[i] + " (" + patterns + ")";
  }
  return out;
}

// --- Open ---

TPGOpenDialog::TPGOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setObjectName("PGOpenDialog");
  // Set before the rest: only the widget-based dialog has the grid layout that the preview panel
  // is added to below.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);

  auto* panel = new QWidget(this);
  panel->setObjectName("PreviewPanel");
  auto* column = new QVBoxLayout(panel);
  picture_ = new QLabel(panel);
  picture_->setObjectName("PictureBox");
  picture_->setFixedSize(kPreviewWidth + 8, kPreviewHeight + 8);
  picture_->setFrameShape(QFrame::Panel);
  picture_->setFrameShadow(QFrame::Sunken);
  picture_->setAlignment(Qt::AlignCenter);
  clockBkColor_ = palette().color(QPalette::Button);
  clockLineColor_ = palette().color(QPalette::Dark);
  info_ = new QLabel(panel);
  info_->setObjectName("InfoBox");
  info_->setFixedWidth(kPreviewWidth + 8);
  info_->setWordWrap(true);
  QFont small = info_->font();
  small.setPointSize(8);
  info_->setFont(small);
  column->addWidget(picture_);
  column->addWidget(info_);
  column->addStretch();
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);

  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(kPreviewDelayMs);
  connect(timer_, &QTimer::timeout, this, [this] { StartPreview(); });
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& path) { SelectionChanged(path); });
  ApplyDefaultFilter();
}

TPGOpenDialog::~TPGOpenDialog() {
  StopWorker();
}

std::string TPGOpenDialog::DefaultFilter() const {
  return DefaultOpenFilter();
}

void TPGOpenDialog::ApplyDefaultFilter() {
  if (useDefaultFilter_) setNameFilters(QtFilters(DefaultFilter()));
}

// The filters are applied again because UseDefaultFilter may have changed since construction; when
// it is off, the caller's own filters stay. On cancel fileName_ keeps its value.
bool TPGOpenDialog::Execute() {
  ApplyDefaultFilter();
  if (!fileName_.empty()) selectFile(QString::fromStdString(fileName_));
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return false;
  fileName_ = selectedFiles().front().toStdString();
  return true;
}

void TPGOpenDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // The first time: centred across the screen, a third of the free height from the top.
  if (const QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(free.left() + (free.width() - frame.width()) / 2,
         free.top() + std::max(0, free.height() - frame.height()) / 3);
  }
}

// Ends the preview however the dialog closes, since the object can outlive exec() and be shown
// again.
void TPGOpenDialog::done(int result) {
  StopWorker();
  QFileDialog::done(result);
}

QStringList TPGOpenDialog::InfoLines() const {
  // Splitting an empty text would give one empty line instead of none.
  return info_->text().isEmpty() ? QStringList() : info_->text().split('\n');
}

void TPGOpenDialog::StopWorker() {
  // The timer goes first so that no new worker can start, and the flag is set before the join so
  // that the load aborts at its next progress call. The join blocks the GUI thread until then; it
  // cannot deadlock, as the worker only posts queued calls and never waits for them.
  timer_->stop();
  if (stop_) *stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void TPGOpenDialog::SelectionChanged(const QString& path) {
  // A file that is no longer selected never shows: its worker is stopped and its picture lost.
  StopWorker();
  selected_ = path;
  previewFile_.clear();
  previewImage_ = QImage();
  previewBits_ = 0;
  previewPercent_ = -1;
  picture_->clear();
  info_->clear();
  // Each change restarts the delay, so stepping quickly through a list loads only the file it
  // rests on. Folders get no preview.
  if (!path.isEmpty() && QFileInfo(path).isFile()) timer_->start();
}

void TPGOpenDialog::StartPreview() {
  const std::string path = selected_.toStdString();
  TFileInfo facts;
  if (!GetFileInfo(path, 0, facts)) return;
  if (showInfo_) {
    const TGraphicInfo& i = facts.Info;
    QStringList lines;
    for (const std::string& text : {facts.Type, i.SubType, i.Options})
      if (!text.empty()) lines << QString::fromStdString(text);
    QString size = QString("%1x%2x%3 %4 bit")
                       .arg(i.Width)
                       .arg(i.Height)
                       .arg(QString::fromStdString(i.Colors))
                       .arg(i.BitsPerPixel);
    if (i.GraphicCount > 1) size += ", " + QString::number(i.GraphicCount);
    lines << size;
    info_->setText(lines.join('\n'));
  }
  // A new flag for each worker: calls still queued by an earlier one hold their own flag, which
  // stays true, so they are dropped even if the same file is selected again.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const int depth = ScreenColorDepth();
  // The setting is read here: the worker never touches the settings.
  worker_ = std::thread([this, path, stop = stop_, mode = stretchMode_, file = selected_, depth,
                         for24 = palette8Sys24_, for8 = palette8Sys8_, upright = RotatePhotos()] {
    QImage shown;
    int bits = 0;
    // An exception leaving a std::thread function would terminate the program.
    try {
      TPixelGraphic image;
      image.SetReadWarningAction(TPGWarningAction::pgwaIgnore);
      image.SetFastLoad(true);
      TProgressGate gate;
      image.OnProgress = [this, stop, file, &gate](TPixelGraphic&, int step, int max,
                                                    bool& abort) {
        abort = *stop;
        if (abort || !gate.Pass(step, max)) return;
        QMetaObject::invokeMethod(
            this,
            [this, stop, file, percent = gate.Percent()] {
              // StopWorker and selected_ belong to this same GUI thread, so neither can change
              // between the check and the use.
              if (!*stop && file == selected_) ShowProgress(percent);
            },
            Qt::QueuedConnection);
      };
      LoadPicture(image, path, 0, upright);
      image.OnProgress = nullptr;
      if (*stop || image.Empty()) return;
      const int w = image.Width(), h = image.Height();
      if (w > kPreviewWidth || h > kPreviewHeight) {
        // The smaller ratio keeps the proportions: 1000x500 gives 0.138 and 138x69. A 3000x10
        // strip would round to a height of 0, hence the minimum of 1.
        const long double scale = std::min(static_cast<long double>(kPreviewWidth) / w,
                                           static_cast<long double>(kPreviewHeight) / h);
        TPixelGraphic small;
        small.SetStretchMode(mode);
        small.SetSize(std::max<int>(1, static_cast<int>(Round(w * scale))),
                      std::max<int>(1, static_cast<int>(Round(h * scale))), image.BitCount());
        small.CopyPaletteFrom(image);
        small.CopyFrom(image);
        image.Assign(&small);
      }
      if (*stop) return;
      AdaptToScreen(image, depth, for24, for8);
      bits = image.BitCountNum();
      shown = ToQImage(image);
    } catch (...) {
      return;  // no preview for a file that does not load
    }
    if (*stop) return;
    // The QImage is made on the worker, but a QPixmap belongs to the GUI thread, so the conversion
    // waits for the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, stop, file, shown, bits] {
          if (*stop || file != selected_) return;
          previewFile_ = file;
          previewImage_ = shown;
          previewBits_ = bits;
          picture_->setPixmap(QPixmap::fromImage(shown));
        },
        Qt::QueuedConnection);
  });
}

void TPGOpenDialog::ShowProgress(int percent) {
  previewPercent_ = percent;
  // The percentage is recorded even when the clock is hidden; a finished picture is never painted
  // over.
  if (!clockVisible_ || !previewFile_.isEmpty()) return;
  QPixmap face(picture_->contentsRect().size());
  face.fill(Qt::transparent);
  QPainter p(&face);
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawProgressClock(p, QPoint(face.width() / 2 - 7, face.height() / 2 - 7), percent, 0,
                    clockBkColor_, clockLineColor_);
  // Painting must end before the pixmap is handed to the label.
  p.end();
  picture_->setPixmap(face);
}

// --- Save ---

TPGSaveDialog::TPGSaveDialog(QWidget* parent) : TPGOpenDialog(parent) {
  setObjectName("PGSaveDialog");
  setFileMode(QFileDialog::AnyFile);
  setAcceptMode(QFileDialog::AcceptSave);
  // The base constructor's call could only reach its own DefaultFilter, since virtual calls there
  // do not see this class; this one puts in the save formats.
  ApplyDefaultFilter();
  connect(this, &QFileDialog::filterSelected, this, [this] { TypeChanged(); });
}

std::string TPGSaveDialog::DefaultFilter() const {
  return DefaultSaveFilter();
}

std::string TPGSaveDialog::SelectedExtension() const {
  return ExtensionOfQtFilter(selectedNameFilter());
}

bool TPGSaveDialog::Execute() {
  ApplyDefaultFilter();
  if (UseDefaultFilter()) {
    // The entry of the name's own extension is the one selected.
    const std::string ext = FileExtension(fileName_);
    // The loop does not stop at a match, so the last matching entry wins.
    for (const QString& f : nameFilters())
      if (!ext.empty() && ExtensionOfQtFilter(f) == ext) selectNameFilter(f);
  }
  if (!fileName_.empty()) selectFile(QString::fromStdString(fileName_));
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return false;
  fileName_ = selectedFiles().front().toStdString();
  // A bare name takes the selected type: "photo" with "*.bmp" becomes "photo.bmp". An extension
  // already typed is left alone.
  if (UseDefaultFilter() && FileExtension(fileName_).empty() && !SelectedExtension().empty())
    fileName_ += "." + SelectedExtension();
  return true;
}

void TPGSaveDialog::TypeChanged() {
  // Qt's own object name for the name field; if it is not found, the name stays as typed.
  auto* edit = findChild<QLineEdit*>("fileNameEdit");
  const std::string ext = SelectedExtension();
  if (edit == nullptr || ext.empty()) return;
  QFileInfo name(edit->text());
  // Only the last extension is replaced: "a.old.jpg" becomes "a.old.png". A name such as ".jpg"
  // has an empty base and is kept whole, giving ".jpg.png".
  QString base = name.completeBaseName().isEmpty() ? name.fileName() : name.completeBaseName();
  if (base.isEmpty()) return;
  const QString folder = name.path();
  QString next = base + "." + QString::fromStdString(ext);
  // path() is "." for a bare name. A typed folder is put back only when it differs from the one
  // shown.
  if (folder != "." && QDir(folder) != directory()) next = folder + "/" + next;
  edit->setText(next);
}

}  // namespace orv
