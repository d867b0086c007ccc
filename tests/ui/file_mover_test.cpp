// The file mover driven as a user would: files clicked in its list, its buttons, keys and menus,
// the questions and dialogs answered through its hooks, the files checked on disk. Private XDG
// folders throughout, so the trash and the settings are the test's own.
#include "app/ui/file_mover.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_ops.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_pane.h"
#include "common/scoped_env.h"
#include "common/test_util.h"
#include "platform/metafile_formats.h"
#include "platform/metafile_player.h"
#include "platform/settings_store.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void WriteText(const fs::path& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A placeable metafile of `width` x `height` pixels on this screen that draws nothing.
void WriteMetafile(const fs::path& path, int16_t width, int16_t height) {
  const auto dpi = static_cast<uint16_t>(MetafileScreenDpi());
  const auto header = MakePlaceableHeader(0, 0, width, height, dpi);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  const auto put16 = [&](int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (int w : {1, 9, 0x300, 12, 0, 1, 3, 0, 0, 3, 0, 0})  // header (12 words), end record
    put16(w);
  test::WriteFileBytes(path, bytes);
}

class FileMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    for (const char* name : {"a.bmp", "b.png", "c.bmp", ".hidden.bmp"})
      test::WritePicture(source_ / name, 8, 6);
    WriteText(source_ / "notes.txt", "not listed");
    fs::create_directory(source_.Path() / "sub");
    WriteSetting("SourceDir", source_.Path().string());
    mover_ = std::make_unique<TfSelectFiles>(nullptr);
    mover_->MainFolder = [this] { return destination_.Path().string(); };
    mover_->MainSelectedName = [this] { return mainSelected_; };
    mover_->FilesMoved = [this](const std::string& target) { moved_.push_back(target); };
    mover_->FilesChanged = [this](const std::string& folder) { changed_.push_back(folder); };
    mover_->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    mover_->ShowWarning = [this](const QString& m) { messages_.push_back("!" + m.toStdString()); };
    mover_->AskYesNo = [this](const QString& q, QMessageBox::Icon) {
      questions_.push_back(q.toStdString());
      return answer_;
    };
    mover_->RunDialog = [this](QDialog& dialog) {
      dialog.show();  // as exec would: dialogs fill themselves when shown
      const bool ok = fillDialog_ ? fillDialog_(dialog) : false;
      dialog.hide();
      return ok;
    };
    mover_->ShowMover();
    QCoreApplication::processEvents();
    ASSERT_EQ(mover_->SourceFolder(), source_.Path().string());
  }
  void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

  QListWidget* List() { return mover_->findChild<QListWidget*>("FileListBox1"); }
  TALed* Led() { return dynamic_cast<TALed*>(mover_->findChild<QWidget*>("ALed1")); }
  QTreeWidget* Folders() { return mover_->findChild<QTreeWidget*>("DirectoryListBox1"); }
  QListWidgetItem* Item(const std::string& name) {
    const auto found = List()->findItems(QString::fromStdString(name), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  // A click on a file of the list, as the mouse gives it.
  void Click(const std::string& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QListWidgetItem* item = Item(name);
    ASSERT_NE(item, nullptr) << name;
    List()->scrollToItem(item);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers,
                      List()->visualItemRect(item).center());
  }
  void Press(const char* button) {
    QToolButton* b = mover_->Button(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  std::string Src(const std::string& name) { return source_ / name; }
  std::string Dst(const std::string& name) { return destination_ / name; }

  test::TTempDir config_{"mover_config"};
  test::TTempDir source_{"mover_src"};
  test::TTempDir destination_{"mover_dst"};
  test::TTempDir data_{"mover_data"};
  test::TScopedEnv dataEnv_{"XDG_DATA_HOME", data_.Path().string()};
  std::unique_ptr<TfSelectFiles> mover_;
  std::string mainSelected_;
  Names moved_, changed_, messages_, questions_;
  bool answer_ = true;
  std::function<bool(QDialog&)> fillDialog_;
};

// Showing opens the stored folder: its files of the listed types (hidden ones too), its
// subfolders, the destination in panel 0, the folder as the caption.
TEST_F(FileMoverTest, ShowingListsTheStoredSourceFolder) {
  EXPECT_EQ(mover_->windowTitle().toStdString(), source_.Path().string());
  EXPECT_EQ(mover_->FileNames(), (Names{".hidden.bmp", "a.bmp", "b.png", "c.bmp"}));
  EXPECT_EQ(mover_->PanelText(0).toStdString(), destination_.Path().string());
  QTreeWidgetItem* current = Folders()->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(0).toStdString(), source_.Path().filename().string());
  ASSERT_EQ(current->childCount(), 1);
  EXPECT_EQ(current->child(0)->text(0), "sub");
  EXPECT_EQ(Folders()->topLevelItem(0)->text(0), "/");
  ASSERT_FALSE(mover_->Drives().empty());
  EXPECT_EQ(mover_->Drives().front(), "/");
  EXPECT_EQ(mover_->findChild<QComboBox*>("DriveComboBox1")->currentText().toStdString(),
            MountRootOf(source_.Path().string(), mover_->Drives()));
  EXPECT_TRUE(mover_->findChild<QCheckBox*>("AutoPreview")->isChecked());
  EXPECT_FALSE(mover_->findChild<QCheckBox*>("AutoUpdate")->isChecked());
  EXPECT_TRUE(mover_->windowFlags() & Qt::WindowStaysOnTopHint);

  // The main window's mask decides the types; the main tree's folder, the destination.
  mover_->FileMask = [] { return std::string("*.png;"); };
  Press("SpeedButton7");
  EXPECT_EQ(mover_->FileNames(), Names{"b.png"});
  mover_->MainFolderChanged("/elsewhere");
  EXPECT_EQ(mover_->PanelText(0), "/elsewhere");

  // Opening a subfolder from the folder list; one removed meanwhile is reported and the list
  // stays where it was.
  const QPoint subAt = Folders()->visualItemRect(current->child(0)).center();
  QTest::mouseClick(Folders()->viewport(), Qt::LeftButton, {}, subAt);
  EXPECT_EQ(mover_->SourceFolder(), source_.Path().string());  // one click only picks it
  QTest::mouseDClick(Folders()->viewport(), Qt::LeftButton, {}, subAt);
  EXPECT_EQ(mover_->SourceFolder(), (source_.Path() / "sub").string());
  EXPECT_TRUE(mover_->FileNames().empty());
  fs::create_directory(source_.Path() / "sub" / "gone");
  mover_->SetSourceFolder((source_.Path() / "sub").string());
  QTreeWidgetItem* gone = Folders()->currentItem()->child(0);
  fs::remove(source_.Path() / "sub" / "gone");
  emit Folders()->itemActivated(gone, 0);
  EXPECT_EQ(mover_->SourceFolder(), (source_.Path() / "sub").string());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Cannot read folder", 0), 0u) << messages_[0];
}

TEST_F(FileMoverTest, StoredFolderDefaultsToHomeAndSetPathSavesIt) {
  test::TTempDir home{"mover_home"};
  test::TScopedEnv homeEnv{"HOME", home.Path().string()};
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "Marrowfield", "OrvellaTrial")
      .remove("SourceDir");
  mover_->close();
  mover_->ShowMover();
  EXPECT_EQ(mover_->SourceFolder(), home.Path().string());
  // A stored folder that is gone opens the home folder too.
  WriteSetting("SourceDir", (source_.Path() / "missing").string());
  mover_->close();
  mover_->ShowMover();
  EXPECT_EQ(mover_->SourceFolder(), home.Path().string());
  EXPECT_TRUE(messages_.empty());

  mover_->SetSourceFolder(source_.Path().string());
  Press("SpeedButton6");
  EXPECT_EQ(Setting("SourceDir"), source_.Path().string());
  EXPECT_EQ(messages_, Names{"Saved default as " + source_.Path().string()});
}

