// The converter window driven through its tool bar, menus, drops and dialogs, and its wiring in
// the main window. Pictures are made in the test; the trash is a private XDG folder.
#include "tools/ui/converter_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "common/scoped_env.h"
#include "common/test_util.h"
#include "common/warning_scope.h"
#include "editing/ui/gif_trans.h"
#include "formats/file_options.h"
#include "formats/format_registry.h"
#include "formats/gif_writer.h"
#include "platform/settings_store.h"
#include "tools/convert_target.h"
#include "ui/file_properties.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The file names in these tests are std::string and the Qt calls want QString. fromStdString reads
// the bytes as UTF-8.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The sizes are compared first, so that the loops ask both pictures for pixels that exist. Colours
// are compared and not palette indexes, so pictures of different bit depth can still match.
bool SamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixels(x, y) != b.Pixels(x, y)) return false;
  return true;
}

// The caller owns the picture. Being a pointer, the result can also be assigned again, as the
// resize test does with `written` after each new conversion.
std::unique_ptr<TPixelGraphic> Load(const std::string& path) {
  auto g = std::make_unique<TPixelGraphic>();
  g->LoadFromFile(path);
  return g;
}

// A GIF of 256 different colours, every one of them used.
void Write256ColourGif(const std::string& path) {
  TPixelGraphic g;
  g.SetSize(32, 16, TBitCount::bc8);
  g.SetPaletteCount(256);
  // Red and green depend on i alone, so no two entries are equal: entry 0 is (0, 255, 0) and entry
  // 255 is (255, 0, 249), the blue being 1785 & 0xFF.
  for (int i = 0; i < 256; ++i)
    g.SetPaletteColor(i, RGB(i, 255 - i, (i * 7) & 0xFF));
  // 32 x 16 gives 512 pixels. The index counts up along the rows and wraps at the start of row 8
  // (32 * 8 = 256, masked to 0), so each of the 256 entries is used exactly twice.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      g.SetPixelIndex(x, y, static_cast<uint32_t>((x + 32 * y) & 0xFF));
  // ASSERT_EQ returns from the function it stands in, which is why this helper has to return void.
  // It does not end the calling test.
  ASSERT_EQ(WriteGIFFile(g, path, false, false, 0), 0);
}

// Holds a converter window whose questions, messages and dialogs are replaced by recorders, so no
// test waits for a user. A test fills `answers` and `pick` beforehand, triggers commands, then
// reads what was recorded.
class ConverterTest : public ::testing::Test {
 protected:
  ConverterTest() {
    conv.ShowMessage = [this](const QString& m) { messages << m; };
    // Answers are taken from the front of the queue, one for each question. An empty queue means
    // No, so a test that expects no question checks `questions` and not just the outcome.
    conv.AskYesNo = [this](const QString& q, QMessageBox::Icon icon) {
      questions << q;
      icons.push_back(icon);
      // front() on an empty deque is undefined, so this test has to come first.
      if (answers.empty()) return false;
      const bool yes = answers.front();
      answers.pop_front();
      return yes;
    };
    // Counts the call even if no `pick` is set. With none set it returns no colour, which is how a
    // test plays a picker closed without a choice.
    conv.PickTransparentColor = [this](const TPixelGraphic& image) -> std::optional<TColor> {
      ++picks;
      return pick ? pick(image) : std::nullopt;
    };
    // Records which file a properties dialog was made for and returns at once without showing it.
    // Any other kind of dialog is noted as "?", so it would fail a comparison with expected paths.
    conv.RunDialog = [this](QDialog& d) {
      const auto* properties = dynamic_cast<TfrmFileProp*>(&d);
      dialogs.push_back(properties ? properties->FileName() : "?");
      return true;
    };
    conv.FilesChanged = [this] { ++filesChanged; };
    // The tests look at the views on the line after a load, so loading must not be left to a
    // thread.
    conv.Left()->SetUseThread(false);
    conv.Right()->SetUseThread(false);
  }
  // FileOptions is global and a JPEG conversion writes the slider's quality into it. Putting the
  // saved copy back keeps that from reaching later tests.
  ~ConverterTest() override { FileOptions = savedOptions_; }

