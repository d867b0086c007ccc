#include "platform/instance_channel.h"

#include <unistd.h>
#include <QLocalSocket>

namespace orv {

TInstanceChannel::TInstanceChannel(std::string name)
    : serverName_(QString::fromStdString(name) + QStringLiteral("-") +
                  QString::number(static_cast<qulonglong>(::getuid()))) {}

TInstanceChannel::~TInstanceChannel() = default;

bool TInstanceChannel::SendToRunning(const std::string& text, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (socket.write(QByteArray::fromStdString(text)) != static_cast<qint64>(text.size()))
    return false;
  socket.flush();
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool TInstanceChannel::Listen(std::function<void(const std::string&)> onText) {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) {
    // A socket left behind by a program that died: nobody answers on it, so take it over.
    if (SendToRunning("", 200)) return false;
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) return false;
  }
  QObject::connect(
      server_.get(), &QLocalServer::newConnection, server_.get(), [server = server_.get(), onText] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
          auto buffer = std::make_shared<QByteArray>();
          QObject::connect(socket, &QLocalSocket::readyRead, socket,
                           [socket, buffer] { buffer->append(socket->readAll()); });
          QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, onText] {
            buffer->append(socket->readAll());
            if (!buffer->isEmpty()) onText(buffer->toStdString());
            socket->deleteLater();
          });
        }
      });
  return true;
}

}  // namespace orv
