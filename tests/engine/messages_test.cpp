/*
 * Checks the table of user messages: the wording of its rows, the filling of %S1 to %S3, the
 * choice of language and the consistency of the translations. PGLanguage is a global selector that
 * PGLangStr and PGLangStrFmt read on a call, so the fixture saves it, sets English and restores it
 * afterwards. The later tests turn to CheckPGLangStrEntries, which compares row numbers with
 * positions, and to the program's own sources, which are searched for messages raised without
 * their arguments.
 */
#include "engine/messages.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/exceptions.h"

namespace orv {
namespace {

// Column numbers of the table. Loops below run from kEnglish to kSpanish, so the real languages
// must stay consecutive with the spare column outside that range.
constexpr int kEnglish = 0;
constexpr int kGerman = 1;
constexpr int kFrench = 2;
constexpr int kDutch = 3;
constexpr int kSpanish = 4;
constexpr int kSpare = 5;

// Every test starts in English and leaves the global selector as it found it.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = PGLanguage;
    PGLanguage = kEnglish;
  }
  void TearDown() override { PGLanguage = saved_; }

  // Leaves PGLanguage at the given language. Later calls in the same test use it too, until
  // another call changes it or TearDown restores the saved value.
  static std::string TextIn(int language, int number) {
    PGLanguage = language;
    return PGLangStr(number);
  }

 private:
  int saved_ = 0;
};

// Counts occurrences that do not overlap, since the search goes on behind each match: "\r\r\r"
// holds "\r\r" once. The part must not be empty, because the position would then never advance.
int CountOf(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + part.size())) {
    ++count;
  }
  return count;
}

// Strict enough to catch a text saved in a single-byte code page or cut inside a sequence.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Where char is signed, 0xC2 would be negative and pass as ASCII, hence the cast. Bytes 0x80
    // to 0xC1 cannot start a sequence: they are continuation bytes or would encode an ASCII
    // character in two bytes. Leads above 0xF4 would exceed U+10FFFF.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      return false;
    }
    // Has to come before the inner loop, which reads length - 1 bytes beyond the lead.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Continuation bytes have the form 10xxxxxx. A single-byte é, 0xE9, looks like a three-byte
      // lead and fails here when plain letters follow it.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// English texts, reached through the names the engine uses.

struct PlainCase {
  int number;
  std::string_view expected;
};

// Rows are addressed by their msg names, so a row that moves without its constant shows up as a
// wrong text. Changing an English text in the table means changing it here as well.
TEST_F(MessagesTest, NamedRowsHoldTheirEnglishText) {
  const std::vector<PlainCase> cases = {
      {msg::XYIndexOutOfRange, "X, Y index out of range"},
      {msg::NoPalette, "No palette"},
      {msg::UnknownFileFormat, "Unknown file format"},
      {msg::BlackAndWhite, "black and white"},
      {msg::Gray16, "16 shades of gray"},
      {msg::TrueColor, "16.7 million colors"},
      {msg::FilterSourceIsTarget,
       "Cannot apply this filter to a source that is identical to the target"},
      {msg::Bit, "bit"},
      {msg::ImageFiles, "Image files"},
      {msg::OperationAborted, "Operation aborted on user request"},
      {msg::WidthOrHeightZero, "Width = 0 or Height = 0"},
      {msg::UnsupportedCompression, "Unsupported Compression"},
      {msg::SaturationZeroHueDefined, "Saturation=0 and Hue defined"},
      {msg::OK, "OK"},
      {msg::Cancel, "Cancel"},
      {msg::PlusMinus, "\xC2\xB1"},  // written as bytes so the source encoding cannot hide a fault
      {msg::Degree, "\xC2\xB0"},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(PGLangStr(c.number), c.expected) << "row " << c.number;
  }
}

struct OneArgCase {
  int number;
  std::string_view arg;
  std::string_view expected;
};