  // EXPECT is used because ASSERT cannot stand in a function that returns a value. The failure
  // names the command that was not found.
  QAction* Command(const char* name) {
    QAction* a = conv.Command(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Triggering a disabled QAction does nothing, so without the check a test could go on as if the
  // command had run.
  void Run(const char* name) {
    QAction* a = Command(name);
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  // Selects by the start of the entry's text, so "JPG" finds "JPG - jpeg (jfif compliant)".
  // findText gives -1 when nothing matches, hence the check before the index is used.
  void Choose(const char* type) {
    auto* combo = conv.findChild<QComboBox*>("cbFileType");
    const int index = combo->findText(type, Qt::MatchStartsWith);
    ASSERT_GE(index, 0) << type;
    combo->setCurrentIndex(index);
  }
  void ConvertNow() { Run("ToolButton7"); }
  // Hands the drop straight to the window, with `list` as the widget the drag came from; no mouse
  // events are involved. The mime data lives on the stack and is valid for the duration of the
  // call only.
  void Drop(const QAbstractItemView* list, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(path))});
    conv.DropFile(list, data);
  }
  // findChild matches on both type and object name, so a control of the right name but another
  // class fails here too.
  template <class T>
  T* Child(const char* name) {
    T* c = conv.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  // Members are built in the order of declaration, so the copy is taken before the window exists
  // and could change an option.
  TFileOptions savedOptions_ = FileOptions;
  test::TTempDir dir{"converter"};
  // Must stand before dataEnv_, which takes its path. Destruction runs the other way round, so the
  // folder outlives the variable that points to it.
  test::TTempDir data_{"converter_data"};
  test::TScopedEnv dataEnv_{"XDG_DATA_HOME", data_.Path().string()};
  // Declared after dataEnv_, so XDG_DATA_HOME already names the private folder when the window is
  // built, and still does when it is destroyed.
  TfrmConvert conv;
  QStringList messages, questions;
  std::vector<QMessageBox::Icon> icons;
  std::deque<bool> answers;
  std::function<std::optional<TColor>(const TPixelGraphic&)> pick;
  int picks = 0;
  std::vector<std::string> dialogs;
  int filesChanged = 0;
};

TEST_F(ConverterTest, ControlsCaptionsAndSizeModes) {
  // The title at the start has no space before the hyphen, unlike the one that opMOS sets further
  // down. The two strings are not interchangeable.
  EXPECT_EQ(conv.windowTitle(), "OrvConverter- Original Size Mode");
  EXPECT_TRUE(conv.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  auto* combo = Child<QComboBox>("cbFileType");
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  // The order counts as well as the text: the picker test selects GIF by its index, 5.
  EXPECT_EQ(items, QStringList({"BMP - bitmap", "JPG - jpeg (jfif compliant)",
                                "TIF - Tagged Image File Format", "PNG - Portable Network Graphics",
                                "TGA - Truevision Targa", "GIF - Graphic Interchange Format"}));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(Command("ToolButton7")->toolTip(), "Convert Now!");
  EXPECT_EQ(Command("opMOS")->toolTip(), "Maintain original height and width");
  for (const char* name : {"opMOS", "AutoSharpenwhenResizing1", "SizeToFit1"})
    EXPECT_TRUE(Command(name)->isChecked()) << name;
  for (TPGImage* view : {conv.Left(), conv.Right()}) {
    EXPECT_TRUE(view->Center());
    EXPECT_EQ(view->Stretch(), TStretch::sAlwaysKAR);
  }
  EXPECT_EQ(conv.Left()->SaveColorResWarningAction(), TPGWarningAction::pgwaIgnore);
  EXPECT_EQ(conv.Left()->PicBoxPopupMenu()->objectName(), "pmLeft");
  EXPECT_EQ(conv.Right()->PicBoxPopupMenu()->objectName(), "pmRight");

  // Reads both views afresh at each call, so one comparison shows that the two have changed
  // together.
  auto stretches = [&] {
    return std::pair(conv.Left()->Stretch(), conv.Right()->Stretch());
  };
  const auto fit = std::pair(TStretch::sAlwaysKAR, TStretch::sAlwaysKAR);
  const auto natural = std::pair(TStretch::sNeverKAR, TStretch::sNeverKAR);
  // opMOS starts checked, so the first trigger unchecks it and enters resize mode; the next one
  // goes back.
  Run("opMOS");
  EXPECT_EQ(conv.windowTitle(), "OrvConverter - ReSize Mode");
  Run("SizeToFit1");
  EXPECT_FALSE(Command("SizeToFit1")->isChecked());
  EXPECT_EQ(stretches(), natural);
  Run("opMOS");
  EXPECT_EQ(conv.windowTitle(), "OrvConverter - Original Size Mode");
  EXPECT_EQ(stretches(), natural);  // the views stay as they were
  // Resize mode always starts fitted.
  Run("opMOS");
  EXPECT_EQ(conv.windowTitle(), "OrvConverter - ReSize Mode");
  EXPECT_TRUE(Command("SizeToFit1")->isChecked());
  // SizeToFit1 was switched off above and stayed off in original size mode. Entering resize mode
  // has checked it again and moved both views from natural size back to fitted.
  EXPECT_EQ(stretches(), fit);

  // The JPEG and GIF tool bars show with their type only.
  auto* jpeg = Child<QToolBar>("tbJpeg");
  auto* gif = Child<QToolBar>("tbGif");
  struct Case {
    const char* type;
    bool showsJpeg, showsGif;
  };
  // The order makes each bar disappear as well as appear: GIF after JPG hides the JPEG bar, and
  // TIF after GIF hides the GIF bar.
  for (const Case& c : {Case{"JPG", true, false}, Case{"GIF", false, true},
                        Case{"TIF", false, false}, Case{"BMP", false, false}}) {
    Choose(c.type);
    // The window is not shown in this test, so isVisible() would be false for both bars.
    // isVisibleTo() tells whether a bar would show if the window did.
    EXPECT_EQ(jpeg->isVisibleTo(&conv), c.showsJpeg) << c.type;
    EXPECT_EQ(gif->isVisibleTo(&conv), c.showsGif) << c.type;
  }
  EXPECT_EQ(Child<QLabel>("lSize")->text(), "Size");
  EXPECT_EQ(Child<QLabel>("lQuality")->text(), "Quality");
  EXPECT_EQ(Child<QCheckBox>("cbInterlaced")->text(), "Interlaced");
  EXPECT_EQ(Child<QCheckBox>("cbTransparent")->text(), "Transparent");
  auto* slider = Child<QSlider>("TrackBar1");
  EXPECT_EQ(slider->minimum(), 10);
  EXPECT_EQ(slider->maximum(), 100);
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(slider->toolTip(),
            "JPG Compression Quality (left more compression, right more quality)");
  EXPECT_EQ(Child<QLabel>("lPosition")->text(), "100");
  // Home takes a slider to its minimum, here 10, so the label must follow the keyboard too.
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(Child<QLabel>("lPosition")->text(), "10");
}

// A source of 256 colours written as JPEG at its own size: true colour, without a question, at
// the slider's quality; the result shows on the right and the main window hears of it.
TEST_F(ConverterTest, PaletteSourceToJpegInOriginalSize) {
  const std::string source = dir / "colours.gif";
  Write256ColourGif(source);
  int warnings = 0;
  // Counts engine warnings and lets the work go on by returning true. Going from 256 colours to
  // true colour is expected to raise none.
  WarningHandlerScope noWarnings([&](const std::string&, const std::string&, bool) {
    ++warnings;
    return true;
  });
  conv.ShowFile(source);
  EXPECT_EQ(conv.PanelText(0), Q(source) + " " + TfrmFileProp::SizeText(fs::file_size(source)));
  Choose("JPG");
  Child<QSlider>("TrackBar1")->setValue(37);
  EXPECT_EQ(Child<QLabel>("lPosition")->text(), "37");
  // Set after the slider on purpose: the 37 expected below can then come only from the conversion
  // reading the slider, not from an earlier change of it.
  FileOptions.JPEGWriteQuality = 80;
  ConvertNow();
  const std::string target = dir / "colours.jpg";
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(FileOptions.JPEGWriteQuality, 37);
  const auto written = Load(target);
  EXPECT_EQ(written->Width(), 32);
  EXPECT_EQ(written->Height(), 16);
  // The source has 8 bits per pixel, so 24 shows that the picture was turned into true colour
  // before writing.
  EXPECT_EQ(written->BitCount(), TBitCount::bc24);
  EXPECT_EQ(conv.TargetPath(), target);
  EXPECT_EQ(conv.Right()->ImageWidth(), 32);
  EXPECT_EQ(conv.PanelText(1), Q(target) + " " + TfrmFileProp::SizeText(fs::file_size(target)));
  EXPECT_EQ(filesChanged, 1);
  // overrideCursor() is null when no override is in force, so a busy cursor left behind by the
  // conversion would show here.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A new source forgets the result.
  conv.SetSource(source);
  // The same path is set again, so it is the call itself that clears the right view, not a change
  // of name.
  EXPECT_TRUE(conv.Right()->IsEmpty());
  EXPECT_EQ(conv.TargetPath(), "");
  EXPECT_EQ(conv.PanelText(1), "");
}

// photo.bmp to BMP would overwrite the picture being read: the "!" name is taken without a
// question; existing names are asked about, and No moves on to the next "!" name.
TEST_F(ConverterTest, TheSourceIsNeverTheTargetAndNoAddsAnExclamationMark) {
  const std::string source = dir / "photo.bmp";
  test::WritePicture(source, 12, 8);
  // The bytes are kept to prove at the end that three conversions next to the source left it
  // untouched.
  const auto before = test::ReadFileBytes(source);
  conv.ShowFile(source);
  // BMP is the type selected at the start, so the natural target name would be photo.bmp, the
  // source itself.
  ConvertNow();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(conv.TargetPath(), dir / "!photo.bmp");
  EXPECT_TRUE(fs::exists(dir / "!photo.bmp"));
  EXPECT_EQ(test::ReadFileBytes(source), before);
  // Again: "!photo.bmp" exists; No goes on to "!!photo.bmp".
  answers = {false};
  ConvertNow();
  // One question and not two: after No the next name, "!!photo.bmp", does not exist yet and is
  // taken without asking.
  EXPECT_EQ(questions, QStringList{Q(dir / "!photo.bmp") + " exists. Overwrite?"});
  EXPECT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Question});
  EXPECT_EQ(conv.TargetPath(), dir / "!!photo.bmp");
  // Yes overwrites.
  questions.clear();
  answers = {true};
  ConvertNow();
  EXPECT_EQ(questions.size(), 1);
  // The search starts anew for each conversion: photo.bmp is skipped as the source, "!photo.bmp"
  // is asked about and this time accepted, although "!!photo.bmp" exists too.
  EXPECT_EQ(conv.TargetPath(), dir / "!photo.bmp");
  EXPECT_EQ(filesChanged, 3);
  EXPECT_FALSE(fs::exists(dir / "!!!photo.bmp"));
  EXPECT_EQ(test::ReadFileBytes(source), before);
}

