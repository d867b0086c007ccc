#pragma once
// The full-screen viewer: the pictures of the main list one at a time on a black screen, fitted
// (never enlarged) and drawn from an area-averaged copy. Right, Space and Page Down step on,
// Left, Backspace and Page Up back (both wrapping as the list's Next and Previous do), Home and
// End go to the ends; Esc, F11 or a double-click leave. A file that cannot be shown leaves a
// note with its name and the reason, and stepping goes on.
#include <QImage>
#include <QWidget>
#include <functional>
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
  int Index() const { return index_; }
  const std::string& FileName() const;
  // The fitted picture on show (null when the file could not be shown) and the note otherwise.
  const QImage& Shown() const { return shown_; }
  const QString& Note() const { return note_; }

  // Told when the viewer closes, with the file it showed last.
  std::function<void(const std::string& fileName)> OnClosed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Reads the current file into `picture_`, or the reason it cannot be shown into `note_`.
  void Load();
  // The picture fitted to the view's present size.
  void Fit();

  std::vector<std::string> files_;
  int index_ = -1;
  std::unique_ptr<TPixelGraphic> picture_;
  QImage shown_;
  QString note_;
};

}  // namespace orv
