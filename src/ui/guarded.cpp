/*
 * Turns whatever a command throws into a message and a false result; with an empty `show`, only
 * the result tells.
 */
#include "ui/guarded.h"

#include <exception>

namespace orv {

bool RunGuarded(const std::function<void()>& command,
                const std::function<void(const QString&)>& show) {
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    if (show) show(QString::fromUtf8(e.what()));
  } catch (...) {
    if (show) show("Unexpected error");
  }
  return false;
}

}  // namespace orv
