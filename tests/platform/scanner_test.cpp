/*
 * Tests two things: writing device-independent bitmaps (DIBs) to BMP files, and acquiring such
 * bitmaps from a scanner through SANE's test backend. The first group packs small DIBs byte by
 * byte, saves them, and checks the result code and the file's bytes, or loads the file back to
 * compare pixels. The second group runs real scans without a user: a fixture writes a SANE
 * configuration, hooks the program's dialogs and messages, and answers each dialog from a script
 * that also records what was shown. A test therefore sets its configuration and script first, runs
 * one operation, then reads the records. TwainState() must be back at 1 once the operation ends.
 */
#include "platform/scanner.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/sane_test_backend.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "platform/dib_file.h"
#include "platform/scanner_dialogs.h"
#include "platform/settings_store.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// --- DIBs made by hand ---

void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  // Lowest byte first, as BMP fields are stored: 1078 (0x436) becomes 36 04 00 00. The caller must
  // have made the vector at least at + 4 bytes long, since nothing here grows it.
  for (int i = 0; i < 4; ++i)
    d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The test tables fill this by position, so the order of the fields matters: a field added in the
// middle would shift the values of every case after it. The fields are not checked against each
// other, which lets a case describe a damaged or contradictory DIB on purpose.
struct THandDib {
  int width = 0;
  int height = 0;
  int bits = 24;
  uint32_t clrUsed = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  std::vector<TColor> palette;
  std::vector<std::vector<uint8_t>> rows;  // top row first, unpadded
  size_t cut = 0;                          // bytes left off the end

  // Lays out the 40-byte info header, the palette and the pixel rows, with no file header in
  // front. Header bytes that aren't set here stay zero.
  TDib Pack() const {
    TDib d(40, 0);
    Put32(d, 0, 40);
    Put32(d, 4, static_cast<uint32_t>(width));
    Put32(d, 8, static_cast<uint32_t>(height));
    d[12] = 1;
    d[14] = static_cast<uint8_t>(bits);
    Put32(d, 16, compression);
    Put32(d, 20, sizeImage);
    Put32(d, 32, clrUsed);
    // Palette entries are stored blue, green, red and a zero byte, so each takes four bytes.
    for (TColor c : palette) {
      d.push_back(GetBValue(c));
      d.push_back(GetGValue(c));
      d.push_back(GetRValue(c));
      d.push_back(0);
    }
    // Rows are padded to a multiple of four bytes. Three 24-bit pixels are 72 bits: (72 + 31) / 32
    // = 3 words, or 12 bytes, so a 9-byte row gets 3 bytes of padding.
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
    // A DIB with a positive height stores its bottom row first, so the rows, written top first in
    // the tables, go out in reverse.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
      std::vector<uint8_t> row = *r;
      // Compressed data has no fixed row length, so it is passed through exactly as given.
      if (compression == 0) row.resize(rowBytes, 0);
      d.insert(d.end(), row.begin(), row.end());
    }
    // Cutting comes last so that the header still promises the full size. A cut larger than the
    // pixel data eats into the palette and then the header; it must not exceed the whole size, or
    // the unsigned subtraction wraps.
    d.resize(d.size() - cut);
    return d;
  }
};

// Spreads the entries evenly from black to white: 16 entries are 17 apart, 256 entries are 1
// apart. The count must be at least 2, because count - 1 is the divisor.
std::vector<TColor> GrayRamp(int count) {
  std::vector<TColor> p;
  for (int i = 0; i < count; ++i)
    p.push_back(Gray(static_cast<uint32_t>(i * 255 / (count - 1))));
  return p;
}