// Engine errors end up as messages and stop the conversion: nothing is shown or refreshed.
TEST_F(ConverterTest, EngineErrorsAreShownAndStopTheConversion) {
  ConvertNow();  // no source yet
  EXPECT_EQ(messages, QStringList{"PixelGraphic is empty"});
  const std::string source = dir / "photo.png";
  test::WritePicture(source, 12, 8);
  conv.ShowFile(source);
  fs::create_directory(dir / "photo.bmp");  // the target's name is taken by a folder
  messages.clear();
  // A folder counts as an existing target, so the question comes first. Yes is needed to get as
  // far as the write, which then fails.
  answers = {true};
  ConvertNow();
  EXPECT_EQ(questions, QStringList{Q(dir / "photo.bmp") + " exists. Overwrite?"});
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(fs::is_directory(dir / "photo.bmp"));
  EXPECT_TRUE(conv.Right()->IsEmpty());
  // The failed target is not remembered, so the window does not offer a result that was not
  // written.
  EXPECT_EQ(conv.TargetPath(), "");
  EXPECT_EQ(filesChanged, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The size at which the left view shows the source is the size written in resize mode.
TEST_F(ConverterTest, ResizeModeWritesTheDisplayedSize) {
  const std::string source = dir / "big.tga";
  // 2000 x 1500 and 300 x 225 are both 4:3, so the fitted picture fills the view exactly and
  // neither side is rounded.
  test::WritePicture(source, 2000, 1500);
  conv.show();
  const int frame = conv.Left()->frameWidth();
  // The frame takes its width on both sides, so twice that is added to leave 300 x 225 for the
  // picture.
  conv.Left()->setFixedSize(300 + 2 * frame, 225 + 2 * frame);
  conv.ShowFile(source);
  // Lets pending layout and resize events run; the size checked next depends on them.
  QCoreApplication::processEvents();
  ASSERT_EQ(conv.Left()->PicBox()->size(), QSize(300, 225));
  Run("DisplaySize1");
  EXPECT_EQ(messages.value(0), "300X225");
  messages.clear();
  // Copied from the left view, so the expected pictures are computed from the pixels the converter
  // has as its source.
  const std::unique_ptr<TPixelGraphic> shown = conv.Left()->CopyPixelGraphic();
  const std::string target = dir / "big.bmp";

  Run("opMOS");
  ConvertNow();
  auto written = Load(target);
  EXPECT_EQ(written->Width(), 300);
  EXPECT_EQ(written->Height(), 225);
  EXPECT_EQ(written->BitCount(), TBitCount::bc24);
  const auto sharp = ResizedForConversion(*shown, 300, 225, true);
  const auto plain = ResizedForConversion(*shown, 300, 225, false);
  EXPECT_TRUE(SamePixels(*written, *sharp));
  // If sharpening made no difference to this picture, the comparisons above and below could not
  // tell the two settings apart.
  EXPECT_FALSE(SamePixels(*sharp, *plain));

  Run("AutoSharpenwhenResizing1");
  // big.bmp exists from the first conversion, so a Yes is needed; without it the result would go
  // to "!big.bmp" and the old file would be compared.
  answers = {true};
  ConvertNow();
  EXPECT_TRUE(SamePixels(*Load(target), *plain));

  Choose("GIF");
  // No answer is queued because big.gif is new and no question comes up.
  ConvertNow();
  written = Load(dir / "big.gif");
  EXPECT_EQ(written->Width(), 300);
  EXPECT_EQ(written->Height(), 225);
  EXPECT_EQ(written->BitCount(), TBitCount::bc8);

  Run("opMOS");  // back to the original size
  Choose("BMP");
  answers = {true};
  ConvertNow();
  written = Load(target);
  EXPECT_EQ(written->Width(), 2000);
  EXPECT_EQ(written->Height(), 1500);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  // Two of the four conversions found big.bmp in place; the first BMP and the GIF had free names.
  EXPECT_EQ(questions.size(), 2);
}

// GIF: the flags reach the file, the picker sees the picture about to be written and its colour
// becomes the transparent entry; closing the picker without a colour writes nothing.
TEST_F(ConverterTest, GifInterlacedAndTransparentThroughThePicker) {
  const std::string source = dir / "pic.png";
  test::WritePicture(source, 40, 30);
  conv.ShowFile(source);
  Choose("GIF");
  const std::string target = dir / "pic.gif";
  TColor chosen = 0;
  // Runs in the middle of ConvertNow. The picture it gets is already reduced to 8 bits, so the
  // colour it returns is one that the written palette contains.
  pick = [&](const TPixelGraphic& image) -> std::optional<TColor> {
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.BitCount(), TBitCount::bc8);
    chosen = image.Pixels(5, 5);
    return chosen;
  };
  struct Case {
    bool interlaced, transparent;
    const char* options;
    const char* version;
  };
  // Transparency needs the graphic control block that came with GIF 89a. Interlacing does not, so
  // the third case stays 87a.
  for (const Case& c : {Case{true, true, "Interlaced", "89a"},
                        Case{false, false, "Non-interlaced", "87a"},
                        Case{true, false, "Interlaced", "87a"}}) {
    SCOPED_TRACE(c.options + std::string(c.transparent ? " transparent" : ""));
    // A file left by the case before would bring up the overwrite question, and the default No
    // would send the result to "!pic.gif".
    fs::remove(target);
    picks = 0;
    // click() toggles, so it is done only if the box is not yet in the wanted state.
    if (Child<QCheckBox>("cbInterlaced")->isChecked() != c.interlaced)
      Child<QCheckBox>("cbInterlaced")->click();
    if (Child<QCheckBox>("cbTransparent")->isChecked() != c.transparent)
      Child<QCheckBox>("cbTransparent")->click();
    ConvertNow();
    EXPECT_EQ(picks, c.transparent ? 1 : 0);
    const auto gif = Load(target);
    EXPECT_EQ(gif->Width(), 40);
    EXPECT_EQ(gif->BitCount(), TBitCount::bc8);
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(target, 0, info));
    EXPECT_EQ(info.Info.Options, c.options);
    EXPECT_EQ(info.Info.SubType, c.version);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(target);
    const std::string text(bytes.begin(), bytes.end());
    // These three bytes open a graphic control block: extension, its label and the block size of
    // 4.
    const size_t control = text.find("\x21\xF9\x04");
    // Checks both directions: the block must be there with transparency and missing without it. It
    // also guards the offsets used below.
    ASSERT_EQ(control != std::string::npos, c.transparent);
    if (c.transparent) {
      // Counted from the start of the block, byte 3 holds the flags, with transparency in the
      // lowest bit; two bytes of delay follow, and byte 6 is the transparent palette entry.
      EXPECT_EQ(bytes[control + 3] & 1, 1);
      const int entry = bytes[control + 6];
      EXPECT_EQ(gif->PaletteColors(entry), chosen);
      EXPECT_EQ(gif->Pixels(5, 5), chosen);
    }
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

  // Closed without a colour: no file, nothing to refresh.
  Child<QCheckBox>("cbTransparent")->click();
  fs::remove(target);
  // An empty `pick` makes the fixture's hook return no colour.
  pick = nullptr;
  const int changed = filesChanged;
  ConvertNow();
  // The last case reset the count to 0 and did not pick, so this 1 belongs to the conversion just
  // made.
  EXPECT_EQ(picks, 1);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(filesChanged, changed);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The real picker: a click on the picture takes its colour.
TEST(ConverterPickerTest, TheDefaultPickerTakesTheClickedColour) {
  test::TTempDir dir("converter_picker");
  test::WritePicture(dir / "pic.bmp", 40, 30);
  TfrmConvert conv;
  QStringList messages;
  conv.ShowMessage = [&](const QString& m) { messages << m; };
  conv.ShowFile(dir / "pic.bmp");
  // Index 5 is the GIF entry.
  conv.findChild<QComboBox*>("cbFileType")->setCurrentIndex(5);
  conv.findChild<QCheckBox*>("cbTransparent")->click();
  bool clicked = false;
  // The conversion below does not return while the picker is open, so the click is arranged
  // beforehand. The timer fires inside the picker's own event loop.
  QTimer::singleShot(0, &conv, [&] {
    // The picker has no meta-object of its own, so it is told from the other dialogs by its type.
    TfrmGIFTrans* picker = nullptr;
    for (QDialog* d : conv.findChildren<QDialog*>())
      if (auto* p = dynamic_cast<TfrmGIFTrans*>(d)) picker = p;
    // A failed ASSERT leaves only this lambda, not the test. `clicked` then stays false and the
    // check after the conversion fails as well.
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
    TPicBox* box = picker->Image()->PicBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    clicked = true;
    // Should the click not have closed the picker, this ends its event loop, so that the test
    // fails instead of hanging.
    if (picker->isVisible()) picker->reject();
  });
  conv.Command("ToolButton7")->trigger();
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "pic.gif");
  const std::string text(bytes.begin(), bytes.end());
  const size_t control = text.find("\x21\xF9\x04");
  ASSERT_NE(control, std::string::npos);
  EXPECT_EQ(bytes[control + 3] & 1, 1);
  // The transparent entry is the colour of a pixel near the middle, where the click was.
  const auto gif = Load(dir / "pic.gif");
  const TColor transparent = gif->PaletteColors(bytes[control + 6]);
  bool nearMiddle = false;
  // The middle of 40 x 30 is (20, 15). Two pixels of play on each side, x 18 to 22 and y 13 to 17,
  // allow for rounding between the picker's box and the picture.
  for (int y = 13; y <= 17; ++y)
    for (int x = 18; x <= 22; ++x) nearMiddle = nearMiddle || gif->Pixels(x, y) == transparent;
  EXPECT_TRUE(nearMiddle);
  conv.hide();
}

// A drop counts only if it comes from a list with exactly one selected item. The path is taken
// from the mime data; the items here are just "one" and "two".
TEST_F(ConverterTest, DropsFromAListOfOneSelectedFile) {
  test::WritePicture(dir / "photo.JPG", 32, 24);
  test::WritePicture(dir / "photo.jpeg", 16, 12);
  std::ofstream(dir / "broken.jpg") << "not a picture";
  QListWidget list;
  // With multiple selection, selecting the second item later leaves the first one selected.
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  list.addItem("one");
  list.addItem("two");
  list.item(0)->setSelected(true);
  // One is refused although the same helper wrote it as the photo.JPG that loads below, the other
  // because its content is no picture. Both give the same message and leave the window without a
  // source.
  for (const char* name : {"photo.jpeg", "broken.jpg"}) {
    messages.clear();
    Drop(&list, dir / name);
    EXPECT_EQ(messages, QStringList{"Can't convert " + Q(dir / name)});
    EXPECT_TRUE(conv.Left()->IsEmpty());
    EXPECT_EQ(conv.SourcePath(), "");
  }
  messages.clear();
  Drop(&list, dir / "photo.JPG");
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(conv.SourcePath(), dir / "photo.JPG");
  EXPECT_EQ(conv.Left()->ImageWidth(), 32);
  EXPECT_EQ(conv.PanelText(0),
            Q(dir / "photo.JPG") + " " + TfrmFileProp::SizeText(fs::file_size(dir / "photo.JPG")));
  // Two selected items, or a source that is no list: nothing happens.
  list.item(1)->setSelected(true);
  Drop(&list, dir / "photo.jpeg");
  Drop(nullptr, dir / "photo.jpeg");
  EXPECT_TRUE(messages.isEmpty());
  // Ignored drops leave the earlier source in place and give no message, unlike the refused files
  // above.
  EXPECT_EQ(conv.SourcePath(), dir / "photo.JPG");
}

// The right view's menu works only while it shows a result; the properties dialogs get the
// paths of their sides.
TEST_F(ConverterTest, MenusOfTheViews) {
  const std::string source = dir / "photo.png";
  test::WritePicture(source, 12, 8);
  auto rightEnabled = [&] {
    return std::pair(Command("ImageProperties2")->isEnabled(),
                     Command("DeleteConvertedFile1")->isEnabled());
  };
  EXPECT_EQ(rightEnabled(), std::pair(false, false));
  // Run also checks that the command is enabled: the left view's entry stays available without a
  // picture and simply opens nothing.
  Run("ImageProperties1");  // nothing shown yet: no dialog
  EXPECT_TRUE(dialogs.empty());
  conv.ShowFile(source);
  EXPECT_EQ(rightEnabled(), std::pair(false, false));
  ConvertNow();
  EXPECT_EQ(rightEnabled(), std::pair(true, true));
  Run("ImageProperties1");
  Run("ImageProperties2");
  // The left entry gives the source and the right one the written file, in the order they were
  // triggered.
  EXPECT_EQ(dialogs, (std::vector<std::string>{source, dir / "photo.bmp"}));
  conv.SetSource(source);
  EXPECT_EQ(rightEnabled(), std::pair(false, false));
}

// "Delete Converted File" asks when the main window's setting says so and deletes to the trash
// or for good; a failure is reported, and the result is forgotten either way.
TEST_F(ConverterTest, DeleteConvertedFile) {
  const std::string source = dir / "photo.png";
  test::WritePicture(source, 12, 8);
  const std::string target = dir / "photo.bmp";
  // The freedesktop trash lies under XDG_DATA_HOME, with the files in Trash/files and a .trashinfo
  // record for each in Trash/info.
  const fs::path trashed = data_.Path() / "Trash/files/photo.bmp";
  struct Case {
    const char* name;
    bool confirm;
    int mode;
    bool answer;
    bool goneBefore;  // the file disappeared behind the window's back
    bool removed;
    bool inTrash;
    const char* message;  // "" for none; "%1" is the target
  };
  // Mode 0 is the trash and mode 1 deletes for good. In the two failing cases `removed` is true
  // because the file was already gone, not because the command removed it.
  for (const Case& c : {
           Case{"No keeps the file", true, 0, false, false, false, false, ""},
           Case{"Yes moves it to the trash", true, 0, true, false, true, true, ""},
           Case{"without a question, for good", false, 1, false, false, true, false, ""},
           Case{"trash fails", false, 0, false, true, true, false,
                "Error moving %1 to recycle bin"},
           Case{"delete fails", false, 1, false, true, true, false, "Error deleting %1"},
       }) {
    SCOPED_TRACE(c.name);
    // Both halves of an earlier trash entry go, so that finding the file there can only be the
    // work of the current case.
    fs::remove(trashed);
    fs::remove(data_.Path() / "Trash/info/photo.bmp.trashinfo");
    conv.ShowFile(source);
    Choose("BMP");
    ConvertNow();
    ASSERT_TRUE(fs::exists(target));
    messages.clear();
    questions.clear();
    icons.clear();
    answers = {c.answer};
    // The settings are asked for through callbacks. They hold `c` by reference, so they are set
    // anew for each case.
    conv.ConfirmDeletions = [&] { return c.confirm; };
    conv.DeletionMode = [&] { return c.mode; };
    if (c.goneBefore) fs::remove(target);
    // Taken after ConvertNow, which reports a change of its own.
    const int changed = filesChanged;
    Run("DeleteConvertedFile1");
    if (c.confirm) {
      EXPECT_EQ(questions, QStringList{"Delete file " + Q(target) + "?"});
      EXPECT_EQ(icons, std::vector<QMessageBox::Icon>{QMessageBox::Information});
    } else {
      EXPECT_TRUE(questions.isEmpty());
    }
    EXPECT_EQ(!fs::exists(target), c.removed);
    EXPECT_EQ(fs::exists(trashed), c.inTrash);
    // An empty message stands for none: joining an empty list also gives an empty string, so one
    // comparison covers both kinds of case.
    const QString expected = *c.message ? QString(c.message).arg(Q(target)) : QString();
    EXPECT_EQ(messages.join("|"), expected);
    const bool done = c.removed;  // anything but No forgets the result
    EXPECT_EQ(conv.Right()->IsEmpty(), done);
    EXPECT_EQ(conv.TargetPath().empty(), done);
    EXPECT_EQ(conv.PanelText(1).isEmpty(), done);
    EXPECT_EQ(Command("DeleteConvertedFile1")->isEnabled(), !done);
    EXPECT_EQ(filesChanged, changed + (done ? 1 : 0));
    // In the No case the file is still there, and the next conversion would ask about overwriting
    // it.
    fs::remove(target);
  }
}

// The main window gives the converter its selected file, hears of written files and closes it.
class ConverterInMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the settings are written and the main window is built, or both would use
    // the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config_.Path().string()));
    // Deletions go unasked and for good, so the test below needs neither an answer nor a trash
    // folder.
    WriteSetting("Confirm Deletions", "0");
    WriteSetting("Deletions", "1");
    for (const char* name : {"a.bmp", "b.png"})
      test::WritePicture(folder_ / name, 8, 6);
    form_ = std::make_unique<TForm1>(std::vector<std::string>{folder_.Path().string()},
                                     config_ / "bookmrks.dat");
    form_->show();
    // The folder is taken up while events are processed; the check after this makes sure the list
    // belongs to the test's folder before any test runs.
    QCoreApplication::processEvents();
    ASSERT_EQ(form_->TreeFolder(), folder_.Path().string());
  }
  QTreeWidget* List() { return form_->findChild<QTreeWidget*>("SLV1"); }
  // Clears the old selection first, so exactly the named files end up selected. A name that is not
  // in the list is passed over silently.
  void Select(const std::vector<std::string>& names) {
    List()->clearSelection();
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      for (const std::string& n : names)
        if (List()->topLevelItem(i)->text(0).toStdString() == n)
          List()->topLevelItem(i)->setSelected(true);
  }
  bool Listed(const std::string& name) {
    return !List()->findItems(Q(name), Qt::MatchExactly).isEmpty();
  }
  void Trigger(const char* name) { form_->findChild<QAction*>(name)->trigger(); }

  test::TTempDir config_{"converter_config"};
  test::TTempDir folder_{"converter_folder"};
  // Declared last and so destroyed first, while the folders it uses still exist.
  std::unique_ptr<TForm1> form_;
};

