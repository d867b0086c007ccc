#pragma once
// orvella-cli web-album: an album file published as a web album without windows, through the
// same generation the web publishing wizard runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "albums/web_album.h"

namespace orv::cli {

struct TWebAlbumCommand {
  std::string album;  // the .alb file
  TWebAlbumOptions options;
  // Columns and rows given on the command line; otherwise the album's frame setup holds.
  std::optional<int> cols;
  std::optional<int> rows;
};

// Parses the arguments after "web-album". Returns the problem on a usage error.
std::optional<std::string> ParseWebAlbumArgs(const std::vector<std::string>& args,
                                             TWebAlbumCommand& out);

// Reads the album and writes the web album; messages go to `report`. 0 when every picture was
// written, 1 otherwise.
int RunWebAlbum(const TWebAlbumCommand& command,
                const std::function<void(const std::string&)>& report);

// The lines --help gives the command.
std::string WebAlbumHelp();

}  // namespace orv::cli
