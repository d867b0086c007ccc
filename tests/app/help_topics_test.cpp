/*
 * Checks that the h2 headings of a help page become topics with a plain title and an anchor, and
 * that a search narrows such a list by title.
 */
#include "app/help_topics.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(HelpTopicsTest, ChapterHeadingsWithTheirAnchors) {
  struct Case {
    const char* html;
    std::vector<std::pair<std::string, std::string>> topics;  // title, anchor
  };
  // Tags and attribute names match in either case, and the id may stand in double quotes, single
  // quotes or none. Inner tags are dropped from the title, entities are decoded, and "<h20>" must
  // not pass for "<h2>".
  const Case cases[] = {
      {"<h2 id=\"keys\">Keys</h2><p>text</p><H2 ID='more'>More <em>stuff</em></H2>",
       {{"Keys", "keys"}, {"More stuff", "more"}}},
      {"<h2>No anchor</h2>", {{"No anchor", ""}}},
      {"<h2 class=x id=plain>A &amp; B &lt;C&gt;</h2>", {{"A & B <C>", "plain"}}},
      {"<h1>Title</h1><h20>not a heading</h20><h3>Sub</h3>", {}},
      {"<h2 id=\"cut\">Never closed", {}},  // a page cut short ends the list
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const THelpTopic& t : HelpTopics(c.html)) got.emplace_back(t.title, t.anchor);
    EXPECT_EQ(got, c.topics) << c.html;
  }
}

TEST(HelpTopicsTest, SearchIgnoresCaseAndAnEmptyTextFindsAll) {
  const std::vector<THelpTopic> topics = {{"Slide show", "slides"}, {"Bookmarks", "bm"}};
  EXPECT_EQ(MatchingTopics(topics, "SHOW").size(), 1u);
  EXPECT_EQ(MatchingTopics(topics, "show").front().anchor, "slides");
  EXPECT_EQ(MatchingTopics(topics, "").size(), 2u);
  EXPECT_TRUE(MatchingTopics(topics, "print").empty());
}

}  // namespace
}  // namespace orv
