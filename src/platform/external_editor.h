#pragma once
// Starting the user's editor for a file: the stored command is split once into a program and its
// options, and the file's full path follows as one more argument, whatever characters it holds.
#include <string>

#include "platform/run_program.h"

namespace orv {

using TEditorCall = TProgramCall;

// The call for `command` (as stored, e.g. `gimp --new-instance` or `"/opt/My Editor/edit" -x`)
// and `file`; an empty program when the command holds none.
TEditorCall EditorCall(const std::string& command, const std::string& file);

// Starts the call without waiting for it; false when it could not be started.
bool StartEditor(const TEditorCall& call);

}  // namespace orv
