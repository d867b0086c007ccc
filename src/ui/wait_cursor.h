#pragma once
// The hourglass while set, taken away at the latest when the scope ends, whatever leaves it.
#include <QApplication>

namespace orv {

class TWaitCursor {
 public:
  TWaitCursor() { Set(); }
  ~TWaitCursor() { Release(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  void Set() {
    if (!on_) QApplication::setOverrideCursor(Qt::WaitCursor);
    on_ = true;
  }
  void Release() {
    if (on_) QApplication::restoreOverrideCursor();
    on_ = false;
  }

 private:
  bool on_ = false;
};

}  // namespace orv
