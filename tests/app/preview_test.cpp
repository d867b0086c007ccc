#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/avi_header.h"
#include "app/preview_fit.h"
#include "app/slide_steps.h"

namespace orv {
namespace {

TEST(PreviewFit, FittedSizes) {
  struct Case {
    int w, h, paneW, paneH;
    TViewerSize fitted;
  };
  const Case cases[] = {
      {100, 100, 400, 300, {292, 292}},  // "Auto Zoom" on a small square
      {640, 480, 400, 300, {392, 294}},  // equal ratios: fitted by width
      {480, 640, 400, 300, {219, 292}},  // taller than the pane: fitted by height
      {1000, 1, 400, 300, {392, 0}},     // a line keeps its ratio (rounds to nothing)
      {3, 2, 14, 100, {6, 4}},           // 6 x 2/3 = 4
      {8, 5, 12, 100, {4, 2}},           // 4 x 5/8 = 2.5 goes to the even neighbour
      {8, 7, 12, 100, {4, 4}},           // 4 x 7/8 = 3.5 goes to the even neighbour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto fitted = FitToPaneSize(c.w, c.h, c.paneW, c.paneH);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(*fitted, c.fitted);
  }
  EXPECT_FALSE(FitToPaneSize(0, 100, 400, 300).has_value());
}

TEST(PreviewFit, NaturalSizeUpToTheMargin) {
  // A picture 8 pixels narrower and lower than the pane keeps its size; one more fits it.
  EXPECT_FALSE(PictureNeedsFit(392, 292, 400, 300));
  EXPECT_TRUE(PictureNeedsFit(393, 292, 400, 300));
  EXPECT_TRUE(PictureNeedsFit(392, 293, 400, 300));
  EXPECT_FALSE(PictureNeedsFit(100, 100, 400, 300));
}

TEST(PreviewFit, AviBox) {
  EXPECT_EQ(FitAviToBox(640, 480), (TViewerSize{145, 109}));
  EXPECT_EQ(FitAviToBox(480, 640), (TViewerSize{109, 145}));
  EXPECT_EQ(FitAviToBox(100, 100), (TViewerSize{145, 145}));
}

TEST(PreviewFit, PanelTexts) {
  EXPECT_EQ(SizePanelText(-1), "1K");  // a missing file
  EXPECT_EQ(SizePanelText(0), "1K");
  EXPECT_EQ(SizePanelText(1023), "1K");
  EXPECT_EQ(SizePanelText(1024), "2K");
  EXPECT_EQ(SizePanelText(5'000'000'000), "4882813K");
  const std::string label = PreviewLabel("/pictures/holiday/sunset.jpg");
  EXPECT_EQ(label, " sunset.jpg");
  EXPECT_EQ(PreviewSizeText(label, 640, 480), " sunset.jpg  (640 x 480)");
  EXPECT_EQ(PreviewFileType("/a.b/photo.jpeg"), "JPE");
  EXPECT_EQ(PreviewFileType("/a.b/clip.avi"), "AVI");
  EXPECT_EQ(PreviewFileType("/a.b/photo.avif"), "AVIF");  // a picture, not a video
  EXPECT_EQ(PreviewFileType("/a.b/photo.heic"), "HEI");
  EXPECT_EQ(PreviewFileType("/a.b/README"), "");
}

TEST(PreviewPanels, ZoomText) {
  const struct {
    double zoom;
    const char* text;
  } cases[] = {{1, "100%"}, {0.3333, "33%"}, {0.1, "10%"}, {0.0994, "9.9%"}, {0.0626, "6.3%"},
               {32, "3200%"}, {0, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(ZoomText(c.zoom), c.text) << c.zoom;
}

TEST(SlideSteps, NextAndPrevious) {
  struct Case {
    int count, focused, next, previous;
  };
  const Case cases[] = {
      {0, -1, -1, -1},  // empty list: nothing
      {3, 2, 0, 1},     // focus on the last: Next wraps to the first
      {3, 0, 1, 2},     // focus on the first: Previous wraps to the last
      {3, -1, 0, 2},    // no focus: first and last
      {1, 0, 0, 0},     // one item stays where it is
      {5, 2, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.focused));
    EXPECT_EQ(NextPosition(c.count, c.focused), c.next);
    EXPECT_EQ(PreviousPosition(c.count, c.focused), c.previous);
  }
}

// A minimal AVI start: RIFF "AVI ", LIST "hdrl" holding an "avih" main header.
std::string AviHeader(uint32_t width, uint32_t height, const std::string& before = "") {
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::string avih(56, '\0');
  std::memcpy(avih.data() + 32, u32(width).data(), 4);
  std::memcpy(avih.data() + 36, u32(height).data(), 4);
  const std::string hdrl = "hdrl" + std::string("avih") + u32(56) + avih;
  const std::string body = "AVI " + before + "LIST" + u32(static_cast<uint32_t>(hdrl.size())) + hdrl;
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

TEST(AviHeader, FrameSize) {
  EXPECT_EQ(ParseAviFrameSize(AviHeader(640, 480)), (TViewerSize{640, 480}));
  // An odd-sized chunk before the header list is padded to an even length.
  EXPECT_EQ(ParseAviFrameSize(AviHeader(320, 240, std::string("JUNK\3\0\0\0abc\0", 12))),
            (TViewerSize{320, 240}));
}

TEST(AviHeader, RejectsBrokenHeaders) {
  const std::string good = AviHeader(640, 480);
  std::string notAvi = good;
  notAvi.replace(8, 4, "WAVE");
  std::string hugeChunk = AviHeader(640, 480, std::string("JUNK\xff\xff\xff\xff", 8));
  const std::string cases[] = {
      "",
      good.substr(0, 11),
      notAvi,
      good.substr(0, good.size() - 30),  // the main header is cut short
      AviHeader(0, 480),
      hugeChunk,  // a chunk that claims more than the file holds
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(ParseAviFrameSize(bytes).has_value());
  EXPECT_FALSE(ReadAviFrameSize("/no/such/file.avi").has_value());
}

}  // namespace
}  // namespace orv
