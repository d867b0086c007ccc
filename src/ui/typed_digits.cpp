/*
 * Screens key presses with an event filter on the edit, and separately parses the finished text,
 * since text can also arrive without being typed.
 */
#include "ui/typed_digits.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace orv {

namespace {

class TDigitKeys : public QObject {
 public:
  TDigitKeys(QObject* parent, bool allowBackspace)
      : QObject(parent), allowBackspace_(allowBackspace) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(e);
      // Returning true swallows the key before the edit sees it.
      if (key->key() == Qt::Key_Backspace) return !allowBackspace_;
      const QString text = key->text();
      // Shortcuts with Ctrl (copy, paste, undo) are not typed characters.
      const bool typed = !text.isEmpty() && text[0].isPrint() &&
                         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      if (typed && !(text.size() == 1 && text[0] >= '0' && text[0] <= '9')) return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  bool allowBackspace_;
};

}  // namespace

void AcceptTypedDigitsOnly(QLineEdit* edit, bool allowBackspace) {
  // The edit is the filter's parent and deletes it along with itself.
  edit->installEventFilter(new TDigitKeys(edit, allowBackspace));
}

bool WholeNumber(const QString& text, int& value) {
  bool ok = false;
  // Spaces around the number are ignored, so " 12 " gives 12. On failure `value` keeps what it
  // held.
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

QString NotAnIntegerMessage(const QString& text) {
  return "'" + text + "' is not a valid integer value";
}

}  // namespace orv
