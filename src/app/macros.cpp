/*
 * Cuts received text into macros, queues them for a handler, and reads a file path out of such
 * macros. Receive and SetMacroHandler both end in HandOn, which passes on the whole queue as one
 * batch once there are both a handler and macros, so either may come first.
 */
#include "app/macros.h"

namespace orv {

namespace {

std::string Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

std::vector<std::string> SplitMacroLine(std::string_view line) {
  std::vector<std::string> macros;
  for (size_t at; (at = line.find("][")) != std::string_view::npos;) {
    // The cut falls between the brackets: "[a][b]" gives "[a]" here and leaves "[b]".
    macros.push_back(Trim(line.substr(0, at + 1)));
    line.remove_prefix(at + 1);
  }
  macros.emplace_back(line);
  return macros;
}

std::optional<std::string> OpenMacroPath(const std::vector<std::string>& lines) {
  std::optional<std::string> path;
  for (const std::string& line : lines) {
    if (!line.starts_with("[Open(")) continue;
    const size_t first = line.find('"');
    if (first == std::string::npos) {
      path = line;
      continue;
    }
    const size_t second = line.find('"', first + 1);
    path = second == std::string::npos ? line.substr(first + 1)
                                       : line.substr(first + 1, second - first - 1);
  }
  return path;
}

void TDDEHandler::Receive(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty())
      for (std::string& m : SplitMacroLine(line))
        queue_.push_back(std::move(m));
    if (end == std::string_view::npos) break;
    // Only one character is dropped, so "\r\n" leaves an empty line, which the check above skips.
    text.remove_prefix(end + 1);
  }
  HandOn();
}

void TDDEHandler::SetMacroHandler(Handler handler) {
  handler_ = std::move(handler);
  HandOn();
}

void TDDEHandler::HandOn() {
  if (!handler_ || queue_.empty()) return;
  // The queue is emptied before the handler runs, so macros received during that call form a batch
  // of their own.
  const std::vector<std::string> batch = std::move(queue_);
  queue_.clear();
  handler_(batch);
}

}  // namespace orv