// Move and copy: names taken in the destination and empty files are refused with their
// messages, every processed file leaves the selection, and the main window hears the target.
TEST_F(FileMoverTest, MoveAndCopyWithTheirChecks) {
  test::WritePicture(destination_ / "c.bmp", 2, 2);
  const auto takenBefore = test::ReadFileBytes(destination_ / "c.bmp");
  WriteText(source_ / "empty.bmp", "");
  Press("SpeedButton7");
  mover_->findChild<QCheckBox*>("AutoPreview")->setChecked(false);  // no previews on the way
  mainSelected_ = "x.bmp";

  Press("SpeedButton3");  // nothing selected: nothing happens
  EXPECT_TRUE(moved_.empty());

  Click("a.bmp");
  Click("c.bmp", Qt::ControlModifier);
  Click("empty.bmp", Qt::ControlModifier);
  EXPECT_EQ(mover_->SelectedNames(), (Names{"a.bmp", "c.bmp", "empty.bmp"}));
  EXPECT_EQ(mover_->Button("SpeedButton3")->property("tag").toInt(), 1);
  Press("SpeedButton3");
  EXPECT_EQ(
      messages_,
      (Names{"file " + Dst("c.bmp") + " already exists. Select another directory before moving",
             Src("empty.bmp") + " has a size of zero. This may be because it is not yet closed."}));
  EXPECT_FALSE(fs::exists(Src("a.bmp")));
  EXPECT_TRUE(fs::exists(Dst("a.bmp")));
  EXPECT_TRUE(fs::exists(Src("c.bmp")));
  EXPECT_EQ(test::ReadFileBytes(destination_ / "c.bmp"), takenBefore);
  EXPECT_FALSE(fs::exists(Dst("empty.bmp")));
  EXPECT_EQ(moved_, Names{"a.bmp"});
  EXPECT_TRUE(mover_->SelectedNames().empty());
  EXPECT_EQ(mover_->FileNames(), (Names{".hidden.bmp", "b.png", "c.bmp", "empty.bmp"}));

  // Copy from the context menu: the source stays.
  messages_.clear();
  Click("b.png");
  Click(".hidden.bmp", Qt::ControlModifier);
  mover_->Command("Copy1")->trigger();
  EXPECT_TRUE(messages_.empty());
  for (const char* name : {"b.png", ".hidden.bmp"}) {
    EXPECT_EQ(test::ReadFileBytes(source_ / name), test::ReadFileBytes(destination_ / name));
  }
  EXPECT_EQ(moved_.back(), "b.png");

  // Everything refused: the main list's own selection stays the target.
  Click("c.bmp");
  Press("SpeedButton9");
  EXPECT_EQ(moved_.back(), "x.bmp");
  EXPECT_TRUE(mover_->SelectedNames().empty());
}

