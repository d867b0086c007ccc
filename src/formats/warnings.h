#pragma once
// Reader warnings and forced colour-resolution changes may ask the user. The engine cannot show
// a window, so it asks through one replaceable hook: the program installs message boxes, the
// command-line tool answers from its options, tests install their own.
#include <functional>
#include <string>

#include "engine/types.h"

namespace orv {

// Shows `text` under `caption` with an OK button, plus Cancel when `withCancel`; returns true
// for OK. Called from whatever thread reads or writes.
using TPGWarningHandler =
    std::function<bool(const std::string& caption, const std::string& text, bool withCancel)>;

// Installs a handler (an empty one restores the default, which answers OK without asking) and
// returns the previous one. Install it before loading starts; it is not guarded by a lock.
TPGWarningHandler SetPGWarningHandler(TPGWarningHandler handler);

enum class TPGWarningOutcome {
  GoOn,       // ignored or answered OK
  Cancelled,  // answered Cancel
  Raise,      // the action says to raise
};

// Acts on a warning as `action` says.
TPGWarningOutcome ActOnWarning(TPGWarningAction action, const std::string& caption,
                               const std::string& text);

}  // namespace orv
