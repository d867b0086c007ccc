#pragma once
// TPGImage: the control that shows a TPixelGraphic in a window. A scroll area whose child, the
// picture box (TPicBox), has the picture's displayed size; the view paints the picture, tiles
// and progress clocks underneath it. A display copy is made when the screen has fewer colours
// than the image or the picture is shown resampled; a worker thread makes it. Sizes, scroll
// ranges and coordinates are logical pixels; on a screen with more device pixels than logical
// ones, a picture shown at another size than its own is resampled to the device pixels it covers
// and drawn onto them one to one.
#include <QCursor>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/pixel_graphic.h"
#include "engine/view_layout.h"
#include "engine/view_selection.h"
#include "platform/pg_draw.h"

namespace orv {

class TPGImage;
class TCreatePaintPGThread;

// The picture box: a transparent child with the picture's displayed size; the view paints the
// picture under it.
class TPicBox : public QWidget {
 public:
  explicit TPicBox(TPGImage* owner);

  // Events of the picture box, in picture-box coordinates.
  std::function<void(TPicBox&, QPainter&)> PicBoxOnPaint;
  std::function<void(TPicBox&)> PicBoxOnClick;
  std::function<void(TPicBox&)> PicBoxOnDblClick;
  std::function<void(TPicBox&, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> PicBoxOnMouseDown;
  std::function<void(TPicBox&, Qt::KeyboardModifiers, QPoint)> PicBoxOnMouseMove;
  std::function<void(TPicBox&, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> PicBoxOnMouseUp;
  // May replace the cursor the view chose for the pointer's place on the picture.
  std::function<void(TPicBox&, QCursor&)> PicBoxOnSetCursor;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TPGImage* owner_;
  bool pressed_ = false;
};

class TPGImage : public QScrollArea {
 public:
  explicit TPGImage(QWidget* parent = nullptr);
  ~TPGImage() override;

  // --- The image ---
  // Loads image `index` of a file; a failed load leaves the view empty and raises.
  void LoadFromFile(const std::string& fileName, int index = 0);
  // Raises EPGEmpty ("PixelGraphic is empty") without an image.
  void SaveToFile(const std::string& fileName);
  // The image, after the worker stopped reading it; null when empty.
  TPixelGraphic* PixelGraphic();
  // The image without waiting for the worker (read only while it may run).
  const TPixelGraphic* CurrentPixelGraphic() const { return image_.get(); }
  // Shows a copy of `graphic` (none empties the view).
  void AssignPixelGraphic(const TPixelGraphic* graphic);
  // Shows `graphic` itself; the view owns it from now on.
  void TakePixelGraphic(std::unique_ptr<TPixelGraphic> graphic);
  // Shows `graphic` and hands the image it replaces to the caller (an editor's undo copy).
  std::unique_ptr<TPixelGraphic> SwapPixelGraphic(std::unique_ptr<TPixelGraphic> graphic);
  // A copy of the image for the caller; null when empty.
  std::unique_ptr<TPixelGraphic> CopyPixelGraphic();
  bool IsEmpty() const { return image_ == nullptr; }
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  TPicBox* PicBox() const { return picBox_; }
  // The display copy in use, if any (for tests and the palette query).
  const TPixelGraphic* DisplayCopy() const { return displayCopy_.get(); }
  // The scale the picture is shown at (-1 when its aspect is not kept).
  long double EffectiveZoom() const { return zoom_; }
  // True while a worker is making a display copy.
  bool WorkerBusy() const;

  // Coordinates between the image and the picture box.
  int ImageToPicBoxX(int x) const;
  int ImageToPicBoxY(int y) const;
  int PicBoxToImageX(int x) const;
  int PicBoxToImageY(int y) const;

  // --- The selection (image pixels) ---
  TActionMode ActionMode() const { return actionMode_; }
  void SetActionMode(TActionMode v);
  bool Selection() const { return selection_; }
  void SetSelection(bool v);
  int SelectionLeft() const { return sel_.left; }
  int SelectionTop() const { return sel_.top; }
  int SelectionWidth() const { return sel_.width; }
  int SelectionHeight() const { return sel_.height; }
  void SetSelectionLeft(int v) { SetSelectionRect(v, sel_.top, sel_.width, sel_.height); }
  void SetSelectionTop(int v) { SetSelectionRect(sel_.left, v, sel_.width, sel_.height); }
  void SetSelectionWidth(int v) { SetSelectionRect(sel_.left, sel_.top, v, sel_.height); }
  void SetSelectionHeight(int v) { SetSelectionRect(sel_.left, sel_.top, sel_.width, v); }
  // The one way the rectangle changes: repaints the old and the new frame, then reports it.
  void SetSelectionRect(int left, int top, int width, int height);
  // Left, top, left + width, top + height.
  TSelBox SelectionRect() const;
  // The selection in picture-box pixels.
  TSelBox SelectionPicBoxRect() const;
  QColor SelectionColor1() const { return selColor1_; }
  void SetSelectionColor1(const QColor& v);
  QColor SelectionColor2() const { return selColor2_; }
  void SetSelectionColor2(const QColor& v);
  // For tests: the drag under way, whether the frame is animated and whether a drag scrolls.
  TSelDrag DragState() const { return drag_; }
  bool SelectionAnimating() const { return antsTimer_ != nullptr; }
  bool AutoScrolling() const { return scrollTimer_ != nullptr; }
  int AnimationCounter() const { return antsCounter_; }
  // True when the picture is larger than the client area in a direction with a scroll bar.
  bool NeedsScrolling() const;

  // --- Properties ---
  bool Allow24BitStretch() const { return allow24BitStretch_; }
  void SetAllow24BitStretch(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  const TAutoSizeLimits& AutoSizeLimits() const { return autoSizeLimits_; }
  void SetAutoSizeLimits(const TAutoSizeLimits& v);
  TColor BackGroundColor() const { return backGroundColor_; }
  void SetBackGroundColor(TColor v) { backGroundColor_ = v & 0xFFFFFF; }
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Dither() const { return dither_; }
  void SetDither(bool v);
  uint8_t DitherErrorLimit() const { return ditherErrorLimit_; }
  void SetDitherErrorLimit(uint8_t v);
  bool DitherErrorLimitAuto() const { return ditherErrorLimitAuto_; }
  void SetDitherErrorLimitAuto(bool v);
  bool DitherErrorLimitSoft() const { return ditherErrorLimitSoft_; }
  void SetDitherErrorLimitSoft(bool v);
  bool RGBWeighting() const { return rgbWeighting_; }
  void SetRGBWeighting(bool v);
  bool FlipHorizontal() const { return flipHorizontal_; }
  void SetFlipHorizontal(bool v);
  bool FlipVertical() const { return flipVertical_; }
  void SetFlipVertical(bool v);
  bool KeepOldPaintPixelGraphic() const { return keepOldPaint_; }
  void SetKeepOldPaintPixelGraphic(bool v) { keepOldPaint_ = v; }
  TPaletteIdent Palette8BitSys8BitGraphic() const { return palette8Sys8_; }
  void SetPalette8BitSys8BitGraphic(TPaletteIdent v);
  TPaletteIdent Palette8BitSys24BitGraphic() const { return palette8Sys24_; }
  void SetPalette8BitSys24BitGraphic(TPaletteIdent v);
  QColor PicBoxColor() const { return picBoxColor_; }
  void SetPicBoxColor(const QColor& v);
  // Forwarded to the picture box.
  Qt::CursorShape PicBoxCursor() const { return picBoxCursor_.shape(); }
  void SetPicBoxCursor(const QCursor& v);
  QString PicBoxHint() const { return picBox_->toolTip(); }
  void SetPicBoxHint(const QString& v) { picBox_->setToolTip(v); }
  int PicBoxTag() const { return picBoxTag_; }
  void SetPicBoxTag(int v) { picBoxTag_ = v; }
  QMenu* PicBoxPopupMenu() const { return picBoxPopupMenu_; }
  void SetPicBoxPopupMenu(QMenu* v);
  QColor PicBoxFrameColor() const { return picBoxFrameColor_; }
  void SetPicBoxFrameColor(const QColor& v);
  bool Progress5Clocks() const { return progress5Clocks_; }
  void SetProgress5Clocks(bool v);
  QColor ProgressClockBkColor() const { return clockBkColor_; }
  void SetProgressClockBkColor(const QColor& v);
  QColor ProgressClockLineColor() const { return clockLineColor_; }
  void SetProgressClockLineColor(const QColor& v);
  bool ProgressClockVisible() const { return clockVisible_; }
  void SetProgressClockVisible(bool v);
  bool RearrangeAlways() const { return rearrangeAlways_; }
  void SetRearrangeAlways(bool v) { rearrangeAlways_ = v; }
  bool ReduceOnLoad() const { return reduceOnLoad_; }
  void SetReduceOnLoad(bool v) { reduceOnLoad_ = v; }
  bool ShowHourGlass() const { return showHourGlass_; }
  void SetShowHourGlass(bool v) { showHourGlass_ = v; }
  // Views that show photos to people turn them by their EXIF orientation while the user's
  // "Rotate photos as the camera held them" is on; others keep the file's pixels as stored.
  bool UprightPhotos() const { return uprightPhotos_; }
  void SetUprightPhotos(bool v) { uprightPhotos_ = v; }
  TStretch Stretch() const { return stretch_; }
  void SetStretch(TStretch v);
  TStretchMode StretchMode() const { return stretchMode_; }
  void SetStretchMode(TStretchMode v);
  TTiling Tiling() const { return tiling_; }
  void SetTiling(TTiling v);
  bool UseThread() const { return useThread_; }
  void SetUseThread(bool v);
  // While a worker makes a resampled copy, draw the image itself scaled by sampling instead of
  // the progress clocks: a viewer that steps through photos shows each at once and smooths it
  // a moment later.
  bool PaintSourceWhileCopying() const { return paintSourceWhileCopying_; }
  void SetPaintSourceWhileCopying(bool v) { paintSourceWhileCopying_ = v; }
  // A picture shown enlarged, but less than twice its size, is interpolated between its pixels
  // instead of drawn as blocks of uneven width.
  bool SmoothModestEnlargement() const { return smoothModestEnlargement_; }
  void SetSmoothModestEnlargement(bool v);
  TPGWarningAction ReadWarningAction() const { return readWarningAction_; }
  void SetReadWarningAction(TPGWarningAction v) { readWarningAction_ = v; }
  TPGWarningAction SaveColorResWarningAction() const { return saveWarningAction_; }
  void SetSaveColorResWarningAction(TPGWarningAction v) { saveWarningAction_ = v; }
  long double ZoomFactor() const { return zoomFactor_; }
  void SetZoomFactor(long double v);
  const std::string& FileName() const { return fileName_; }
  // Loads that file (image 0).
  void SetFileName(const std::string& v) { LoadFromFile(v, 0); }

  // --- Events ---
  std::function<void(TPGImage&, int width, int height)> OnNewAutoSize;
  std::function<void(TPGImage&)> OnPaint;
  std::function<void(TPGImage&)> OnPainting;
  std::function<void(TPGImage&)> OnPixelGraphicChange;
  TPGProgressEvent OnPixelGraphicProgress;
  TNotifyEvent OnPixelGraphicProgressEnd;
  TNotifyEvent OnPixelGraphicProgressStart;
  std::function<void(TPGImage&)> OnZoomFactorChange;
  // After every change of the selection rectangle or of Selection.
  std::function<void(TPGImage&)> OnSelectionChange;
  // When a drag that made, moved or resized the selection ends.
  std::function<void(TPGImage&)> OnSelectionMade;
  // May replace the cursor shown over the view outside the picture.
  std::function<void(TPGImage&, QCursor&)> OnSetCursor;

  // Stops the worker, if any, and waits for it.
  void StopWorker();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  friend class TCreatePaintPGThread;
  friend class TPicBox;

  // The selection's mouse handling, painting and cursors.
  void SelMouseDown(Qt::MouseButton button, QPoint p, QPoint global);
  void SelMouseMove(QPoint p, QPoint global);
  void SelMouseUp(QPoint global);
  void AutoScrollTick();
  void AnimationTick();
  void InvalidateFrame(const TSelBox& r);
  void PaintSelection(QPainter& p);
  const QBrush& StripeBrush(int k);
  // Shows the cursor for picture-box point p (the picture box's own cursor when none applies).
  void UpdatePicBoxCursor(QPoint p);

  void Attach(TPixelGraphic& g, bool withChange);
  void ImageChanged();
  void Layout(bool force);
  TViewArea Area() const;
  void DropDisplayCopy();
  // How a display copy is made for the current box and screen.
  struct TCopyPlan {
    TStretchMode mode = TStretchMode::smFast;  // the resampling the copy uses
    QSize target;                              // its size when resampled, in device pixels
    qreal ratio = 1;                           // device pixels per logical pixel of `target`
  };
  TCopyPlan PlanCopy() const;
  bool DecideDisplayCopy();  // true when the display copy is needed
  void StartDisplayCopy();
  // True for events of the running worker, not of one stopped or replaced since.
  bool FromCurrentWorker(uint64_t generation) const;
  void HandOver(std::unique_ptr<TPixelGraphic> copy);
  void PaintView(const QRect& clip);
  void PaintPicture(QPainter& p, const TPixelGraphic& picture, const QRect& box, const QRect& clip);
  void PaintClocks(QPainter& p, const QRect& box);
  void ChangedSetting();  // the image-changed handling after a display setting changed

  std::unique_ptr<TPixelGraphic> image_;
  std::unique_ptr<TPixelGraphic> displayCopy_;
  std::unique_ptr<TCreatePaintPGThread> worker_;
  TPicBox* picBox_;
  TPGDrawCache drawCache_;
  int imageWidth_ = 0, imageHeight_ = 0;
  bool rebuild_ = true;
  int copyWidth_ = 0, copyHeight_ = 0;
  qreal copyRatio_ = 1;
  uint64_t workerGeneration_ = 0;  // of the newest worker; its events carry it
  int stage_ = 1, stageCount_ = 1, percent_ = 0;
  long double zoom_ = 1;
  bool suppressPaint_ = false;

  bool allow24BitStretch_ = false;
  bool autoSize_ = false;
  TAutoSizeLimits autoSizeLimits_;
  TColor backGroundColor_ = 0;
  bool center_ = false;
  bool dither_ = true;
  uint8_t ditherErrorLimit_ = 32;
  bool ditherErrorLimitAuto_ = true;
  bool ditherErrorLimitSoft_ = true;
  bool rgbWeighting_ = true;
  bool flipHorizontal_ = false, flipVertical_ = false;
  bool keepOldPaint_ = false;
  TPaletteIdent palette8Sys8_ = TPaletteIdent::pOptimized252Sys16;
  TPaletteIdent palette8Sys24_ = TPaletteIdent::pOptimized252Sys16;
  QColor picBoxColor_;
  QColor picBoxFrameColor_;
  int picBoxTag_ = 0;
  QMenu* picBoxPopupMenu_ = nullptr;
  bool progress5Clocks_ = true;
  QColor clockBkColor_, clockLineColor_;
  bool clockVisible_ = true;
  bool rearrangeAlways_ = false;
  bool reduceOnLoad_ = false;
  bool showHourGlass_ = true;
  bool uprightPhotos_ = false;
  TStretch stretch_ = TStretch::sNeverKAR;
  TStretchMode stretchMode_ = TStretchMode::smFast;
  TTiling tiling_ = TTiling::tNone;
  bool useThread_ = true;
  bool paintSourceWhileCopying_ = false;
  bool smoothModestEnlargement_ = false;
  TPGWarningAction readWarningAction_ = TPGWarningAction::pgwaOKCancelBox;
  TPGWarningAction saveWarningAction_ = TPGWarningAction::pgwaOKCancelBox;
  long double zoomFactor_ = 1;
  std::string fileName_;

  TActionMode actionMode_ = TActionMode::amNone;
  bool selection_ = false;
  TSelRect sel_;
  QColor selColor1_ = Qt::white, selColor2_ = Qt::red;
  std::unique_ptr<QBrush> stripeBrushes_[8];  // made when first needed
  int antsCounter_ = 0;
  std::unique_ptr<QTimer> antsTimer_;   // while the selection shows
  std::unique_ptr<QTimer> scrollTimer_; // while a selection drag goes on
  TSelDrag drag_ = TSelDrag::dsNone;
  QPoint dragStart_;       // picture-box pixels
  TSelPoint grabOffset_;   // image pixels
  TSelPoint anchor_;       // of a new selection, image pixels
  QPoint lastGlobal_;      // the pointer during a drag, screen pixels
  QCursor picBoxCursor_{Qt::ArrowCursor};
};

}  // namespace orv
