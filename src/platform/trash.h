#pragma once
// The recycle bin of the desktop: the freedesktop trash (files/ and info/*.trashinfo in the
// user's data folder, or the .Trash folder of another file system).
#include <string>

namespace orv {

// Moves one file to the trash; false when it could not.
bool RecycleFile(const std::string& path);

}  // namespace orv
