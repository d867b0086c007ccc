// The image editor driven through its menus, tool bar, dialogs and drops.
#include "editing/ui/image_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "common/sane_test_backend.h"
#include "common/scoped_env.h"
#include "common/test_util.h"
#include "editing/editor_commands.h"
#include "editing/ui/border_dialog.h"
#include "editing/ui/color_rez_dialog.h"
#include "editing/ui/effects_dialog.h"
#include "editing/ui/resize_dialog.h"
#include "editing/ui/rotate_dialog.h"
#include "platform/scanner.h"
#include "platform/scanner_dialogs.h"
#include "platform/screen_capture.h"
#include "platform/settings_store.h"
#include "ui/pg_file_dialog.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

// A picture whose every pixel differs from its neighbours, so turns and flips show.
std::unique_ptr<TPixelGraphic> Gradient(int w, int h) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc24);
  // Red steps by 5 per column and green by 7 per row, modulo 256, so one step either way changes
  // the colour: (1, 2) is RGB(5, 14, 3) and (2, 2) is RGB(10, 14, 4).
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g->SetPixels(x, y, RGB(x * 5 % 256, y * 7 % 256, (x + y) % 256));
  return g;
}

// A palette picture of `bits` with its pixels cycling through the palette.
std::unique_ptr<TPixelGraphic> PalettePicture(int w, int h, TBitCount bits, TPaletteIdent kind) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, bits);
  // The palette must be set before the loop, which takes PaletteCount() as its modulus. With 16
  // entries, pixel (5, 4) gets index 17 % 16 = 1.
  g->SetPaletteIdent(kind);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixelIndex(x, y, static_cast<uint32_t>((x + 3 * y) % g->PaletteCount()));
  return g;
}

// Compares pixel indices, not palettes, so two palette pictures with equal indices but different
// colours count as the same; a test that cares about the colours must compare PaletteColors too.
// Sizes are checked first, which keeps the loop inside both pictures.
bool SamePixels(const TPixelGraphic& a, const TPixelGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount())
    return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.PixelIndex(x, y) != b.PixelIndex(x, y)) return false;
  return true;
}

// The settings the editor keeps (geometry, the chosen scanner) go to a folder of the test's own.
class TSettingsFolder {
 public:
  TSettingsFolder() {
    // The path is set for the whole process, so this object has to exist before an editor that
    // reads its geometry is created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.Path().string()));
  }

 private:
  test::TTempDir dir_{"editor_settings"};
};

// An editor whose message and dialog hooks are replaced, so no modal box waits for a user. A test
// sets `dialog` or `chosenFile`, triggers a command by name through Run, and then checks the
// picture, the Undo text, the status text and the collected messages.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    editor.ShowMessage = [this](const QString& text) { messages << text; };
    // With no `dialog` set, the answer is false, which the editor takes as Cancel; an empty
    // `chosenFile` does the same for the open and save dialogs below.
    editor.RunDialog = [this](QDialog& d) { return dialog ? dialog(d) : false; };
    editor.RunFileDialog = [this](TPGOpenDialog& d) {
      if (chosenFile.empty()) return false;
      d.SetFileName(chosenFile);
      return true;
    };
    // The tests read the picture right after a command without waiting, so the view must not work
    // on a thread.
    editor.PGImage1()->SetUseThread(false);
  }

  // Hands the picture over to the view without going through Open. This does not arm Undo, so a
  // test can start from a known picture with Undo disabled.
  void Show(std::unique_ptr<TPixelGraphic> picture) {
    editor.PGImage1()->TakePixelGraphic(std::move(picture));
  }
  // Refers to the picture the view holds now. A command may change or replace it, so anything to
  // be compared across a command needs CopyPixelGraphic first.
  const TPixelGraphic& Picture() { return *editor.PGImage1()->PixelGraphic(); }
  // The asserts leave only this helper, not the calling test, so after a failure here the test's
  // later checks still run, on an unchanged picture.
  void Run(const char* command) {
    QAction* a = editor.Command(command);
    ASSERT_NE(a, nullptr) << command;
    ASSERT_TRUE(a->isEnabled()) << command;
    a->trigger();
  }

  // Must stay declared before `editor`: members are built in this order and destroyed in reverse,
  // and the editor reads its geometry when created and writes it back when destroyed, both of
  // which must happen in the test's folder.
  TSettingsFolder settings;
  TfrmAcquire editor;
  QStringList messages;
  // It stays in place for later dialogs until a test assigns another one.
  std::function<bool(QDialog&)> dialog;  // drives the next dialog the editor shows
  std::string chosenFile;                // what the open and save dialogs answer
};