// The placeholder may stand at the start, in the middle or at the end of a text, and the cases
// cover all three positions.
TEST_F(MessagesTest, SinglePlaceholderTextsTakeTheArgument) {
  const std::vector<OneArgCase> cases = {
      {msg::Invalid, "Palette", "Palette invalid"},
      {msg::IsEmpty, "PixelGraphic", "PixelGraphic is empty"},
      {msg::UnknownFileExtension, "xyz", "Unknown file extension \"xyz\""},
      {msg::InvalidValueFor, "Gamma", "Invalid value for Gamma"},
      {msg::InvalidSizeOf, "Header", "Invalid size of Header"},
      {msg::Failed, "CreateDIBSection", "CreateDIBSection failed"},
      {msg::NotAFile, "BMP", "Not a BMP file"},
      {msg::UnsupportedFieldType, "7", "Unsupported field type 7"},
      {msg::InvalidCountOfBytesInRow, "12", "Invalid count of bytes in row 12"},
      {msg::OutOfRange, "Index", "Index out of range"},
  };
  for (const OneArgCase& c : cases) {
    EXPECT_EQ(PGLangStrFmt(c.number, c.arg), c.expected) << "row " << c.number;
  }
}

TEST_F(MessagesTest, ColorResolutionWarningIsTwoParagraphs) {
  EXPECT_EQ(PGLangStrFmt(msg::ColorResChangeWarning, "BMP", "256 colors", "16.7 million colors"),
            "The graphic cannot be saved to a BMP file with the current color resolution "
            "(256 colors).\r\rThe graphic will be saved with a different color resolution "
            "(16.7 million colors).");
}

// The same sentence is expected again in the tests for shorter forms and for injected
// placeholders, so new wording in the table has to be carried to those places too.
TEST_F(MessagesTest, CannotWriteColorResKeepsItsWording) {
  EXPECT_EQ(PGLangStrFmt(msg::CannotWriteColorRes, "PCX", "2 colors"),
            "The graphic cannot be saved with to a PCX file with the current color resolution "
            "(2 colors)");
}

// ---------------------------------------------------------------------------------------------
// Placeholder replacement.

TEST_F(MessagesTest, TextWithoutPlaceholderIsUnchangedByEveryForm) {
  const std::string plain = "Unknown file format";
  EXPECT_EQ(PGLangStrFmt(msg::UnknownFileFormat, "a"), plain);
  EXPECT_EQ(PGLangStrFmt(msg::UnknownFileFormat, "a", "b"), plain);
  EXPECT_EQ(PGLangStrFmt(msg::UnknownFileFormat, "a", "b", "c"), plain);
}

TEST_F(MessagesTest, ArgumentsForMissingPlaceholdersAreIgnored) {
  EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, "Bitmap", "x", "y"), "Bitmap is empty");
}

// A form with fewer arguments than placeholders does not fail or blank the rest: with one argument
// %S2 stays visible, with two %S3 does.
TEST_F(MessagesTest, ShorterFormsLeaveLaterPlaceholdersInPlace) {
  EXPECT_EQ(PGLangStrFmt(msg::CannotWriteColorRes, "TGA"),
            "The graphic cannot be saved with to a TGA file with the current color resolution "
            "(%S2)");
  const std::string two = PGLangStrFmt(msg::ColorResChangeWarning, "TGA", "16 colors");
  EXPECT_EQ(CountOf(two, "%S1"), 0);
  EXPECT_EQ(CountOf(two, "%S2"), 0);
  EXPECT_EQ(CountOf(two, "%S3"), 1);
}

// Only the placeholder goes; the blank that followed it stays at the front.
TEST_F(MessagesTest, EmptyArgumentRemovesThePlaceholder) {
  EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, ""), " is empty");
}

TEST_F(MessagesTest, PlaceholderInsideAnArgumentOfItsOwnKindStays) {
  // %S1 is replaced once only, so an argument that itself reads "%S1" survives.
  EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, "%S1"), "%S1 is empty");
  // With a second argument there is another replacement pass, but it looks for %S2 and leaves both
  // copies of %S1 alone.
  EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, "%S1%S1", "x"), "%S1%S1 is empty");
}