TEST(DibFileTest, WritesHeadersAndRefusesWhatItCannotWrite) {
  test::TTempDir dir("dibfile");
  struct Case {
    const char* name;
    THandDib dib;
    int result;
    // Where the pixels start: 14 bytes of file header, 40 of info header and 4 for each palette
    // entry. For 256 colours that is 54 + 1024 = 1078, for 16 it is 118, and for 2 it is 62.
    uint32_t pixelOffset;  // for a written file
    uint32_t imageSize;
  };
  const std::vector<uint8_t> row3(9, 0x40);
  // A zero colour count at 8 bits stands for all 256 entries, which is why a 16-entry palette with
  // no count is refused as truncated. A wrong image size in an uncompressed DIB is replaced by the
  // computed one, 2 rows of 12 bytes = 24 instead of 999. For compressed data the size can't be
  // computed from the dimensions, so the given size is used and a zero one is refused with -4.
  // Data shorter than the header calls for gives -3.
  const Case cases[] = {
      {"gray8_no_colour_count",
       {3, 2, 8, 0, 0, 0, GrayRamp(256), {{1, 2, 3}, {4, 5, 6}}},
       0,
       1078,
       8},
      {"colour24", {3, 2, 24, 0, 0, 0, {}, {row3, row3}}, 0, 54, 24},
      {"line_art", {9, 2, 1, 0, 0, 0, {0, 0xFFFFFF}, {{0xAA, 0x80}, {0x55, 0x00}}}, 0, 62, 8},
      {"sixteen_used", {3, 1, 8, 16, 0, 0, GrayRamp(16), {{0, 7, 15}}}, 0, 118, 4},
      {"stale_size_replaced", {3, 2, 24, 0, 0, 999, {}, {row3, row3}}, 0, 54, 24},
      {"compressed_with_size", {4, 2, 8, 2, 1, 6, {0, 0xFFFFFF}, {{4, 1, 0, 0, 0, 1}}}, 0, 62, 6},
      {"compressed_without_size",
       {4, 2, 8, 2, 1, 0, {0, 0xFFFFFF}, {{4, 1, 0, 0, 0, 1}}},
       -4,
       0,
       0},
      {"truncated_pixels", {3, 2, 24, 0, 0, 0, {}, {row3, row3}, 1}, -3, 0, 0},
      {"truncated_palette", {3, 1, 8, 0, 0, 0, GrayRamp(16), {{0, 1, 2}}}, -3, 0, 0},
      {"header_only_part", {3, 2, 24, 0, 0, 0, {}, {}, 20}, -3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDib dib = c.dib.Pack();
    const std::string file = dir / (std::string(c.name) + ".bmp");
    // Fatal on purpose: the checks below depend on whether a file was written.
    ASSERT_EQ(TWAIN_SaveDIBToFile(dib, file), c.result);
    if (c.result != 0) {
      EXPECT_FALSE(fs::exists(file));  // nothing half-written left behind
      continue;
    }
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    // Must come before the reads at fixed offsets, which need a file of the expected length.
    ASSERT_EQ(bytes.size(), size_t{c.pixelOffset} + c.imageSize);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(test::U32At(bytes, 2), bytes.size());
    EXPECT_EQ(test::U32At(bytes, 6), 0u);  // the reserved words
    EXPECT_EQ(test::U32At(bytes, 10), c.pixelOffset);
    // The image size field is 20 bytes into the info header, which itself starts at 14 in the
    // file.
    EXPECT_EQ(test::U32At(bytes, 14 + 20), c.imageSize);
    // Everything after the header is the DIB's colour table and pixels as they were.
    EXPECT_TRUE(std::equal(bytes.begin() + 54, bytes.end(), dib.begin() + 40));
  }
}

TEST(DibFileTest, NeverReplacesAFile) {
  test::TTempDir dir("dibfile");
  const TDib dib = THandDib{1, 1, 24, 0, 0, 0, {}, {{1, 2, 3}}}.Pack();
  const std::string file = dir / "taken.bmp";
  test::WriteFileBytes(file, {'o', 'l', 'd'});
  // The same code, -2, covers both an existing file and a folder that doesn't exist: in either
  // case no new file could be created. The old contents must survive the refusal.
  EXPECT_EQ(TWAIN_SaveDIBToFile(dib, file), -2);
  EXPECT_EQ(test::ReadFileText(file), "old");
  EXPECT_EQ(TWAIN_SaveDIBToFile(dib, dir / "no_such_folder/x.bmp"), -2);
}

TEST(DibFileTest, RemovesThePartialFileWhenWritingFails) {
  test::TTempDir dir("dibfile");
  const std::string file = dir / "big.bmp";
  // A row is 512 * 3 = 1536 bytes, already a multiple of four, so the whole file would be 54 + 64
  // * 1536 = 98358 bytes, far beyond the 4096-byte limit set below.
  const TDib dib =
      THandDib{512, 64, 24, 0, 0, 0, {}, std::vector(64, std::vector<uint8_t>(1536, 9))}.Pack();
  // A file size limit makes the writes fail part-way; the limit is set in a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SIGXFSZ is ignored because its default action would kill the child at the limit; ignored, it
  // lets the write return an error that the function can handle. The child reports through its
  // exit code, 0 only if the result was -4 and the partial file is gone. The limit ends with the
  // child, so later tests can still write large files.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = TWAIN_SaveDIBToFile(dib, file);
        std::exit(result == -4 && !fs::exists(file) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DibFileTest, WrittenFilesReadBackWithTheirPixels) {
  test::TTempDir dir("dibfile");
  struct Case {
    const char* name;
    THandDib dib;
    std::vector<std::vector<TColor>> pixels;  // top row first
  };
  const TColor red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  const TColor white = RGB(255, 255, 255), black = 0;
  // Each case gives raw bytes and the colours they must decode to. In 24-bit rows the bytes run
  // blue, green, red, so 0, 0, 255 is red. In line art the highest bit is the leftmost pixel:
  // 0x80, 0x40 sets pixels 0 and 9 of a 10-pixel row, and 0x7F, 0xC0 sets all but pixel 0.
  const Case cases[] = {
      {"colour24",
       {3,
        2,
        24,
        0,
        0,
        0,
        {},
        {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 0, 0}}},
       {{red, green, blue}, {white, black, black}}},
      {"palette8",
       {2, 2, 8, 3, 0, 0, {red, green, blue}, {{0, 1}, {2, 0}}},
       {{red, green}, {blue, red}}},
      {"line_art",
       {10, 2, 1, 0, 0, 0, {black, white}, {{0x80, 0x40}, {0x7F, 0xC0}}},
       {{white, black, black, black, black, black, black, black, black, white},
        {black, white, white, white, white, white, white, white, white, white}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string(c.name) + ".bmp");
    // The file must exist before it is loaded, so a failed save ends the test here.
    ASSERT_EQ(TWAIN_SaveDIBToFile(c.dib.Pack(), file), 0);
    TPixelGraphic g;
    g.LoadFromFile(file);
    // Fatal, because the loops below index the expected pixels by the loaded picture's size.
    ASSERT_EQ(g.Width(), c.dib.width);
    ASSERT_EQ(g.Height(), c.dib.height);
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x)
        EXPECT_EQ(g.Pixels(x, y), c.pixels[static_cast<size_t>(y)][static_cast<size_t>(x)])
            << x << "," << y;
  }
}

// --- Scanning through SANE's test backend ---

// The test backend's own leaks (see KeepTestBackendLoaded) are left out of the report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libsane-test.so\n";
}