// Undo goes back one step only: after two commands it brings back the rotated picture, then is
// disabled, although the rotation itself had been undoable before the flip.
TEST_F(EditorTest, UndoRestoresThePictureBeforeTheLastCommandOnly) {
  Show(Gradient(40, 30));
  EXPECT_FALSE(editor.Undo1()->isEnabled());
  EXPECT_EQ(editor.Undo1()->text(), "Undo");
  Run("Rotate90CW1");
  auto turned = editor.PGImage1()->CopyPixelGraphic();
  EXPECT_EQ(editor.Undo1()->text(), "Undo Rotate");
  Run("FlipHorizontal1");
  EXPECT_EQ(editor.Undo1()->text(), "Undo Flip Horizontal");
  EXPECT_FALSE(SamePixels(Picture(), *turned));
  Run("Undo1");
  EXPECT_TRUE(SamePixels(Picture(), *turned));
  EXPECT_FALSE(editor.Undo1()->isEnabled());
  EXPECT_EQ(editor.Undo1()->text(), "Undo");
  // The 40 x 30 picture is still turned, since only the flip was taken back.
  EXPECT_EQ(editor.StatusText(), "30 X 40");
}

TEST_F(EditorTest, RotationKeepsPaletteAndGrowsToTheBoundingBox) {
  Show(PalettePicture(40, 20, TBitCount::bc8, TPaletteIdent::pSpecial216));
  const auto original = editor.PGImage1()->CopyPixelGraphic();
  Run("Rotate90CW1");
  EXPECT_EQ(Picture().BitCount(), TBitCount::bc8);
  EXPECT_EQ(Picture().Width(), 20);
  EXPECT_EQ(Picture().Height(), 40);
  // Has to stop the test on a mismatch, because the loop below indexes both palettes up to the
  // original's count.
  ASSERT_EQ(Picture().PaletteCount(), original->PaletteCount());
  for (int i = 0; i < original->PaletteCount(); ++i)
    EXPECT_EQ(Picture().PaletteColors(i), original->PaletteColors(i));
  // Back to 40 x 20, which the size calculation for the next rotation starts from.
  Run("Undo1");
  // 45 degrees: the turned picture's bounding box, (40 + 20) / sqrt(2) on each side.
  dialog = [](QDialog& d) {
    auto& r = dynamic_cast<TfRotate&>(d);
    r.Edit()->selectAll();
    QTest::keyClicks(r.Edit(), "45");
    return true;
  };
  Run("Arbitrary1");
  for (int side : {Picture().Width(), Picture().Height()}) {
    // 60 / 1.414 is 42.4, so 42 allows for rounding down and 45 for a partly covered pixel at the
    // edges.
    EXPECT_GE(side, 42);
    EXPECT_LE(side, 45);  // whole pixels around the turned corners
  }
}

