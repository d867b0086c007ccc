#pragma once
// The engine's numbered message table. Every text the engine shows or puts into an exception
// comes from here, by number, in the language PGLanguage selects.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace orv {

inline constexpr int kPGLanguageCount = 6;  // English, German, French, Dutch, Spanish, spare slot
inline constexpr int kPGLangStrCount = 85;  // rows 0..84

struct TPGLangStrEntry {
  int Number;
  std::array<const char*, kPGLanguageCount> Texts;
};

extern const std::array<TPGLangStrEntry, kPGLangStrCount> PGLangStrEntries;

// 0 English (the program's language), 1 German, 2 French, 3 Dutch, 4 Spanish, 5 the spare slot.
extern int PGLanguage;

// Row numbers the engine refers to by name.
namespace msg {
inline constexpr int XYIndexOutOfRange = 1;
inline constexpr int NoPalette = 2;
inline constexpr int InvalidPaletteIndex = 3;
inline constexpr int UnknownClipboardFormat = 4;
inline constexpr int InvalidTemporaryFile = 5;
inline constexpr int UnknownFileFormat = 6;
inline constexpr int Invalid = 7;  // "%S1 invalid"
inline constexpr int BlackAndWhite = 8;
inline constexpr int TwoColors = 9;
inline constexpr int Gray16 = 10;
inline constexpr int SysColors16 = 11;
inline constexpr int Colors16 = 12;
inline constexpr int Gray256 = 13;
inline constexpr int Colors256 = 14;
inline constexpr int TrueColor = 15;
inline constexpr int IsEmpty = 16;  // "%S1 is empty"
inline constexpr int ColorResChangeWarning = 17;
inline constexpr int CannotWriteColorRes = 18;
inline constexpr int UnknownFileExtension = 19;
inline constexpr int InvalidValueFor = 20;
inline constexpr int NegativeHeight = 21;
inline constexpr int NegativeWidth = 22;
inline constexpr int FilterSourceIsTarget = 23;
inline constexpr int Bit = 24;
inline constexpr int ImageFiles = 25;
inline constexpr int AllFiles = 26;
inline constexpr int InvalidSizeOf = 27;
inline constexpr int Warning = 28;
inline constexpr int OperationAborted = 29;
inline constexpr int NotSupportedSubformat = 30;
inline constexpr int Failed = 31;  // "%S1 failed"
inline constexpr int UnexpectedEndOfFile = 32;
inline constexpr int UnknownSubformat = 33;
inline constexpr int NotAFile = 34;  // "Not a %S1 file"
inline constexpr int WidthOrHeightZero = 35;
inline constexpr int InvalidColorResolution = 36;
inline constexpr int UnsupportedFieldType = 37;
inline constexpr int InvalidCountOfBytesInRow = 38;
inline constexpr int UnsupportedCompression = 39;
inline constexpr int SaturationZeroHueDefined = 40;
inline constexpr int OutOfRange = 41;  // "%S1 out of range"
inline constexpr int OK = 42;
inline constexpr int Cancel = 43;
inline constexpr int PlusMinus = 82;
inline constexpr int Degree = 83;
}  // namespace msg

// The text of row `number` in the selected language; empty for a number or selector out of range.
std::string PGLangStr(int number);

// The text with the first "%S1" replaced by s1, then the first "%S2" by s2, then the first "%S3"
// by s3. A placeholder that does not occur is skipped; later occurrences stay as they are.
std::string PGLangStrFmt(int number, std::string_view s1);
std::string PGLangStrFmt(int number, std::string_view s1, std::string_view s2);
std::string PGLangStrFmt(int number, std::string_view s1, std::string_view s2, std::string_view s3);

// Raises EPixelGraphic at the first row whose number is not its position. Run once on the real
// table when the engine starts (where it can never fire) and on broken tables in tests.
void CheckPGLangStrEntries(std::span<const TPGLangStrEntry> entries);

}  // namespace orv
