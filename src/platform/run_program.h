#pragma once
// Other programs the desktop integration starts (gsettings, xfconf-query, dbus-send,
// update-desktop-database): always with an argument list, never through a shell, through one
// replaceable hook so tests record the commands instead of running them.
#include <functional>
#include <string>
#include <vector>

namespace orv {

struct TProgramCall {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const TProgramCall&) const = default;
};

struct TProgramResult {
  bool started = false;  // the program was found and ran to its end
  int exitCode = -1;
  std::string output;  // standard output
};

using TProgramRunner = std::function<TProgramResult(const TProgramCall&)>;

// Runs the call and waits for it (at most a few seconds).
TProgramResult RunProgram(const TProgramCall& call);

// Installs a runner in place of the real one (an empty one restores it); returns the previous.
TProgramRunner SetProgramRunner(TProgramRunner runner);

// True when `program` is found on the PATH.
bool ProgramOnPath(const std::string& program);

}  // namespace orv