TEST_F(EditorTest, ArbitraryCounterClockwiseAndTypedCharacters) {
  Show(Gradient(30, 20));
  const auto original = editor.PGImage1()->CopyPixelGraphic();
  QString typed;
  dialog = [&](QDialog& d) {
    auto& r = dynamic_cast<TfRotate&>(d);
    EXPECT_EQ(r.windowTitle(), "fRotate");
    EXPECT_EQ(r.Edit()->text(), "0");
    r.Edit()->selectAll();
    // The edit keeps digits only: x and the minus sign vanish, leaving 90. Had the Backspace below
    // worked, the text would be 9.
    QTest::keyClicks(r.Edit(), "9x-0");
    QTest::keyClick(r.Edit(), Qt::Key_Backspace);  // dropped too
    typed = r.Edit()->text();
    r.CounterClockwise()->click();
    return true;
  };
  Run("Arbitrary1");
  EXPECT_EQ(typed, "90");
  // 90 degrees counter-clockwise must match 270 clockwise, the direction RotatedImage is given
  // here.
  EXPECT_TRUE(SamePixels(Picture(), *RotatedImage(*original, 270)));
  // An empty angle: the number message, the picture unchanged.
  dialog = [](QDialog& d) {
    dynamic_cast<TfRotate&>(d).Edit()->clear();
    return true;
  };
  auto before = editor.PGImage1()->CopyPixelGraphic();
  Run("Arbitrary1");
  // The empty text itself appears between the quotes of the message, and the command ends without
  // touching the picture.
  EXPECT_EQ(messages.back(), "'' is not a valid integer value");
  EXPECT_TRUE(SamePixels(Picture(), *before));
}

TEST_F(EditorTest, CropToADraggedSelectionKeepsThePalette) {
  Show(PalettePicture(60, 40, TBitCount::bc4, TPaletteIdent::pSys16));
  editor.resize(400, 300);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  // Without a selection the command is still enabled; it answers with a message and leaves Undo
  // unarmed.
  Run("Crop1");
  EXPECT_EQ(messages.value(0), "You need to select an area first");
  EXPECT_FALSE(editor.Undo1()->isEnabled());

  const auto original = editor.PGImage1()->CopyPixelGraphic();
  editor.Command("tbSelect")->trigger();
  TPicBox* box = editor.PGImage1()->PicBox();
  // Both ends of the drag belong to the selection: from 10 to 29 is 29 - 10 + 1 = 20 columns, and
  // from 5 to 24 is 20 rows. The select tool has to be on before the press.
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 5));
  QTest::mouseMove(box, QPoint(20, 15));
  QTest::mouseMove(box, QPoint(29, 24));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(29, 24));
  ASSERT_TRUE(editor.PGImage1()->Selection());
  Run("Crop1");
  EXPECT_FALSE(editor.PGImage1()->Selection());
  ASSERT_EQ(Picture().Width(), 20);
  ASSERT_EQ(Picture().Height(), 20);
  EXPECT_EQ(Picture().BitCount(), TBitCount::bc4);
  EXPECT_EQ(Picture().PaletteIdent(), TPaletteIdent::pSys16);
  // Compares indices rather than colours, so a crop that remapped the pixels to other palette
  // entries would fail even if it looked the same. The offsets 10 and 5 are the point where the
  // drag began.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(Picture().PixelIndex(x, y), original->PixelIndex(x + 10, y + 5));
  EXPECT_EQ(editor.Undo1()->text(), "Undo Crop");
}

TEST_F(EditorTest, ResizeWithConstrainedProportions) {
  Show(Gradient(640, 480));
  QString height;
  dialog = [&](QDialog& d) {
    auto& r = dynamic_cast<TfrmResize&>(d);
    EXPECT_EQ(r.WidthEdit()->text(), "640");
    r.WidthEdit()->selectAll();
    // The letter is dropped, giving 320. The height follows only when the edit reports that
    // editing finished: 480 * 320 / 640 = 240, which is why it is read after the signal.
    QTest::keyClicks(r.WidthEdit(), "32a0");
    emit r.WidthEdit()->editingFinished();  // the user leaves the edit
    height = r.HeightEdit()->text();
    return true;
  };
  Run("Resize1");
  EXPECT_EQ(height, "240");
  EXPECT_EQ(Picture().Width(), 320);
  EXPECT_EQ(Picture().Height(), 240);
  EXPECT_EQ(Picture().BitCount(), TBitCount::bc24);
  EXPECT_EQ(editor.StatusText(), "320 X 240");
}

