// The contact-sheet creator and its options window driven as a user drives them: files dropped
// from a list, the sheet generated with the button, saved through the save dialog (replaced by a
// hook that picks the name) and read back; the list's menu, the options and their checks.
#include "tools/ui/contact_sheet_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/test_util.h"
#include "engine/pixel_graphic.h"
#include "tools/contact_sheet.h"
#include "tools/ui/contact_sheet_options.h"
#include "tools/ui/thumb_viewer.h"
#include "tools/ui/thumbnail_explorer.h"
#include "ui/file_properties.h"
#include "ui/pg_file_dialog.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Writes a picture of one colour, so any pixel of its thumbnail can be compared exactly. The
// colour is set first because Clear() fills the area with the background colour.
void WriteSolid(const std::string& file, int w, int h, TColor color) {
  TPixelGraphic g;
  g.SetBackGroundColor(color);
  g.SetSize(w, h, TBitCount::bc24);
  g.Clear();
  g.SaveToFile(file);
}

// A list view with every item selected, as a drag from the program's lists starts.
class TSourceList {
 public:
  // Fills the list and the mime data with the same paths. The result points to a member, so this
  // object keeps it and the next call overwrites it.
  QMimeData* Mime(const std::vector<std::string>& paths) {
    list_.clear();
    QList<QUrl> urls;
    for (const std::string& p : paths) {
      list_.addItem(Q(p));
      urls << QUrl::fromLocalFile(Q(p));
    }
    list_.selectAll();
    mime_.setUrls(urls);
    return &mime_;
  }
  // Open to the tests because a drop needs the list itself as its source.
  QListWidget list_;
  QMimeData mime_;
};

