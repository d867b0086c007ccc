#pragma once
// Keeps the screen saver and the screen's power saving away while a slide show runs, through
// the desktop's screen saver service on the session bus (org.freedesktop.ScreenSaver). Without a
// bus or a service the show simply runs without the hold.
#include <QString>
#include <cstdint>
#include <optional>

namespace orv {

class TScreenSaverInhibitor {
 public:
  // `service` names the bus service to ask; tests give a service of their own.
  explicit TScreenSaverInhibitor(QString service = "org.freedesktop.ScreenSaver");
  ~TScreenSaverInhibitor();
  TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
  TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

  // Asks for the hold unless it is held; true when the service granted it.
  bool Hold(const QString& application, const QString& reason);
  // Gives the hold back, if held.
  void Release();
  bool Held() const { return cookie_.has_value(); }

 private:
  QString service_;
  std::optional<uint32_t> cookie_;
};

}  // namespace orv