TEST_F(EditorTest, FiltersKeepOrChangeTheBitCount) {
  dialog = [](QDialog&) { return true; };  // OK with the dialog's values
  struct Case {
    const char* command;
    TBitCount bits;
    const char* undo;
  } cases[] = {
      {"Sharpen1", TBitCount::bc24, "Undo Sharpen"},
      {"Negative1", TBitCount::bc8, "Undo Negative"},
      {"Greyscale1", TBitCount::bc8, "Undo Greyscale"},
      {"Posterize1", TBitCount::bc4, "Undo Posterize"},
      {"PencilDrawing1", TBitCount::bc24, "Undo Pencil Draw"},
      {"Emboss1", TBitCount::bc24, "Undo Emboss"},
      {"Bevel1", TBitCount::bc24, "Undo 3D Bevel"},
  };
  // Each case starts from a fresh 8-bit picture, so the expected depth shows what the filter
  // itself does: Negative stays at 8 bits, Sharpen goes up to 24 and Posterize down to 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Show(PalettePicture(30, 20, TBitCount::bc8, TPaletteIdent::pSpecial216));
    const auto before = editor.PGImage1()->CopyPixelGraphic();
    Run(c.command);
    EXPECT_EQ(Picture().BitCount(), c.bits);
    EXPECT_EQ(editor.Undo1()->text(), c.undo);
    Run("Undo1");
    EXPECT_TRUE(SamePixels(Picture(), *before));
  }
  // Cancel changes nothing and keeps Undo as it was.
  dialog = [](QDialog&) { return false; };
  // The last Undo1 in the loop left Undo disabled, so it would be enabled here only if the
  // cancelled Blur had armed it.
  Show(Gradient(10, 10));
  Run("Blur1");
  EXPECT_FALSE(editor.Undo1()->isEnabled());
}

TEST_F(EditorTest, EffectWithItsDialogAmount) {
  Show(Gradient(25, 25));
  int shown = 0;
  // Effects have a hook of their own, which also receives the picture and the kind of effect, so
  // `dialog` plays no part here.
  editor.RunEffectsDialog = [&](TfrmNewEFX& d, const TPixelGraphic&, TEfxKind kind) {
    ++shown;
    EXPECT_EQ(kind, TEfxKind::Mosaic);
    d.findChild<QSlider*>()->setValue(10);
    return true;
  };
  Run("Mosaic1");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(editor.Undo1()->text(), "Undo Mosaic");
  // Blocks of 10 x 10 filled with one colour.
  EXPECT_EQ(Picture().Pixels(0, 0), Picture().Pixels(9, 9));
  // (9, 9) is the last pixel of the first block and (10, 10) the first of the next one along the
  // diagonal. Blocks of 9 would fail the check above, blocks of 11 this one.
  EXPECT_NE(Picture().Pixels(9, 9), Picture().Pixels(10, 10));
}

