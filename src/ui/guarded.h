#pragma once
// Nothing may leave a Qt slot or event handler: the windows run their commands through this,
// which shows the message of anything the command raises.
#include <QString>
#include <functional>

namespace orv {

// Runs `command`; an exception's message (or "Unexpected error") goes to `show`. False when the
// command raised.
bool RunGuarded(const std::function<void()>& command,
                const std::function<void(const QString&)>& show);

}  // namespace orv
