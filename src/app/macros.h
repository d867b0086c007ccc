#pragma once
// "Open" macros that hand a file to the running program: `[Open("path")]`, as the desktop's
// file association and a second start of the program send them. The queue keeps macros that
// arrive before the main window can handle them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Splits one received line at every "][": each part up to and including its "]" is trimmed of
// blanks; the final remainder is kept unchanged.
std::vector<std::string> SplitMacroLine(std::string_view line);

// The path of the last line that begins with "[Open(": the text between its first two double
// quotes, everything after the first when there is no second, the whole line when there is
// none. No such line: none.
std::optional<std::string> OpenMacroPath(const std::vector<std::string>& lines);

// Holds received macros until a handler is set, then hands each batch on at once.
class TDDEHandler {
 public:
  using Handler = std::function<void(const std::vector<std::string>& macros)>;

  // Received text: one or more lines, each split into macros.
  void Receive(std::string_view text);
  // Sets the handler and hands on what is queued.
  void SetMacroHandler(Handler handler);
  const std::vector<std::string>& MacroQueue() const { return queue_; }

 private:
  void HandOn();
  std::vector<std::string> queue_;
  Handler handler_;
};

}  // namespace orv
