/*
 * Drives the preview pane with small files, most of them written on the spot, and checks which
 * viewer comes up, where it sits and what it shows. The fixture's Show runs the fixed sequence
 * HideViewers, Load, ShowLoaded and hands back the visible viewer's rectangle, which the sizing
 * tests compare with hand-computed ones. Tests of unreadable files call Load directly, because the
 * kind of exception it throws is what they check. The pane is a widget, so a QApplication has to
 * exist before any fixture is built.
 */
#include "app/ui/preview_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <filesystem>

#include "common/exif_fixture.h"
#include "common/test_util.h"
#include "formats/format_registry.h"
#include "platform/metafile_formats.h"
#include "platform/settings_store.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

// Copies the string by its length, so zero bytes inside binary test data reach the file.
void WriteText(const std::string& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A 400 x 300 pane, the size the fitting cases are worked out for.
class PreviewPaneTest : public ::testing::Test {
 protected:
  PreviewPaneTest() {
    pane_.resize(400, 300);
    pane_.show();
  }
  // Loads and shows like the main window does; returns the visible viewer's geometry.
  QRect Show(const std::string& file, bool autoZoom = false) {
    // The type passed to Load is the three characters after the last dot, in upper case, so
    // "clip.avi" gives "AVI" and a longer extension is cut. An exception from Load passes straight
    // through to the test. An empty rectangle means that no viewer came up.
    pane_.HideViewers();
    const std::string type = file.substr(file.rfind('.') + 1, 3);
    std::string upper;
    for (char c : type)
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    pane_.Load(file, upper);
    pane_.ShowLoaded(autoZoom);
    return pane_.VisibleViewer() != nullptr ? pane_.VisibleViewer()->geometry() : QRect();
  }
  // Declared before pane_ and therefore destroyed after it: a viewer may still hold a file from
  // this folder when the test ends.
  test::TTempDir dir_{"preview_pane"};
  TPreviewPane pane_{nullptr};
};

TEST_F(PreviewPaneTest, PicturesAtNaturalSizeOrFitted) {
  struct Case {
    int w, h;
    bool autoZoom;
    QRect shown;
  };
  // A margin of 4 on each side leaves 392 x 292 of the 400 x 300 pane. 480 x 640 is limited by
  // height: 292 * 480 / 640 = 219. 640 x 480 has the pane's own 4:3 shape and takes the full
  // width, so its height becomes 392 * 480 / 640 = 294, two more than the room between the
  // margins.
  const Case cases[] = {
      {100, 100, false, {4, 4, 100, 100}}, {100, 100, true, {4, 4, 292, 292}},
      {640, 480, false, {4, 4, 392, 294}}, {480, 640, false, {4, 4, 219, 292}},
      {392, 292, false, {4, 4, 392, 292}},  // exactly 8 pixels smaller: natural size
      {393, 292, false, {4, 4, 392, 291}},  // one more: fitted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string file =
        dir_ / ("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp");
    test::WritePicture(file, c.w, c.h);
    EXPECT_EQ(Show(file, c.autoZoom), c.shown);
    EXPECT_EQ(pane_.VisibleViewer(), pane_.PGImage1());
  }
}

// A photo taken with the camera held any of the eight ways shows upright: four quadrants of
// flat colour land where they belong. With the preference off the file shows as stored.
TEST_F(PreviewPaneTest, PhotosShowAsTheCameraWasHeld) {
  const TColor quadrants[4] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 255, 0)};
  TPixelGraphic upright;
  upright.SetSize(64, 32, TBitCount::bc24);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      upright.SetPixels(x, y, quadrants[(y / 16) * 2 + x / 32]);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string file = dir_ / ("o" + std::to_string(o) + ".jpg");
    test::SaveOrientedJpeg(file, upright, o);
    EXPECT_EQ(Show(file), QRect(4, 4, 64, 32));
    const TPixelGraphic* shown = pane_.PGImage1()->CurrentPixelGraphic();
    ASSERT_NE(shown, nullptr);
    // Samples the centre of each 32 x 16 quadrant, away from the colour edges; q = 3 reads pixel
    // (48, 24). JPEG is lossy, so the colours only have to be close.
    for (int q = 0; q < 4; ++q)
      EXPECT_LT(test::ColorDistance(shown->Pixels(16 + 32 * (q % 2), 8 + 16 * (q / 2)), quadrants[q]),
                40)
          << q;
  }
  // The setting outlives this pane, so it is put back to "1" below. EXPECT_EQ does not leave the
  // test on a mismatch, so the reset still runs then.
  WriteSetting("Rotate Photos", "0");
  EXPECT_EQ(Show(dir_ / "o6.jpg"), QRect(4, 4, 32, 64));
  WriteSetting("Rotate Photos", "1");
}

