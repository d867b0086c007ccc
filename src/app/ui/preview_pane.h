#pragma once
// RightMain: the preview pane. It holds four viewers at (4, 4), at most one visible: the image
// view for every picture our readers handle, a movie label for GIF files, a plain picture label
// for icons and metafiles, and a video player for AVI files.
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/preview_fit.h"

class QLabel;
class QMovie;

namespace orv {

class TPGImage;
class TAviPlayer;

// An icon or metafile that cannot be read: the one load failure the pane reports.
class EPreviewReadError : public std::runtime_error {
 public:
  EPreviewReadError() : std::runtime_error("Error reading image file") {}
};

class TPreviewPane : public QWidget {
 public:
  explicit TPreviewPane(QWidget* parent);
  ~TPreviewPane() override;

  TPGImage* PGImage1() const { return pgImage1_; }
  QLabel* GIFImage1() const { return gifImage1_; }
  QLabel* Image1() const { return image1_; }
  QWidget* AVIPlay1() const;

  // Stops the player and the animation and hides every viewer and the note.
  void HideViewers();
  // In place of a picture that cannot be shown: a short note naming the file and the reason,
  // so that browsing and slide shows go on without a box to close.
  void ShowNote(const std::string& fileName, const std::string& reason);
  QLabel* Note() const { return note_; }
  // Loads `fileName` into the viewer that `fileType` selects and returns the picture's or the
  // video frame's size. The viewer stays hidden. Raises EPreviewReadError for an icon or a
  // metafile that cannot be read and other exceptions for the rest.
  TViewerSize Load(const std::string& fileName, const std::string& fileType);
  // Sizes the loaded viewer (natural size when it fits, fitted otherwise or with `autoZoom`),
  // shows it and starts its animation or playback.
  void ShowLoaded(bool autoZoom);
  // Fits the viewer of the type last loaded to the pane, aspect kept (leaving any zoom).
  void FitToPane();
  // --- Zoom and pan, for the pictures of our own readers ---
  // Once the user zooms, the image view fills the pane and shows the picture at a scale of its
  // own, with scroll bars and drag-panning; a new file or ResetZoom returns to the layout above.
  bool Zoomed() const { return zoomed_; }
  // Small fixed previews (the file mover's) keep their layout.
  void SetZoomable(bool v) { zoomable_ = v; }
  // The scale the loaded viewer shows its picture at (0 when there is none).
  double ShownZoom() const;
  // Shows the picture at `zoom` (clamped), keeping the picture point under pane point `at` in
  // place as far as the scroll range allows. Does nothing unless one of our pictures shows.
  void ZoomAt(double zoom, QPoint at);
  // Zooms by wheel notches (120ths of a step of 1.25), or by steps about the view's centre.
  void ZoomByNotches(int angleDelta, QPoint at);
  void ZoomBySteps(int steps);
  // 100 %, about the centre of what shows.
  void ZoomToActualSize();
  // Back to the natural size when it fits and the fitted size otherwise (always fitted with
  // `autoZoom`).
  void ResetZoom(bool autoZoom);
  // Told after the shown scale changed.
  std::function<void()> OnZoomChange;

  // The picture on show, for the clipboard; null when nothing is shown.
  QImage ShownPicture() const;
  // The viewer on show, or null.
  QWidget* VisibleViewer() const;
  // The GIF viewer's animation.
  QMovie* Movie() const { return movie_; }
  const std::string& ShownType() const { return shownType_; }

  // Called after the pane changed its size.
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QWidget*, 4> Viewers() const;
  QWidget* ViewerOf(const std::string& fileType) const;
  TViewerSize ImageSizeOf(const std::string& fileType) const;
  void PlaceNote();
  bool ZoomablePictureShown() const;
  // The image view's layout and resampling for the part's sizes or for a zoom of the user's.
  void UsePaneLayout();
  void UseZoomLayout(double zoom);
  void ZoomChanged();
  // The part's sizing of the loaded viewer, and its fitted size.
  void SizeViewer(bool autoZoom);
  void FitViewer();
  // The pane less its margins.
  QRect ViewerArea() const;
  // The centre of the part of the picture on show, in pane pixels.
  QPoint ShownCentre() const;

  std::string shownType_;
  TPGImage* pgImage1_ = nullptr;
  QLabel* gifImage1_ = nullptr;
  QMovie* movie_ = nullptr;
  bool animating_ = false;  // a multi-frame GIF on show: it starts again when it ends
  QLabel* image1_ = nullptr;
  TAviPlayer* aviPlay1_ = nullptr;
  QLabel* note_ = nullptr;
  bool zoomed_ = false;
  bool zoomable_ = true;
};

}  // namespace orv
