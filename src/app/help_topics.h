#pragma once
// The help pages' chapters, for "Search For Help On...": each chapter heading of a page with
// its anchor, and the ones a search text finds.
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct THelpTopic {
  std::string title;
  std::string anchor;  // the heading's id, "" when it has none
};

// The second-level headings of an HTML help page, in page order, with tags removed from their
// titles and the common character entities decoded.
std::vector<THelpTopic> HelpTopics(std::string_view html);

// The topics whose title holds `text`, ignoring letter case; every topic for an empty text.
std::vector<THelpTopic> MatchingTopics(const std::vector<THelpTopic>& topics,
                                       std::string_view text);

}  // namespace orv
