// The web publishing wizard driven as a user drives it: Next and Back through its pages, the
// up-downs, the folder field, the choosers, and the generation into a scratch folder. The album
// maker's side is played by the hooks.
#include "albums/ui/web_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/test_util.h"
#include "formats/file_options.h"
#include "ui/pg_file_dialog.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The whole text is compared, CR LF included. With an empty folder the space after "folder" stays,
// directly before the line break.
QString FolderMessage(const QString& folder) {
  return "Error creating folder " + folder + "\r\n" +
         "Please use a standard windows path like /home/you/MyWebPages";
}

// Plays the album maker for the wizard: the hooks hand out and take back the members below, so a
// test changes `entries` or `setup` and reads `messages`, `opened` and `setupCalls` afterwards.
class WebWizardTest : public ::testing::Test {
 protected:
  WebWizardTest() {
    wiz.AlbumEntries = [this] { return entries; };
    // Returns the current `setup` on each call, which is how a test can change it between two
    // showings and see the new values taken.
    wiz.GetFrameSetup = [this] { return setup; };
    // The count tells a user's change, which must be written back to the album, from the wizard
    // merely reading the settings in.
    wiz.SetFrameSetup = [this](const TFrameSetup& s) {
      setup = s;
      ++setupCalls;
    };
    wiz.ShowMessage = [this](const QString& m) { messages << m; };
    wiz.OpenResult = [this](const std::string& p) { opened.push_back(p); };
    // Pure red, which the generated page must then carry as #FF0000.
    wiz.ChooseColor = [](const QColor&) { return QColor(255, 0, 0); };
    wiz.ChooseFolder = [this](const QString&) { return Q(dir / "chosen"); };
  }
  // FileOptions is global and a generation writes the chosen JPEG quality into it, so it is put
  // back for the tests that follow.
  ~WebWizardTest() override { FileOptions = savedOptions_; }

  template <class T>
  T* Child(const char* name) {
    // Callers use the result straight away, so the name must belong to a child of type T; a wrong
    // one is reported by its name here.
    T* c = wiz.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Push buttons take a mouse click at their centre; check boxes and radio buttons are clicked
  // on their box, wherever the layout put it.
  void Click(const char* name) {
    // Looked up by the common base class, so one helper serves push buttons, check boxes and radio
    // buttons.
    auto* b = Child<QAbstractButton>(name);
    if (qobject_cast<QPushButton*>(b))
      QTest::mouseClick(b, Qt::LeftButton);
    else
      b->click();
  }
  void Next() { Click("btnNext"); }
  // Numbers from 1, giving p1.png, p2.png and so on; the generated files take these base names. A
  // second call would write the same files again and list them twice.
  void AddPictures(int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string path = dir / ("p" + std::to_string(i) + ".png");
      test::WritePicture(path, 8, 6);
      entries.push_back({path, ""});
    }
  }
  // Shows the wizard and goes to the last page with `folder` as the output folder.
  void ToLastPage(const std::string& folder) {
    wiz.show();
    Next();
    Next();
    Child<QLineEdit>("eWebFolder")->setText(Q(folder));
    Next();  // makes the folder when it is missing, staying on the page
    // A folder that already exists lets the first Next through to page 3. An unconditional second
    // Next would then run one page too far, and the last one would start the generation.
    if (wiz.PageIndex() == 2) Next();
    Next();
    Next();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(wiz.PageIndex(), 5);
  }
  // Sends the event straight to the field, so no real change of focus is needed. sendEvent returns
  // after the handler has run, so folder and messages can be checked at once.
  void LeaveFolderField() {
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Child<QLineEdit>("eWebFolder"), &leave);
  }

  // Copied before `wiz` is built, so it holds the options as they were before the test.
  TFileOptions savedOptions_ = FileOptions;
  test::TTempDir dir{"web_wizard"};
  // The default output folder lies in the documents folder, which leaving the field makes.
  test::TTempDir home_{"web_wizard_home"};
  // Must stand after `home_`, whose path it uses, and before `wiz`, so that the wizard already
  // sees the scratch home when it is built.
  test::TScopedEnv homeEnv_{"HOME", home_.Path().string()};
  // Qt looks in the configuration folder for a user's own location of the documents folder;
  // pointing it into the scratch home keeps Documents at its default place there.
  test::TScopedEnv configEnv_{"XDG_CONFIG_HOME", (home_.Path() / ".config").string()};
  std::vector<TAlbumEntry> entries;
  TFrameSetup setup;
  int setupCalls = 0;
  QStringList messages;
  std::vector<std::string> opened;
  // Declared last so that it is destroyed first, while the members its hooks refer to are still
  // alive.
  TfrmPubWizard wiz;
};

