/*
 * Checks how formats are registered, chosen and driven by TPixelGraphic's load and save. Fake
 * readers and writers go into the same global lists as the real formats, so the ordinary load and
 * save paths find them and nothing needs to be mocked. The lists, the warning handler and
 * FileOptions are shared by the whole process, so the fixture restores them after each of its
 * tests. The save tests inspect the folder as well as the exception, because an unsuccessful save
 * must leave earlier files unchanged and add none.
 */
#include "formats/format_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/file_options.h"
#include "formats/warnings.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A reader chosen by extension only, like formats without a signature.
class FakeNamedReader : public TFileFormatReader {
 public:
  explicit FakeNamedReader(std::string ext)
      : TFileFormatReader(std::move(ext), "Fake named", "TFakeNamedReader", false) {}
  bool IsSignature(const TSignature&) const override { return false; }
  // The stream is never touched, so a test file may hold any text. Only palette entry 1 gets a
  // colour, and pixel (1, 0) refers to it, which gives the gamma test one known colour to follow.
  void Read(TStream&, TPixelGraphic& g, int) override {
    g.SetSize(2, 1, TBitCount::bc8);
    g.SetPaletteCount(2);
    g.SetPaletteColor(1, RGB(128, 64, 255));
    g.SetPixelIndex(1, 0, 1);
    g.SetImageGamma(gamma);
  }
  TGraphicInfo GetInfo(TStream&, int) override { return {}; }
  // Public and read on each Read call, so a single registered reader can present a different file
  // gamma before each load. The default equals the screen gamma, which leaves colours as they are.
  long double gamma = 1.8L;
};

// A writer that stores only what `canWrite` allows and can fail halfway through a file.
class FakeWriter : public TFileFormatWriter {
 public:
  FakeWriter(std::string ext, TPGColorResolutions canWrite, bool failHalfway = false)
      : TFileFormatWriter(std::move(ext), "Fake format", "TFakeFileFormatWriter", true, canWrite),
        failHalfway_(failHalfway) {}
  // Records the resolution of the graphic it is handed, which shows whether the save path
  // converted it first. The throw sits between the two writes, so a failing run has already put 7
  // bytes into the stream, the situation in which a careless save would ruin the old file.
  void Write(TStream& stream, TPixelGraphic& g) override {
    written = ColorResolutionOf(g);
    stream.Write("partial", 7);
    if (failHalfway_) throw EPixelGraphic("writer failed");
    stream.Write("-done", 5);
  }
  TPGColorResolution written = TPGColorResolution::crTrueColor;

 private:
  bool failHalfway_;
};

// Adds readers and writers to the engine's lists for one test and takes them out again.
class ListsFixture : public ::testing::Test {
 protected:
  template <typename T>
  T* AddReader(std::unique_ptr<T> r) {
    return Add(FormatLists().readers, std::move(r));
  }
  template <typename T>
  T* AddWriter(std::unique_ptr<T> w) {
    return Add(FormatLists().writers, std::move(w));
  }
  // The list takes ownership. The raw pointer is taken before the move, since item is null
  // afterwards, and it stays valid until TearDown erases the entry. Sorting after each insertion
  // keeps the extension order that the built-in lists have.
  template <typename List, typename T>
  T* Add(List& list, std::unique_ptr<T> item) {
    T* raw = item.get();
    list.push_back(std::move(item));
    SortFileFormats(FormatLists());
    added_.push_back(raw);
    return raw;
  }
  void TearDown() override {
    auto drop = [&](auto& list) {
      // Entries are recognised by address, not by position, because sorting may have moved them
      // anywhere in the list. Erasing them also destroys the fakes.
      std::erase_if(list, [&](const auto& p) {
        return std::find(added_.begin(), added_.end(), p.get()) != added_.end();
      });
    };
    drop(FormatLists().readers);
    drop(FormatLists().writers);
    // A handler may capture locals of the test body, which no longer exist here, so it must not
    // stay installed for the next test.
    SetPGWarningHandler(nullptr);
    FileOptions = TFileOptions{};
  }
  std::string Path(const std::string& name) { return dir_ / name; }
  static std::string Contents(const std::string& name) { return test::ReadFileText(name); }
  static void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // Addresses only, used for comparison and never dereferenced. The type is const void* so that
  // readers and writers fit in one vector.
  std::vector<const void*> added_;
  // googletest builds a new fixture object for each test, so this member belongs to one test only.
  // The checks that count folder entries depend on that.
  test::TTempDir dir_{"registry"};
};