TEST_F(MessagesTest, LaterPlaceholderBroughtInByAnEarlierArgumentIsReplaced) {
  // %S2 is searched for in the text after %S1 was replaced, so an s1 of "%S2" is filled with s2.
  EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, "%S2", "Palette"), "Palette is empty");
  // The earlier, injected %S2 is the first occurrence; the table's own (%S2) is left alone.
  EXPECT_EQ(PGLangStrFmt(msg::CannotWriteColorRes, "%S2", "GIF"),
            "The graphic cannot be saved with to a GIF file with the current color resolution "
            "(%S2)");
  // The same holds one step later: an s2 of "%S3" takes s3 and the table's (%S3) remains.
  EXPECT_EQ(PGLangStrFmt(msg::ColorResChangeWarning, "BMP", "%S3", "2 colors"),
            "The graphic cannot be saved to a BMP file with the current color resolution "
            "(2 colors).\r\rThe graphic will be saved with a different color resolution (%S3).");
}

// ---------------------------------------------------------------------------------------------
// Language selection.

struct LanguageCase {
  int language;
  std::string_view expected;
};

TEST_F(MessagesTest, SelectorPicksTheLanguageColumn) {
  const std::vector<LanguageCase> cases = {
      {kEnglish, "Unknown file format"},
      {kGerman, "Unbekanntes Dateiformat"},
      {kFrench, "Format de fichier inconnu"},
      {kDutch, "Onbekend bestand formaat"},
      {kSpanish, "Formato de fichero desconocido"},
  };
  for (const LanguageCase& c : cases) {
    EXPECT_EQ(TextIn(c.language, msg::UnknownFileFormat), c.expected) << "language " << c.language;
  }
}

TEST_F(MessagesTest, FormattingUsesTheSelectedLanguage) {
  PGLanguage = kGerman;
  const std::string text = PGLangStrFmt(msg::IsEmpty, "PixelGraphic");
  // rfind with position 0 can match only at the very start, which makes it a prefix test. The
  // German wording is otherwise left open, apart from having to differ from the English.
  EXPECT_EQ(text.rfind("PixelGraphic", 0), 0u) << text;
  EXPECT_NE(text, "PixelGraphic is empty");
}

TEST_F(MessagesTest, SpareSlotIsEmptyExceptForImageFiles) {
  for (int number = 0; number < kPGLangStrCount; ++number) {
    // The one row filled in the spare column; elsewhere that column yields an empty string, just
    // as an invalid selector does.
    const std::string expected = number == msg::ImageFiles ? "Image files" : "";
    EXPECT_EQ(TextIn(kSpare, number), expected) << "row " << number;
  }
}

TEST_F(MessagesTest, SelectorOutOfRangeGivesEmptyText) {
  // kPGLanguageCount is the first number past the last column, so the list tests both edges and a
  // value far outside.
  for (const int language : {-1, kPGLanguageCount, 100}) {
    for (const int number : {1, msg::UnknownFileFormat, msg::ImageFiles, msg::Degree}) {
      EXPECT_EQ(TextIn(language, number), "") << "language " << language << " row " << number;
    }
    // With no text there is no placeholder to fill, so the argument does not appear in the result
    // either.
    EXPECT_EQ(PGLangStrFmt(msg::IsEmpty, "x"), "") << "language " << language;
  }
}

TEST_F(MessagesTest, NumberOutOfRangeGivesEmptyText) {
  for (const int language : {kEnglish, kGerman, kSpare}) {
    // Valid rows end at kPGLangStrCount - 1. Numbers outside give an empty text instead of an
    // exception, in the formatting call below as well.
    for (const int number : {-1, kPGLangStrCount, 1000}) {
      EXPECT_EQ(TextIn(language, number), "") << "language " << language << " row " << number;
    }
  }
  EXPECT_EQ(PGLangStrFmt(-1, "x", "y", "z"), "");
}

// ---------------------------------------------------------------------------------------------
// The translations as a whole.

constexpr std::array<int, 4> kTranslations = {kGerman, kFrench, kDutch, kSpanish};