TEST_F(EditorTest, BorderAndColorResolutionDialogs) {
  Show(Gradient(40, 40));
  dialog = [](QDialog& d) {
    auto& b = dynamic_cast<TfrmBorder&>(d);
    EXPECT_EQ(b.WidthEdit()->text(), "20");
    b.WidthEdit()->setText("5");
    b.ChooseColor = [](const QColor&) { return QColor(255, 0, 0); };
    b.ColorSwatch()->click();
    return true;
  };
  Run("AddBorder1");
  // The edge fades into the colour over the width.
  const auto framed = editor.PGImage1()->CopyPixelGraphic();
  // Brings the original back so that Picture() can be compared with the framed copy. The border is
  // painted over the edge and does not enlarge the picture, so the same coordinates match.
  Run("Undo1");
  // With a width of 5, column 0 has the full colour, column 2 a mixture, and column 20 lies beyond
  // the fade and is unchanged.
  EXPECT_EQ(framed->Pixels(0, 20), RGB(255, 0, 0));
  EXPECT_NE(framed->Pixels(2, 20), RGB(255, 0, 0));
  EXPECT_EQ(framed->Pixels(20, 20), Picture().Pixels(20, 20));
  EXPECT_EQ(editor.Undo1()->text(), "Undo");

  // Starts as true so that the check after the command also fails if the dialog was never shown.
  bool okWithOne = true;
  dialog = [&](QDialog& d) {
    auto& c = dynamic_cast<TfrmColorRez&>(d);
    EXPECT_TRUE(c.BitsRadio(3)->isChecked());
    // One colour is too few and disables OK; the value goes back to 16 before the dialog is
    // accepted.
    c.Colors16()->setText("1");
    okWithOne = c.OKButton()->isEnabled();
    c.Colors16()->setText("16");
    c.Choice(1, 3)->click();  // "System 16" picks 4 bits
    EXPECT_TRUE(c.BitsRadio(1)->isChecked());
    return true;
  };
  Run("ColorResolution1");
  EXPECT_FALSE(okWithOne);
  EXPECT_EQ(Picture().BitCount(), TBitCount::bc4);
  EXPECT_EQ(Picture().PaletteIdent(), TPaletteIdent::pSys16);
  EXPECT_EQ(editor.Undo1()->text(), "Undo Color Resolution");
}

TEST_F(EditorTest, ZoomClicksStopAtTheLimits) {
  Show(Gradient(20, 20));
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  editor.Command("tbZoom")->trigger();
  ASSERT_TRUE(editor.Command("tbZoom")->isChecked());
  // Twenty clicks are more than the range needs, so the last ones meet the limit: left clicks
  // enlarge up to exactly 3, right clicks shrink.
  for (int i = 0; i < 20; ++i) QTest::mouseClick(editor.PGImage1()->PicBox(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(static_cast<double>(editor.PGImage1()->ZoomFactor()), 3.0);
  for (int i = 0; i < 20; ++i) QTest::mouseClick(editor.PGImage1()->PicBox(), Qt::RightButton);
  // The lower limit is checked as a range, since the step that reaches 0.3 may land below it, but
  // zooming must not go on to 0.1.
  EXPECT_LE(static_cast<double>(editor.PGImage1()->ZoomFactor()), 0.3);
  EXPECT_GT(static_cast<double>(editor.PGImage1()->ZoomFactor()), 0.1);
  // The pointer tool ends zooming; clicks then do nothing.
  editor.Command("tbPointer")->trigger();
  const long double z = editor.PGImage1()->ZoomFactor();
  QTest::mouseClick(editor.PGImage1()->PicBox(), Qt::LeftButton);
  EXPECT_EQ(editor.PGImage1()->ZoomFactor(), z);
}

TEST_F(EditorTest, OpenSaveAndExportGIF) {
  test::TTempDir dir("editor_files");
  test::WritePicture(dir / "photo.bmp", 640, 480);
  EXPECT_FALSE(editor.Command("Crop1")->isEnabled());  // nothing to edit yet
  chosenFile = dir / "photo.bmp";
  Run("Open1");
  EXPECT_EQ(editor.StatusText(), "640 X 480");
  EXPECT_TRUE(editor.Command("Crop1")->isEnabled());
  EXPECT_EQ(editor.SaveDialog().FileName(), dir / "photo.bmp");

  chosenFile = dir / "copy.png";
  Run("SaveAs1");
  TPixelGraphic saved;
  saved.LoadFromFile(dir / "copy.png");
  EXPECT_EQ(saved.Width(), 640);

  // The GIF export shows its file dialog through RunDialog, not RunFileDialog, so the name is
  // chosen here and `chosenFile` is not used.
  dialog = [&](QDialog& d) {
    auto& f = dynamic_cast<QFileDialog&>(d);
    EXPECT_EQ(f.windowTitle(), "GIF89a Export");
    f.selectFile(QString::fromStdString(dir / "photo.gif"));
    return true;
  };
  int changed = 0;
  // Set only after Save As, so the count of 1 below belongs to the export alone.
  editor.FilesChanged = [&] { ++changed; };
  Run("ExportasGIF89a1");
  EXPECT_EQ(messages.value(0), "GIF images can only have 256 colors. I will optimize the colors...");
  TPixelGraphic gif;
  gif.LoadFromFile(dir / "photo.gif");
  EXPECT_EQ(gif.Width(), 640);
  EXPECT_EQ(gif.BitCount(), TBitCount::bc8);
  EXPECT_EQ(changed, 1);
}

TEST_F(EditorTest, DropsFromAListOfOneSelectedFile) {
  test::TTempDir dir("editor_drops");
  test::WritePicture(dir / "photo.JPG", 32, 24);
  test::WritePicture(dir / "photo.jpeg", 16, 12);
  QListWidget list;
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  list.addItem("one");
  list.addItem("two");
  auto drop = [&](const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    editor.DropFile(&list, data);
  };
  list.item(0)->setSelected(true);
  drop(dir / "photo.jpeg");
  // The spelling .jpeg is refused with a message, while .JPG below is accepted, so upper case is
  // no obstacle.
  EXPECT_EQ(messages.value(0), QString::fromStdString("Can't edit " + (dir / "photo.jpeg")));
  EXPECT_TRUE(editor.PGImage1()->IsEmpty());
  drop(dir / "photo.JPG");
  EXPECT_EQ(editor.StatusText(), "32 X 24");
  // Two selected items, or a source that is no list: nothing happens.
  list.item(1)->setSelected(true);
  // Cleared so that the check below shows that neither ignored drop adds a message, not even the
  // "Can't edit" one this file would otherwise cause.
  messages.clear();
  drop(dir / "photo.jpeg");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "photo.jpeg"))});
  editor.DropFile(nullptr, data);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(editor.StatusText(), "32 X 24");
}