struct TDibFacts {
  int width;
  int height;
  int bits;
  uint32_t colors;
};

// Reads the fields at their offsets in the info header: width at 4, height at 8, the 16-bit depth
// at 14 and the colour count at 32. The DIB must hold at least those 40 bytes.
TDibFacts FactsOf(const TDib& dib) {
  return {static_cast<int>(test::U32At(dib, 4)), static_cast<int>(test::U32At(dib, 8)),
          dib[14] | dib[15] << 8, test::U32At(dib, 32)};
}

// The settings dialogs' answers, and what they showed.
struct TDriver {
  // The fields down to cancelProgress are answers a test sets before the operation; those after it
  // are filled in by Drive(). Assigning {} to the whole struct restores the default answers and
  // clears the records together, so a test that runs several operations does this between them,
  // before setting its own answers.
  std::string pickDevice;  // empty: keep the selection
  bool acceptSource = true;
  std::map<std::string, std::string> choices = {{"mode", "Color"}};
  // 25 dpi over 40 x 20 mm gives a small, quick scan: 40 / 25.4 * 25 = 39.4 and 20 / 25.4 * 25 =
  // 19.7, which come out as 39 x 19 pixels.
  std::map<std::string, double> numbers = {
      {"resolution", 25}, {"tl-x", 0}, {"tl-y", 0}, {"br-x", 40}, {"br-y", 20}};
  bool acceptOptions = true;
  bool cancelProgress = false;

