// The editor's commands. Each asks what it needs, lets the functions orvella-cli runs make the
// new picture, and hands it to the view; the picture it replaces becomes the undo picture.
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include "editing/editor_commands.h"
#include "editing/filters.h"
#include "editing/ui/border_dialog.h"
#include "editing/ui/color_rez_dialog.h"
#include "editing/ui/effects_dialog.h"
#include "editing/ui/filter_dialog.h"
#include "editing/ui/image_editor.h"
#include "editing/ui/resize_dialog.h"
#include "editing/ui/rotate_dialog.h"
#include "engine/exceptions.h"
#include "engine/messages.h"
#include "formats/gif_writer.h"
#include "platform/app_printer.h"
#include "platform/pg_draw.h"
#include "platform/scanner.h"
#include "platform/screen_capture.h"
#include "ui/file_save_options.h"
#include "ui/pg_file_dialog.h"
#include "ui/pg_image.h"

namespace orv {

namespace {

// Kinds without a case of their own end up as SprayPaint, so a new effect that has a dialog needs
// its case here or it opens as spray paint.
TEfxKind EfxKindOf(TEditKind kind) {
  switch (kind) {
    case TEditKind::MonoNoise:
      return TEfxKind::MonoNoise;
    case TEditKind::ColorNoise:
      return TEfxKind::ColorNoise;
    case TEditKind::Mosaic:
      return TEfxKind::Mosaic;
    default:
      return TEfxKind::SprayPaint;
  }
}

}  // namespace

// --- Undo ---

void TfrmAcquire::KeepForUndo(std::unique_ptr<TPixelGraphic> before, const QString& name) {
  // Only one step is kept: this assignment frees the undo picture of the command before.
  undoImage_ = std::move(before);
  undo1_->setText("Undo " + name);
  // The test reads the member because `before` is empty after the move. A null picture leaves the
  // action disabled, though its text still changes.
  undo1_->setEnabled(undoImage_ != nullptr);
}

// For commands that alter the shown picture in place. It must run before the first pixel or
// palette change, or undo would bring back the altered picture.
void TfrmAcquire::CopyForUndo(const QString& name) {
  KeepForUndo(view_->CopyPixelGraphic(), name);
}

// Callers build `next` completely before this runs, so an exception while making it leaves both
// the shown picture and the undo picture as they were.
void TfrmAcquire::Replace(std::unique_ptr<TPixelGraphic> next, const QString& undoName) {
  // The picture shown so far is exactly the copy undo needs; no second copy is made.
  KeepForUndo(view_->SwapPixelGraphic(std::move(next)), undoName);
}

// There is no redo: the picture being undone is not kept, and ClearUndo disables the action until
// the next command stores one.
void TfrmAcquire::Undo() {
  if (!undoImage_) return;
  view_->TakePixelGraphic(std::move(undoImage_));
  ClearUndo();
}

void TfrmAcquire::ClearUndo() {
  undoImage_.reset();
  undo1_->setText("Undo");
  undo1_->setEnabled(false);
}

// --- File ---

void TfrmAcquire::Open() {
  // The selection goes before the dialog runs, so it is lost even when the user cancels.
  view_->SetSelection(false);
  if (!RunFileDialog(*openDialog_)) return;
  view_->SetZoomFactor(1);
  view_->LoadFromFile(openDialog_->FileName());
  // Reached only after a load that did not throw, so a failed load leaves the save dialog's name
  // alone.
  saveDialog_->SetFileName(openDialog_->FileName());
}

void TfrmAcquire::SaveAs() {
  if (!RunFileDialog(*saveDialog_)) return;
  view_->SaveToFile(saveDialog_->FileName());
  // The hook may be unset, and it runs only once SaveToFile has returned without an exception.
  if (FilesChanged) FilesChanged();
}

void TfrmAcquire::SaveOptions() {
  TfrmFileSaveOptions dialog(this);
  EditFileOptions(dialog, RunDialog);
}

void TfrmAcquire::ExportGIF() {
  const TPixelGraphic* image = view_->PixelGraphic();
  // Throws instead of returning quietly, so that Guarded can show the message.
  if (image == nullptr) throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));
  if (image->BitCount() == TBitCount::bc24)
    ShowMessage("GIF images can only have 256 colors. I will optimize the colors...");
  // The reduced colours go into a separate picture; the one in the editor keeps its own depth.
  const std::unique_ptr<TPixelGraphic> gif = ReducedForGIF(*image);
  QFileDialog dialog(this, "GIF89a Export");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter("GIF (*.gif)");
  // A name typed without an extension gets one: "photo" becomes "photo.gif".
  dialog.setDefaultSuffix("gif");
  if (MainFolder) dialog.setDirectory(QString::fromStdString(MainFolder()));
  // The check for an empty list protects the front() call below.
  if (!RunDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
  const int code = WriteGIFFile(*gif, dialog.selectedFiles().front().toStdString(), false, false, 0);
  if (code != 0) {
    ShowMessage(QString("Error exporting GIF  (code %1)").arg(code));
    return;
  }
  if (FilesChanged) FilesChanged();
}

