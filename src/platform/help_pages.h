#pragma once
// Where the help pages are: beside the program (a build tree), under the install prefix's
// share folder, or in the user's and the system's data folders.
#include <string>
#include <vector>

namespace orv {

// The folders searched for help pages, most specific first.
std::vector<std::string> HelpFolders();

// The full path of help page `page` (for example "index.html"), or "" when no folder has it.
std::string FindHelpPage(const std::string& page);

}  // namespace orv