  std::vector<std::string> dialogs;
  std::vector<std::string> devicesShown;
  std::string preselected;
  bool okEnabled = false;
  std::vector<std::string> modesShown;
  std::string modeShown;
  std::string optionsTitle;
  int stateInSource = 0;
  int stateInOptions = 0;
};

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings go to the temporary folder, so the tests neither read nor change the user's
    // remembered scanner.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_ / "settings"));
    if (const char* old = std::getenv("SANE_CONFIG_DIR")) savedConfigDir_ = old;
    // The variable has to be set before the first SANE call in the process, since the folder's
    // name is read only once. The old value was copied just before because setenv may invalidate
    // the pointer from getenv.
    setenv("SANE_CONFIG_DIR", SaneDir().c_str(), 1);
    WriteSaneConfig({});
    // Messages are collected as "title|text" instead of being shown. Both hooks capture this, so
    // TearDown() has to put the previous ones back before the fixture is destroyed.
    previousMessages_ = SetTwainMessageHook([this](const QString& title, const QString& text) {
      messages_.push_back(title.toStdString() + "|" + text.toStdString());
    });
    previousDialogs_ = SetScannerDialogHook([this](QDialog& d) { Drive(d); });
    // The presence answer is kept across calls, so one from an earlier test would otherwise leak
    // into this one.
    ResetScannerPresenceForTests();
  }
  void TearDown() override {
    SetTwainMessageHook(previousMessages_);
    SetScannerDialogHook(previousDialogs_);
    // An unset variable and an empty one are different states, hence the optional: with no saved
    // value the variable is removed again.
    if (savedConfigDir_)
      setenv("SANE_CONFIG_DIR", savedConfigDir_->c_str(), 1);
    else
      unsetenv("SANE_CONFIG_DIR");
    ResetScannerPresenceForTests();
    EXPECT_EQ(TwainState(), 1);  // no connection outlives an operation
  }

  // SANE reads its configuration folder's name once per process, so every test shares one.
  static const fs::path& SaneDir() {
    test::KeepTestBackendLoaded();
    static const test::TTempDir dir("sane_config");
    return dir.Path();
  }

  // A private SANE configuration: the test backend with two devices, or no backend at all.
  void WriteSaneConfig(const std::map<std::string, std::string>& changes, bool backend = true) {
    test::WriteSaneTestConfig(SaneDir(), changes, backend);
  }

  // Plays the user for each dialog that the hook passes in, choosing the part to play by the
  // dialog's object name. The name is recorded before anything else, so the list also shows the
  // order of the dialogs and includes any with an unexpected name, which get no answer.
  void Drive(QDialog& d) {
    const std::string name = d.objectName().toStdString();
    driver_.dialogs.push_back(name);
    if (name == "ScannerSourceDialog") {
      driver_.stateInSource = TwainState();
      auto* list = d.findChild<QListWidget*>("devices");
      if (auto* buttons = d.findChild<QDialogButtonBox*>())
        driver_.okEnabled = buttons->button(QDialogButtonBox::Ok)->isEnabled();
      if (list == nullptr) {
        ADD_FAILURE() << "no device list";
        // Without an answer the dialog could wait for a user who isn't there, so it is rejected
        // even though the test has already failed.
        d.reject();
        return;
      }
      for (int i = 0; i < list->count(); ++i) {
        const std::string device = list->item(i)->data(Qt::UserRole).toString().toStdString();
        driver_.devicesShown.push_back(device);
        // A device that isn't listed leaves the current selection alone.
        if (device == driver_.pickDevice) list->setCurrentRow(i);
      }
      // Recorded only when the script picks nothing, so that it reflects the program's own
      // selection and not the one made in the loop above.
      if (list->currentItem() != nullptr && driver_.pickDevice.empty())
        driver_.preselected = list->currentItem()->data(Qt::UserRole).toString().toStdString();
      // Closes the dialog directly and not through its button, so accept() goes through even where
      // OK is disabled.
      driver_.acceptSource ? d.accept() : d.reject();
    } else if (name == "ScannerOptionsDialog") {
      driver_.stateInOptions = TwainState();
      driver_.optionsTitle = d.windowTitle().toStdString();
      // The modes are recorded before any choice is applied, so modeShown is what the dialog
      // opened with.
      if (auto* mode = d.findChild<QComboBox*>("mode")) {
        for (int i = 0; i < mode->count(); ++i)
          driver_.modesShown.push_back(mode->itemText(i).toStdString());
        driver_.modeShown = mode->currentText().toStdString();
      }
      // A missing box and a missing text both end up as -1 and fail the test, but the loop goes on
      // and the dialog is still answered, so the operation can finish.
      for (const auto& [option, text] : driver_.choices) {
        auto* box = d.findChild<QComboBox*>(QString::fromStdString(option));
        const int at = box != nullptr ? box->findText(QString::fromStdString(text)) : -1;
        if (at >= 0)
          box->setCurrentIndex(at);
        else
          ADD_FAILURE() << "no choice " << text << " for " << option;
      }
      for (const auto& [option, value] : driver_.numbers) {
        if (auto* spin = d.findChild<QDoubleSpinBox*>(QString::fromStdString(option)))
          spin->setValue(value);
        else
          ADD_FAILURE() << "no setting " << option;
      }
      driver_.acceptOptions ? d.accept() : d.reject();
    } else if (name == "ScannerProgressDialog") {
      // Unless a cancel is scripted, the progress dialog is left alone and the scan runs to its
      // end.
      auto* cancel = d.findChild<QPushButton*>();
      if (driver_.cancelProgress && cancel != nullptr) cancel->click();
    }
  }

  // The acquired picture as the program reads it from a BMP file.
  void Load(const TDib& dib, TPixelGraphic& g) {
    // Each call needs a fresh name because TWAIN_SaveDIBToFile refuses to replace a file; the
    // counter supplies it.
    const std::string file = dir_ / ("scan" + std::to_string(loads_++) + ".bmp");
    // A fatal failure here only leaves Load(); the calling test goes on with a graphic that was
    // never loaded.
    ASSERT_EQ(TWAIN_SaveDIBToFile(dib, file), 0);
    g.LoadFromFile(file);
  }

  test::TTempDir dir_{"scanner"};
  std::optional<std::string> savedConfigDir_;
  TTwainMessageHook previousMessages_;
  TScannerDialogHook previousDialogs_;
  std::vector<std::string> messages_;
  TDriver driver_;
  int loads_ = 0;
};

