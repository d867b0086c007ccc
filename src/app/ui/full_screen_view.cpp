/*
 * Shows one picture of a file list at a time on a black full-screen window, while a worker reads
 * the neighbour in the direction of travel. Start takes the list, and each move goes through
 * ShowFile, which collects the finished read-ahead or calls Prepare on the spot, passes the result
 * to Show and starts the next Prefetch. Prepare is static and works on its arguments alone, so the
 * worker never touches the widget; the cancel flag is what the two threads share. One read at most
 * is pending, and CancelPrefetch must end it before the list is replaced or the view goes away.
 */
#include "app/ui/full_screen_view.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "app/slide_steps.h"
#include "engine/pixel_graphic.h"
#include "formats/format_registry.h"
#include "formats/jpeg_codec.h"
#include "formats/photo_orientation.h"
#include "platform/pg_draw.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// FileName returns a reference, so the answer for "no file" needs an object that outlives the
// call.
const std::string kNoFile;

// The picture fitted into `width` x `height` with its aspect kept, never enlarged, averaged over
// the source pixels each target pixel covers (the engine's precise resampling).
QImage FittedImage(const TPixelGraphic& picture, int width, int height) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= width && h <= height) return ToQImage(picture);
  // The smaller ratio wins, so both sides fit: 4096 x 2048 in a room of 1024 x 1024 takes
  // min(0.25, 0.5) and becomes 1024 x 512.
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  TPixelGraphic fitted;
  fitted.SetStretchMode(TStretchMode::smPrecise);
  // Truncating keeps the result inside the room. The lower limit of 1 saves very thin pictures:
  // 10000 x 2 at a scale of 0.1 would otherwise get a height of 0.
  fitted.SetSize(std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)),
                 TBitCount::bc24);
  fitted.CopyFrom(picture);
  return ToQImage(fitted);
}

// True for a JPEG at least twice the room's longer side: its decoder can then skip detail the
// screen cannot show.
bool DecodesSmaller(const std::string& file, QSize room) {
  TFileInfo info;
  if (!GetFileInfo(file, 0, info) || info.Type != kJPEGDescription) return false;
  const int64_t longer = std::max(info.Info.Width, info.Info.Height);
  // For a room of 1920 x 1080 the limit is 3840, so a JPEG 4000 wide qualifies and one 3000 wide
  // is read in full.
  return longer >= 2 * int64_t{std::max(room.width(), room.height())};
}

QString NameOf(const std::string& file) {
  return QString::fromStdString(std::filesystem::path(file).filename().string());
}

}  // namespace

TFullScreenView::TFullScreenView(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FullScreenView");
  setWindowTitle("Orvella");
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, QColor(200, 200, 200));
  setPalette(black);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::BlankCursor);
}

TFullScreenView::~TFullScreenView() {
  CancelPrefetch();
}

TFullScreenView::TPrepared TFullScreenView::Prepare(const std::string& file, int index, QSize room,
                                                    bool upright,
                                                    const std::atomic<bool>* cancel) {
  TPrepared prepared;
  prepared.index = index;
  prepared.room = room;
  try {
    auto picture = std::make_shared<TPixelGraphic>();
    picture->SetReadWarningAction(TPGWarningAction::pgwaIgnore);
    picture->SetBackGroundColor(0);
    if (DecodesSmaller(file, room)) {
      // The reader halves while the longer side stays at least twice this: at least the room.
      picture->SetFastLoad(true);
      // Rounded up so that twice the hint covers the room: 1367 gives 684, while 683 would allow a
      // picture of only 1366.
      picture->SetLoadSizeHint((std::max(room.width(), room.height()) + 1) / 2);
    }
    if (cancel != nullptr)
      picture->OnProgress = [cancel](TPixelGraphic&, int, int, bool& abort) {
        if (*cancel) abort = true;
      };
    LoadPicture(*picture, file, 0, upright);
    // The callback holds the caller's raw flag pointer, but the picture lives on in the result, so
    // the callback must go once the read is over.
    picture->OnProgress = nullptr;
    if (picture->Empty()) throw std::runtime_error("The file holds no picture.");
    prepared.shown = FittedImage(*picture, room.width(), room.height());
    // Set last, so that an error in the fitting too leaves a result with a note and no picture.
    prepared.picture = std::move(picture);
  } catch (const std::exception& e) {
    prepared.note = NameOf(file) + "\n\n" + QString::fromStdString(e.what());
  } catch (...) {
    prepared.note = NameOf(file) + "\n\nThis file cannot be shown.";
  }
  return prepared;
}