TEST(FormatListsTest, SortedByExtensionWithEveryBuiltInFormat) {
  std::vector<std::string> readers, writers;
  for (const auto& r : FileFormatReaders())
    readers.push_back(r->Extension());
  for (const auto& w : FileFormatWriters())
    writers.push_back(w->Extension());
  EXPECT_TRUE(std::is_sorted(readers.begin(), readers.end()));
  EXPECT_TRUE(std::is_sorted(writers.begin(), writers.end()));
  for (const char* ext : {"bmp", "dib", "rle"})
    EXPECT_NE(std::find(readers.begin(), readers.end(), ext), readers.end()) << ext;
  // The lookup ignores a leading dot and letter case.
  EXPECT_EQ(FindWriter(".BMP")->ClassName(), "TBMPFileFormatWriter");
  // A hidden writer is still found by extension; being hidden only keeps it out of the save
  // filter.
  EXPECT_FALSE(FindWriter("dib")->Visible());
  EXPECT_EQ(FindWriter("xyz"), nullptr);
}

// Only a dot in the last path component counts, and the result is lower case. A name such as
// ".hidden" yields "hidden", unlike std::filesystem::path::extension, which returns nothing for
// it.
TEST(FormatListsTest, FileExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.BMP", "bmp"},
      {"/x/y.tar.GZ", "gz"},
      {"noext", ""},
      {"/dir.d/file", ""},
      {"trailing.", ""},
      {".hidden", "hidden"},
      {"C:\\pics\\Photo.Jpg", "jpg"},
  };
  for (auto [name, ext] : cases)
    EXPECT_EQ(FileExtension(name), ext) << name;
}