// The question names the file that is deleted: the selected one, not the focused one; with
// nothing selected the focused file alone.
TEST_F(FileMoverTest, DeleteAsksAboutTheFilesItDeletes) {
  Click("a.bmp");
  Click("b.png", Qt::ControlModifier);
  Click("b.png", Qt::ControlModifier);  // b.png keeps the focus but leaves the selection
  EXPECT_EQ(mover_->SelectedNames(), Names{"a.bmp"});
  EXPECT_EQ(mover_->CurrentFile(), Src("b.png"));
  Press("SpeedButton8");
  EXPECT_EQ(questions_, Names{"Delete file " + Src("a.bmp") + "?"});
  EXPECT_FALSE(fs::exists(Src("a.bmp")));
  EXPECT_TRUE(fs::exists(data_.Path() / "Trash/files/a.bmp"));
  EXPECT_TRUE(fs::exists(Src("b.png")));
  EXPECT_EQ(List()->currentItem(), nullptr);
  EXPECT_EQ(changed_, Names{source_.Path().string()});

  // Focused, nothing selected: the Del key deletes that file; No keeps it.
  Click("c.bmp");
  Click("c.bmp", Qt::ControlModifier);
  EXPECT_TRUE(mover_->SelectedNames().empty());
  answer_ = false;
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(questions_.back(), "Delete file " + Src("c.bmp") + "?");
  EXPECT_TRUE(fs::exists(Src("c.bmp")));
  answer_ = true;
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_FALSE(fs::exists(Src("c.bmp")));

  // Several: the general question. Nothing at all: the message.
  Click(".hidden.bmp");
  Click("b.png", Qt::ControlModifier);
  mover_->Command("Delete1")->trigger();
  EXPECT_EQ(questions_.back(), "Delete selected files?");
  EXPECT_TRUE(mover_->FileNames().empty());
  Press("SpeedButton8");
  EXPECT_EQ(messages_, Names{"You need to click on a file name first"});
}

TEST_F(FileMoverTest, DeleteForGoodWithoutAsking) {
  mover_->ConfirmDeletions = [] { return false; };
  mover_->DeletionMode = [] { return 1; };
  Click("a.bmp");
  Press("SpeedButton8");
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(fs::exists(Src("a.bmp")));
  EXPECT_FALSE(fs::exists(data_.Path() / "Trash/files/a.bmp"));
  EXPECT_TRUE(messages_.empty());
}

