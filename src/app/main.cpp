// orvella: the desktop program.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>
#include <filesystem>

#include "app/macros.h"
#include "app/ui/main_window.h"
#include "platform/app_icon.h"
#include "platform/instance_channel.h"
#include "platform/metafile_formats.h"
#include "platform/warning_boxes.h"

namespace {

// The splash picture, drawn rather than shipped.
QPixmap SplashPicture() {
  QPixmap pixmap(596, 147);
  pixmap.fill(QColor(24, 40, 72));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 596, 0);
  band.setColorAt(0, QColor(255, 170, 60));
  band.setColorAt(1, QColor(200, 60, 120));
  p.fillRect(0, 110, 596, 6, band);
  p.setPen(Qt::white);
  QFont title = p.font();
  title.setPointSize(36);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 10, 596, 90), Qt::AlignCenter, "Orvella");
  QFont small = p.font();
  small.setPointSize(10);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(0, 118, 596, 26), Qt::AlignCenter, "Image viewer and organiser");
  return pixmap;
}

// Brings the running window before the user, who just started the program again.
void BringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orv::RegisterMetafileFormats();
  QApplication::setApplicationName("Orvella");
  QApplication::setDesktopFileName("orvella");
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(orv::AppIcon(size)));
  QApplication::setWindowIcon(icon);
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  // One program per user: a later start hands its file to the running one, or without exactly
  // one file just brings it to the front, and ends. A file that is not there is handed over
  // too: the running window says so.
  std::string text(orv::kInstanceActivateText);
  if (arguments.size() == 1) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(arguments[0], ec);
    if (ec) path = arguments[0];
    text = "[Open(\"" + path.string() + "\")]";
  }
  orv::TDDEHandler dde;
  orv::TForm1* window = nullptr;  // set once the main window exists
  const std::string programName =
      QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().section('.', 0, 0).toStdString();
  orv::TInstanceChannel channel(programName);
  const orv::TInstanceStart start =
      channel.HandOverOrListen(text, [&dde, &window](const std::string& received) {
        // The window first, so that what the text brings up (a message) shows in front.
        if (window) BringToFront(*window);
        dde.Receive(received);
      });
  if (start == orv::TInstanceStart::HandedOver) return 0;

  // Reader and writer warnings ask the user; without this they would be answered OK silently.
  orv::InstallWarningBoxes();

  QSplashScreen splash(SplashPicture(), Qt::WindowStaysOnTopHint);
  splash.show();
  app.processEvents();
  QTimer::singleShot(6000, &splash, &QWidget::close);

  orv::TForm1 form(arguments);
  dde.SetMacroHandler([&form](const std::vector<std::string>& macros) {
    form.OrvellaDdeServerExecuteMacro(macros);
  });
  window = &form;
  form.show();
  form.ProbeScanners();
  const int result = app.exec();
  window = nullptr;
  return result;
}
