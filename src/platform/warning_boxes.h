#pragma once
// The engine's warnings as message boxes: OK, or OK and Cancel, on the GUI thread. A warning
// raised on a worker thread is shown there while the worker waits for the answer (so a worker
// must not raise one while the GUI thread waits for that worker).
#include <functional>
#include <string>

namespace orv {

// Shows one box and returns true for OK. Tests replace it.
using TWarningBoxPresenter =
    std::function<bool(const std::string& caption, const std::string& text, bool withCancel)>;

// Installs the engine's warning handler that shows boxes through `presenter` (the default one
// when empty). Call once the application object exists.
void InstallWarningBoxes(TWarningBoxPresenter presenter = {});

}  // namespace orv