// The preview box: a 400 x 200 metafile shows at 145 x 72, a small icon at its own size, our
// formats in the image view; with "A Preview" off a click shows nothing until "Preview".
TEST_F(FileMoverTest, PreviewFitsTheBox) {
  RegisterMetafileFormats();
  WriteMetafile(source_ / "wide.wmf", 400, 200);
  QImage icon(100, 100, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  ASSERT_TRUE(icon.save(QString::fromStdString(source_ / "small.ico"), "ico"));
  test::WritePicture(source_ / "big.bmp", 300, 150);
  WriteText(source_ / "three.gif", test::GifBytes(3, false));
  Press("SpeedButton7");
  TPreviewPane* box = mover_->Preview();

  Click("wide.wmf");
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(mover_->MoverShownType(), "WMF");
  EXPECT_EQ(box->VisibleViewer(), box->Image1());
  EXPECT_EQ(box->Image1()->size(), QSize(145, 72));
  EXPECT_EQ(mover_->PanelText(1), "1K (400 x 200)");
  EXPECT_FALSE(Led()->Value());

  Click("small.ico");
  EXPECT_EQ(box->VisibleViewer(), box->Image1());
  EXPECT_EQ(box->Image1()->size(), QSize(100, 100));

  Click("big.bmp");
  EXPECT_EQ(box->VisibleViewer(), box->PGImage1());
  EXPECT_EQ(box->PGImage1()->size(), QSize(145, 145));
  EXPECT_EQ(mover_->PanelText(1).toStdString(),
            std::to_string(fs::file_size(source_ / "big.bmp") / 1024 + 1) + "K (300 x 150)");

  Click("three.gif");
  EXPECT_EQ(box->VisibleViewer(), box->GIFImage1());
  EXPECT_EQ(box->GIFImage1()->size(), QSize(1, 1));
  EXPECT_EQ(box->Movie()->state(), QMovie::Running);

  mover_->findChild<QCheckBox*>("AutoPreview")->setChecked(false);
  Click("wide.wmf");
  EXPECT_EQ(box->VisibleViewer(), box->GIFImage1());
  Press("SpeedButton5");
  EXPECT_EQ(box->VisibleViewer(), box->Image1());
  EXPECT_EQ(mover_->MoverShownType(), "WMF");

  // Closing stops and clears the box and unticks "A Update".
  mover_->findChild<QCheckBox*>("AutoUpdate")->setChecked(true);
  Press("SpeedButton4");
  EXPECT_FALSE(mover_->isVisible());
  EXPECT_EQ(box->VisibleViewer(), nullptr);
  EXPECT_TRUE(box->Image1()->pixmap().isNull());
  EXPECT_FALSE(mover_->findChild<QCheckBox*>("AutoUpdate")->isChecked());
}

TEST_F(FileMoverTest, PicturesThatDoNotReadAreReported) {
  WriteText(source_ / "bad.ico", std::string("\0\0\1\0\1\0garbage", 14));
  WriteText(source_ / "empty.ico", "");
  WriteText(source_ / "bad.bmp", "BM not a bitmap at all");
  Press("SpeedButton7");
  Click("bad.ico");
  EXPECT_EQ(messages_, Names{"Error reading image file"});
  Click("empty.ico");
  EXPECT_EQ(messages_.size(), 1u);  // an empty file is taken for one still being written
  EXPECT_EQ(mover_->PanelText(1), "Loading empty.ico");
  // "Update" clears that note and keeps the focused file selected.
  Press("SpeedButton7");
  EXPECT_EQ(mover_->PanelText(1), "");
  EXPECT_EQ(mover_->SelectedNames(), Names{"empty.ico"});
  EXPECT_EQ(mover_->CurrentFile(), Src("empty.ico"));
  Click("bad.bmp");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_FALSE(messages_[1].empty());  // the engine's own message
  EXPECT_FALSE(Led()->Value());
  EXPECT_EQ(mover_->Preview()->VisibleViewer(), nullptr);
}

TEST_F(FileMoverTest, RenameAndAttributes) {
  Click("a.bmp");
  Click("b.png", Qt::ControlModifier);
  Press("SpeedButton11");
  EXPECT_EQ(messages_.back(), "You must select a single file for this function");
  List()->setCurrentItem(nullptr);
  List()->clearSelection();
  Press("SpeedButton11");
  EXPECT_EQ(messages_.back(), "You must click on a file");

  std::string newName = "z.bmp";
  fillDialog_ = [&](QDialog& dialog) {
    auto& rename = dynamic_cast<TfRename&>(dialog);
    EXPECT_EQ(rename.Edit()->text(), "a.bmp");
    rename.Edit()->setText(QString::fromStdString(newName));
    return true;
  };
  messages_.clear();
  Click("a.bmp");
  Press("SpeedButton11");
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(fs::exists(Src("z.bmp")));
  EXPECT_EQ(mover_->FileNames(), (Names{".hidden.bmp", "b.png", "c.bmp", "z.bmp"}));
  // Onto a taken name: refused, both files kept.
  Click("z.bmp");
  newName = "c.bmp";
  fillDialog_ = [&](QDialog& dialog) {
    dynamic_cast<TfRename&>(dialog).Edit()->setText(QString::fromStdString(newName));
    return true;
  };
  mover_->Command("Rename1")->trigger();
  EXPECT_EQ(messages_, Names{"Error changing name"});
  EXPECT_TRUE(fs::exists(Src("z.bmp")));
  EXPECT_TRUE(fs::exists(Src("c.bmp")));

  // Attributes: read-only ticked in the dialog is written to the file.
  Click("c.bmp");
  fillDialog_ = [](QDialog& dialog) {
    auto& form = dynamic_cast<TFileAttrForm&>(dialog);
    form.ReadOnly()->setChecked(true);
    return true;
  };
  mover_->Command("FileAttributes1")->trigger();
  EXPECT_EQ(FileAttributes(Src("c.bmp")) & faReadOnly, faReadOnly);

  // Image properties go to the properties hook with the full path.
  std::string shown;
  mover_->ShowFileProperties = [&](const std::string& path) { shown = path; };
  mover_->Command("ImageProperties1")->trigger();
  EXPECT_EQ(shown, Src("c.bmp"));
}

TEST_F(FileMoverTest, AddAndDeleteSourceFolders) {
  std::string typed = "new folder";
  fillDialog_ = [&](QDialog& dialog) {
    auto& add = dynamic_cast<TfDirAdd&>(dialog);
    add.Edit()->setText(QString::fromStdString(typed));
    return true;
  };
  mover_->Command("AddFolder1")->trigger();
  const fs::path made = source_.Path() / "new folder";
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(mover_->SourceFolder(), made.string());
  // A name that is taken: the warning, the folder stays.
  mover_->SetSourceFolder(source_.Path().string());
  typed = "sub";
  mover_->Command("AddFolder1")->trigger();
  EXPECT_EQ(messages_, Names{"!Cannot create directory"});
  EXPECT_EQ(mover_->SourceFolder(), source_.Path().string());

  // A folder with files cannot go; No keeps it; an empty one goes and the list moves to the
  // root of its file system.
  answer_ = false;
  mover_->Command("DeleteFolder1")->trigger();
  EXPECT_EQ(questions_, Names{"Delete folder " + source_.Path().string() + "?"});
  EXPECT_EQ(mover_->SourceFolder(), source_.Path().string());
  answer_ = true;
  mover_->Command("DeleteFolder1")->trigger();
  EXPECT_EQ(messages_.back(), "!Cannot remove directory");
  EXPECT_TRUE(fs::exists(source_.Path()));
  const std::string root = MountRootOf(source_.Path().string(), mover_->Drives());
  EXPECT_EQ(mover_->SourceFolder(), root);
  mover_->SetSourceFolder(made.string());
  mover_->Command("DeleteFolder1")->trigger();
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(mover_->SourceFolder(), root);
}

TEST_F(FileMoverTest, ButtonsCaptionsAndHelp) {
  const std::vector<std::pair<const char*, const char*>> buttons = {
      {"SpeedButton1", "All"},     {"SpeedButton2", "None"},    {"SpeedButton7", "Update"},
      {"SpeedButton3", "Move"},    {"SpeedButton9", "Copy"},    {"SpeedButton8", "Delete"},
      {"SpeedButton11", "Rename"}, {"SpeedButton5", "Preview"}, {"SpeedButton6", "Set Path"},
      {"SpeedButton10", "Help"},   {"SpeedButton4", "Close"}};
  for (auto [name, caption] : buttons) {
    ASSERT_NE(mover_->Button(name), nullptr) << name;
    EXPECT_EQ(mover_->Button(name)->text(), caption);
    EXPECT_FALSE(mover_->Button(name)->toolTip().isEmpty()) << name;
  }
  EXPECT_EQ(mover_->Button("SpeedButton9")->toolTip(), "Copy selected files to Target Directory");

  Press("SpeedButton1");
  EXPECT_EQ(mover_->SelectedNames(), mover_->FileNames());
  Press("SpeedButton2");
  EXPECT_TRUE(mover_->SelectedNames().empty());

  QUrl opened;
  mover_->OpenUrl = [&](const QUrl& url) {
    opened = url;
    return true;
  };
  Press("SpeedButton10");
  if (messages_.empty())
    EXPECT_EQ(opened.fragment(), "move");
  else
    EXPECT_EQ(messages_, Names{"The help pages (index.html) are not installed."});
}

}  // namespace
}  // namespace orv
