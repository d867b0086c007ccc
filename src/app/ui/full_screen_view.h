#pragma once
// The full-screen viewer: the pictures of the main list one at a time on a black screen, fitted
// (never enlarged) and drawn from an area-averaged copy. Right, Space and Page Down step on,
// Left, Backspace and Page Up back (both wrapping as the list's Next and Previous do), Home and
// End go to the ends; S starts or stops the slide show, Esc, F11 or a double-click leave. A file
// that cannot be shown leaves a note with its name and the reason, and stepping goes on.
// While a picture shows, a worker reads and fits the next one in the direction of travel.
#include <QImage>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class TPixelGraphic;

class TFullScreenView : public QWidget {
 public:
  explicit TFullScreenView(QWidget* parent = nullptr);
  ~TFullScreenView() override;

  // Shows `files` from `index`, full screen.
  void Start(std::vector<std::string> files, int index);
  // Moves to file `index` (clamped) and draws it.
  void ShowFile(int index);
  // One step on (+1) or back (-1), wrapping; the slide show's tick steps on.
  void Step(int direction);
  int Index() const { return index_; }
  const std::string& FileName() const;
  // The fitted picture on show (null when the file could not be shown) and the note otherwise.
  const QImage& Shown() const { return shown_; }
  const QString& Note() const { return note_; }
  // The file being read ahead, -1 for none.
  int PrefetchIndex() const { return pendingIndex_; }

  // Told when the viewer closes, with the file it showed last.
  std::function<void(const std::string& fileName)> OnClosed;
  // Told when S asks to start or stop the slide show.
  std::function<void()> OnToggleShow;

  // One file read and fitted to the room it was read for.
  struct TPrepared {
    int index = -1;
    QSize room;
    std::shared_ptr<const TPixelGraphic> picture;
    QImage shown;
    QString note;
  };
  // Reads `file` and fits it into `room`; never raises. JPEGs much larger than the room are
  // decoded at 1/2, 1/4 or 1/8 of their size, never smaller than the room. `cancel` aborts the
  // read (the result is then of no use).
  static TPrepared Prepare(const std::string& file, int index, QSize room, bool upright,
                           const std::atomic<bool>* cancel = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show(TPrepared prepared);
  // The picture on show fitted again to the view's present size.
  void Fit();
  void Prefetch(int index);
  void CancelPrefetch();

  std::vector<std::string> files_;
  int index_ = -1;
  int direction_ = 1;
  std::shared_ptr<const TPixelGraphic> picture_;
  QImage shown_;
  QString note_;
  std::future<TPrepared> pending_;
  int pendingIndex_ = -1;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace orv
