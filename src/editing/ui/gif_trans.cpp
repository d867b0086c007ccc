/*
 * Lets the user pick a colour by pointing at a picture. The view's mouse hooks send moves and
 * presses to PickAt, which turns the point into a pixel, keeps its colour and shows the channels
 * in the status bar; the click hook accepts the dialog when the last point gave a colour. Execute
 * resets this state and sets image_ only for the length of exec, so the hooks do nothing outside a
 * run.
 */
#include "editing/ui/gif_trans.h"

#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "ui/pg_image.h"

namespace orv {

TfrmGIFTrans::TfrmGIFTrans(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmGIFTrans");
  setWindowTitle("GIF Transparency Selector");
  setModal(true);

  auto* header = new QLabel("Click on the color you want to be transparent...", this);
  header->setObjectName("HeaderLabel");

  view_ = new TPGImage(this);
  view_->setObjectName("TransImage");
  view_->SetStretch(TStretch::sAlwaysKAR);
  view_->SetCenter(true);
  view_->SetDither(false);
  view_->SetPicBoxCursor(Qt::CrossCursor);
  view_->setMinimumSize(64, 64);
  view_->PicBox()->PicBoxOnMouseMove = [this](TPicBox&, Qt::KeyboardModifiers, QPoint at) {
    PickAt(at);
  };
  // A click is a press and a release at the same place, so the press already took its colour.
  view_->PicBox()->PicBoxOnMouseDown = [this](TPicBox&, Qt::MouseButton, Qt::KeyboardModifiers,
                                              QPoint at) { PickAt(at); };
  // A press on a pixel without a colour clears picked_, so such a click leaves the window open.
  view_->PicBox()->PicBoxOnClick = [this](TPicBox&) {
    if (image_ != nullptr && picked_) accept();
  };

  status_ = new QStatusBar(this);
  status_->setObjectName("StatusBar");
  status_->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QString("Panel%1").arg(i + 1));
    panels_[i]->setMinimumWidth(60);
    status_->addWidget(panels_[i], 1);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->addWidget(header);
  layout->addWidget(view_, 1);
  layout->addWidget(status_);
  resize(360, 320);

  ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

TfrmGIFTrans::~TfrmGIFTrans() = default;

bool TfrmGIFTrans::Execute(const TPixelGraphic& image) {
  chosen_ = 0;
  picked_ = false;
  errorShown_ = false;
  for (QLabel* panel : panels_)
    panel->clear();
  try {
    view_->AssignPixelGraphic(&image);
  } catch (const std::exception& e) {
    // image_ is not set yet at this point, so emptying the view is all the cleaning up a failed
    // assignment needs.
    view_->AssignPixelGraphic(nullptr);
    if (ShowMessage) ShowMessage(QString::fromUtf8(e.what()));
    return false;
  }
  image_ = &image;
  const bool ok = exec() == QDialog::Accepted;
  image_ = nullptr;
  view_->AssignPixelGraphic(nullptr);
  return ok;
}

void TfrmGIFTrans::PickAt(QPoint at) {
  // std::clamp needs a lower bound no higher than the upper one, which an empty picture's 0 and -1
  // would break.
  if (image_ == nullptr || image_->Width() <= 0 || image_->Height() <= 0) return;
  // In a picture 100 pixels wide, an x of -3 becomes 0 and an x of 120 becomes 99.
  const int x = std::clamp(view_->PicBoxToImageX(at.x()), 0, image_->Width() - 1);
  const int y = std::clamp(view_->PicBoxToImageY(at.y()), 0, image_->Height() - 1);
  try {
    // The colour comes from the caller's picture rather than the view, so scaling for display
    // cannot alter it.
    chosen_ = image_->Pixels(x, y);
  } catch (const std::exception& e) {
    // A palette index past the palette has no colour; nothing is chosen from it.
    picked_ = false;
    if (!errorShown_ && ShowMessage) {
      // This is set before the message shows, so it already holds if PickAt is entered again
      // meanwhile. Execute clears it for the next picture.
      errorShown_ = true;
      ShowMessage(QString::fromUtf8(e.what()));
    }
    return;
  }
  picked_ = true;
  panels_[0]->setText(QString("R=%1").arg(GetRValue(chosen_)));
  panels_[1]->setText(QString("G=%1").arg(GetGValue(chosen_)));
  panels_[2]->setText(QString("B=%1").arg(GetBValue(chosen_)));
}

}  // namespace orv
