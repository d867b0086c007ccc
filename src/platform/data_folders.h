#pragma once
// Where the program's data folders (help pages, background pictures) are: beside the program (a
// build tree), under the install prefix's share folder, or in the user's and the system's data
// folders.
#include <string>
#include <vector>

namespace orv {

// The candidate folders for data folder `name` (for example "help"), most specific first.
std::vector<std::string> DataFolders(const std::string& name);

// The first of DataFolders(name) that exists, or "".
std::string FindDataFolder(const std::string& name);

// The user's documents folder (the home folder when the desktop names none).
std::string DocumentsFolder();

}  // namespace orv
