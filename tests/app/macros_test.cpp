/*
 * Follows a macro text from the received line to the file it asks to open. SplitMacroLine cuts a
 * line into bracketed macros, TDDEHandler queues them until a handler is set, and OpenMacroPath
 * picks one path out of a batch.
 */
#include "app/macros.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(MacroTest, SplittingAtClosingAndOpeningBrackets) {
  EXPECT_EQ(SplitMacroLine("[Open(\"/a.jpg\")][Open(\"/b.jpg\")]"),
            (std::vector<std::string>{"[Open(\"/a.jpg\")]", "[Open(\"/b.jpg\")]"}));
  EXPECT_EQ(SplitMacroLine("  [A]  [B] tail "),
            (std::vector<std::string>{"  [A]  [B] tail "}));  // no "][": unchanged
  // Once a line is split, the leading blank is gone but the trailing one stays with the last
  // macro.
  EXPECT_EQ(SplitMacroLine(" [A][B][C] "), (std::vector<std::string>{"[A]", "[B]", "[C] "}));
}

TEST(MacroTest, OpenPaths) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {{"[Open(\"/pics/a b.jpg\")]"}, "/pics/a b.jpg"},
      {{"[Open(\"/a.jpg\")]", "[Open(\"/b.jpg\")]"}, "/b.jpg"},  // the last one wins
      {{"[Open(/no/quote.jpg)]"}, "[Open(/no/quote.jpg)]"},      // whole line
      {{"[Open(\"/one/quote.jpg)]"}, "/one/quote.jpg)]"},        // after the quote
      {{"[Print(\"/a.jpg\")]"}, std::nullopt},
      {{"[Open(\"/a.jpg\")]", "[Close()]"}, "/a.jpg"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenMacroPath(c.lines), c.path);
}

TEST(MacroTest, QueueWaitsForTheHandler) {
  TDDEHandler dde;
  dde.Receive("[Open(\"/early.jpg\")]\r\n[Open(\"/a.jpg\")][Open(\"/b.jpg\")]");
  EXPECT_EQ(dde.MacroQueue().size(), 3u);
  std::vector<std::vector<std::string>> batches;
  // Setting the handler delivers the whole backlog at once, 1 + 2 = 3 macros in a single batch,
  // and empties the queue. Later texts reach the handler directly.
  dde.SetMacroHandler([&](const std::vector<std::string>& m) { batches.push_back(m); });
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(OpenMacroPath(batches[0]), "/b.jpg");
  EXPECT_TRUE(dde.MacroQueue().empty());
  dde.Receive("[Open(\"/later.jpg\")]");
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], (std::vector<std::string>{"[Open(\"/later.jpg\")]"}));
}

}  // namespace
}  // namespace orv
