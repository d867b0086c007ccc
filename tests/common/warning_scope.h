#pragma once
// Installs a reader-warning handler for one test and puts the previous one back after it.
#include <utility>

#include "formats/warnings.h"

namespace orv {

class WarningHandlerScope {
 public:
  explicit WarningHandlerScope(TPGWarningHandler h)
      : previous_(SetPGWarningHandler(std::move(h))) {}
  ~WarningHandlerScope() { SetPGWarningHandler(std::move(previous_)); }
  WarningHandlerScope(const WarningHandlerScope&) = delete;
  WarningHandlerScope& operator=(const WarningHandlerScope&) = delete;

 private:
  TPGWarningHandler previous_;
};

}  // namespace orv