void TfrmAcquire::SelectSource() {
  TWAIN_SelectImageSource(this);
}

void TfrmAcquire::Acquire() {
  const std::optional<TDib> dib = TWAIN_AcquireImage(this, TWAIN_ANYTYPE);
  // Done before the result is checked, so the editor comes back to the front after a cancelled
  // scan too.
  raise();
  activateWindow();
  update();
  if (!dib) return;  // cancelled, or the scanner layer said why
  // The picture goes through a BMP file in a folder of its own, removed in every case.
  QTemporaryDir folder(QDir::tempPath() + "/PGLXXXXXX");
  const std::string path = folder.filePath("PGL.bmp").toStdString();
  try {
    // The folder is tested first, so nothing is written when it could not be made. Both failures
    // throw into the handler below, which also takes load errors.
    if (!folder.isValid() || TWAIN_SaveDIBToFile(*dib, path) != 0)
      throw EPixelGraphic("Unable to aquire image");
    view_->LoadFromFile(path);
  } catch (const std::exception&) {
    // The exception stops here and never reaches Guarded, so the user sees a single message
    // whatever the cause.
    ShowMessage("Unable to aquire image");
  }
}

void TfrmAcquire::Print() {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) throw EPGEmpty(PGLangStrFmt(msg::IsEmpty, "PixelGraphic"));
  // The orv:: is needed: inside this method a plain Print would find the member, which takes no
  // arguments.
  orv::Print(*image, ApplicationPrinter(), true, false, this, "Orvella");
}

// --- Image ---

void TfrmAcquire::RotateBy(double angle) {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  Replace(RotatedImage(*image, angle), "Rotate");
}

// An entry that is not a whole number ends the command with a message; the dialog is not shown
// again. Without a picture the dialog still runs, and RotateBy then does nothing.
void TfrmAcquire::RotateArbitrary() {
  TfRotate dialog(this);
  if (!RunDialog(dialog)) return;
  double angle = 0;
  QString message;
  if (!dialog.Angle(angle, message)) {
    ShowMessage(message);
    return;
  }
  RotateBy(angle);
}

void TfrmAcquire::Flip(bool horizontal) {
  TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  // The mirroring below works in place, so the copy has to be taken first.
  CopyForUndo(horizontal ? "Flip Horizontal" : "Flip Vertical");
  if (horizontal)
    image->MirrorHorizontal();
  else
    image->MirrorVertical();
}

void TfrmAcquire::Crop() {
  const TPixelGraphic* image = view_->PixelGraphic();
  std::unique_ptr<TPixelGraphic> part;
  if (image != nullptr && view_->Selection())
    part = CroppedImage(*image, view_->SelectionLeft(), view_->SelectionTop(),
                        view_->SelectionWidth(), view_->SelectionHeight());
  // A null `part` stands for no picture, no selection, or a CroppedImage call that returned
  // nothing; all three give the same message.
  if (!part) {
    ShowMessage("You need to select an area first");
    return;
  }
  // The selection's coordinates belong to the old picture. They were already used for `part`, so
  // they can go before the smaller picture is shown.
  view_->SetSelection(false);
  Replace(std::move(part), "Crop");
}

void TfrmAcquire::Border() {
  TfrmBorder dialog(this);
  if (!RunDialog(dialog)) return;
  int width = 0;
  QString message;
  if (!dialog.BorderWidth(width, message)) {
    ShowMessage(message);
    return;
  }
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  Replace(BorderedImage(*image, dialog.Oval(), width, dialog.Color()), "Border");
}

