/*
 * Routes the engine's warnings to a presenter, by default a Qt message box, and hands the answer
 * back to the engine.
 */
#include "platform/warning_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "formats/warnings.h"

namespace orv {

namespace {

bool ShowBox(const std::string& caption, const std::string& text, bool withCancel) {
  QString body = QString::fromStdString(text);
  // CR LF pairs go first, or each would become two breaks.
  body.replace("\r\n", "\n").replace('\r', '\n');  // engine texts break lines the old way
  const auto buttons = withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  return QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(caption), body,
                              buttons) == QMessageBox::Ok;
}

}  // namespace

void InstallWarningBoxes(TWarningBoxPresenter presenter) {
  if (!presenter) presenter = ShowBox;
  SetPGWarningHandler(
      [presenter](const std::string& caption, const std::string& text, bool withCancel) {
        QCoreApplication* app = QCoreApplication::instance();
        // With no application to show a box, the warning counts as accepted.
        if (app == nullptr) return true;
        bool ok = true;
        const auto ask = [&] { ok = presenter(caption, text, withCancel); };
        // A blocking call queued to its own thread would deadlock. From other threads, blocking
        // keeps the captured references alive until the answer is stored.
        if (QThread::currentThread() == app->thread())
          ask();
        else
          QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
        return ok;
      });
}

}  // namespace orv