TEST_F(EditorTest, ScreenCaptureShowsTheScreenOrNothing) {
  // The source is global to the program, so it is put back at the end for the tests that follow.
  const auto saved = ScreenPixelSource;
  ScreenPixelSource = [] {
    QImage screen(64, 48, QImage::Format_RGB32);
    screen.fill(QColor(10, 20, 30));
    return screen;
  };
  editor.Command("tbCapture")->trigger();
  EXPECT_EQ(editor.StatusText(), "64 X 48");
  EXPECT_EQ(Picture().Pixels(5, 5), RGB(10, 20, 30));
  EXPECT_FALSE(editor.Undo1()->isEnabled());  // capture keeps no undo copy
  // A null image stands for a failed capture: the earlier picture stays and no message appears.
  ScreenPixelSource = [] { return QImage(); };
  editor.Command("tbCapture")->trigger();
  EXPECT_EQ(editor.StatusText(), "64 X 48");
  EXPECT_TRUE(messages.isEmpty());
  ScreenPixelSource = saved;
}

TEST(EditorWindow, GeometryComesFromTheSettingsAndGoesBack) {
  TSettingsFolder settings;
  {
    // The inner block ends this editor's life, and that is what writes the geometry to the
    // settings read below.
    TfrmAcquire editor;
    EXPECT_EQ(editor.geometry(), QRect(50, 50, 600, 400));  // the defaults
    EXPECT_EQ(editor.windowTitle(), "Orvella Image Editor");
    EXPECT_TRUE(editor.windowFlags() & Qt::WindowStaysOnTopHint);
    editor.setGeometry(120, 90, 700, 500);
  }
  EXPECT_EQ(ReadSetting("AcquireLeft", ""), "120");
  EXPECT_EQ(ReadSetting("AcquireHeight", ""), "500");
  WriteSetting("AcquireWidth", "wide");  // not a number: its default
  TfrmAcquire editor;
  // Only the faulty width falls back to its default of 600; left, top and height keep the saved
  // values.
  EXPECT_EQ(editor.geometry(), QRect(120, 90, 600, 500));
}