TEST_F(ScannerTest, PresentOnlyWithAScannerAndAskedOnce) {
  EXPECT_TRUE(TWAIN_IsPresent());
  // Taking the backend away changes what a new query would find, so the next call can only return
  // true from the kept answer.
  WriteSaneConfig({}, false);
  EXPECT_TRUE(TWAIN_IsPresent());  // the first answer holds
  ResetScannerPresenceForTests();
  EXPECT_FALSE(TWAIN_IsPresent());  // SANE loads, but lists nothing
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScannerTest, DeviceListRemembersTheChoice) {
  driver_.pickDevice = "test:1";
  EXPECT_TRUE(TWAIN_SelectImageSource(nullptr));
  EXPECT_EQ(driver_.devicesShown, (std::vector<std::string>{"test:0", "test:1"}));
  EXPECT_TRUE(driver_.okEnabled);
  // State 3 while the list is up, against 4 in the options dialog: a device has not been opened
  // yet.
  EXPECT_EQ(driver_.stateInSource, 3);
  EXPECT_EQ(ReadSetting("ScannerDevice", ""), "test:1");

  // Shown again, the remembered device is selected; Cancel changes nothing.
  driver_ = {};
  // No device is picked either, which is what makes Drive() record the preselected one.
  driver_.acceptSource = false;
  EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
  EXPECT_EQ(driver_.preselected, "test:1");
  EXPECT_EQ(ReadSetting("ScannerDevice", ""), "test:1");

  // With no scanner the list is empty and nothing can be chosen.
  WriteSaneConfig({}, false);
  driver_ = {};
  // The default script accepts the dialog despite the disabled OK button, so the function itself
  // has to return false and leave the stored device untouched when nothing is selected.
  EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
  EXPECT_TRUE(driver_.devicesShown.empty());
  EXPECT_FALSE(driver_.okEnabled);
  EXPECT_EQ(ReadSetting("ScannerDevice", ""), "test:1");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScannerTest, ScansWithTheChosenDevice) {
  // The empty name comes first and must fall back to the first listed device, test:0. The explicit
  // test:0 comes after test:1, so a choice that stuck from the previous round would show up in the
  // title.
  for (const char* device : {"", "test:1", "test:0"}) {
    SCOPED_TRACE(device);
    WriteSetting("ScannerDevice", device);
    driver_ = {};
    EXPECT_TRUE(TWAIN_AcquireImage(nullptr, TWAIN_ANYTYPE).has_value());
    const std::string expected = *device != 0 ? device : "test:0";  // else the first one
    EXPECT_NE(driver_.optionsTitle.find("(" + expected + ")"), std::string::npos)
        << driver_.optionsTitle;
  }
}

