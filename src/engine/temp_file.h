#pragma once
// Files are replaced by writing a temporary file beside them and renaming it over them once it
// is complete; this names that temporary file.
#include <filesystem>

namespace orv {

// A hidden name in the target's folder that nothing else uses ("." + name + random + ".tmp").
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target);

}  // namespace orv
