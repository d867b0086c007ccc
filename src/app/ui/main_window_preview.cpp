// TForm1's preview pane commands and the slide show.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "app/file_ops.h"
#include "app/preview_fit.h"
#include "app/slide_steps.h"
#include "app/ui/file_list_view.h"
#include "app/ui/full_screen_view.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_pane.h"
#include "app/version.h"
#include "platform/pg_draw.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"
#include "ui/pg_image.h"

namespace orv {

void TForm1::ShowPreview(const std::string& fileName) {
  currentFileName_ = fileName;
  // The load runs when the window next handles events and reads the name then: several
  // requests before it runs all show the last file, once per request.
  QMetaObject::invokeMethod(this, [this] { LoadCurrentFile(); }, Qt::QueuedConnection);
}

void TForm1::LoadCurrentFile() {
  led_->SetValue(true);
  led_->repaint();  // the load blocks the window; the lamp is its only sign of work
  const std::string name = currentFileName_;
  panels_[1]->setText(QString::fromStdString(SizePanelText(FileSizeOf(name))));
  const std::string label = PreviewLabel(name);
  rightMain_->HideViewers();
  ShowFileInTitle(name);
  // A file that cannot be shown leaves a note in the pane, not a box: keyboard browsing and
  // slide shows go on.
  try {
    const TViewerSize size = rightMain_->Load(name, PreviewFileType(name));
    panels_[3]->setText(QString::fromStdString(PreviewSizeText(label, size.width, size.height)));
    rightMain_->ShowLoaded(AutoZoom());
  } catch (const std::exception& e) {
    ShownNothing(label);
    rightMain_->ShowNote(name, e.what());
  } catch (...) {
    ShownNothing(label);
    rightMain_->ShowNote(name, "This file cannot be shown.");
  }
  led_->SetValue(false);
}

void TForm1::ShowFileInTitle(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  setWindowTitle(Caption() + (name.empty() ? QString() : " - " + QString::fromStdString(name)));
}

void TForm1::ShownNothing(const std::string& label) {
  // The status names the file that was tried, not the one shown before it; and since nothing
  // is on show, choosing the earlier file again must load it again.
  panels_[3]->setText(QString::fromStdString(label));
  panels_[4]->clear();
  lastShownName_.clear();
}

void TForm1::ShowZoomInStatus() {
  const bool shown = rightMain_->VisibleViewer() != nullptr;
  panels_[4]->setText(shown ? QString::fromStdString(ZoomText(rightMain_->ShownZoom()))
                            : QString());
}

void TForm1::ResetZoom() {
  rightMain_->ResetZoom(AutoZoom());
}

void TForm1::ZoomToActualSize() {
  rightMain_->ZoomToActualSize();
}

void TForm1::ZoomBySteps(int steps) {
  rightMain_->ZoomBySteps(steps);
}

QString TForm1::Caption() {
  return QString(kVersionCaption) + " by Marrowfield Software";
}

const std::string& TForm1::ShownType() const {
  return rightMain_->ShownType();
}

void TForm1::FitToPane() {
  rightMain_->FitToPane();
}

void TForm1::ZoomOut() {
  const QList<QTreeWidgetItem*> selected = slv1_->selectedItems();
  if (selected.isEmpty()) return;
  ShowPreview(AddBackslash(TreeFolder()) + selected.first()->text(0).toStdString());
}

bool TForm1::AutoZoom() const {
  return autoZoom_->isChecked();
}

void TForm1::SetAutoZoom(bool on) {
  if (SetCheckedOnce(autoZoom_, on)) return;
  if (on)
    FitToPane();
  else
    ZoomOut();  // the file comes back at its natural size
}

void TForm1::RightMainResize() {
  // A zoom of the user's keeps its scale; the pane only gives the view its new size.
  if (!rightMain_->Zoomed() && slv1_->selectedItems().size() == 1) FitToPane();
}

void TForm1::SLV1Change() {
  const QList<QTreeWidgetItem*> selected = slv1_->selectedItems();
  if (selected.size() != 1) return;
  const std::string name = selected.first()->text(0).toStdString();
  if (name == lastShownName_) return;  // clicking the shown file again does not reload it
  lastShownName_ = name;
  ShowPreview(AddBackslash(TreeFolder()) + name);
}

void TForm1::CopyShownPicture() {
  QWidget* viewer = rightMain_->VisibleViewer();
  if (viewer == nullptr) return;
  // Our own pictures go as they are (palette and all); the other viewers as what they show.
  if (viewer == rightMain_->PGImage1()) {
    if (const TPixelGraphic* graphic = rightMain_->PGImage1()->CurrentPixelGraphic())
      CopyToClipboard(*graphic);
    return;
  }
  const QImage picture = rightMain_->ShownPicture();
  if (!picture.isNull()) QApplication::clipboard()->setImage(picture);
}

void TForm1::ChooseBackgroundColor() {
  const QColor chosen = ChooseColor(rightMain_->palette().color(QPalette::Window));
  if (!chosen.isValid()) return;
  QPalette pal = rightMain_->palette();
  pal.setColor(QPalette::Window, chosen);
  rightMain_->setPalette(pal);
  colorChanged_ = true;
}

// --- The slide show ---

namespace {

// Moves the focus and the selection from the focused item to the item at `position`; other
// selected items stay selected. The list does not scroll.
void StepTo(QTreeWidget* list, int position) {
  if (position < 0) return;
  if (QTreeWidgetItem* focused = list->currentItem()) focused->setSelected(false);
  QTreeWidgetItem* item = list->topLevelItem(position);
  const bool scrolls = list->hasAutoScroll();
  list->setAutoScroll(false);
  list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  list->setAutoScroll(scrolls);
  item->setSelected(true);
}

int FocusedIndex(const QTreeWidget* list) {
  return list->currentItem() != nullptr ? list->indexOfTopLevelItem(list->currentItem()) : -1;
}

}  // namespace

void TForm1::NextImage() {
  StepTo(slv1_, NextPosition(slv1_->topLevelItemCount(), FocusedIndex(slv1_)));
}

void TForm1::PreviousImage() {
  StepTo(slv1_, PreviousPosition(slv1_->topLevelItemCount(), FocusedIndex(slv1_)));
}

bool TForm1::SlideShowRunning() const {
  return timer1_->isActive();
}

void TForm1::SetSlideShow(bool on) {
  if (SetCheckedOnce(orvellaBtn_, on)) return;
  if (slv1_->topLevelItemCount() == 0) {
    const QSignalBlocker block(orvellaBtn_);
    orvellaBtn_->setChecked(false);
    timer1_->stop();
    if (on) ShowMessage("You must select a directory with files to run a Orvella");
  } else {
    if (on && slv1_->selectedItems().isEmpty()) {
      // The first file shows now and holds the focus, so the first tick moves on.
      QTreeWidgetItem* first = slv1_->topLevelItem(0);
      slv1_->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
      first->setSelected(true);
    }
    timer1_->setInterval(seconds_->value() * 1000);
    if (on)
      timer1_->start();
    else
      timer1_->stop();
  }
  // Nobody touches the keyboard during a show: keep the screen saver away while it runs.
  if (!screenSaver_) screenSaver_ = std::make_unique<TScreenSaverInhibitor>();
  if (SlideShowRunning())
    screenSaver_->Hold(QCoreApplication::applicationName(), "Slide show");
  else
    screenSaver_->Release();
  // Bookmarks would switch the folder under a running show.
  bookmarksMenu_->setEnabled(!orvellaBtn_->isChecked());
}

void TForm1::ShowFullScreen() {
  std::vector<std::string> files;
  int start = 0;
  for (const QString& file : ListedFiles()) {
    if (file.toStdString() == currentFileName_) start = static_cast<int>(files.size());
    files.push_back(file.toStdString());
  }
  if (fullScreen_ == nullptr) {
    fullScreen_ = new TFullScreenView(this);
    fullScreen_->OnToggleShow = [this] { Guarded([this] { SetSlideShow(!SlideShowRunning()); }); };
    fullScreen_->OnClosed = [this](const std::string& fileName) {
      const std::string name = std::filesystem::path(fileName).filename().string();
      if (name.empty()) return;
      for (int i = 0; i < slv1_->topLevelItemCount(); ++i)
        if (slv1_->topLevelItem(i)->text(0).toStdString() == name) {
          slv1_->clearSelection();
          slv1_->setCurrentItem(slv1_->topLevelItem(i));
          slv1_->topLevelItem(i)->setSelected(true);
          break;
        }
    };
  }
  fullScreen_->Start(std::move(files), start);
}

}  // namespace orv
