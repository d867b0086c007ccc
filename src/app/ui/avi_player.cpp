/*
 * Shows a looping video on a black widget, with the frame size taken from the file's header, not
 * from the playback engine. SetFileName must succeed before Play has anything to run, since it
 * creates the engine on first use and later files reuse it. Built without Qt Multimedia, the size
 * still works and playback calls do nothing.
 */
#include "app/ui/avi_player.h"

#include <QPalette>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/avi_header.h"

#ifdef ORV_HAVE_MULTIMEDIA
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#endif

namespace orv {

#ifdef ORV_HAVE_MULTIMEDIA
struct TAviPlayer::TEngine {
  QMediaPlayer player;
  QVideoWidget* video = nullptr;
};
#else
struct TAviPlayer::TEngine {};
#endif

TAviPlayer::TAviPlayer(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

// Defined here because unique_ptr needs the complete TEngine to delete it. The engine goes before
// the base class deletes the child video widget.
TAviPlayer::~TAviPlayer() = default;

void TAviPlayer::SetFileName(const std::string& fileName) {
  const auto frame = ReadAviFrameSize(fileName);
  // Thrown before any member changes, so a rejected file leaves the previous name, size and source
  // in place.
  if (!frame) throw std::runtime_error("Not an AVI file: " + fileName);
  frame_ = *frame;
  fileName_ = fileName;
#ifdef ORV_HAVE_MULTIMEDIA
  // The playback engine starts with the first video, not with the window.
  if (!engine_) {
    engine_ = std::make_unique<TEngine>();
    engine_->video = new QVideoWidget(this);
    engine_->video->setAspectRatioMode(Qt::IgnoreAspectRatio);  // the box sets the shape
    layout()->addWidget(engine_->video);
    engine_->player.setVideoOutput(engine_->video);
    engine_->player.setLoops(QMediaPlayer::Infinite);
  }
  engine_->player.setSource(QUrl::fromLocalFile(QString::fromStdString(fileName)));
#endif
}

void TAviPlayer::Play() {
#ifdef ORV_HAVE_MULTIMEDIA
  if (engine_) engine_->player.play();
#endif
}

void TAviPlayer::Stop() {
#ifdef ORV_HAVE_MULTIMEDIA
  if (engine_) engine_->player.stop();
#endif
}

QImage TAviPlayer::CurrentFrame() const {
#ifdef ORV_HAVE_MULTIMEDIA
  // Before the first video there is no engine, and the null image below is returned.
  if (engine_ && engine_->video->videoSink() != nullptr)
    return engine_->video->videoSink()->videoFrame().toImage();
#endif
  return {};
}

}  // namespace orv
