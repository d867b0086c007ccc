/*
 * Moves dropped files one at a time, turning each refusal or failure into a message so that one
 * bad file does not stop the rest.
 */
#include "app/dropped_files.h"

#include <filesystem>

#include "app/file_ops.h"

namespace orv {

TDropResult MoveDroppedFiles(const std::vector<std::string>& paths, const std::string& folder,
                             const std::string& selectedName) {
  namespace fs = std::filesystem;
  TDropResult result{{}, selectedName};
  for (const std::string& path : paths) {
    const std::string destination = (fs::path(folder) / fs::path(path).filename()).string();
    try {
      // Checked before the move because MoveOneFile's rename would replace an existing file.
      if (fs::exists(destination)) {
        result.messages.push_back("file " + destination +
                                  " already exists. Select another directory before moving");
      } else if (FileSizeOf(path) <= 0) {
        // FileSizeOf gives -1 for what it cannot measure, so such a path gets this message too.
        result.messages.push_back(path +
                                  " has a size of zero. This may be because it is not yet closed.");
      } else {
        MoveOneFile(path, destination);
        result.targetName = fs::path(destination).filename().string();
      }
    } catch (...) {
      result.messages.push_back("error moving file " + path);
    }
  }
  return result;
}

}  // namespace orv
