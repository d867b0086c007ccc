/*
 * Builds a modal about box whose credits scroll upward while a two-frame animation flickers beside
 * the title. The constructor creates the widgets and an idle timer; showing the box starts the
 * timer and hiding it stops it, so Tick runs on the timer only while the box is shown. The version
 * line is built hidden and follows the key events.
 */
#include "app/ui/about_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/version.h"

namespace orv {

namespace {

QPixmap AnimationFrame(bool second) {
  // A new pixmap's contents are undefined, so it is made transparent before the circle is drawn.
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(second ? QColor(255, 170, 60) : QColor(30, 60, 114));
  painter.drawEllipse(second ? QRect(4, 4, 24, 24) : QRect(8, 8, 16, 16));
  return p;
}

}  // namespace

TfAbout::TfAbout(QWidget* parent, const QString& fileVersion, const QString& legalNotice)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("fAbout");
  setWindowTitle(kVersionCaption);
  setModal(true);
  setFixedSize(360, 300);
  QFont titleFont = font();
  titleFont.setPointSize(18);
  titleFont.setBold(true);
  // The shadow is created before the title because later siblings are stacked on top; the 2-pixel
  // offset lets it show from behind.
  auto* shadow = new QLabel(kVersionCaption, this);
  shadow->setObjectName("TitleShadow");
  shadow->setFont(titleFont);
  shadow->setStyleSheet("color: grey");
  shadow->move(22, 12);
  auto* title = new QLabel(kVersionCaption, this);
  title->setObjectName("Title");
  title->setFont(titleFont);
  title->setStyleSheet("color: blue");
  title->move(20, 10);

  version_ = new QLabel(fileVersion.size() > 7 ? "Version " + fileVersion : "Orvella", this);
  version_->setObjectName("VersionLine");
  version_->move(20, 50);
  version_->hide();
  if (legalNotice.size() > 9) {
    auto* legal = new QLabel(legalNotice, this);
    legal->setObjectName("LegalLine");
    legal->move(20, 70);
  }

  animation_ = new QLabel(this);
  animation_->setObjectName("Animation");
  animation_->setPixmap(AnimationFrame(false));
  animation_->setGeometry(310, 10, 32, 32);

  // The credits are a child of this area, so Qt clips them to its 150 pixels as they scroll in and
  // out.
  auto* area = new QWidget(this);
  area->setGeometry(20, 95, 320, 150);
  credits_ = new QLabel(area);
  credits_->setObjectName("Credits");
  credits_->setText(QStringList{"Orvella", "", "an image viewer and organiser", "",
                                QString("<<< ") + kVersionCaption + " >>>", "",
                                "Made by Marrowfield Software", "", "Thank you for using it."}
                        .join('\n'));
  credits_->setAlignment(Qt::AlignHCenter);
  credits_->setFixedWidth(320);
  credits_->adjustSize();
  credits_->move(0, 100);

  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(140, 260, 80, 28);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  timer_ = new QTimer(this);
  timer_->setInterval(60);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void TfAbout::Tick() {
  int top = credits_->y() - 2;
  // The text climbs 2 pixels a tick from 100 to -580 in 340 ticks; the next one would give -582
  // and puts it back at 100, a round of about 20 seconds.
  if (top < -580) top = 100;
  credits_->move(credits_->x(), top);
  frame_ = !frame_;
  animation_->setPixmap(AnimationFrame(frame_));
}

void TfAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  timer_->start();
}

void TfAbout::hideEvent(QHideEvent* event) {
  timer_->stop();
  QDialog::hideEvent(event);
}

void TfAbout::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Q && (event->modifiers() & Qt::ControlModifier)) version_->show();
  // The base class still gets the key, so Escape closes the box as usual.
  QDialog::keyPressEvent(event);
}

void TfAbout::keyReleaseEvent(QKeyEvent* event) {
  // Releasing either key of the pair hides the line, whichever goes first.
  if (event->key() == Qt::Key_Q || event->key() == Qt::Key_Control) version_->hide();
  QDialog::keyReleaseEvent(event);
}

}  // namespace orv