TEST_F(ListsFixture, ReaderChoice) {
  AddReader(std::make_unique<FakeNamedReader>("fnr"));
  // A bitmap named .fnr is still a bitmap: signatures come first.
  TPixelGraphic bmp;
  bmp.SetSize(1, 1, TBitCount::bc24);
  TMemoryStream bmpStream;
  bmp.SaveToStream(bmpStream);
  // Rewound so that the search begins at the first byte of the bitmap. The position check below
  // then shows that looking for a signature does not consume the stream.
  bmpStream.SetPosition(0);
  EXPECT_EQ(FindReader(bmpStream, "fnr")->Extension(), "bmp");
  EXPECT_EQ(bmpStream.Position(), 0);  // position kept

  // Anything named .fnr goes to the reader without a signature...
  TMemoryStream text(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  ASSERT_NE(FindReader(text, "FNR"), nullptr);
  EXPECT_EQ(FindReader(text, "fnr")->Extension(), "fnr");
  // ...but never a file named after a reader that checks signatures, nor a stream without name.
  EXPECT_EQ(FindReader(text, "bmp"), nullptr);
  EXPECT_EQ(FindReader(text, ""), nullptr);
  TPixelGraphic g;
  try {
    // A stream has no name, so there is no extension to fall back on once no signature matches.
    g.LoadFromStream(text);
    FAIL();
  } catch (const EPGUnknownFileFormat& e) {
    EXPECT_STREQ(e.what(), "Unknown file format");
  }
  const std::string named = Path("a.fnr");
  WriteText(named, "anything");
  // The file name supplies the extension here, and the width of 2 checked next can only come from
  // the fake reader.
  g.LoadFromFile(named);
  EXPECT_EQ(g.Width(), 2);
  const std::string textBmp = Path("text.bmp");
  WriteText(textBmp, "just text, not a bitmap");
  EXPECT_THROW(g.LoadFromFile(textBmp), EPGUnknownFileFormat);
}

TEST_F(ListsFixture, LoadCorrectsGammaTowardsTheScreen) {
  FakeNamedReader* reader = AddReader(std::make_unique<FakeNamedReader>("fnr"));
  const std::string name = Path("g.fnr");
  WriteText(name, "x");
  struct Case {
    long double fileGamma;
    bool correct;
    TColor expected;
  };
  // Worked through for the first row, the exponent is 2.2 / 1.8 = 1.222. Then 128 gives 255 *
  // 0.502 ^ 1.222 = 109.8, so 110, and 64 gives 47.07, so 47. 255 is a fixed point of the curve.
  // The third row has a ratio of 1.85 / 1.8 = 1.028, inside the tolerance.
  const Case cases[] = {
      {2.2L, true, RGB(110, 47, 255)},   // 255 * (c / 255) ^ (2.2 / 1.8), rounded
      {1.8L, true, RGB(128, 64, 255)},   // same gamma: untouched
      {1.85L, true, RGB(128, 64, 255)},  // within 5 %: untouched
      {2.2L, false, RGB(128, 64, 255)},  // correction switched off
  };
  for (const Case& c : cases) {
    reader->gamma = c.fileGamma;
    FileOptions.GammaCorrectionOnRead = c.correct;
    TPixelGraphic g;
    g.LoadFromFile(name);
    EXPECT_EQ(g.PaletteColors(1), c.expected) << static_cast<double>(c.fileGamma);
    // Only a correction brings the image to the screen gamma.
    const bool corrected = c.correct && c.fileGamma == 2.2L;
    // An uncorrected image keeps the gamma of its file, so the colours and the recorded gamma
    // still belong together.
    EXPECT_DOUBLE_EQ(static_cast<double>(g.ImageGamma()),
                     corrected ? 1.8 : static_cast<double>(c.fileGamma));
  }
}

TEST_F(ListsFixture, ColorResolutionFallbackRows) {
  using R = TPGColorResolution;
  struct Case {
    const char* note;
    TPGColorResolutions canWrite;
    R current, expected;
  };
  // A resolution the writer supports is kept; otherwise the expected one may be richer or poorer.
  // Two colours go up to 16 colours although the TIFF row also allows black and white, while true
  // colour has to drop to black and white when PBM offers nothing else.
  const Case cases[] = {
      {"256 greys to JPEG: direct", {R::cr256Grays, R::crTrueColor}, R::cr256Grays, R::cr256Grays},
      {"16 colours to JPEG: true colour",
       {R::cr256Grays, R::crTrueColor},
       R::cr16Colors,
       R::crTrueColor},
      {"true colour to PBM: black and white", {R::crBlackWhite}, R::crTrueColor, R::crBlackWhite},
      {"two colours to TIFF: 16 colours",
       {R::crBlackWhite, R::cr16Grays, R::cr16SysColors, R::cr16Colors, R::cr256Grays,
        R::cr256Colors, R::crTrueColor},
       R::cr2Colors,
       R::cr16Colors},
      {"256 colours to TGA", {R::cr256Colors, R::crTrueColor}, R::cr256Colors, R::cr256Colors},
      {"black and white to TGA", {R::cr256Colors, R::crTrueColor}, R::crBlackWhite, R::cr256Colors},
      {"16 system colours to PGM", {R::cr256Grays}, R::cr16SysColors, R::cr256Grays},
  };
  for (const Case& c : cases) {
    FakeWriter w("fkw", c.canWrite);
    EXPECT_EQ(TargetColorResolution(w, c.current), c.expected) << c.note;
  }
  // With an empty set there is nothing to fall back on, so the call throws. The message starts
  // with the class name passed to the writer's constructor.
  FakeWriter none("fkw", {});
  try {
    TargetColorResolution(none, R::crTrueColor);
    FAIL();
  } catch (const EPGCanWriteResolutionsEmpty& e) {
    EXPECT_STREQ(e.what(), "TFakeFileFormatWriter.CanWriteResolutions is empty");
  }
}

TEST_F(ListsFixture, SaveConvertsOrCancelsAsTheWarningActionSays) {
  FakeWriter* writer = AddWriter(
      std::make_unique<FakeWriter>("fkw", TPGColorResolutions{TPGColorResolution::crTrueColor}));
  TPixelGraphic g;
  g.SetSize(3, 2, TBitCount::bc4);
  g.SetPaletteIdent(TPaletteIdent::pGray16);
  g.SetPixelIndex(1, 1, 9);
  const std::string name = Path("keep.fkw");
  // An existing file with known text, so that a cancelled save can be shown to have left it alone.
  WriteText(name, "precious");

  std::vector<std::string> asked;
  SetPGWarningHandler([&](const std::string& caption, const std::string& text, bool withCancel) {
    asked.push_back(caption + "|" + text + "|" + (withCancel ? "cancel" : "ok"));
    return false;  // Cancel
  });
  try {
    // No warning action has been set yet, so this exercises the default one, which asks with a
    // Cancel button. Cancelling reaches the caller as an exception, not as a silent return.
    g.SaveToFile(name);
    FAIL();
  } catch (const EPGCannotWriteColorRes& e) {
    EXPECT_STREQ(e.what(),
                 "The graphic cannot be saved with to a Fake format file with the current color "
                 "resolution (16 shades of gray)");
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Warning|The graphic cannot be saved to a Fake format file with the current color "
            "resolution (16 shades of gray).\r\rThe graphic will be saved with a different color "
            "resolution (16.7 million colors).|cancel");
  EXPECT_EQ(Contents(name), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), {}), 1);  // no stray file

  g.SetSaveColorResWarningAction(TPGWarningAction::pgwaRaise);
  EXPECT_THROW(g.SaveToFile(Path("new.fkw")), EPGCannotWriteColorRes);
  EXPECT_FALSE(fs::exists(Path("new.fkw")));

  // Ignore: converted silently; the source keeps its own format.
  g.SetSaveColorResWarningAction(TPGWarningAction::pgwaIgnore);
  g.SaveToFile(name);
  // The writer saw a true colour graphic while g is still 4 bits deep, so the conversion was made
  // on something other than g.
  EXPECT_EQ(writer->written, TPGColorResolution::crTrueColor);
  EXPECT_EQ(Contents(name), "partial-done");
  EXPECT_EQ(g.BitCount(), TBitCount::bc4);
  // Still one question in total, which covers both the raising and the ignoring save.
  EXPECT_EQ(asked.size(), 1u);

  // An OK box informs and goes on.
  g.SetSaveColorResWarningAction(TPGWarningAction::pgwaOKBox);
  // The handler returns false here too, but with only an OK button that answer does not stop the
  // save.
  g.SaveToFile(name);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("|ok"), std::string::npos);
}

