/*
 * Builds a sibling path for a target from its file name and 64 random bits in hex, drawn from a
 * generator that each thread seeds once.
 */
#include "engine/temp_file.h"

#include <cstdio>
#include <random>

namespace orv {

std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return dir / ("." + target.filename().string() + "." + suffix + ".tmp");
}

}  // namespace orv