TEST(ScreenPicture, DepthDecidesTheFormat) {
  QImage screen(8, 8, QImage::Format_RGB32);
  screen.fill(QColor(200, 40, 40));
  struct Case {
    int depth;
    TBitCount bits;
  } cases[] = {{4, TBitCount::bc4}, {8, TBitCount::bc8}, {24, TBitCount::bc24}, {32, TBitCount::bc24}};
  // 32-bit screens give 24-bit pictures, as there is no separate format for them here.
  for (const Case& c : cases) {
    const auto picture = PictureOfScreen(screen, c.depth);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->BitCount(), c.bits) << c.depth;
    EXPECT_EQ(picture->Width(), 8);
  }
  EXPECT_EQ(PictureOfScreen(QImage(), 24), nullptr);
}

// Scanning through SANE's test backend: what the settings pick lands in the editor; Cancel
// leaves no picture and says nothing. SANE reads its configuration folder once per process.
TEST_F(EditorTest, AcquiredPicturesLandInTheEditor) {
  test::KeepTestBackendLoaded();
  static const test::TTempDir sane("editor_sane");
  test::WriteSaneTestConfig(sane.Path(), {});
  test::TScopedEnv config("SANE_CONFIG_DIR", sane.Path().string());
  // The answer about a scanner's presence is remembered, so it is reset once the test
  // configuration is in place, and again at the end so that later tests do not inherit it.
  ResetScannerPresenceForTests();
  ASSERT_TRUE(TWAIN_IsPresent());
  EXPECT_FALSE(editor.Command("Acquire1")->isEnabled());  // until the program asked
  editor.SetScannerPresent(true);
  QStringList scannerMessages;
  const auto previousMessages = SetTwainMessageHook(
      [&](const QString&, const QString& text) { scannerMessages << text; });
  struct Case {
    const char* mode;
    bool accept;
    TBitCount bits;
  } cases[] = {{"Color", true, TBitCount::bc24}, {"Gray", true, TBitCount::bc8},
               {"Color", false, TBitCount::bc24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.accept ? "" : ", cancelled"));
    // Empties the editor, so that after the cancelled case an empty view proves no picture
    // arrived, rather than showing the one from the case before.
    editor.PGImage1()->TakePixelGraphic(nullptr);
    const auto previousDialogs = SetScannerDialogHook([&](QDialog& d) {
      // The hook sees other scanner dialogs as well; those are left alone, and only the options
      // dialog is filled in and closed.
      if (d.objectName() != "ScannerOptionsDialog") return;
      auto* mode = d.findChild<QComboBox*>("mode");
      if (mode != nullptr) mode->setCurrentIndex(mode->findText(c.mode));
      for (auto [name, value] : {std::pair{"resolution", 25.0}, {"tl-x", 0.0}, {"tl-y", 0.0},
                                 {"br-x", 40.0}, {"br-y", 20.0}})
        if (auto* spin = d.findChild<QDoubleSpinBox*>(name)) spin->setValue(value);
      c.accept ? d.accept() : d.reject();
    });
    Run("Acquire1");
    // Put back before the next round, because the hook refers to this round's `c`.
    SetScannerDialogHook(previousDialogs);
    if (!c.accept) {
      EXPECT_TRUE(editor.PGImage1()->IsEmpty());
      continue;
    }
    ASSERT_FALSE(editor.PGImage1()->IsEmpty());
    // The area is 40 x 20 mm at 25 dots per inch: 40 / 25.4 * 25 = 39.4 and 20 / 25.4 * 25 = 19.7,
    // both cut to whole pixels.
    EXPECT_EQ(editor.StatusText(), "39 X 19");
    EXPECT_EQ(Picture().BitCount(), c.bits);
  }
  EXPECT_TRUE(scannerMessages.isEmpty()) << scannerMessages.join("; ").toStdString();
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
  // The hook writes to the local `scannerMessages`, so it must not outlive this test.
  SetTwainMessageHook(previousMessages);
  ResetScannerPresenceForTests();
}

}  // namespace
}  // namespace orv