TEST_F(ListsFixture, FailedSaveLeavesTheOldFileAndNoTemporary) {
  // All resolutions are allowed, so no conversion or warning can interfere and the writer's own
  // exception is the only cause of failure.
  AddWriter(std::make_unique<FakeWriter>("fkw", TPGColorResolutions::All(), true));
  const std::string name = Path("photo.fkw");
  WriteText(name, "the old picture");
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc24);
  EXPECT_THROW(g.SaveToFile(name), EPixelGraphic);
  EXPECT_EQ(Contents(name), "the old picture");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), {}), 1);
  // A new file that fails is not left behind either.
  EXPECT_THROW(g.SaveToFile(Path("other.fkw")), EPixelGraphic);
  EXPECT_FALSE(fs::exists(Path("other.fkw")));
}

TEST_F(ListsFixture, SaveReplacesKeepingPermissionsAndRefusesMissingFolders) {
  const std::string name = Path("p.bmp");
  WriteText(name, "old");
  // Group read without read access for others differs from the usual result of creating a file, so
  // a replacement that forgot to carry the permissions over would normally show.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TPixelGraphic g;
  g.SetSize(2, 2, TBitCount::bc24);
  g.SaveToFile(name);
  EXPECT_EQ(Contents(name).substr(0, 2), "BM");
  // The mask keeps the nine read, write and execute bits and drops set-user-ID, set-group-ID and
  // sticky.
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_THROW(g.SaveToFile(Path("missing/p.bmp")), EPGStreamError);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(ListsFixture, SaveErrors) {
  TPixelGraphic g;
  g.SetSize(1, 1, TBitCount::bc24);
  TMemoryStream s;
  try {
    // The message quotes "xyz", so the extension is stripped of its dot and put in lower case
    // before the lookup.
    g.SaveToStreamAs(s, ".XyZ");
    FAIL();
  } catch (const EPGUnknownExtension& e) {
    EXPECT_STREQ(e.what(), "Unknown file extension \"xyz\"");
  }
  EXPECT_THROW(g.SaveToFile(Path("a.XYZ")), EPGUnknownExtension);
  EXPECT_FALSE(fs::exists(Path("a.XYZ")));

  // The built-in writers are owned by this list, so they are parked here and must be moved back
  // before the test ends, or later tests would find no writer.
  auto saved = std::move(FormatLists().writers);
  FormatLists().writers.clear();
  try {
    g.SaveToStreamAs(s, "bmp");
    // ADD_FAILURE lets the test run on to the line that restores the list; FAIL would return at
    // once and skip it.
    ADD_FAILURE();
  } catch (const EPGFileFormatWritersEmpty& e) {
    EXPECT_STREQ(e.what(), "FileFormatWriters is empty");
  }
  FormatLists().writers = std::move(saved);
}

TEST(FiltersTest, OpenAndSaveFiltersFollowTheLists) {
  const std::string open = DefaultOpenFilter();
  // rfind with position 0 can match only at the start, so a result of 0 means the filter begins
  // with this text.
  EXPECT_EQ(open.rfind("Image files|*.avif; *.bmp; *.dib; ", 0), 0u) << open;
  EXPECT_NE(open.find("|RLE - Bitmap|*.rle|"), std::string::npos);
  // 14 is the length of "|All files|*.*".
  EXPECT_EQ(open.substr(open.size() - 14), "|All files|*.*");
  // Filter indexes count from 1, as in file dialogs. The combined image entry comes first and has
  // no single extension, so the first format is at 2. Indexes outside the list give an empty
  // string.
  EXPECT_EQ(OpenFilterExtension(1), "");  // "Image files"
  EXPECT_EQ(OpenFilterExtension(2), "avif");
  EXPECT_EQ(OpenFilterExtension(0), "");
  EXPECT_EQ(OpenFilterExtension(1000), "");

  // Every shown writer, with the trailing bar; hidden ones (dib, jpeg, jif) are not offered.
  std::string expected;
  for (const auto& w : FileFormatWriters())
    if (w->Visible())
      expected += [&] {
        // Builds one entry, for example "BMP - Bitmap|*.bmp|".
        std::string up = w->Extension();
        for (char& c : up)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return up + " - " + w->Description() + "|*." + w->Extension() + "|";
      }();
  EXPECT_EQ(DefaultSaveFilter(), expected);
  EXPECT_EQ(DefaultSaveFilter().rfind("BMP - Bitmap|*.bmp|", 0), 0u);
  EXPECT_EQ(DefaultSaveFilter().find("DIB"), std::string::npos);
  // The save filter has no combined entry in front, so index 1 is already the first writer.
  EXPECT_EQ(SaveFilterExtension(1), "bmp");
}

}  // namespace
}  // namespace orv