// The table is framed by an empty row at each end, which is why the translation check below runs
// from 1 to kPGLangStrCount - 2.
TEST_F(MessagesTest, FirstAndLastRowsAreEmptyEverywhere) {
  for (int language = 0; language < kPGLanguageCount; ++language) {
    EXPECT_EQ(TextIn(language, 0), "") << "language " << language;
    EXPECT_EQ(TextIn(language, kPGLangStrCount - 1), "") << "language " << language;
  }
}

TEST_F(MessagesTest, EveryTranslationIsPresentAndKeepsThePlaceholders) {
  for (int number = 1; number < kPGLangStrCount - 1; ++number) {
    const std::string english = TextIn(kEnglish, number);
    // English is the reference for the comparisons that follow, so the test stops if it is absent.
    ASSERT_FALSE(english.empty()) << "row " << number;
    for (const int language : kTranslations) {
      const std::string text = TextIn(language, number);
      // Names the row and language in the failure output of the checks in this block, most of
      // which do not state them.
      SCOPED_TRACE("row " + std::to_string(number) + " language " + std::to_string(language));
      EXPECT_FALSE(text.empty());
      for (const std::string_view placeholder : {"%S1", "%S2", "%S3"}) {
        EXPECT_EQ(CountOf(text, placeholder), CountOf(english, placeholder)) << placeholder;
      }
      // Arguments are passed by position, so a translation must not reorder them.
      const std::size_t p1 = text.find("%S1");
      const std::size_t p2 = text.find("%S2");
      const std::size_t p3 = text.find("%S3");
      // find returns npos, the largest size_t, for an absent placeholder. Without the guard a text
      // holding %S2 but no %S1 would fail the order check.
      if (p1 != std::string::npos && p2 != std::string::npos) {
        EXPECT_LT(p1, p2);
      }
      if (p2 != std::string::npos && p3 != std::string::npos) {
        EXPECT_LT(p2, p3);
      }
      EXPECT_EQ(CountOf(text, "\r"), CountOf(english, "\r"));
      EXPECT_EQ(CountOf(text, "%"), CountOf(english, "%"));  // no stray or broken placeholder
    }
  }
}

TEST_F(MessagesTest, ColorResolutionWarningKeepsItsParagraphBreakInEveryLanguage) {
  for (int language = kEnglish; language <= kSpanish; ++language) {
    const std::string text = TextIn(language, msg::ColorResChangeWarning);
    const std::size_t brk = text.find("\r\r");
    // Comparing positions with npos would say nothing about the two halves, so a missing break
    // ends the test here.
    ASSERT_NE(brk, std::string::npos) << "language " << language;
    // The present colour resolution, %S2, belongs to the first paragraph and the new one, %S3, to
    // the second.
    EXPECT_LT(text.find("%S2"), brk) << "language " << language;
    EXPECT_GT(text.find("%S3"), brk) << "language " << language;
  }
}

TEST_F(MessagesTest, SignsAreTheSameInEveryLanguage) {
  for (int language = kEnglish; language <= kSpanish; ++language) {
    EXPECT_EQ(TextIn(language, msg::PlusMinus), "\xC2\xB1") << "language " << language;
    EXPECT_EQ(TextIn(language, msg::Degree), "\xC2\xB0") << "language " << language;
  }
}