TEST_F(WebWizardTest, NextAndBackWalkThePagesWithTheirSettings) {
  AddPictures(3);
  wiz.show();
  EXPECT_EQ(wiz.windowTitle(), "OrvAlbum Web Publishing Wizard");
  EXPECT_EQ(wiz.PageIndex(), 0);
  EXPECT_EQ(Child<QPushButton>("btnBack")->text(), "<&Back");
  EXPECT_EQ(Child<QPushButton>("btnNext")->text(), "&Next>");
  auto* thumb = Child<QSpinBox>("udThumbnailSize");
  EXPECT_EQ(thumb->value(), 96);
  EXPECT_EQ(thumb->minimum(), 32);
  EXPECT_EQ(thumb->maximum(), 256);
  EXPECT_EQ(thumb->singleStep(), 4);
  auto* maxSize = Child<QSpinBox>("udMaxSize");
  EXPECT_EQ(maxSize->value(), 2000);
  EXPECT_EQ(maxSize->minimum(), 40);
  EXPECT_EQ(maxSize->singleStep(), 10);
  EXPECT_TRUE(Child<QLineEdit>("eCols")->isReadOnly());
  EXPECT_EQ(Child<QLineEdit>("eCols")->text(), "2");  // from the album's frame setup
  EXPECT_EQ(Child<QLineEdit>("eRows")->text(), "3");
  // Three pictures on 2 x 3 = 6 cells fit on one page.
  EXPECT_EQ(Child<QLineEdit>("ePageCount")->text(), "1 page");

  // A typed size holds within its range and shows as held when the field is left.
  auto* thumbEdit = Child<QLineEdit>("eThumbnailSize");
  thumbEdit->selectAll();
  QTest::keyClicks(thumbEdit, "999");
  EXPECT_EQ(thumb->value(), 256);
  QTest::keyClick(thumbEdit, Qt::Key_Return);
  EXPECT_EQ(thumbEdit->text(), "256");

  Next();
  EXPECT_EQ(wiz.PageIndex(), 1);
  EXPECT_EQ(Child<QSlider>("tbImageQuality")->value(), 80);
  auto* amount = Child<QSlider>("tbSharpeningFactor");
  EXPECT_EQ(amount->value(), 60);
  EXPECT_TRUE(amount->isEnabled());
  // Automatic sharpening and the manual amount exclude each other; the second click restores the
  // starting state.
  Click("cbAutoSharpen");
  EXPECT_FALSE(amount->isEnabled());
  Click("cbAutoSharpen");
  EXPECT_TRUE(amount->isEnabled());

  Next();
  EXPECT_EQ(wiz.PageIndex(), 2);
  EXPECT_EQ(Child<QLineEdit>("eWebFolder")->text(),
            Q((home_.Path() / "Documents/MyAlbum").string()));
  // Neither "web" nor "album" exists yet, so this Next has to make both levels.
  const std::string folder = dir / "web/album";
  Child<QLineEdit>("eWebFolder")->setText(Q(folder));
  Next();
  EXPECT_EQ(wiz.PageIndex(), 2);  // the folder was made; Next again moves on
  EXPECT_TRUE(fs::is_directory(folder));
  Click("btnWebFolder");
  EXPECT_EQ(Child<QLineEdit>("eWebFolder")->text(), Q(dir / "chosen"));
  // Back to the folder made above: as it exists, the next Next moves on without a stop.
  Child<QLineEdit>("eWebFolder")->setText(Q(folder));
  Next();
  EXPECT_EQ(wiz.PageIndex(), 3);
  EXPECT_EQ(Child<QLineEdit>("ePageName")->text(), "myphotos.html");
  Click("btnBack");
  EXPECT_EQ(wiz.PageIndex(), 2);
  for (int page = 3; page <= 5; ++page) {
    Next();
    EXPECT_EQ(wiz.PageIndex(), page);
  }
  EXPECT_TRUE(Child<QCheckBox>("cbDisplayResults")->isChecked());
  Click("btnClose");
  EXPECT_FALSE(wiz.isVisible());
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(WebWizardTest, UpDownClicksShareTheFrameSetupAndCountPages) {
  // The files need not exist, since this test only counts the entries and never generates.
  entries.assign(7, TAlbumEntry{"/nowhere/x.png", ""});
  setup.Cols = 3;
  setup.Rows = 2;
  setup.CaptionOption = 2;
  setup.PrintFrames = true;
  wiz.show();
  auto* pageCount = Child<QLineEdit>("ePageCount");
  // Seven pictures on 3 x 2 = 6 cells: one is left over for a second page.
  EXPECT_EQ(pageCount->text(), "2 pages");
  EXPECT_TRUE(Child<QRadioButton>("rbCaptionCaption")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("cbPrintFrames")->isChecked());
  EXPECT_EQ(setupCalls, 0);  // taking the settings over is no click

  QTest::keyClick(Child<QSpinBox>("udCols"), Qt::Key_Up);
  EXPECT_EQ(Child<QLineEdit>("eCols")->text(), "4");
  EXPECT_EQ(setup.Cols, 4);
  // 4 x 2 = 8 cells now hold all seven.
  EXPECT_EQ(pageCount->text(), "1 page");
  auto* rows = Child<QSpinBox>("udRows");
  QTest::keyClick(rows, Qt::Key_Down);
  QTest::keyClick(rows, Qt::Key_Down);  // held at one row
  EXPECT_EQ(rows->value(), 1);
  EXPECT_EQ(setup.Rows, 1);
  EXPECT_EQ(setup.Cols, 4);
  // 4 x 1 = 4 cells, so seven pictures need two pages again.
  EXPECT_EQ(pageCount->text(), "2 pages");
  Click("cbPrintFrames");
  EXPECT_FALSE(setup.PrintFrames);

  // A change coming from outside must reach both the radio button and the options.
  wiz.SetCaptionOption(1);  // chosen in the album's Frame Setup
  EXPECT_TRUE(Child<QRadioButton>("rbCaptionFilename")->isChecked());
  EXPECT_EQ(wiz.Options().CaptionOption, 1);

  // Every showing takes the shared settings again and starts on the first page.
  wiz.hide();
  setup.Cols = 2;
  wiz.show();
  EXPECT_EQ(Child<QLineEdit>("eCols")->text(), "2");
  // The single row set above is still in the shared setup: 2 x 1 = 2 cells, so seven pictures take
  // four pages.
  EXPECT_EQ(pageCount->text(), "4 pages");
}

TEST_F(WebWizardTest, GeneratesTheAlbumAndShowsIt) {
  AddPictures(3);
  const std::string out = dir / "out";
  wiz.show();
  Next();
  Child<QSlider>("tbImageQuality")->setValue(65);
  Next();
  Click("rbCaptionFilename");
  Child<QLineEdit>("eWebFolder")->setText(Q(out));
  Next();
  Next();
  // The euro sign in UTF-8, three bytes. The page must hold it as the single byte 0x80, its place
  // in Windows-1252.
  Child<QLineEdit>("eTitle")->setText("Trip \xE2\x82\xAC");
  Next();
  Click("DFSColorButton1");
  Next();
  // Checked first because Next on the last page starts the generation.
  ASSERT_EQ(wiz.PageIndex(), 5);
  Next();

  const std::string page = test::ReadFileText(out + "/myphotos.html");
  EXPECT_NE(page.find("<title>Trip \x80</title>\r\n"), std::string::npos);
  EXPECT_NE(page.find("<body bgcolor=\"#FF0000\">\r\n"), std::string::npos);
  // The caption is the name of the written JPEG, not that of the PNG source.
  EXPECT_NE(page.find("src=\"tm_p3.jpg\"><BR>p3.jpg</td>\r\n"), std::string::npos);
  for (const char* name : {"p1.jpg", "tm_p1.jpg", "p3.jpg", "tm_p3.jpg"})
    EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  EXPECT_EQ(opened, std::vector<std::string>{out + "/myphotos.html"});
  EXPECT_EQ(FileOptions.JPEGWriteQuality, 65);
  auto* bar = Child<QProgressBar>("ProgressBar1");
  EXPECT_EQ(bar->maximum(), 3);
  // The bar runs to the number of pictures and is set back to zero at the end.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(Child<QPushButton>("btnNext")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("btnBack")->isEnabled());
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  Click("btnClose");
  EXPECT_FALSE(wiz.isVisible());

  // The next showing enables the buttons again.
  wiz.show();
  EXPECT_TRUE(Child<QPushButton>("btnNext")->isEnabled());
  EXPECT_EQ(wiz.PageIndex(), 0);
}

// An empty album is noticed only when the generation starts, so the walk to the last page
// succeeds.
TEST_F(WebWizardTest, AnEmptyAlbumClosesTheWizard) {
  ToLastPage(dir.Path().string());
  Next();
  EXPECT_EQ(messages, QStringList{"You need to have some image files added to the Album list!"});
  EXPECT_FALSE(wiz.isVisible());
  EXPECT_TRUE(opened.empty());
}

TEST_F(WebWizardTest, AFolderThatCannotBeMadeAtGenerationGoesBackToPageTwo) {
  AddPictures(1);
  ToLastPage(dir.Path().string());
  const std::string deep = dir / "two/levels";  // the generation makes one level only
  // Changed on the last page, after the folder page has done its own making, so the generation
  // itself meets the missing folder.
  Child<QLineEdit>("eWebFolder")->setText(Q(deep));
  Next();
  EXPECT_EQ(messages, QStringList{Q("Cannot create " + deep)});
  // Pages count from 0, so index 1 is the second page. Both buttons work again, so the user can go
  // on from there.
  EXPECT_EQ(wiz.PageIndex(), 1);
  EXPECT_TRUE(Child<QPushButton>("btnNext")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("btnBack")->isEnabled());
}

TEST_F(WebWizardTest, LeavingTheFolderFieldMakesTheFolderOrComplains) {
  wiz.show();
  Next();
  Next();
  auto* field = Child<QLineEdit>("eWebFolder");
  const std::string good = dir / "left/here";
  field->setText(Q(good));
  LeaveFolderField();
  EXPECT_TRUE(fs::is_directory(good));
  EXPECT_TRUE(messages.isEmpty());

  // A plain file cannot hold a folder, so making "file/sub" is bound to fail.
  test::WriteFileBytes(dir / "file", {'x'});
  const QString under = Q(dir / "file/sub");
  field->setText(under);
  LeaveFolderField();
  EXPECT_EQ(messages, (QStringList{FolderMessage(under), FolderMessage(under)}));

  messages.clear();
  field->clear();
  LeaveFolderField();  // the making fails, and the folder is still missing
  EXPECT_EQ(messages, (QStringList{FolderMessage(""), FolderMessage("")}));

  messages.clear();
  field->setText(under);
  Next();
  // Next complains once, where leaving the field complains twice, and stays on the page.
  EXPECT_EQ(messages, QStringList{FolderMessage(under)});
  EXPECT_EQ(wiz.PageIndex(), 2);
}

TEST_F(WebWizardTest, ClosingDuringTheGenerationStopsIt) {
  AddPictures(3);
  const std::string out = dir / "out";
  // `out` is missing at first and is made on the way, so the generation can write into it.
  ToLastPage(out);
  // Posted as the generation starts, so it runs in the events let through after the first cell.
  wiz.AlbumEntries = [this] {
    // Hooked in only after the last page is reached, so that no earlier call for the entries can
    // post the close too soon.
    QTimer::singleShot(0, &wiz, [this] { Click("btnClose"); });
    return entries;
  };
  Next();
  EXPECT_FALSE(wiz.isVisible());
  // The first picture was finished before the close arrived; the second and the page were never
  // written, so nothing is opened.
  EXPECT_TRUE(fs::exists(out + "/p1.jpg"));
  EXPECT_FALSE(fs::exists(out + "/p2.jpg"));
  EXPECT_FALSE(fs::exists(out + "/myphotos.html"));
  EXPECT_TRUE(opened.empty());
}

TEST_F(WebWizardTest, BackgroundPictureChooser) {
  QStringList filters;
  // Stands in for the user: notes the filters offered, picks a file and accepts.
  wiz.RunFileDialog = [&](TPGOpenDialog& d) {
    filters = d.nameFilters();
    d.SetFileName("/pictures/paper.jpg");
    return true;
  };
  wiz.show();
  for (int i = 0; i < 4; ++i)
    Next();
  Click("btnBGImage");
  EXPECT_EQ(Child<QLineEdit>("eBGImage")->text(), "/pictures/paper.jpg");
  EXPECT_EQ(filters, (QStringList{"JPG - JPEG (JFIF compliant) (*.jpg)",
                                  "GIF - Graphic Interchange Format (*.gif)",
                                  "PNG - Portable Network Graphics (*.png)"}));
  // Choosing a picture fills in the path; this box is what turns its use on.
  Click("cbUseBGImage");
  EXPECT_TRUE(wiz.Options().UseBackgroundImage);
  EXPECT_EQ(wiz.Options().BackgroundImage, "/pictures/paper.jpg");
}

}  // namespace
}  // namespace orv
