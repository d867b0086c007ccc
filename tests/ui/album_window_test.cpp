// The album maker driven as a user would: drops, the caption editor, saving and opening,
// importing, and the preview pages.
#include "albums/ui/album_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <deque>
#include <filesystem>

#include "albums/ui/album_prefs.h"
#include "albums/ui/web_wizard.h"
#include "app/ui/main_window.h"
#include "app/ui/file_mover.h"
#include "app/ui/search_window.h"
#include "editing/ui/image_editor.h"
#include "tools/ui/converter_window.h"
#include "tools/ui/contact_sheet_window.h"
#include "tools/ui/thumbnail_explorer.h"
#include "common/scoped_env.h"
#include "platform/settings_store.h"
#include "common/test_util.h"
#include "platform/app_printer.h"
#include "ui/preview_printer.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Test bed for the album window. SetUp replaces the window's dialogs with hooks that log each call
// and answer from the fields below, so a command runs to its end without a user. A test queues its
// answers first, runs a command by name, then reads the logs.
class AlbumWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / "orv_album_window";
    // The folder name is fixed, so what an aborted run left behind has to go before the folder is
    // made afresh.
    fs::remove_all(dir);
    fs::create_directories(dir);
    album.ShowMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    // answerYes is read when the question comes, not here, so a test can switch to No between two
    // commands.
    album.AskYesNo = [this](const QString& text) {
      questions.push_back(text.toStdString());
      return answerYes;
    };
    // The save flag is logged before the queue is looked at, so a dialog without a queued name
    // counts as well. An empty queue gives an empty string, the answer of a cancelled dialog.
    album.ChooseAlbumFile = [this](bool save, const std::string&) {
      chosen.push_back(save);
      if (files.empty()) return std::string();
      std::string next = files.front();
      files.pop_front();
      return next;
    };
    // PDF output lets the shared application printer lay out pages on a machine that has no real
    // printer.
    ApplicationPrinter().setOutputFormat(QPrinter::PdfFormat);
    // The hook belongs to the class, not to one printer, and holds this fixture's address.
    // TearDown must therefore clear it before the fixture goes away.
    TPreviewPrinter::PreviewHook() = [this](TPreviewPrinter& pp) {
      // Just the pages of the latest preview are kept, while previews goes on counting across
      // runs.
      pages.clear();
      for (int i = 0; i < pp.PageCount(); ++i) {
        // 8.5 x 11 inches at 50 dpi give 425 x 550 pixels.
        QImage page(425, 550, QImage::Format_RGB32);  // letter at 50 dpi
        page.fill(Qt::white);
        pp.RenderPage(i, page);
        pages.push_back(page);
      }
      ++previews;
    };
  }
  void TearDown() override {
    TPreviewPrinter::PreviewHook() = nullptr;
    fs::remove_all(dir);
  }
  // Runs a command as its menu item or button would. The ASSERT leaves Run alone, not the calling
  // test, and trigger() does nothing on a disabled action.
  void Run(const char* name) {
    QAction* action = album.Command(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  // Writes a real picture file into the test folder and returns its full path, for the tests that
  // have pictures drawn. Tests that just list names use invented paths instead.
  std::string Picture(const std::string& name, int w = 40, int h = 30) {
    const std::string path = (dir / name).string();
    test::WritePicture(path, w, h);
    return path;
  }
  QTreeWidget* List() { return album.LVAlbum(); }
  // Column 0 holds the path and column 1 the caption. The row must exist, because topLevelItem
  // gives null past the end; that is why tests assert the count first.
  std::string Entry(int row, int column = 0) {
    return List()->topLevelItem(row)->text(column).toStdString();
  }

  fs::path dir;
  TfAlbum album;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  // One flag per file dialog: true for saving, false for opening.
  std::vector<bool> chosen;
  // Names the file dialog will hand out, first in, first out.
  std::deque<std::string> files;
  std::vector<QImage> pages;
  int previews = 0;
  bool answerYes = true;
};

// Of seven names three stay: .jpg, .PNG in capitals and .wmf. The names .jpeg, .avi, .tiff and the
// one without an extension are left out. None of the files exists, so a drop goes by the name
// alone.
TEST_F(AlbumWindowTest, DropsFromAListAddTheKnownPictureTypes) {
  EXPECT_EQ(album.windowTitle(), "Orvella OrvAlbum Maker");
  QTreeWidget source;
  QMimeData mime;
  QList<QUrl> urls;
  for (const char* name : {"a.jpg", "b.jpeg", "c.PNG", "d.avi", "e.wmf", "f.tiff", "noext"})
    urls << QUrl::fromLocalFile(Q((dir / name).string()));
  mime.setUrls(urls);
  album.DropFiles(&source, mime);
  ASSERT_EQ(List()->topLevelItemCount(), 3);
  EXPECT_EQ(Entry(0), (dir / "a.jpg").string());
  EXPECT_EQ(Entry(1), (dir / "c.PNG").string());
  EXPECT_EQ(Entry(2), (dir / "e.wmf").string());
  EXPECT_EQ(Entry(0, 1), "");
  EXPECT_EQ(album.PanelText(1), "3");
  // Only the program's lists are sources.
  album.DropFiles(nullptr, mime);
  EXPECT_EQ(List()->topLevelItemCount(), 3);
}

TEST_F(AlbumWindowTest, CaptionEditorDeleteKeyAndSelectionMessages) {
  // isVisible() on the caption editor is true only when the windows above it are shown, so the
  // album must be shown first.
  album.show();
  album.AddEntry("/photos/a.jpg");
  album.AddEntry("/photos/b.jpg");
  Run("ViewImage1");
  Run("ImageProperties1");
  // With no current row each of the two commands gives the same message once, hence two equal
  // strings.
  EXPECT_EQ(messages, std::vector<std::string>(2, "You must click on a filename first"));

  List()->setCurrentItem(List()->topLevelItem(0));
  QTest::keyClick(List(), Qt::Key_Insert);
  QLineEdit* edit = album.CaptionEditor();
  ASSERT_TRUE(edit->isVisible());
  QTest::keyClicks(edit, "Trip: day one");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(Entry(0, 1), "Trip: day one");
  QTest::keyClick(List(), Qt::Key_Insert);
  // Reopening the editor selects the old caption, so the typing that follows replaces it instead
  // of adding to it. Escape must then drop the new text.
  EXPECT_EQ(edit->selectedText(), "Trip: day one");
  QTest::keyClicks(edit, "changed");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(Entry(0, 1), "Trip: day one");

  std::string viewed;
  // Set only now, after the run without a current row. The hook writes to a local, which is fine
  // because the command calls it before returning.
  album.ViewImage = [&](const std::string& path) { viewed = path; };
  Run("ViewImage1");
  EXPECT_EQ(viewed, "/photos/a.jpg");
  // The key goes to the list, where row 0 is still current, and removes that one row; the count in
  // the panel follows.
  QTest::keyClick(List(), Qt::Key_Delete);
  ASSERT_EQ(List()->topLevelItemCount(), 1);
  EXPECT_EQ(Entry(0), "/photos/b.jpg");
  EXPECT_EQ(album.PanelText(1), "1");
}

TEST_F(AlbumWindowTest, SaveOpenAndNew) {
  Run("Save1");  // nothing to save
  EXPECT_EQ(messages, std::vector<std::string>{"You need to have entries in the Album to save"});
  // The check for entries comes before the file dialog, so no name has been asked for.
  EXPECT_TRUE(chosen.empty());

  // In order: 2 rows, 3 columns, border 200, frames printed, caption option 2. The rows, frames
  // and caption option differ from a new album's, so the values read back below must come from the
  // file.
  TFrameSetup setup{2, 3, 200, true, 2};
  album.Prefs()->SetSetup(setup);
  album.AddEntry("/photos/a.jpg", "first");
  // The two escaped bytes are the UTF-8 form of one letter; reading the path back later shows that
  // it survives the file.
  album.AddEntry("/photos/K\xc3\xb6ln.png", "zweite");
  // "Save" on an album without a name asks for one.
  const std::string first = (dir / "one.alb").string();
  files = {first};
  Run("Save1");
  EXPECT_EQ(chosen, std::vector<bool>{true});
  EXPECT_EQ(album.FileName(), first);
  ASSERT_TRUE(fs::exists(first));
  // With a name it asks before replacing; No asks for another name.
  const std::string second = (dir / "two.alb").string();
  answerYes = false;
  files = {second};
  Run("Save1");
  // One question in all: the first save had no name yet and so did not ask. After No, the name
  // taken from the queue becomes the album's name.
  EXPECT_EQ(questions, std::vector<std::string>{"Replace " + first + "?"});
  EXPECT_EQ(album.FileName(), second);
  // Nothing changed between the two saves, so both files must hold the same bytes.
  EXPECT_EQ(test::ReadFileText(first), test::ReadFileText(second));

  // New drops entries, name and frame setup together; rows go from 2 back to 3 and the caption
  // option from 2 to 0.
  Run("New1");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(album.FileName(), "");
  EXPECT_EQ(album.Prefs()->Setup().Rows, 3);
  EXPECT_EQ(album.Prefs()->Setup().CaptionOption, 0);

  files = {first};
  Run("Open1");
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(Entry(1), "/photos/K\xc3\xb6ln.png");
  EXPECT_EQ(Entry(1, 1), "zweite");
  const TFrameSetup back = album.Prefs()->Setup();
  EXPECT_EQ(back.Rows, 2);
  EXPECT_EQ(back.Cols, 3);
  EXPECT_EQ(back.Border, 200);
  EXPECT_TRUE(back.PrintFrames);
  EXPECT_EQ(back.CaptionOption, 2);
  // A file that is no album is reported and changes nothing.
  const std::string junk = (dir / "junk.alb").string();
  test::WriteFileBytes(junk, {'x'});
  files = {junk};
  // The message of the first, empty save is still in the log and would spoil the count of one.
  messages.clear();
  Run("Open1");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(List()->topLevelItemCount(), 2);
}

// The main window's list is stood in for by four names, two of them videos, one in capitals. Both
// videos are skipped and the other two keep their order.
TEST_F(AlbumWindowTest, ImportAllFilesSkipsVideos) {
  album.MainListFiles = [] {
    return QStringList{"/pics/clip.avi", "/pics/clip.bmp", "/pics/CLIP2.AVI", "/pics/x.jpg"};
  };
  Run("tbImport");
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(Entry(0), "/pics/clip.bmp");
  EXPECT_EQ(Entry(1), "/pics/x.jpg");
  Run("tbClearList");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(album.PanelText(1), "0");
}

TEST_F(AlbumWindowTest, PreviewFillsPagesFrameByFrame) {
  // Eight entries at three rows and two columns: two pages, the second with two frames.
  for (int i = 0; i < 8; ++i)
    album.AddEntry(Picture("p" + std::to_string(i) + ".bmp", i % 2 ? 30 : 60, 40), "c");
  // A fresh setup has three rows and two columns, so six entries fill a page and entries 6 and 7
  // go to the second. Frame lines are off, and wide and tall pictures alternate.
  TFrameSetup setup;
  setup.PrintFrames = false;
  album.Prefs()->SetSetup(setup);
  Run("tbPreview");
  ASSERT_EQ(previews, 1);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(album.PanelText(0), "Done");
  // The trailing blanks are part of the panel's text.
  EXPECT_EQ(album.PanelText(1), "8/8    ");
  // At 50 dpi the frames are 162 x 150 from (50, 50); a picture sits in each frame's middle.
  const auto inked = [](const QImage& page, int frame) {
    // Frames count along the row first. Frame 3 is column 1, row 1, so its centre is (50 + 162 +
    // 81, 50 + 150 + 75) = (293, 275). The sizes come from 325 / 2 = 162 and 450 / 3 = 150 inside
    // a 50 pixel margin.
    const QPoint centre(50 + (frame % 2) * 162 + 81, 50 + (frame / 2) * 150 + 75);
    return qGray(page.pixel(centre)) < 250;
  };
  for (int f = 0; f < 6; ++f)
    EXPECT_TRUE(inked(pages[0], f)) << f;
  EXPECT_TRUE(inked(pages[1], 0));
  EXPECT_TRUE(inked(pages[1], 1));
  for (int f = 2; f < 6; ++f)
    EXPECT_FALSE(inked(pages[1], f)) << f;
  // Printed to PDF they are two pages.
  const fs::path pdf = dir / "album.pdf";
  QPrinter target(QPrinter::HighResolution);
  target.setOutputFormat(QPrinter::PdfFormat);
  target.setOutputFileName(Q(pdf.string()));
  // No command runs in between: the preview printer still holds the pages it made and draws them
  // again on another printer.
  ASSERT_TRUE(album.PP().PrintPages(target));
  const std::string bytes = test::ReadFileText(pdf);
  EXPECT_EQ(test::PdfPageCount(bytes), 2);
}

TEST_F(AlbumWindowTest, CaptionsPrintUnderThePictureWhenChosen) {
  album.AddEntry(Picture("beach.bmp", 40, 30), "Trip: day one");
  // At 50 dpi the first frame is (50, 50) to (212, 200); the picture ends near y = 181 and the
  // caption stands just above the frame's bottom.
  const auto captionInk = [this] {
    // The strip from y = 186 to 199 lies below the picture and above the frame's bottom line, and
    // x = 60 to 199 keeps clear of the frame's sides. Ink here can then only be caption text.
    int dark = 0;
    for (int y = 186; y < 200; ++y)
      for (int x = 60; x < 200; ++x)
        if (qGray(pages.at(0).pixel(x, y)) < 160) ++dark;
    return dark;
  };
  for (int option : {0, 1, 2}) {
    // A new setup each time round, so the caption option is the one thing that differs between the
    // three previews.
    TFrameSetup setup;
    setup.CaptionOption = option;
    album.Prefs()->SetSetup(setup);
    Run("tbPreview");
    ASSERT_EQ(pages.size(), 1u);
    if (option == 0)
      EXPECT_EQ(captionInk(), 0);
    else
      EXPECT_GT(captionInk(), 5) << option;
  }
}

TEST_F(AlbumWindowTest, TheWebWizardSharesTheFrameSetup) {
  for (int i = 0; i < 7; ++i)
    album.AddEntry("/photos/p" + std::to_string(i) + ".jpg");
  // 2 x 3 frames hold six entries, so the seventh needs a second page: the "2 pages" read below.
  album.Prefs()->SetSetup({2, 3, 150, false, 0});
  TfrmPubWizard* wizard = album.Wizard();
  ASSERT_NE(wizard, nullptr);
  QString shownCount;
  // Queued before the command, because the command returns only after the wizard is closed. The
  // timer fires while the wizard is open, reads the page count, steps the columns from 3 to 4 and
  // closes it.
  QTimer::singleShot(0, wizard, [&] {
    shownCount = wizard->findChild<QLineEdit*>("ePageCount")->text();
    // A column clicked in the wizard goes back to the frame setup.
    QTest::keyClick(wizard->findChild<QSpinBox*>("udCols"), Qt::Key_Up);
    wizard->findChild<QPushButton*>("btnClose")->click();
  });
  Run("tbWebAlbum");
  EXPECT_EQ(shownCount, "2 pages");
  EXPECT_EQ(album.Prefs()->Setup().Cols, 4);
  // A caption option chosen in the frame setup reaches the wizard.
  album.Prefs()->findChild<QRadioButton*>("rgCaption2")->click();
  const auto radios = wizard->findChild<QWidget*>("rgCaption")->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 3);
  EXPECT_TRUE(radios[2]->isChecked());
}