TEST_F(ScannerTest, AcquiresEachKindOfFrame) {
  const TColor white = RGB(255, 255, 255), red = RGB(255, 0, 0), green = RGB(0, 255, 0);
  struct Probe {
    int x, y;
    TColor color;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> conf;
    const char* mode;
    int bits;
    // Palette entries expected in the DIB: none at 24 bits, 256 for gray and 2 for line art.
    uint32_t colors;
    std::vector<Probe> probes;
  };
  // The colour pattern at 25 dpi over 40 x 20 mm: a grey border row on top, a red block
  // below it, a green one further down.
  const std::vector<Probe> pattern = {{0, 0, Gray(0x55)}, {2, 7, red}, {2, 17, green}};
  // The cases with a depth of 16 must still give 8 bits per sample, and the three-pass case must
  // give the same picture as the single-pass one. The probe at 38, 18 is the last pixel of the
  // last row, so it catches a scan that stops short.
  const Case cases[] = {
      {"colour", {{"test-picture", "\"Color pattern\""}}, "Color", 24, 0, pattern},
      {"three_pass",
       {{"test-picture", "\"Color pattern\""}, {"three-pass", "true"}},
       "Color",
       24,
       0,
       pattern},
      {"colour16",
       {{"test-picture", "\"Solid white\""}, {"depth", "16"}},
       "Color",
       24,
       0,
       {{0, 0, white}, {38, 18, white}}},
      {"gray",
       {{"test-picture", "\"Solid white\""}},
       "Gray",
       8,
       256,
       {{0, 0, white}, {38, 18, white}}},
      {"gray16",
       {{"test-picture", "\"Solid white\""}, {"depth", "16"}},
       "Gray",
       8,
       256,
       {{5, 5, white}}},
      {"line_art_black", {{"depth", "1"}}, "Gray", 1, 2, {{0, 0, 0}, {38, 18, 0}}},
      {"line_art_white",
       {{"depth", "1"}, {"test-picture", "\"Solid white\""}},
       "Gray",
       1,
       2,
       {{0, 0, white}, {38, 18, white}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSaneConfig(c.conf);
    driver_ = {};
    driver_.choices = {{"mode", c.mode}};
    const std::optional<TDib> dib = TWAIN_AcquireImage(nullptr, TWAIN_ANYTYPE);
    ASSERT_TRUE(dib.has_value());
    EXPECT_EQ(driver_.stateInOptions, 4);
    EXPECT_EQ(driver_.dialogs,
              (std::vector<std::string>{"ScannerOptionsDialog", "ScannerProgressDialog"}));
    const TDibFacts facts = FactsOf(*dib);
    EXPECT_EQ(facts.width, 39);
    EXPECT_EQ(facts.height, 19);
    EXPECT_EQ(facts.bits, c.bits);
    EXPECT_EQ(facts.colors, c.colors);
    const size_t rowBytes = (39 * static_cast<size_t>(c.bits) + 31) / 32 * 4;
    // Header, palette and 19 padded rows, with nothing extra. At 24 bits a row is 120 bytes,
    // giving 40 + 2280 = 2320; gray gives 40 + 1024 + 19 * 40 = 1824; line art gives 40 + 8 + 19 *
    // 8 = 200.
    EXPECT_EQ(dib->size(), 40 + 4 * size_t{c.colors} + rowBytes * 19);
    TPixelGraphic g;
    // Going through a file also checks that the acquired DIB is one the BMP writer accepts.
    Load(*dib, g);
    ASSERT_EQ(g.Width(), 39);
    for (const Probe& p : c.probes)
      EXPECT_EQ(g.Pixels(p.x, p.y), p.color) << p.x << "," << p.y;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScannerTest, ReadsToTheEndWhenTheLengthIsUnknown) {
  WriteSaneConfig({{"hand-scanner", "true"}, {"test-picture", "\"Solid white\""}});
  driver_.choices = {{"mode", "Gray"}};
  const std::optional<TDib> dib = TWAIN_AcquireImage(nullptr, TWAIN_ANYTYPE);
  ASSERT_TRUE(dib.has_value());
  const TDibFacts facts = FactsOf(*dib);
  // No exact height is expected, only that more than one row arrived and that the header agrees
  // with the loaded picture. The bottom-right pixel then shows that the last counted row holds
  // real data.
  EXPECT_GT(facts.height, 1);
  TPixelGraphic g;
  Load(*dib, g);
  EXPECT_EQ(g.Height(), facts.height);
  EXPECT_EQ(g.Pixels(g.Width() - 1, g.Height() - 1), RGB(255, 255, 255));
}

TEST_F(ScannerTest, CancelGivesNoImageAndNoMessage) {
  // Slow reads, so a scan is still running when Cancel comes.
  WriteSaneConfig({{"read-delay", "true"}, {"read-delay-duration", "20000"}});
  for (const bool inProgress : {false, true}) {
    SCOPED_TRACE(inProgress ? "progress" : "settings");
    driver_ = {};
    // In the first round the settings dialog is refused, so only one dialog appears. In the second
    // it is accepted and the progress dialog, the second one, is cancelled.
    driver_.acceptOptions = inProgress;
    driver_.cancelProgress = inProgress;
    EXPECT_FALSE(TWAIN_AcquireImage(nullptr, TWAIN_ANYTYPE).has_value());
    EXPECT_EQ(driver_.dialogs.size(), inProgress ? 2u : 1u);
    EXPECT_EQ(TwainState(), 1);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScannerTest, PixelTypesLimitTheModes) {
  struct Case {
    unsigned types;
    const char* deviceMode;  // the device's mode before the dialog
    std::vector<std::string> offered;
    const char* shown;
    int bits;
  };
  // The offered modes are those the device has and the caller's types allow. In the last case
  // TWAIN_BW adds no mode, leaving only Color, although the device starts in Gray.
  const Case cases[] = {
      {TWAIN_ANYTYPE, "Gray", {"Gray", "Color"}, "Gray", 8},
      {TWAIN_GRAY, "Gray", {"Gray"}, "Gray", 8},
      {TWAIN_GRAY | TWAIN_RGB, "Color", {"Gray", "Color"}, "Color", 24},
      {TWAIN_RGB | TWAIN_BW, "Gray", {"Color"}, "Color", 24},  // switched before it is shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    WriteSaneConfig({{"mode", c.deviceMode}});
    driver_ = {};
    // With no scripted mode the scan uses whatever the dialog opened with, so the depth of the
    // result proves that the shown mode was really in force.
    driver_.choices.clear();
    const std::optional<TDib> dib = TWAIN_AcquireImage(nullptr, c.types);
    ASSERT_TRUE(dib.has_value());
    EXPECT_EQ(driver_.modesShown, c.offered);
    EXPECT_EQ(driver_.modeShown, c.shown);
    EXPECT_EQ(FactsOf(*dib).bits, c.bits);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScannerTest, FailuresAreReportedWithTheirDetails) {
  const std::string open =
      "TWAIN Error|Unable to open default Data Source.\n"
      "Source Manager operation failed\nRC:   TWRC_FAILURE\nCC:   ";
  const std::string transfer =
      "TWAIN Error|Image transfer failed.\n"
      "DataSource operation failed\nRC:   TWRC_FAILURE\nCC:   ";
  struct Case {
    const char* name;
    std::string device;  // the remembered device
    bool backend;
    std::map<std::string, std::string> conf;
    unsigned types;
    std::string message;
    bool settingsShown;
    std::map<std::string, double> numbers = {};
  };
  // The first three cases fail before the settings dialog can appear; the others get through it
  // and fail in the transfer, which settingsShown tells apart. The transfer errors come from the
  // status code the backend is told to return on reading.
  const Case cases[] = {
      {"unknown_device",
       "test:7",
       true,
       {},
       TWAIN_ANYTYPE,
       open + "TWCC_BADVALUE (Data parameter out of range)",
       false},
      {"no_scanner", "", false, {}, TWAIN_ANYTYPE, open + "TWCC_NODS (No Data Source)", false},
      {"no_common_type",
       "",
       true,
       {},
       TWAIN_BW,
       "TWAIN Error|Failed to negotiate Pixel Type.\nApp and source found NO values in common",
       false},
      {"out_of_memory",
       "",
       true,
       {{"read-status-code", "\"SANE_STATUS_NO_MEM\""}},
       TWAIN_ANYTYPE,
       transfer + "TWCC_LOWMEMORY",
       true},
      {"busy",
       "",
       true,
       {{"read-status-code", "\"SANE_STATUS_DEVICE_BUSY\""}},
       TWAIN_ANYTYPE,
       transfer + "TWCC_MAXCONNECTIONS (DS is connected to max possible apps)",
       true},
      {"io_error",
       "",
       true,
       {{"read-status-code", "\"SANE_STATUS_IO_ERROR\""}},
       TWAIN_ANYTYPE,
       transfer + "TWCC_BUMMER (Failure due to unknown causes)",
       true},
      // 20000 dpi over 200 x 200 mm would be some 70 GB: refused before anything is read.
      {"absurd_size",
       "",
       true,
       {{"resolution_max", "20000.0"}},
       TWAIN_ANYTYPE,
       transfer + "TWCC_LOWMEMORY",
       true,
       {{"resolution", 20000}, {"br-x", 200}, {"br-y", 200}}},
  };
  // One after another: each message shows its own error, not one left from before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSaneConfig(c.conf, c.backend);
    WriteSetting("ScannerDevice", c.device);
    driver_ = {};
    // Overrides are laid over the default numbers, so a case lists only what it changes; the
    // top-left corner stays at 0, 0.
    for (const auto& [option, value] : c.numbers)
      driver_.numbers[option] = value;
    messages_.clear();
    EXPECT_FALSE(TWAIN_AcquireImage(nullptr, c.types).has_value());
    // Comparing the whole list also demands exactly one message for each failure.
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    EXPECT_EQ(!driver_.dialogs.empty(), c.settingsShown);
    EXPECT_EQ(TwainState(), 1);
  }
}

}  // namespace
}  // namespace orv