TEST_F(PreviewPaneTest, GifAnimatesOnlyWithSeveralFrames) {
  WriteText(dir_ / "one.gif", test::GifBytes(1));
  WriteText(dir_ / "two.gif", test::GifBytes(2));
  EXPECT_EQ(Show(dir_ / "one.gif"), QRect(4, 4, 1, 1));
  // The same pointer is used after the second file is loaded, so the pane has to keep one QMovie
  // object across loads.
  QMovie* movie = pane_.GIFImage1()->movie();
  EXPECT_NE(movie->state(), QMovie::Running);
  EXPECT_EQ(Show(dir_ / "two.gif", true), QRect(4, 4, 292, 292));
  EXPECT_EQ(movie->frameCount(), 2);
  EXPECT_EQ(movie->state(), QMovie::Running);
  EXPECT_FALSE(pane_.ShownPicture().isNull());
  pane_.HideViewers();
  EXPECT_NE(movie->state(), QMovie::Running);
  EXPECT_EQ(pane_.VisibleViewer(), nullptr);
}

TEST_F(PreviewPaneTest, AnimationsLoopWithAndWithoutTheLoopExtension) {
  for (bool extension : {true, false}) {
    SCOPED_TRACE(extension ? "with loop extension" : "without");
    const std::string file = dir_ / (extension ? "loop.gif" : "once.gif");
    WriteText(file, test::GifBytes(2, extension));
    Show(file);
    QMovie* movie = pane_.GIFImage1()->movie();
    // Two frames of 0.1 s: after a second the animation has gone round several times.
    QElapsedTimer clock;
    clock.start();
    int wraps = 0;
    int last = movie->currentFrameNumber();
    // QMovie advances on timer events, so the loop must keep processing them. A drop in the frame
    // number, from 1 to 0, marks one finished round; at 0.2 s a round about five fit in the
    // second, and asking for two leaves slack for a slow machine.
    while (clock.elapsed() < 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (movie->currentFrameNumber() < last) ++wraps;
      last = movie->currentFrameNumber();
    }
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_GE(wraps, 2);
  }
  pane_.HideViewers();
  EXPECT_NE(pane_.GIFImage1()->movie()->state(), QMovie::Running);
}