TEST_F(ConverterInMainWindowTest, SelectedFileGoesToTheConverter) {
  TfrmConvert* conv = form_->Converter();
  ASSERT_NE(conv, nullptr);
  QStringList messages;
  int questions = 0;
  conv->ShowMessage = [&](const QString& m) { messages << m; };
  // Counts the question and answers No, as a count going up from 0 is not below 0.
  conv->AskYesNo = [&](const QString&, QMessageBox::Icon) { return ++questions < 0; };
  // The prefix tells the main window's messages from the converter's in the shared list.
  form_->ShowMessage = [&](const QString& m) { messages << "main: " + m; };
  EXPECT_FALSE(conv->isVisible());
  Select({"b.png"});
  Trigger("ConvertwithOrvConverter1");
  EXPECT_TRUE(conv->isVisible());
  EXPECT_EQ(conv->SourcePath(), folder_ / "b.png");
  EXPECT_EQ(conv->Left()->ImageWidth(), 8);

  // A written file appears in the main list, and goes again when deleted (for good, unasked, as
  // the main window's settings say).
  conv->Command("ToolButton7")->trigger();
  // b.png became b.bmp, BMP being the type selected at the start. No refresh is called here, so
  // the entry shows that the main window was told of the new file.
  EXPECT_TRUE(Listed("b.bmp"));
  conv->Command("DeleteConvertedFile1")->trigger();
  EXPECT_FALSE(fs::exists(folder_ / "b.bmp"));
  EXPECT_FALSE(Listed("b.bmp"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  EXPECT_EQ(questions, 0);

  // Several selected: nothing happens.
  conv->hide();
  Select({"a.bmp", "b.png"});
  Trigger("ConvertwithOrvConverter1");
  EXPECT_FALSE(conv->isVisible());
  // "OrvConverter" and the tool button show the window, with the one selected file if any.
  Trigger("OrvConverter1");
  EXPECT_TRUE(conv->isVisible());
  // Two files are still selected, so the window opens but keeps the source it had.
  EXPECT_EQ(conv->SourcePath(), folder_ / "b.png");
  conv->hide();
  Select({"a.bmp"});
  Trigger("ToolButton1");
  EXPECT_TRUE(conv->isVisible());
  EXPECT_EQ(conv->SourcePath(), folder_ / "a.bmp");
  EXPECT_EQ(form_->findChild<QAction*>("ToolButton1")->toolTip(), "OrvConverter");

  // A file that does not load is named.
  std::ofstream(folder_ / "c.bmp") << "not a picture";
  // Gives the new file an entry in the list; Select could not find it otherwise.
  form_->RefreshList();
  Select({"c.bmp"});
  Trigger("ConvertwithOrvConverter1");
  // The list was empty up to here and the one entry has no "main: " prefix, so the converter
  // reported the failure and the main window added nothing.
  EXPECT_EQ(messages, QStringList{"Can't convert " + Q(folder_ / "c.bmp")});

  form_->close();
  EXPECT_FALSE(conv->isVisible());
}

}  // namespace
}  // namespace orv
