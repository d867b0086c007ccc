#include "engine/progress_bracket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/streams.h"
#include "formats/dib.h"

namespace orv {
namespace {

// What a caller hears from an operation whose progress handlers may fail: the row handler's
// failure stands even when the end handler fails after it; without a failure in the loop, the
// end handler's failure is heard.
TEST(ProgressBracketTest, TheLoopsOwnFailureIsKeptWhenTheEndHandlerFailsToo) {
  struct Case {
    const char* name;
    bool rowFails, endFails;
    const char* heard;  // "" when nothing is raised
  };
  const Case cases[] = {
      {"clean", false, false, ""},
      {"end fails", false, true, "end"},
      {"row fails", true, false, "row"},
      {"both fail", true, true, "row"},
  };
  // The same through the bracket itself, an engine operation and a codec.
  struct Way {
    const char* name;
    void (*run)(TPixelGraphic&);
  };
  const Way ways[] = {
      {"bracket",
       [](TPixelGraphic& g) {
         TProgressBracket progress(g);
         g.Progress(0, 1);
       }},
      {"mirror", [](TPixelGraphic& g) { g.MirrorHorizontal(); }},
      {"dib read",
       [](TPixelGraphic& g) {
         TPixelGraphic source;
         source.SetSize(4, 40, TBitCount::bc24);  // rows enough for progress reports
         TMemoryStream packed;
         WritePackedDIB(packed, source);
         packed.SetPosition(0);
         ReadDIB(packed, g);
       }},
  };
  for (const Way& way : ways)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      TPixelGraphic g;
      g.SetSize(4, 3, TBitCount::bc24);
      std::vector<std::string> events;
      g.OnProgressStart = [&](TPixelGraphic&) { events.push_back("start"); };
      g.OnProgress = [&](TPixelGraphic&, int, int, bool&) {
        if (c.rowFails) throw std::runtime_error("row");
      };
      g.OnProgressEnd = [&](TPixelGraphic&) {
        events.push_back("end");
        if (c.endFails) throw std::runtime_error("end");
      };
      std::string heard;
      try {
        way.run(g);
      } catch (const std::runtime_error& e) {
        heard = e.what();
      }
      EXPECT_EQ(heard, c.heard);
      EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));  // the end comes once
    }
}

}  // namespace
}  // namespace orv