TEST_F(PreviewPaneTest, IconsAndTheirErrors) {
  QImage icon(32, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  ASSERT_TRUE(icon.save(QString::fromStdString(dir_ / "good.ico"), "ico"));
  EXPECT_EQ(Show(dir_ / "good.ico"), QRect(4, 4, 32, 16));
  EXPECT_EQ(pane_.VisibleViewer(), pane_.Image1());
  EXPECT_EQ(pane_.ShownPicture().size(), QSize(32, 16));

  // The explicit length keeps the zero bytes: six header bytes, seven letters and the terminating
  // zero. The header announces one icon, but no valid entry follows.
  WriteText(dir_ / "bad.ico", std::string("\0\0\1\0\1\0garbage", 14));
  WriteText(dir_ / "drawing.wmf", "not a metafile");
  for (const char* name : {"bad.ico", "drawing.wmf", "missing.ico"}) {
    SCOPED_TRACE(name);
    pane_.HideViewers();
    EXPECT_THROW(pane_.Load(dir_ / name, name[0] == 'd' ? "WMF" : "ICO"), EPreviewReadError);
  }
}

// Metafiles show through our reader, at the size its header facts give.
TEST_F(PreviewPaneTest, MetafilesShowThroughOurReader) {
  RegisterMetafileFormats();
  const std::filesystem::path file = std::filesystem::path(ORV_CORPUS_DIR) / "wmf" / "ant.wmf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(file.string(), 0, info));
  Show(file.string());
  EXPECT_EQ(pane_.VisibleViewer(), pane_.Image1());
  EXPECT_EQ(pane_.ShownPicture().size(), QSize(info.Info.Width, info.Info.Height));
  EXPECT_EQ(pane_.ShownPicture().pixelColor(0, 0), QColor(Qt::white));  // nothing drawn there
}

TEST_F(PreviewPaneTest, BrokenPicturesFailQuietly) {
  WriteText(dir_ / "bad.jpg", "\xff\xd8\xff\xe0 not really a JPEG");
  WriteText(dir_ / "bad.gif", "GIF89a broken");
  WriteText(dir_ / "bad.avi", "RIFF....AVI broken");
  // Load must throw for each of these, but not EPreviewReadError, the type that unreadable icons
  // and metafiles give. No viewer may be left visible afterwards.
  for (auto [name, type] : {std::pair{"bad.jpg", "JPG"}, std::pair{"bad.gif", "GIF"},
                            std::pair{"bad.avi", "AVI"}, std::pair{"none.png", "PNG"}}) {
    SCOPED_TRACE(name);
    pane_.HideViewers();
    try {
      pane_.Load(dir_ / name, type);
      ADD_FAILURE() << "loaded";
    } catch (const EPreviewReadError&) {
      ADD_FAILURE() << "reported like an icon";
    } catch (...) {
    }
    EXPECT_EQ(pane_.VisibleViewer(), nullptr);
  }
}

TEST_F(PreviewPaneTest, LargeVideoStartsInTheSmallBox) {
  // Only the header: the box is sized from it whether or not the video plays.
  std::string avi = std::string("RIFF\0\0\0\0AVI LIST\x44\0\0\0hdrlavih\x38\0\0\0", 32);
  // The 56 bytes match the avih chunk size 0x38 given above. Width and height sit at offsets 32
  // and 36, low byte first: 640 is 0x280, stored as 80 02.
  std::string header(56, '\0');
  header[32] = static_cast<char>(640 & 0xFF);
  header[33] = static_cast<char>(640 >> 8);
  header[36] = static_cast<char>(480 & 0xFF);
  header[37] = static_cast<char>(480 >> 8);
  WriteText(dir_ / "clip.avi", avi + header);
  // The small box is 145 wide and keeps the shape: 145 * 480 / 640 = 108.75, rounded to 109.
  EXPECT_EQ(Show(dir_ / "clip.avi"), QRect(4, 4, 145, 109));
  EXPECT_EQ(Show(dir_ / "clip.avi", true), QRect(4, 4, 392, 294));
  pane_.HideViewers();
}

TEST_F(PreviewPaneTest, FitFollowsTheLastLoadedType) {
  test::WritePicture(dir_ / "wide.bmp", 200, 50);
  Show(dir_ / "wide.bmp");
  pane_.resize(100, 300);
  // FitToPane takes no argument and works from the last load. The narrowed pane leaves 100 - 8 =
  // 92 across, so the 200 x 50 picture becomes 92 x 23.
  pane_.FitToPane();
  EXPECT_EQ(pane_.PGImage1()->geometry(), QRect(4, 4, 92, 23));
}

}  // namespace
}  // namespace orv
