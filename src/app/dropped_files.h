#pragma once
// Files dropped on the main window move into the folder selected in its tree.
#include <string>
#include <vector>

namespace orv {

struct TDropResult {
  std::vector<std::string> messages;  // one per file that could not be moved, in drop order
  std::string targetName;             // the name to select afterwards
};

// Moves each dropped file into `folder` unless a file of that name is there already or it is
// empty (perhaps still being written). `selectedName` is the list's selection before the drop;
// the last file moved replaces it. Paths are used in full, however long.
TDropResult MoveDroppedFiles(const std::vector<std::string>& paths, const std::string& folder,
                             const std::string& selectedName);

}  // namespace orv