void TFullScreenView::Start(std::vector<std::string> files, int index) {
  // A pending read is known only by its index, which ShowFile would otherwise take for the same
  // position in the new list.
  CancelPrefetch();
  files_ = std::move(files);
  index_ = -1;
  direction_ = 1;
  // Dropped before the window is sized: the resize calls Fit, which would scale the old picture
  // again.
  picture_.reset();
  // The whole screen of the window that asked, also where no window manager acts on the
  // full-screen state.
  const QWidget* owner = parentWidget() != nullptr ? parentWidget() : this;
  if (const QScreen* screen = owner->screen()) setGeometry(screen->geometry());
  showFullScreen();
  raise();
  activateWindow();
  setFocus();
  ShowFile(index);
}

const std::string& TFullScreenView::FileName() const {
  return index_ >= 0 && index_ < static_cast<int>(files_.size()) ? files_[index_] : kNoFile;
}

void TFullScreenView::ShowFile(int index) {
  if (files_.empty()) {
    index_ = -1;
    picture_.reset();
    shown_ = QImage();
    note_ = "No pictures in this folder.";
    update();
    return;
  }
  const int count = static_cast<int>(files_.size());
  index_ = std::clamp(index, 0, count - 1);
  // If the worker is still reading, get() waits for it instead of reading the file twice. It also
  // leaves pending_ invalid, ready for the next Prefetch.
  if (pendingIndex_ == index_ && pending_.valid()) {
    pendingIndex_ = -1;
    Show(pending_.get());
  } else {
    CancelPrefetch();
    Show(Prepare(FileName(), index_, size(), RotatePhotos()));
  }
  Prefetch(direction_ > 0 ? NextPosition(count, index_) : PreviousPosition(count, index_));
}

void TFullScreenView::Step(int direction) {
  direction_ = direction >= 0 ? 1 : -1;
  const int count = static_cast<int>(files_.size());
  ShowFile(direction_ > 0 ? NextPosition(count, index_) : PreviousPosition(count, index_));
}

void TFullScreenView::Show(TPrepared prepared) {
  picture_ = std::move(prepared.picture);
  shown_ = std::move(prepared.shown);
  note_ = std::move(prepared.note);
  setWindowTitle(NameOf(FileName()));
  if (picture_ && prepared.room != size())
    Fit();  // read ahead for a view of another size
  else
    update();
}

void TFullScreenView::Prefetch(int index) {
  // With a single file the neighbour is the file on show, and nothing is read ahead.
  if (index < 0 || index == index_ || index >= static_cast<int>(files_.size())) return;
  // Each read gets a flag of its own, and the worker's copy of the pointer keeps it alive. The
  // file name, size and rotation setting are likewise copied here, on the window's thread.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  pending_ = std::async(std::launch::async, [file = files_[index], index, room = size(),
                                             upright = RotatePhotos(), cancel = cancel_] {
    return Prepare(file, index, room, upright, cancel.get());
  });
  pendingIndex_ = index;
}

void TFullScreenView::CancelPrefetch() {
  if (pending_.valid()) {
    *cancel_ = true;
    // The flag is only a request, looked at when the reader reports progress, so the worker may
    // run on for a moment.
    pending_.wait();
    pending_ = {};
  }
  pendingIndex_ = -1;
}

void TFullScreenView::Fit() {
  // Cleared first, so that a failed fit leaves no image and paintEvent falls through to the note.
  shown_ = QImage();
  try {
    if (picture_) shown_ = FittedImage(*picture_, width(), height());
  } catch (const std::exception& e) {
    note_ = QString::fromStdString(e.what());
  }
  update();
}

void TFullScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!shown_.isNull()) {
    painter.drawImage((width() - shown_.width()) / 2, (height() - shown_.height()) / 2, shown_);
  } else if (!note_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                     note_);
  }
}

void TFullScreenView::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(files_.size());
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
      Step(1);
      break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
      Step(-1);
      break;
    case Qt::Key_Home:
      direction_ = 1;
      ShowFile(0);
      break;
    case Qt::Key_End:
      // Reading ahead then goes backwards from the last file. On an empty list the index is -1,
      // which ShowFile never uses.
      direction_ = -1;
      ShowFile(count - 1);
      break;
    case Qt::Key_S:
      if (OnToggleShow) OnToggleShow();
      break;
    case Qt::Key_Escape:
    case Qt::Key_F11:
      close();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TFullScreenView::mouseDoubleClickEvent(QMouseEvent*) {
  close();
}

void TFullScreenView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();  // to the screen's size once it is known
}

void TFullScreenView::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  CancelPrefetch();
  // The list and index outlast the closing, so the name is still that of the last file shown.
  if (OnClosed) OnClosed(FileName());
}

}  // namespace orv
