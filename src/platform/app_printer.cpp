/*
 * Returns one function-local printer, constructed in high-resolution mode by the first call.
 */
#include "platform/app_printer.h"

#include <QPrinter>

namespace orv {

QPrinter& ApplicationPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

}  // namespace orv