// Test bed for the sheet creator and its options window. The hooks set in the constructor log
// messages, dialogs and viewed files and answer for the user, so nothing waits for input.
class ContactSheetWindowTest : public ::testing::Test {
 protected:
  ContactSheetWindowTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(settings_.Path().string()));
    win.ShowMessage = [this](const QString& m) { messages << m; };
    win.RunDialog = [this](QDialog& d) {
      // The file properties dialog is logged by the file it shows, any other dialog as "?".
      // Returning true counts as OK.
      auto* properties = dynamic_cast<TfrmFileProp*>(&d);
      dialogs.push_back(properties != nullptr ? properties->FileName() : "?");
      return true;
    };
    win.RunFileDialog = [this](TPGOpenDialog& d) {
      // Counted before the check for a name, so a cancelled dialog is counted as well.
      ++fileDialogs;
      if (saveAs.empty()) return false;
      d.SetFileName(saveAs);
      return true;
    };
    win.OpenViewer = [this](const std::string& path) { viewed.push_back(path); };
    // The options window has its own message hook; both feed one list, so a test sees the messages
    // in the order they came.
    win.OptionsWindow().ShowMessage = [this](const QString& m) { messages << m; };
    // The tests read the sheet's pixels straight after a command, with no wait in between, so the
    // image control's thread is switched off.
    win.PGImage1()->SetUseThread(false);
  }

  void Drop(const std::vector<std::string>& paths) {
    win.DropFiles(&source.list_, *source.Mime(paths));
  }
  // A real mouse click, which a disabled button would ignore. The ASSERT ends only this helper,
  // not the calling test.
  void Click(const char* button) {
    QToolButton* b = win.Button(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  QAction* Command(const char* name) {
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    QAction* a = win.Command(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Sets the current row and marks it selected, since the menu enables its item commands by the
  // selection.
  void SelectRow(int row) {
    win.ListBox1()->setCurrentRow(row);
    win.ListBox1()->item(row)->setSelected(true);
  }
  TfrmThumbOrvOptions& Options() { return win.OptionsWindow(); }
  // Finds a control of the options window by its type and object name, at any depth. A name that
  // fits but has another type gives null and fails here.
  template <class T>
  T* OptionControl(const char* name) {
    T* c = Options().findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Plain options: the pictures show exactly, nothing drawn round them.
  void PlainOptions() {
    // Size 96, six columns and gaps of 20 and 30 stay at their defaults; the pixel positions in
    // the tests rest on them.
    TContactSheetOptions o;
    o.autoSharpen = false;
    o.addBorder = false;
    o.dropShadow = false;
    o.includeFileNames = false;
    Options().SetOptions(o);
  }

  // Declared before win, so the folders are there while the window lives and go away after it.
  test::TTempDir settings_{"sheet_settings"};
  test::TTempDir dir{"sheet_window"};
  TSourceList source;
  TfrmThumbEdit win;
  QStringList messages;
  std::vector<std::string> dialogs, viewed;
  // The name the save dialog will give; empty means the user cancels.
  std::string saveAs;
  int fileDialogs = 0;
};

TEST_F(ContactSheetWindowTest, BuiltAsDescribed) {
  EXPECT_EQ(win.windowTitle(), "ThumbOrv Creator");
  EXPECT_TRUE(win.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(win.PanelText(1), "Drag and drop files from the Thumbnail Explorer");
  EXPECT_EQ(win.ListBox1()->width(), 160);
  EXPECT_EQ(win.ListBox1()->palette().color(QPalette::Base), QColor(0xFE, 0xFF, 0xE6));
  EXPECT_TRUE(win.PGImage1()->Center());
  EXPECT_EQ(win.PGImage1()->Stretch(), TStretch::sNeverKAR);
  EXPECT_EQ(win.Button("SpeedButton1")->toolTip(), "Save to File...");
  EXPECT_EQ(win.Button("sbKAR")->toolTip(), "Stretch To Fit");
  EXPECT_EQ(win.Button("SpeedButton2")->toolTip(), "Options");
  EXPECT_EQ(win.Button("btnMakeThumbOrv")->text(), "Generate ThumbOrv");
  for (const char* name : {"GenerateThumbOrv1", "SaveAs1", "Close1", "View1", "ImageProperties1",
                           "Deletecurrentitem1", "ClearAllItems1"})
    EXPECT_NE(win.Command(name), nullptr) << name;
  const TPGSaveDialog& save = win.SaveDialog();
  EXPECT_EQ(save.windowTitle(), "Save ThumbOrv");
  EXPECT_EQ(save.StretchMode(), TStretchMode::smFast);
  // The order counts: a name typed without an extension gets that of the chosen filter, and the
  // first, BMP, is chosen at the start.
  EXPECT_EQ(
      save.nameFilters(),
      (QStringList{"BMP - Bitmap (*.bmp)", "JPG - JPEG (JFIF compliant) (*.jpg)",
                   "PBM - Portable Bitmap (*.pbm)", "PGM - Portable Graymap (*.pgm)",
                   "PNG - Portable Network Graphics (*.png)", "PPM - Portable Pixelmap (*.ppm)",
                   "TGA - Truevision Targa (*.tga)", "TIF - Tagged Image File Format (*.tif)"}));
}

// Only the nine listed types are taken, by their upper-cased extension.
TEST_F(ContactSheetWindowTest, DropsAddTheListedTypesOnly) {
  // Three of seven are taken, in the order dropped. Spellings such as .jpeg and .tiff are refused,
  // and the files need not exist for the drop.
  Drop({dir / "a.JPG", dir / "b.jpeg", dir / "c.tiff", dir / "d.png", dir / "e.txt", dir / "f.Wmf",
        dir / "noext"});
  EXPECT_EQ(win.Files(), (std::vector<std::string>{dir / "a.JPG", dir / "d.png", dir / "f.Wmf"}));
  Drop({dir / "g.gif"});
  // A second drop adds to the list: three and one make four.
  EXPECT_EQ(win.Files().size(), 4u);
  win.DropFiles(nullptr, *source.Mime({dir / "h.bmp"}));  // not from a list
  EXPECT_EQ(win.Files().size(), 4u);
  // A drag that does not come from a list is refused over the list.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Q(dir / "i.bmp"))});
  // An event made by hand has no source widget, which is what a drag from outside the program
  // looks like. It goes to the viewport, where an item view gets its drag events.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(win.ListBox1()->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ContactSheetWindowTest, GenerateWithoutFilesTells) {
  Click("btnMakeThumbOrv");
  // The message comes and no empty sheet is made.
  EXPECT_EQ(messages, QStringList{"You must drag some images into the listbox first!"});
  EXPECT_TRUE(win.PGImage1()->IsEmpty());
}

// The whole road: drop, generate, save through the dialog, read the file back.
TEST_F(ContactSheetWindowTest, DropGenerateSaveAndReadBack) {
  WriteSolid(dir / "wide.bmp", 300, 150, RGB(0, 0, 255));
  WriteSolid(dir / "tall.png", 50, 100, RGB(0, 255, 0));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // sheet is made. The file starts like a bitmap but has no usable header.
  std::ofstream(dir / "broken.bmp") << "BM broken";
  PlainOptions();
  Drop({dir / "wide.bmp", dir / "broken.bmp", dir / "tall.png"});
  Click("btnMakeThumbOrv");
  EXPECT_EQ(messages, QStringList{"Error loading file " + Q(dir / "broken.bmp")});
  // Width: 20 + 6 x (96 + 20) = 716, with all six columns counted although three files were
  // dropped. Height: one row of 96 and 2 x 30 = 156.
  EXPECT_EQ(win.PanelText(0), "ThumbOrv size : 716 X 156");
  // The count includes the file that failed to load.
  EXPECT_EQ(win.PanelText(1), "Processing 3 of 3");
  const TPixelGraphic* sheet = win.PGImage1()->PixelGraphic();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Width(), 716);
  ASSERT_EQ(sheet->Height(), 156);
  // 300 x 150 shrinks to 96 x 48. The cell spans y = 20 to 115, so a picture on its bottom edge
  // starts at 116 - 48 = 68, and row 67 is still background.
  EXPECT_EQ(sheet->Pixels(20, 68), RGB(0, 0, 255));  // cell 0: 96 x 48 on the bottom edge
  EXPECT_EQ(sheet->Pixels(20, 67), RGB(255, 255, 255));
  // Cell 2 starts at 20 + 2 x 116 = 252. The green picture being here, and not in cell 1, shows
  // that the broken file keeps its cell empty. 50 x 100 shrinks to 48 x 96, centred by (96 - 48) /
  // 2 = 24.
  EXPECT_EQ(sheet->Pixels(252 + 24, 20), RGB(0, 255, 0));  // cell 2: 48 x 96, x offset 24
  EXPECT_EQ(sheet->Pixels(252 + 23, 20), RGB(255, 255, 255));

  // A name without an extension gets the chosen type's (BMP, the first).
  messages.clear();
  saveAs = dir / "sheet";
  Click("SpeedButton1");
  EXPECT_EQ(fileDialogs, 1);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  TPixelGraphic back;
  back.LoadFromFile(dir / "sheet.bmp");
  // A bitmap loses nothing, so the whole pixel store is compared, not just samples.
  EXPECT_EQ(test::StorageOf(back), test::StorageOf(*sheet));
  // The menu's "Save As..." with a PNG name.
  saveAs = dir / "again.png";
  Command("SaveAs1")->trigger();
  back.LoadFromFile(dir / "again.png");
  EXPECT_EQ(back.Width(), 716);
  EXPECT_EQ(back.Pixels(20, 68), RGB(0, 0, 255));
  // A cancelled dialog writes nothing.
  saveAs.clear();
  Command("SaveAs1")->trigger();
  // Three dialogs: the button's, the menu's and the cancelled one.
  EXPECT_EQ(fileDialogs, 3);
}

TEST_F(ContactSheetWindowTest, SavingWithoutASheetTells) {
  // A name is ready, so if the dialog did open, the file would be written and the last check would
  // fail.
  saveAs = dir / "nothing.bmp";
  Click("SpeedButton1");
  EXPECT_EQ(messages, QStringList{"PixelGraphic is empty"});
  EXPECT_EQ(fileDialogs, 0);
  EXPECT_FALSE(fs::exists(dir / "nothing.bmp"));
}

// Captions, title and shadow go through the real text painter and the options window.
TEST_F(ContactSheetWindowTest, OptionsShapeTheSheet) {
  WriteSolid(dir / "a.bmp", 40, 40, RGB(0, 0, 255));
  Drop({dir / "a.bmp"});
  OptionControl<QCheckBox>("cbAutoSharpen")->setChecked(false);
  OptionControl<QCheckBox>("cbTitle")->setChecked(true);
  OptionControl<QLineEdit>("eTitle")->setText("Holiday");
  OptionControl<QSpinBox>("udCols")->setValue(2);
  // Stands in for the colour dialog; the button clicked below takes this green as the caption
  // colour.
  Options().PickColor = [](TColor) { return std::optional<TColor>(RGB(0, 128, 0)); };
  win.show();
  Click("SpeedButton2");
  // The options window must be on screen before the mouse click is sent to its colour button.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Options()));
  QTest::mouseClick(OptionControl<QPushButton>("cbtnFontColor"), Qt::LeftButton);
  Command("GenerateThumbOrv1")->trigger();
  const TPixelGraphic* sheet = win.PGImage1()->PixelGraphic();
  ASSERT_NE(sheet, nullptr);
  // Two columns: 20 + 2 x 96 + 40 = 252.
  EXPECT_EQ(sheet->Width(), 20 + 96 * 2 + 40);
  // One row without a title is 96 + 60 = 156 high, so what is left over is the title's band.
  // Everything below it moves down by th.
  const int th = sheet->Height() - (96 + 60);
  EXPECT_GT(th, 30);  // 1.4 x the height of a 24 pt line
  // The border ring, the shadow, the red title and the green caption.
  EXPECT_EQ(sheet->Pixels(20, th + 20), kSheetRed);
  // The cell ends at y = th + 20 + 96 = th + 116, so this is the first row under it, where the
  // shadow shows.
  EXPECT_EQ(sheet->Pixels(26, th + 116), Gray(127));
  bool title = false, caption = false;
  // Stops at th because the border, which starts at th + 20, has the same red and would be taken
  // for the title.
  for (int y = 20; y < th; ++y)
    for (int x = 0; x < sheet->Width(); ++x)
      title = title || sheet->Pixels(x, y) == kSheetRed;
  // Small antialiased text has few pixels of the pure colour: any clearly green one counts.
  for (int y = th + 120; y < th + 140; ++y) {
    for (int x = 10; x < 126; ++x) {
      const TColor c = sheet->Pixels(x, y);
      caption = caption || (GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40);
    }
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(caption);
}

// Item commands only with a selected entry; Delete, Clear All, the viewer and the properties.
TEST_F(ContactSheetWindowTest, ListMenu) {
  WriteSolid(dir / "a.bmp", 40, 40, RGB(0, 0, 255));
  WriteSolid(dir / "b.bmp", 40, 40, RGB(0, 255, 0));
  // The menu sets the state of its commands when it is about to open, so the signal is sent by
  // hand before they are read. The order is view, properties, delete, clear all.
  auto enabled = [&] {
    emit win.PopupMenu1()->aboutToShow();
    return std::vector<bool>{
        Command("View1")->isEnabled(), Command("ImageProperties1")->isEnabled(),
        Command("Deletecurrentitem1")->isEnabled(), Command("ClearAllItems1")->isEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true}));
  Drop({dir / "a.bmp", dir / "b.bmp"});
  // Dropping files selects none of them, so only Clear All stays enabled, as it does for an empty
  // list.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true}));
  SelectRow(1);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));

  Command("View1")->trigger();
  Command("ImageProperties1")->trigger();
  EXPECT_EQ(viewed, std::vector<std::string>{dir / "b.bmp"});
  EXPECT_EQ(dialogs, std::vector<std::string>{dir / "b.bmp"});
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  // The row's place is measured only after the window is exposed, when the list has been laid out.
  const QRect row0 = win.ListBox1()->visualItemRect(win.ListBox1()->item(0));
  // A click that selects the row, then the double click on it.
  QWidget* rows = win.ListBox1()->viewport();
  QTest::mouseClick(rows, Qt::LeftButton, {}, row0.center());
  // Built by hand and sent at once to the viewport, on the row just clicked, so the viewer has
  // been asked for when sendEvent returns.
  QMouseEvent twice(QEvent::MouseButtonDblClick, row0.center(), rows->mapToGlobal(row0.center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(rows, &twice);
  EXPECT_EQ(viewed, (std::vector<std::string>{dir / "b.bmp", dir / "a.bmp"}));

  SelectRow(0);
  Command("Deletecurrentitem1")->trigger();
  EXPECT_EQ(win.Files(), std::vector<std::string>{dir / "b.bmp"});

  // Clear All empties the list and clears the sheet to its background.
  PlainOptions();
  // Starts from the plain options just set and changes only the background, to a colour that a
  // plain white sheet could not match.
  TContactSheetOptions o = Options().Options();
  o.backgroundColor = RGB(10, 20, 30);
  Options().SetOptions(o);
  Click("btnMakeThumbOrv");
  ASSERT_FALSE(win.PGImage1()->IsEmpty());
  Command("ClearAllItems1")->trigger();
  EXPECT_TRUE(win.Files().empty());
  const TPixelGraphic* sheet = win.PGImage1()->PixelGraphic();
  // The sheet stays as an object after Clear All; it is painted over, not removed. Every seventh
  // pixel each way is enough to see that no picture is left.
  ASSERT_NE(sheet, nullptr);
  for (int y = 0; y < sheet->Height(); y += 7)
    for (int x = 0; x < sheet->Width(); x += 7)
      ASSERT_EQ(sheet->Pixels(x, y), RGB(10, 20, 30)) << x << "," << y;
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true}));
}

// The default viewer belongs to the thumbnail explorer the main window names.
TEST_F(ContactSheetWindowTest, ViewerBelongsToTheExplorer) {
  WriteSolid(dir / "a.bmp", 40, 30, RGB(0, 0, 255));
  // A second creator, because the fixture's win has its viewer hook replaced and would open no
  // window.
  TfrmThumbEdit creator;
  // Declared after the creator and so destroyed first, together with the viewer, which is its
  // child.
  QWidget explorer;
  creator.ThumbnailExplorer = [&] { return &explorer; };
  creator.DropFiles(&source.list_, *source.Mime({dir / "a.bmp"}));
  creator.ListBox1()->setCurrentRow(0);
  creator.Command("View1")->trigger();
  // Looking under the explorer and not under the creator is the point: it shows which window owns
  // the viewer.
  auto* viewer = dynamic_cast<TfrmThumbOrv*>(explorer.findChild<QWidget*>("frmThumbOrv"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), Q(dir / "a.bmp"));
  EXPECT_EQ(viewer->PGImage1()->ImageWidth(), 40);
  EXPECT_TRUE(viewer->isVisible());
  viewer->close();
}

TEST_F(ContactSheetWindowTest, StretchToFitAndTheOptionsWindow) {
  QToolButton* fit = win.Button("sbKAR");
  QTest::mouseClick(fit, Qt::LeftButton);
  EXPECT_TRUE(fit->isChecked());
  // The pressed button makes the image fill the control; released, it goes back to the mode the
  // window starts with.
  EXPECT_EQ(win.PGImage1()->Stretch(), TStretch::sAlwaysKAR);
  QTest::mouseClick(fit, Qt::LeftButton);
  EXPECT_EQ(win.PGImage1()->Stretch(), TStretch::sNeverKAR);

  win.show();
  Click("SpeedButton2");
  EXPECT_TRUE(Options().isVisible());
  EXPECT_EQ(Options().windowTitle(), "ThumbOrv Options");
  win.hide();
  // Hiding the creator must take its options window along, as that is a window of its own.
  EXPECT_FALSE(Options().isVisible());
}

// The explorer does not know the creator; its button only calls a hook, which the main window can
// connect.
TEST_F(ContactSheetWindowTest, TheExplorersButtonShowsTheCreator) {
  TfrmThumbnails explorer;
  int shown = 0;
  explorer.ShowThumbOrvCreator = [&] { ++shown; };
  QAction* button = explorer.Command("tbThumbOrv");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  button->trigger();
  EXPECT_EQ(shown, 1);
}

// --- The options window ---

TEST_F(ContactSheetWindowTest, OptionsStartWithTheDefaults) {
  // Read back from the controls of an untouched window, so a control set up differently from the
  // defaults shows up here.
  const TContactSheetOptions o = Options().Options();
  const TContactSheetOptions d;
  EXPECT_EQ(o.size, 96);
  EXPECT_EQ(o.columns, 6);
  EXPECT_EQ(o.hSpace, 20);
  EXPECT_EQ(o.vSpace, 30);
  EXPECT_EQ(o.backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(o.textColor, 0u);
  EXPECT_TRUE(o.includeFileNames);
  EXPECT_TRUE(o.autoSharpen);
  EXPECT_EQ(o.sharpeningFactor, 50);
  EXPECT_FALSE(o.useBackgroundImage);
  EXPECT_EQ(o.backgroundImage, "None selected...");
  EXPECT_TRUE(o.addBorder);
  EXPECT_EQ(o.borderColor, kSheetRed);
  EXPECT_TRUE(o.dropShadow);
  EXPECT_FALSE(o.bevel);
  EXPECT_FALSE(o.includeTitle);
  EXPECT_EQ(o.titleFont.size, 24);
  EXPECT_EQ(o.titleFont.color, kSheetRed);
  EXPECT_EQ(o.title, "ThumbOrv created by Orvella");
  EXPECT_FALSE(o.includeFooter);
  EXPECT_EQ(o.footerFont.size, 8);
  EXPECT_EQ(o.footerFont.color, kSheetMaroon);
  EXPECT_EQ(o.footer, d.footer);
  // "Arial" is the font fontconfig gives for it.
  EXPECT_EQ(o.titleFont.name, "Liberation Sans");
  EXPECT_EQ(OptionControl<QLineEdit>("eSize")->toolTip(), "ThumbOrv Size (pixels)");

  // Limits and steps of the spin boxes, checked in one loop. The defaults of 6 columns and gaps of
  // 20 and 30 lie within them.
  struct Range {
    const char* name;
    int low, high, step;
  } ranges[] = {{"udCols", 2, 20, 1},
                {"udHSpace", 5, 500, 5},
                {"udVSpace", 20, 500, 5},
                {"udTitleSize", 6, 72, 1},
                {"udFooterSize", 6, 72, 1}};
  for (const Range& r : ranges) {
    auto* box = OptionControl<QSpinBox>(r.name);
    EXPECT_EQ(box->minimum(), r.low) << r.name;
    EXPECT_EQ(box->maximum(), r.high) << r.name;
    EXPECT_EQ(box->singleStep(), r.step) << r.name;
  }
  for (const char* edit : {"eCols", "eHSpace", "eVSpace", "eTitleSize", "eFooterSize", "eBGImage",
                           "eTitle", "eFooter"})
    EXPECT_NE(Options().findChild<QLineEdit*>(edit), nullptr) << edit;
  for (const char* name : {"fcbTitle", "fcbFooter"})
    EXPECT_NE(Options().findChild<QFontComboBox*>(name), nullptr) << name;
}

// Only digits reach eSize; leaving it with a size outside 30..900 is refused.
TEST_F(ContactSheetWindowTest, SizeIsCheckedOnLeaving) {
  auto* size = OptionControl<QLineEdit>("eSize");
  size->clear();
  QTest::keyClicks(size, "1a2-");
  // The letter and the dash are dropped while typing, leaving 12, which is a number but below 30.
  EXPECT_EQ(size->text(), "12");
  // The window is not shown here, so the loss of focus that starts the check is sent by hand.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(size, &leave);
  EXPECT_EQ(messages, QStringList{"Invalid value. Enter a value between 30 and 900"});
  EXPECT_EQ(size->text(), "96");
  // Both ends of the range are allowed.
  for (const char* text : {"30", "900"}) {
    messages.clear();
    size->setText(text);
    EXPECT_TRUE(Options().CheckSize()) << text;
    EXPECT_TRUE(messages.isEmpty());
  }
  size->setText("901");
  // setText does not start the check, so the box still reads 901 while the options already give
  // 96. CheckSize then refuses the value and puts 96 back into the box.
  EXPECT_EQ(Options().Options().size, 96);  // never generated from a refused value
  EXPECT_FALSE(Options().CheckSize());
  EXPECT_EQ(size->text(), "96");
}

TEST_F(ContactSheetWindowTest, SharpeningSliderFollowsAutoSharpen) {
  auto* sharpen = OptionControl<QCheckBox>("cbAutoSharpen");
  auto* slider = OptionControl<QSlider>("tbSharpeningFactor");
  // The default factor of 50 is the low end of the slider.
  EXPECT_EQ(slider->minimum(), 50);
  EXPECT_EQ(slider->maximum(), 100);
  EXPECT_TRUE(slider->isEnabled());
  sharpen->setChecked(false);
  EXPECT_FALSE(slider->isEnabled());
  sharpen->setChecked(true);
  EXPECT_TRUE(slider->isEnabled());
}

// The background picture is chosen in the open dialog, which starts in the backgrounds folder.
TEST_F(ContactSheetWindowTest, BackgroundPictureFromTheOpenDialog) {
  test::TTempDir data{"sheet_data"};
  // Points the user's data folder at a temporary one for this test only. It must be set before the
  // click, which is when the dialog looks for its start folder.
  test::TScopedEnv env("XDG_DATA_HOME", data.Path().string());
  const fs::path backgrounds = data.Path() / "orvella" / "backgrounds";
  // The folder must exist for the dialog to start in it.
  fs::create_directories(backgrounds);
  std::string started;
  Options().RunFileDialog = [&](TPGOpenDialog& d) {
    started = d.directory().absolutePath().toStdString();
    // paper.png is never written: choosing a picture only stores its path, which must then agree
    // in the edit box and in the options.
    d.SetFileName((backgrounds / "paper.png").string());
    return true;
  };
  QTest::mouseClick(OptionControl<QPushButton>("btnBGImage"), Qt::LeftButton);
  EXPECT_EQ(started, backgrounds.string());
  EXPECT_EQ(OptionControl<QLineEdit>("eBGImage")->text(), Q((backgrounds / "paper.png").string()));
  EXPECT_EQ(Options().Options().backgroundImage, (backgrounds / "paper.png").string());
}

}  // namespace
}  // namespace orv