TEST_F(MessagesTest, EveryTextIsValidUtf8WithoutOuterBlanks) {
  for (int language = 0; language < kPGLanguageCount; ++language) {
    for (int number = 0; number < kPGLangStrCount; ++number) {
      const std::string text = TextIn(language, number);
      SCOPED_TRACE("row " + std::to_string(number) + " language " + std::to_string(language));
      EXPECT_TRUE(IsValidUtf8(text));
      // Empty texts are legitimate in the outer rows and the spare column, and front() and back()
      // must not be called on them.
      if (!text.empty()) {
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Order check of a table.

TEST(CheckPGLangStrEntriesTest, AcceptsTheRealTable) {
  EXPECT_NO_THROW(CheckPGLangStrEntries(PGLangStrEntries));
}

// With no rows there is no position that could disagree.
TEST(CheckPGLangStrEntriesTest, AcceptsAnEmptyTable) {
  EXPECT_NO_THROW(CheckPGLangStrEntries({}));
}

struct BrokenTableCase {
  std::vector<int> numbers;
  std::string_view message;
};

// The message gives the position first and the number found there second. For {0, 2, 1} position 1
// holds 2, so it reads "1 and 2"; position 2 is wrong as well but is not reported, because the
// check stops at the first mismatch.
TEST(CheckPGLangStrEntriesTest, ReportsTheFirstMisplacedRow) {
  const std::vector<BrokenTableCase> cases = {
      {{0, 2, 1}, "PGLangStrEntries order wrong 1 and 2 are not identical"},
      {{1, 2, 3}, "PGLangStrEntries order wrong 0 and 1 are not identical"},
      {{0, 1, 2, 7, 9}, "PGLangStrEntries order wrong 3 and 7 are not identical"},
      {{0, 1, 1}, "PGLangStrEntries order wrong 2 and 1 are not identical"},
      {{0, -4}, "PGLangStrEntries order wrong 1 and -4 are not identical"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
       "PGLangStrEntries order wrong 11 and 12 are not identical"},
  };
  for (const BrokenTableCase& c : cases) {
    std::vector<TPGLangStrEntry> entries;
    for (const int number : c.numbers) {
      // Only the row number varies; the six texts, one per language column, stay empty.
      entries.push_back({number, {"", "", "", "", "", ""}});
    }
    try {
      CheckPGLangStrEntries(entries);
      // Unlike FAIL, this does not leave the test, so the remaining tables are still tried.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EPixelGraphic& e) {
      EXPECT_EQ(std::string_view(e.what()), c.message);
    }
  }
}

// Every place that raises a message with placeholders must fill them: a plain PGLangStr call
// on such a message shows "%S1" to the user. The walk reads the sources, so a new raise site is
// checked without being listed here.
TEST(MessageRaiseSitesTest, MessagesWithPlaceholdersAreAlwaysFormatted) {
  namespace fs = std::filesystem;
  const fs::path sources = ORV_SOURCE_DIR;
  // Checked first because the directory walk below throws if the folder does not exist.
  ASSERT_TRUE(fs::exists(sources / "engine/messages.h")) << sources;
  // The names of the table's numbers: "constexpr int Name = 38;".
  std::map<std::string, int> numbers;
  {
    std::ifstream in(sources / "engine/messages.h");
    const std::string key = "constexpr int ";
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(key), eq = line.find(" = ");
      if (at == std::string::npos || eq == std::string::npos) continue;
      // For "constexpr int Name = 38;" the key ends at 14 and " = " starts at 18, which cuts out
      // "Name"; atoi reads 38 and stops at the semicolon.
      numbers[line.substr(at + key.size(), eq - at - key.size())] = std::atoi(&line[eq + 3]);
    }
  }
  // Guards the parsing: if the header's layout changed and few or no lines matched, the test ends
  // here.
  ASSERT_GT(numbers.size(), 30u);
  // Calls to PGLangStrFmt do not match, because "Fmt" stands where this text has the bracket.
  const std::string call = "PGLangStr(msg::";
  int sites = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      const size_t start = at + call.size();
      // The name ends at the first character that cannot belong to an identifier, usually the
      // closing bracket.
      const size_t end = text.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", start);
      const std::string message = text.substr(start, end - start);
      // Must precede the lookup below: operator[] would add an unknown name with number 0, and the
      // empty row 0 would then pass as free of placeholders.
      ASSERT_TRUE(numbers.count(message)) << message << " in " << entry.path();
      ++sites;
      EXPECT_EQ(PGLangStr(numbers[message]).find("%S"), std::string::npos)
          << "msg::" << message << " has placeholders but is raised unformatted in "
          << entry.path().filename();
    }
  }
  // Without a minimum, a walk that found no call at all would pass unnoticed.
  EXPECT_GT(sites, 20);
}

}  // namespace
}  // namespace orv
