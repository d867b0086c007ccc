/*
 * Takes a picture of the whole screen and converts it to the colour format of the screen's depth.
 * CaptureScreen gets pixels from ScreenPixelSource, by default GrabScreenPixels, which tries Qt
 * first and on Wayland falls back to the desktop portal. PictureOfScreen then does the conversion;
 * a null image passes through as nullptr.
 */
#include "platform/screen_capture.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "platform/pg_draw.h"
#include "platform/screen_depth.h"

namespace orv {

namespace {

// Receives the portal's answer to one request.
class TPortalResponse : public QObject {
  Q_OBJECT

 public:
  QString uri;
  bool answered = false;
  QEventLoop loop;

 public slots:
  // A code other than 0 leaves uri empty, which PortalScreenshot treats as no picture.
  void Response(uint code, const QVariantMap& results) {
    answered = true;
    if (code == 0) uri = results.value("uri").toString();
    loop.quit();
  }
};

// The portal asks the user on some desktops, so the wait is generous; a missing portal answers
// at once with an error.
QImage PortalScreenshot() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return {};
  QDBusInterface portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                        "org.freedesktop.portal.Screenshot", bus);
  if (!portal.isValid()) return {};
  const QString token = QString("orvella%1").arg(QRandomGenerator::global()->generate());
  // The request path is built in advance from the bus name and our token: ":1.42" loses its colon
  // and becomes "1_42". The random token keeps requests of the same connection apart.
  QString sender = bus.baseService().mid(1);
  sender.replace('.', '_');
  const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  TPortalResponse response;
  // Subscribed before the call, so an answer that comes at once is not missed.
  bus.connect("org.freedesktop.portal.Desktop", path, "org.freedesktop.portal.Request", "Response",
              &response, SLOT(Response(uint, QVariantMap)));
  QVariantMap options{{"handle_token", token}, {"interactive", false}};
  const QDBusReply<QDBusObjectPath> reply = portal.call("Screenshot", QString(), options);
  if (reply.isValid()) {
    // The wait ends after 60 seconds at the latest, with uri still empty. If the answer is already
    // in, the loop is skipped, because a quit() made before exec() would not end it.
    QTimer::singleShot(60000, &response.loop, &QEventLoop::quit);
    if (!response.answered) response.loop.exec();
  }
  bus.disconnect("org.freedesktop.portal.Desktop", path, "org.freedesktop.portal.Request",
                 "Response", &response, SLOT(Response(uint, QVariantMap)));
  if (response.uri.isEmpty()) return {};
  return QImage(QUrl(response.uri).toLocalFile());
}

}  // namespace

QImage GrabScreenPixels() {
  // A null grab leads to the portal only on Wayland; on other platforms the result is a null
  // image.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QPixmap shot = screen->grabWindow(0);
    if (!shot.isNull()) return shot.toImage();
  }
  if (QGuiApplication::platformName().startsWith("wayland")) return PortalScreenshot();
  return {};
}

std::function<QImage()> ScreenPixelSource = GrabScreenPixels;

std::unique_ptr<TPixelGraphic> PictureOfScreen(const QImage& pixels, int screenDepth) {
  if (pixels.isNull()) return nullptr;
  auto picture = std::make_unique<TPixelGraphic>();
  // Depths above 8, such as 16 or 24, need no palette and become 24-bit.
  if (screenDepth > 8) {
    AssignFromBitmap(*picture, pixels.convertToFormat(QImage::Format_RGB888));
    return picture;
  }
  TPixelGraphic full;
  AssignFromBitmap(full, pixels.convertToFormat(QImage::Format_RGB888));
  // Size, bit count and palette are set before CopyFrom, so the target's colours are in place when
  // the pixels arrive. A depth of 4 takes the fixed 16 colours; 8 gets up to 256 chosen from the
  // picture itself.
  if (screenDepth < 8) {
    picture->SetSize(full.Width(), full.Height(), TBitCount::bc4);
    picture->SetPaletteIdent(TPaletteIdent::pSys16);
  } else {
    picture->SetSize(full.Width(), full.Height(), TBitCount::bc8);
    BuildOptimizedPalette(*picture, full, 256, false);
  }
  picture->CopyFrom(full);
  return picture;
}

std::unique_ptr<TPixelGraphic> CaptureScreen() {
  // Calling an empty std::function would throw, so an unset source counts as a failed grab.
  return PictureOfScreen(ScreenPixelSource ? ScreenPixelSource() : QImage(), ScreenColorDepth());
}

}  // namespace orv

#include "screen_capture.moc"
