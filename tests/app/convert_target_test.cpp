// The converter's logic apart from its window: the target's name, the overwrite questions with
// answers given here, the types a drop takes, and the pictures written when resizing or for GIF.
#include "tools/convert_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editing/edit_steps.h"
#include "engine/exceptions.h"

namespace orv {
namespace {

// An extension here is what follows the last dot of the last path component, and the new one is
// passed without its own dot. "photo.tar.bmp" therefore becomes "photo.tar.png", a name ending in
// a bare dot gets no second one, and the case of the stem is kept.
TEST(ConvertTargetTest, ExtensionOfTheFileNameIsReplaced) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  for (const Case& c : {Case{"a.b/photo.bmp", "jpg", "a.b/photo.jpg"},
                        Case{"a.b/photo", "jpg", "a.b/photo.jpg"},  // the folder's dot stays
                        Case{"/x/photo.tar.bmp", "png", "/x/photo.tar.png"},
                        Case{"/x/photo.", "gif", "/x/photo.gif"},
                        Case{"photo", "tga", "photo.tga"},
                        Case{"/x/PHOTO.JPEG", "tif", "/x/PHOTO.tif"}}) {
    EXPECT_EQ(WithExtension(c.path, c.ext), c.expected) << c.path;
  }
  // The mark goes in front of the file name, not of the whole path, so the new name stays in the
  // same folder.
  EXPECT_EQ(BangName("/x/a.b/photo.jpg"), "/x/a.b/!photo.jpg");
  EXPECT_EQ(BangName("photo.jpg"), "!photo.jpg");
  // These are the texts a user picks a format from. The extension comes from the format code at
  // the start, in lower case, and the results are compared by position.
  const char* items[] = {"BMP - bitmap", "JPG - jpeg (jfif compliant)",
                         "TIF - Tagged Image File Format", "PNG - Portable Network Graphics",
                         "TGA - Truevision Targa", "GIF - Graphic Interchange Format"};
  std::vector<std::string> extensions;
  for (const char* item : items) extensions.push_back(TargetExtension(item));
  EXPECT_EQ(extensions, (std::vector<std::string>{"bmp", "jpg", "tif", "png", "tga", "gif"}));
}

// The questions, the existing names and the source are given here; the chain of names and the
// questions asked on the way are checked.
TEST(ConvertTargetTest, OverwriteQuestionsAndNeverTheSource) {
  struct Case {
    const char* name;
    const char* source;
    std::set<std::string> existing;
    std::vector<bool> answers;
    const char* expected;
    std::vector<std::string> asked;
  };
  // Each case lists the taken names and the scripted answers. In "No twice" /d/p.jpg is refused,
  // then /d/!p.jpg is refused, and /d/!!p.jpg is free, so two questions lead to a name with two
  // marks.
  const std::vector<Case> cases = {
      {"free name, nothing asked", "/d/p.bmp", {"/d/p.bmp"}, {}, "/d/p.jpg", {}},
      {"Yes keeps the name", "/d/p.bmp", {"/d/p.jpg"}, {true}, "/d/p.jpg",
       {"/d/p.jpg exists. Overwrite?"}},
      {"No takes the ! name when it is free", "/d/p.bmp", {"/d/p.jpg"}, {false}, "/d/!p.jpg",
       {"/d/p.jpg exists. Overwrite?"}},
      {"No, and the ! name exists too: asked again", "/d/p.bmp", {"/d/p.jpg", "/d/!p.jpg"},
       {false, true}, "/d/!p.jpg",
       {"/d/p.jpg exists. Overwrite?", "/d/!p.jpg exists. Overwrite?"}},
      {"No twice", "/d/p.bmp", {"/d/p.jpg", "/d/!p.jpg"}, {false, false}, "/d/!!p.jpg",
       {"/d/p.jpg exists. Overwrite?", "/d/!p.jpg exists. Overwrite?"}},
      {"the source itself is skipped without a question", "/d/p.jpg", {"/d/p.jpg"}, {},
       "/d/!p.jpg", {}},
      {"after the source, an existing ! name is asked about", "/d/p.jpg",
       {"/d/p.jpg", "/d/!p.jpg"}, {false}, "/d/!!p.jpg", {"/d/!p.jpg exists. Overwrite?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    size_t answer = 0;
    TTargetQuestions q;
    q.exists = [&](const std::string& p) { return c.existing.count(p) > 0; };
    // The source is recognised before any question about it: when a JPG is converted to JPG, the
    // first candidate is the source file itself, and a Yes would overwrite the picture being read.
    q.isSource = [&](const std::string& p) { return p == c.source; };
    q.ask = [&](const std::string& question) {
      asked.push_back(question);
      // Once the scripted answers run out, a further question gets No and leaves the index alone.
      // The surplus then shows in the list of questions, not in the index.
      return answer < c.answers.size() && c.answers[answer++];
    };
    EXPECT_EQ(ChooseTarget(c.source, "jpg", q), std::optional<std::string>(c.expected));
    EXPECT_EQ(asked, c.asked);
    // Catches the opposite error, a question that was expected but not asked, which would leave an
    // answer unused.
    EXPECT_EQ(answer, c.answers.size());
  }
}

TEST(ConvertTargetTest, EndlessNoEndsWithoutATarget) {
  TTargetQuestions q;
  int questions = 0;
  // With every name taken and none of them the source, neither a free name nor a skipped one can
  // end the chain. The limit on the name's length has to.
  q.exists = [](const std::string&) { return true; };
  q.isSource = [](const std::string&) { return false; };
  q.ask = [&](const std::string&) {
    ++questions;
    return false;
  };
  EXPECT_EQ(ChooseTarget("/d/photo.bmp", "png", q), std::nullopt);
  // "photo.png" has 9 bytes, so the names asked about have 9, 10 and so on up to 255 bytes, which
  // makes 247 questions.
  EXPECT_EQ(questions, 255 - 8);  // "photo.png" grown by one "!" per question up to 255 bytes
}

// The decision rests on the name alone; none of these files exist. Case is ignored and a dot in a
// folder's name does not count. The longer spellings .jpeg and .tiff are refused, although the
// search patterns treat them as aliases.
TEST(ConvertTargetTest, DroppedTypesByName) {
  for (const char* path : {"/a/b.jpg", "/a/b.GIF", "/a/x.y/b.Bmp", "b.ico", "b.tif", "b.png",
                           "b.pcx", "b.tga", "b.wmf"})
    EXPECT_TRUE(ConvertibleByName(path)) << path;
  for (const char* path : {"/a/b.jpeg", "/a/b.tiff", "/a.jpg/b", "/a/b", "/a/b.", "b.txt"})
    EXPECT_FALSE(ConvertibleByName(path)) << path;
}

// A picture with sharp edges, so that sharpening shows.
std::unique_ptr<TPixelGraphic> Bars(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  // The colour changes every 10 columns, so a width of 200 gives 20 bars. Scaled to 60 columns
  // each bar is still 3 pixels wide, which leaves edges for the sharpening to act on.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixels(x, y, (x / 10) % 2 ? RGB(200, 60, 30) : RGB(40, 120, 220));
  return g;
}

TEST(ConvertTargetTest, ResizedPicturesAreTrueColourAndSharpenedWhenAsked) {
  const std::unique_ptr<TPixelGraphic> bars = Bars(200, 150);
  const TPixelGraphic& source = *bars;
  // The unsharpened result is both a check of its own and the input from which the expected
  // sharpened picture is computed below.
  const auto plain = ResizedForConversion(source, 60, 45, false);
  ASSERT_EQ(plain->Width(), 60);
  EXPECT_EQ(plain->Height(), 45);
  EXPECT_EQ(plain->BitCount(), TBitCount::bc24);
  const auto sharp = ResizedForConversion(source, 60, 45, true);
  ASSERT_EQ(sharp->Width(), 60);
  EXPECT_EQ(sharp->BitCount(), TBitCount::bc24);
  // The sharpened picture is the plain one through the converter's sharpening step.
  const auto expected = EditedImage(*plain, ResizeSharpenStep());
  // Counts the pixels changed by sharpening. Without it the comparison with the expected picture
  // would also pass if the step did nothing, since both sides would equal the plain picture.
  int differing = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x) {
      EXPECT_EQ(sharp->Pixels(x, y), expected->Pixels(x, y));
      if (sharp->Pixels(x, y) != plain->Pixels(x, y)) ++differing;
    }
  EXPECT_GT(differing, 0);
  const TEditStep step = ResizeSharpenStep();
  EXPECT_EQ(step.kind, TEditKind::Sharpen);
  EXPECT_EQ(step.shape, TDistributionShape::dsTent);
  EXPECT_FALSE(step.radial);
  // An exact comparison is fine here, because 0.75 has an exact binary representation.
  EXPECT_EQ(step.values[0], 0.75L);
  EXPECT_EQ(step.values[1], 70);

  // A GIF holds at most 256 colours, so this picture comes back with 8 bits per pixel, unlike the
  // 24-bit results above, and with dithering and weighting switched on.
  const auto gif = GIFConversionImage(source, 40, 30);
  EXPECT_EQ(gif->Width(), 40);
  EXPECT_EQ(gif->Height(), 30);
  EXPECT_EQ(gif->BitCount(), TBitCount::bc8);
  EXPECT_TRUE(gif->Dither());
  EXPECT_TRUE(gif->RGBWeighting());

  // A zero in either dimension is refused with an exception instead of giving an empty picture;
  // one call tries the width, the other the height.
  EXPECT_THROW(ResizedForConversion(source, 0, 45, true), EPGInvalidSize);
  EXPECT_THROW(GIFConversionImage(source, 10, 0), EPGInvalidSize);
}

}  // namespace
}  // namespace orv
