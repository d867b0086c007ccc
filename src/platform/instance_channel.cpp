#include "platform/instance_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <exception>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orv {

namespace {

#ifndef _WIN32
// A folder only this user can enter: a real folder (a symbolic link could be swapped for one
// pointing elsewhere), ours, and closed to group and others.
bool IsPrivateFolder(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}
#endif

// Where socket and lock live; empty when no folder is private enough to trust.
QString PrivateFolder(const std::string& name) {
#ifdef _WIN32
  // The temporary folder is the user's own there.
  static_cast<void>(name);
  return QDir::tempPath();
#else
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/') && IsPrivateFolder(runtime)) return runtime;
  // The shared temporary folder: our own subfolder, made private, and refused when someone
  // else made it first or left it open.
  const QString fallback = QDir::tempPath() + '/' + QString::fromStdString(name) + '-' +
                           QString::number(static_cast<qulonglong>(::getuid()));
  if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(fallback) ? fallback : QString();
#endif
}

// Whether the other end of a connected local socket runs as this user.
bool PeerIsUs([[maybe_unused]] qintptr descriptor) {
#ifdef __linux__
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return false;
  return peer.uid == ::getuid();
#else
  return true;  // the private folder is the only guard here
#endif
}

}  // namespace

TInstanceChannel::TInstanceChannel(std::string name) : name_(std::move(name)) {
  folder_ = PrivateFolder(name_);
  if (folder_.isEmpty()) return;
#ifdef _WIN32
  // A named pipe, not a file: the user's name keeps users apart.
  serverName_ = QString::fromStdString(name_) + '-' + qEnvironmentVariable("USERNAME");
#else
  serverName_ = folder_ + '/' + QString::fromStdString(name_) + QStringLiteral(".sock");
#endif
  lock_ = std::make_unique<QLockFile>(LockFileName());
  // The owner holds the lock for as long as it runs: only a dead holder makes it stale.
  lock_->setStaleLockTime(0);
}

TInstanceChannel::~TInstanceChannel() {
  // The socket goes before the lock, so a start that finds the lock free finds no live socket.
  server_.reset();
  lock_.reset();
}

QString TInstanceChannel::LockFileName() const {
  if (folder_.isEmpty()) return {};
  return folder_ + '/' + QString::fromStdString(name_) + QStringLiteral(".lock");
}

bool TInstanceChannel::Own() {
  if (!lock_) return false;
  return lock_->isLocked() || lock_->tryLock(0);
}

TInstanceChannel::TSendResult TInstanceChannel::Send(const std::string& text, int timeoutMs) const {
  if (!Available()) return TSendResult::NoAnswer;
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return TSendResult::NoAnswer;
  if (!PeerIsUs(socket.socketDescriptor())) {
    socket.abort();
    return TSendResult::Foreign;
  }
  if (socket.write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size()))
    return TSendResult::NoAnswer;
  socket.flush();
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return TSendResult::NoAnswer;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return TSendResult::Sent;
}

bool TInstanceChannel::SendToRunning(const std::string& text, int timeoutMs) const {
  return Send(text, timeoutMs) == TSendResult::Sent;
}

bool TInstanceChannel::Listen(TextHandler onText) {
  if (server_ && server_->isListening()) return true;
  if (!Own()) return false;
  // We hold the lock, so no owner is alive: a socket file here is a dead owner's.
  QLocalServer::removeServer(serverName_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) {
    // Keeping the lock without a socket would only make later starts wait for nothing.
    server_.reset();
    lock_->unlock();
    return false;
  }
  auto handler = std::make_shared<TextHandler>(std::move(onText));
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      if (!PeerIsUs(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket,
                       [socket, buffer] { buffer->append(socket->readAll()); });
      // The whole text is there when the sender hangs up; an empty one is an activation.
      QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, handler] {
        buffer->append(socket->readAll());
        socket->deleteLater();
        try {
          if (*handler) (*handler)(buffer->toStdString());
        } catch (const std::exception& e) {
          qWarning("Handing over a started file failed: %s", e.what());
        } catch (...) {
          qWarning("Handing over a started file failed");
        }
      });
    }
  });
  return true;
}

TInstanceStart TInstanceChannel::HandOverOrListen(const std::string& text, TextHandler onText,
                                                  int waitMs) {
  if (!Available()) return TInstanceStart::Alone;
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    if (Own()) return Listen(std::move(onText)) ? TInstanceStart::Listening : TInstanceStart::Alone;
    switch (Send(text, 2000)) {
      case TSendResult::Sent:
        return TInstanceStart::HandedOver;
      case TSendResult::Foreign:
        return TInstanceStart::Alone;
      case TSendResult::NoAnswer:
        break;
    }
    if (deadline.hasExpired()) return TInstanceStart::Alone;
    QThread::msleep(100);
  }
}

}  // namespace orv
