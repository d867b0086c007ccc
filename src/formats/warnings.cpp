/*
 * Keeps one program-wide warning hook, lets callers swap it, and turns a warning's action into an
 * outcome, consulting the hook only for the two box actions.
 */
#include "formats/warnings.h"

#include <utility>

namespace orv {

namespace {

TPGWarningHandler& Handler() {
  static TPGWarningHandler handler;
  return handler;
}

}  // namespace

TPGWarningHandler SetPGWarningHandler(TPGWarningHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

TPGWarningOutcome ActOnWarning(TPGWarningAction action, const std::string& caption,
                               const std::string& text) {
  const TPGWarningHandler& h = Handler();
  switch (action) {
    case TPGWarningAction::pgwaIgnore:
      return TPGWarningOutcome::GoOn;
    case TPGWarningAction::pgwaOKBox:
      if (h) h(caption, text, false);
      return TPGWarningOutcome::GoOn;
    case TPGWarningAction::pgwaOKCancelBox:
      // Without a handler the call is skipped and the outcome is GoOn; only a handler that returns
      // false cancels.
      return !h || h(caption, text, true) ? TPGWarningOutcome::GoOn : TPGWarningOutcome::Cancelled;
    case TPGWarningAction::pgwaRaise:
      return TPGWarningOutcome::Raise;
  }
  return TPGWarningOutcome::Raise;
}

}  // namespace orv
