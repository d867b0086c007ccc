#include "tools/ui/thumb_viewer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/pg_image.h"

namespace orv {

TfrmThumbOrv::TfrmThumbOrv(QWidget* owner, const std::string& path, const std::string& caption)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("frmThumbOrv");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  view_ = new TPGImage(this);
  view_->setObjectName("PGImage1");
  view_->SetCenter(true);
  view_->SetUprightPhotos(true);
  view_->SetStretch(TStretch::sAlwaysKAR);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setMinimumSize(1, 1);  // a small picture gets a small window
  layout->addWidget(view_);
  view_->SetFileName(path);
  // A picture smaller than the screen gets its own size; a larger one is fitted into nine
  // tenths of the screen, its proportions kept.
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  const QSize free = screen != nullptr ? screen->availableGeometry().size() : QSize(1024, 768);
  const int w = std::max(1, view_->ImageWidth()), h = std::max(1, view_->ImageHeight());
  if (w < free.width() && h < free.height()) {
    resize(w + 4, h + 4);
  } else {
    const double scale = std::min(0.9 * free.width() / w, 0.9 * free.height() / h);
    resize(std::max(1, static_cast<int>(w * scale)) + 4, std::max(1, static_cast<int>(h * scale)) + 4);
  }
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

}  // namespace orv
