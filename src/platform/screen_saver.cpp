/*
 * Asks the desktop over D-Bus to hold off the screen saver and gives the hold back later. Hold
 * stores the cookie the service returns, and Release sends the same cookie back; the destructor
 * calls Release, so a hold ends with its object.
 */
#include "platform/screen_saver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <utility>

namespace orv {

namespace {
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
// A desktop answers at once; a hung one must not freeze the window that starts the show.
constexpr int kTimeoutMs = 2000;
}  // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(QString service) : service_(std::move(service)) {}

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
  Release();
}

bool TScreenSaverInhibitor::Hold(const QString& application, const QString& reason) {
  // A second Hold sends no new request, so one Release is always enough.
  if (cookie_) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kInterface, "Inhibit");
  call << application << reason;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  // A timeout or a missing service arrives as an error message and ends here, with nothing held.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
  bool ok = false;
  const uint cookie = reply.arguments().front().toUInt(&ok);
  if (!ok) return false;
  cookie_ = cookie;
  return true;
}

void TScreenSaverInhibitor::Release() {
  if (!cookie_) return;
  const uint cookie = *cookie_;
  // Cleared before the call, so the object counts as released even when the bus is gone or the
  // service fails.
  cookie_.reset();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kInterface, "UnInhibit");
  call << cookie;
  bus.call(call, QDBus::Block, kTimeoutMs);
}

}  // namespace orv
