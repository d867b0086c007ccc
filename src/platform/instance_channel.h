#pragma once
// One running program per user: the first start listens on a local socket named after the
// program; a later start sends its "Open" macro there and exits. The socket is private to the
// user who owns it.
#include <QLocalServer>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class TInstanceChannel {
 public:
  // `name` is the program file's name up to its first ".".
  explicit TInstanceChannel(std::string name);
  ~TInstanceChannel();
  TInstanceChannel(const TInstanceChannel&) = delete;
  TInstanceChannel& operator=(const TInstanceChannel&) = delete;

  // Sends `text` to a running program; false when none listens (or it did not take it within
  // `timeoutMs`).
  bool SendToRunning(const std::string& text, int timeoutMs = 2000) const;

  // Starts listening; every text received is passed to `onText` on the GUI thread. False when
  // the socket cannot be made.
  bool Listen(std::function<void(const std::string&)> onText);

  // The socket name: the program name and the user, so users do not share one.
  const QString& ServerName() const { return serverName_; }

 private:
  QString serverName_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace orv