TEST_F(AlbumWindowTest, PreviewReportsUnreadableEntriesAndStopsOnEscape) {
  album.AddEntry(Picture("good.bmp"));
  album.AddEntry((dir / "missing.jpg").string());
  for (int i = 0; i < 7; ++i)
    album.AddEntry(Picture("more" + std::to_string(i) + ".bmp"));
  Run("tbPreview");
  // Nine entries, one of them unreadable: a single message, and the preview carries on to the
  // second page instead of giving up.
  EXPECT_EQ(messages, std::vector<std::string>{"Can't load graphic file " +
                                               (dir / "missing.jpg").string()});
  EXPECT_EQ(pages.size(), 2u);

  // Esc stops after the entry being drawn; the pages made so far are still shown.
  QApplication::postEvent(&album, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  messages.clear();
  Run("tbPreview");
  EXPECT_EQ(previews, 2);
  EXPECT_EQ(pages.size(), 1u);
  // A stopped run must clear its running flag too.
  EXPECT_FALSE(album.PreviewRunning());
}

// Uses the real main window rather than the fixture: its menus, tool buttons and tool windows are
// wired together here. Each window is hidden before a command is tried, so that being visible
// afterwards proves the command worked.
TEST(ToolWindowsInMainWindowTest, EachToolCommandReachesItsWindow) {
  test::TTempDir config{"album_config"};
  test::TTempDir folder{"album_folder"};
  // Must come before the main window is built, so that its settings go to the temporary folder and
  // not to the user's own.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Q(config.Path().string()));
  for (const char* name : {"a.bmp", "b.png"})
    test::WritePicture(folder / name, 8, 6);
  // Four bytes are enough, since the file is only listed by name. With it in the main list, the
  // import below has a video to leave out.
  test::WriteFileBytes(folder / "clip.avi", {'R', 'I', 'F', 'F'});
  TForm1 form({folder.Path().string()}, config / "bookmrks.dat");
  form.show();
  QCoreApplication::processEvents();
  form.findChild<QAction*>("ViewAllFiles1")->trigger();  // the video is listed too
  QCoreApplication::processEvents();
  TfAlbum* album = form.Albums();
  ASSERT_NE(album, nullptr);
  EXPECT_FALSE(album->isVisible());
  form.findChild<QAction*>("tbPhotoAlbum")->trigger();
  EXPECT_TRUE(album->isVisible());
  album->hide();
  form.findChild<QAction*>("OrvAlbums1")->trigger();
  EXPECT_TRUE(album->isVisible());
  album->Command("ImportAllFiles1")->trigger();
  const TAlbum imported = album->Album();
  std::vector<std::string> paths;
  for (const TAlbumEntry& e : imported.Entries)
    paths.push_back(e.Path);
  // Sorted so that the check does not hang on the order of the main list.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{folder / "a.bmp",
                                             folder / "b.png"}));
  // "ThumbOrv Creator" from the Tools menu, the tool bar and the thumbnail explorer.
  TfrmThumbEdit* sheet = form.ContactSheet();
  ASSERT_NE(sheet, nullptr);
  for (const char* name : {"ThumbOrvCreator1", "ToolButton5"}) {
    sheet->hide();
    form.findChild<QAction*>(name)->trigger();
    EXPECT_TRUE(sheet->isVisible()) << name;
  }
  sheet->hide();
  form.Thumbnails()->findChild<QAction*>("tbThumbOrv")->trigger();
  EXPECT_TRUE(sheet->isVisible());
  // Every other tool command reaches its window.
  const std::pair<const char*, QWidget*> tools[] = {
      {"Movefiles1", form.Mover()},        {"OrvMover1", form.Mover()},
      {"MoveButton", form.Mover()},        {"SearchFiles1", form.Search()},
      {"OrvSearch1", form.Search()},       {"SearchButton", form.Search()},
      {"OrvEditor1", form.Editor()},       {"OrvConverter1", form.Converter()},
      {"ThumbnailExplorer1", form.Thumbnails()}};
  for (const auto& [name, window] : tools) {
    ASSERT_NE(window, nullptr) << name;
    window->hide();
    form.findChild<QAction*>(name)->trigger();
    EXPECT_TRUE(window->isVisible()) << name;
  }
  // A found file's folder and name are selected in the main window.
  test::TTempDir other{"album_other"};
  test::WritePicture(other / "found.bmp", 8, 6);
  // A second file in the folder, so that exactly one selected row means the right one was picked.
  test::WritePicture(other / "another.bmp", 8, 6);
  form.Search()->ShowFoundFile(other / "found.bmp");
  QCoreApplication::processEvents();
  EXPECT_EQ(form.TreeFolder(), other.Path().string());
  const QList<QTreeWidgetItem*> selected = form.findChild<QTreeWidget*>("SLV1")->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0]->text(0), "found.bmp");
  // Closing the main window takes its tool windows along. The form object still lives, so the
  // pointers to them stay valid for these checks.
  form.close();
  EXPECT_FALSE(album->isVisible());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(form.Mover()->isVisible());
  EXPECT_FALSE(form.Search()->isVisible());
}

}  // namespace
}  // namespace orv