void TfrmAcquire::Bevel() {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  // Only the kind is set; the other fields of the step keep their defaults.
  TEditStep step;
  step.kind = TEditKind::Bevel;
  Replace(EditedImage(*image, step), "3D Bevel");
}

void TfrmAcquire::ColorResolution() {
  TfrmColorRez dialog(this);
  if (!RunDialog(dialog)) return;
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  Replace(ColorResolutionImage(*image, dialog.Choice()), "Color Resolution");
}

void TfrmAcquire::Resize() {
  const TPixelGraphic* image = view_->PixelGraphic();
  // Checked before the dialog, unlike in Border and ColorResolution, because the dialog needs the
  // picture's size.
  if (image == nullptr) return;
  TfrmResize dialog(this);
  dialog.SetOriginal(image->Width(), image->Height());
  if (!RunDialog(dialog)) return;
  int width = 0, height = 0;
  QString message;
  if (!dialog.NewSize(width, height, message)) {
    ShowMessage(message);
    return;
  }
  Replace(ResizedImage(*image, width, height), "Resize");
}

// --- Filters and effects ---

void TfrmAcquire::PointFilter(TFilterDialogKind kind, const QString& undoName) {
  TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  TFilterDialog& dialog = FilterDialog(kind);
  if (!dialog.Execute(image)) return;
  // Paints at once rather than through the event loop, which does not run while the filter works,
  // so the area the dialog covered is redrawn first.
  repaint();
  // Taken only after OK, so a cancelled dialog leaves the earlier undo picture in place.
  CopyForUndo(undoName);
  // Palette pictures keep their pixels; only the palette changes.
  ApplyFilter(*image, dialog.Filter(), *image);
}

// The result goes into a new picture because a convolution reads neighbouring pixels, which must
// still hold their original values. If the filter throws, `next` is dropped and the view and undo
// stay unchanged.
void TfrmAcquire::ConvolutionFilter(TFilterDialogKind kind, const QString& undoName) {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  TFilterDialog& dialog = FilterDialog(kind);
  if (!dialog.Execute(image)) return;
  repaint();
  auto next = std::make_unique<TPixelGraphic>();
  next->SetSize(0, 0, TBitCount::bc24);
  // Zero lies far in the past for the clock used below, so the first progress report is not held
  // back by the 50 ms limit.
  next->OnProgressStart = [this](TPixelGraphic&) { lastProgress_ = 0; };
  next->OnProgress = [this](TPixelGraphic&, int step, int max, bool&) {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Limits status updates to one per 50 ms and keeps a zero `max` out of the division.
    if (max <= 0 || now - lastProgress_ <= 50) return;
    // Step 30 of 120 gives 3000 / 120 = 25%. The widening comes before the multiplication because
    // step * 100 overflows a 32-bit int above about 21 million.
    status_->setText(QString::number(static_cast<int64_t>(step) * 100 / max) + "%");
    status_->repaint();
    lastProgress_ = now;
  };
  next->OnProgressEnd = [this](TPixelGraphic&) { status_->clear(); };
  ApplyFilter(*next, dialog.Filter(), *image);
  // The handlers are taken off before the view gets the picture, so later work on it does not
  // write to the status label.
  next->OnProgressStart = nullptr;
  next->OnProgress = nullptr;
  next->OnProgressEnd = nullptr;
  Replace(std::move(next), undoName);
}

void TfrmAcquire::Effect(TEditKind kind, const QString& undoName) {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  TEditStep step;
  step.kind = kind;
  Replace(EditedImage(*image, step), undoName);
}

void TfrmAcquire::EffectWithDialog(TEditKind kind, const QString& undoName) {
  const TPixelGraphic* image = view_->PixelGraphic();
  if (image == nullptr) return;
  const TEfxKind efx = EfxKindOf(kind);
  // The amount is read only after OK and goes into the step with `efx`, so the dialog and the edit
  // use the same effect.
  if (!RunEffectsDialog(*effectsDialog_, *image, efx)) return;
  Replace(EditedImage(*image, EfxEditStep(efx, effectsDialog_->Amount())), undoName);
}

void TfrmAcquire::ScreenCapture() {
  std::unique_ptr<TPixelGraphic> shot = CaptureScreen();
  if (!shot) return;  // the platform gave nothing; nothing is shown
  view_->TakePixelGraphic(std::move(shot));
}

}  // namespace orv
