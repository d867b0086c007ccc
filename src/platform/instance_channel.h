#pragma once
// One running program per user. The first start owns the channel: it holds a lock file for its
// whole run and listens on a local socket beside it. A later start hands its "Open" macro (or a
// plain activation) over the socket and ends. Socket and lock live in a folder that only the
// user can enter: $XDG_RUNTIME_DIR, or else a private folder in the temporary folder; without
// such a folder there is no channel and every start runs on its own.
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

// What a later start without exactly one file sends: it only asks the running program to come
// to the front. It is empty, so the macro handler finds nothing to open in it.
inline constexpr std::string_view kInstanceActivateText = "";

// How a start went.
enum class TInstanceStart {
  HandedOver,  // a running program took the text: this start ends
  Listening,   // this start owns the channel and listens
  Alone,       // no channel to use: this start runs without hand-over
};

class TInstanceChannel {
 public:
  using TextHandler = std::function<void(const std::string& text)>;

  // `name` is the program file's name up to its first ".". Finds (and if needed makes) the
  // private folder; nothing listens yet.
  explicit TInstanceChannel(std::string name);
  ~TInstanceChannel();
  TInstanceChannel(const TInstanceChannel&) = delete;
  TInstanceChannel& operator=(const TInstanceChannel&) = delete;

  // The socket's full path, `<folder>/<name>.sock`; empty when there is no private folder.
  const QString& ServerName() const { return serverName_; }
  // The folder holding socket and lock; empty when there is none.
  const QString& Folder() const { return folder_; }
  // The lock file, `<folder>/<name>.lock`, held by the owner for its whole run.
  QString LockFileName() const;
  bool Available() const { return !serverName_.isEmpty(); }

  // Takes the ownership lock unless another living process holds it; true when this channel
  // owns the lock (also when it did already).
  bool Own();
  bool IsOwner() const { return lock_ && lock_->isLocked(); }

  // One attempt to send `text` to the running program. False when none listens, when the
  // listening end belongs to another user (it is sent nothing then) or when the text did not go
  // out within `timeoutMs`.
  bool SendToRunning(const std::string& text, int timeoutMs = 2000) const;

  // Owns the channel and listens; every text received (an activation arrives as an empty text)
  // is passed to `onText` on this thread's event loop. A socket file found there is left over
  // from an owner that died, so it is replaced. False without ownership or a socket.
  bool Listen(TextHandler onText);

  // A start's whole decision: listen when nobody owns the channel, else hand `text` over.
  // While another process owns the channel but does not answer yet (it may be starting up),
  // tries again until `waitMs` have passed, then gives up and runs alone; a foreign listening
  // end ends the attempts at once.
  TInstanceStart HandOverOrListen(const std::string& text, TextHandler onText, int waitMs = 5000);

 private:
  enum class TSendResult { Sent, NoAnswer, Foreign };
  TSendResult Send(const std::string& text, int timeoutMs) const;

  std::string name_;
  QString folder_;
  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace orv
