// The main window's file and folder commands and the preferences, driven as a user would: items
// selected in the list, keys and menu commands, dialogs answered. Private XDG folders throughout.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_ops.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/main_window.h"
#include "app/ui/prefs_dialog.h"
#include "common/scoped_env.h"
#include "common/test_util.h"
#include "editing/ui/image_editor.h"
#include "platform/run_program.h"
#include "platform/settings_store.h"
#include "ui/file_properties.h"
#include "tools/ui/thumbnail_explorer.h"
#include "ui/pg_file_dialog.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Drives a real main window over a temporary folder of four small pictures, with the settings, the
// trash and the bookmarks kept in temporary folders too. The window's message, question and dialog
// hooks are replaced, so nothing waits for a person: texts collect in vectors, questions get
// answer_, and a dialog is handed to fillDialog_, whose result stands for OK or Cancel. A test
// selects rows by name, triggers a command by its object name or a key, then checks the files on
// disk, the stored settings and the recorded texts. SetUp has to finish first, as the commands
// work on the list it fills.
class FileCommandsTest : public ::testing::Test {
 protected:
  // The order matters: setPath affects QSettings objects created after it, the pictures must exist
  // before the window lists the folder, and the hooks are in place before the window is shown.
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config_.Path().string()));
    // Three types, with names already in sorted order, so a.bmp is row 0 and the expected lists
    // can be written out as they stand.
    for (const char* name : {"a.bmp", "b.png", "c.bmp", "d.tga"})
      test::WritePicture(folder_ / name, 8, 6);
    form_ = std::make_unique<TForm1>(std::vector<std::string>{folder_.Path().string()},
                                     config_ / "bookmrks.dat");
    form_->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
    // Warnings share the vector with plain messages; the leading "!" tells them apart in the
    // expected texts.
    form_->ShowWarning = [this](const QString& m) { messages_.push_back("!" + m.toStdString()); };
    form_->AskYesNo = [this](const QString& q) {
      questions_.push_back(q.toStdString());
      return answer_;
    };
    // The script runs directly between show and hide, with no nested event loop. Its return value
    // is what the command sees, whichever button the script clicked; with no script set the dialog
    // counts as cancelled.
    form_->RunDialog = [this](QDialog& dialog) {
      dialog.show();  // as exec would: the dialog loads itself when shown
      const bool ok = fillDialog_ ? fillDialog_(dialog) : false;
      dialog.hide();
      return ok;
    };
    form_->show();
    QCoreApplication::processEvents();
    // A precondition for the tests: with the tree on another folder the commands would act on the
    // wrong files, so the test stops here.
    ASSERT_EQ(form_->TreeFolder(), folder_.Path().string());
  }
  QTreeWidget* List() { return form_->findChild<QTreeWidget*>("SLV1"); }
  // Takes column 0 from top to bottom, so comparing the result checks the order of the rows as
  // well as their names.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      names.push_back(List()->topLevelItem(i)->text(0).toStdString());
    return names;
  }
  // Replaces the earlier selection. A name that isn't in the list is passed over without an error,
  // so a file written after SetUp needs a RefreshList before it can be selected.
  void Select(const std::vector<std::string>& names) {
    List()->clearSelection();
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      for (const std::string& n : names)
        if (List()->topLevelItem(i)->text(0).toStdString() == n)
          List()->topLevelItem(i)->setSelected(true);
  }
  // The name must belong to an existing action, since the pointer is used at once. Trigger does
  // nothing on a disabled action.
  void Trigger(const char* action) { form_->findChild<QAction*>(action)->trigger(); }

  // Declaration order matters here: dataEnv_ is initialised from data_, and as members are
  // destroyed in reverse, form_ goes while the folders and the environment variable still stand.
  test::TTempDir config_{"files_config"};
  test::TTempDir folder_{"files_folder"};
  test::TTempDir data_{"files_data"};
  test::TScopedEnv dataEnv_{"XDG_DATA_HOME", data_.Path().string()};
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> messages_, questions_;
  // Yes by default; a test sets it to false to check that a refusal changes nothing.
  bool answer_ = true;
  std::function<bool(QDialog&)> fillDialog_;
};

TEST_F(FileCommandsTest, DelMovesTheSelectedFilesToTheTrashAfterAsking) {
  Select({"a.bmp", "c.bmp"});
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(questions_, std::vector<std::string>{"Delete selected files?"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "d.tga"}));
  // The desktop trash keeps a pair for each item: the file itself under files and a record of the
  // same name plus .trashinfo under info.
  for (const char* name : {"a.bmp", "c.bmp"}) {
    EXPECT_TRUE(fs::exists(data_.Path() / "Trash/files" / name)) << name;
    EXPECT_TRUE(fs::exists(data_.Path() / "Trash/info" / (std::string(name) + ".trashinfo")));
  }
  // One file: its name is in the question; No keeps it.
  answer_ = false;
  Select({"b.png"});
  Trigger("DeleteFile1");
  EXPECT_EQ(questions_.back(), "Delete file b.png?");
  EXPECT_TRUE(fs::exists(folder_ / "b.png"));
  // Nothing selected.
  List()->clearSelection();
  Trigger("DeleteFiles1");
  // Comparing the whole vector also shows that the two deletions above gave no message.
  EXPECT_EQ(messages_, std::vector<std::string>{"You need to click on a file name first"});
}

// Without confirmation nothing is asked; a file that fails is reported and the others still go,
// to the trash or for good.
TEST_F(FileCommandsTest, OneFailureIsReportedAndTheOthersAreStillDeleted) {
  WriteSetting("Confirm Deletions", "0");
  // "0" moves to the trash and "1" deletes for good; the checks below pick their expected text and
  // trash state by this value.
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    messages_.clear();
    // The first pass removes both files, so each pass writes them again.
    for (const char* name : {"a.bmp", "c.bmp"})
      test::WritePicture(folder_ / name, 4, 4);
    WriteSetting("Deletions", mode);
    fillDialog_ = [](QDialog& d) {
      d.findChild<QPushButton*>("BitBtn1")->click();  // OK: the window takes the settings again
      return true;
    };
    // Needed before Select: OK makes the window take the new mode and fill its list again, which
    // brings back the rows the previous pass deleted.
    Trigger("SetPreferences1");
    Select({"a.bmp", "c.bmp"});
    // Has to come after the selection, so that the row is still selected while its file is
    // missing.
    fs::remove(folder_ / "a.bmp");  // gone behind the list's back
    Trigger("DeleteFiles1");
    const std::string path = folder_ / "a.bmp";
    EXPECT_EQ(messages_, std::vector<std::string>{std::string(mode) == "0"
                                                      ? "Error moving " + path + " to recycle bin"
                                                      : "Error deleting " + path});
    EXPECT_FALSE(fs::exists(folder_ / "c.bmp"));
    EXPECT_EQ(fs::exists(data_.Path() / "Trash/files/c.bmp"), std::string(mode) == "0");
    // Empties the trash for the next pass. Left there, the c.bmp of mode "0" would make the check
    // for mode "1" find a trashed file. Removing a path that doesn't exist is no error, so this
    // also runs after mode "1".
    fs::remove(data_.Path() / "Trash/files/c.bmp");
    fs::remove(data_.Path() / "Trash/info/c.bmp.trashinfo");
  }
  EXPECT_TRUE(questions_.empty());
}

TEST_F(FileCommandsTest, RenameNeverReplacesAndKeepsTheOtherColumns) {
  std::string typed;
  // Captures typed by reference, so one script serves the three renames below; each sets typed
  // before it triggers the command.
  fillDialog_ = [&](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(edit->text(), "a.bmp");  // the old name to start from
    edit->setText(QString::fromStdString(typed));
    return true;
  };
  Select({"a.bmp"});
  // The target exists, so the rename must be refused and both files must stay.
  typed = "b.png";
  QTest::keyClick(List(), Qt::Key_F2);
  EXPECT_EQ(messages_, std::vector<std::string>{"Error changing name"});
  EXPECT_EQ(test::ReadFileBytes(folder_ / "b.png").size(), fs::file_size(folder_ / "b.png"));
  EXPECT_TRUE(fs::exists(folder_ / "a.bmp"));

  typed = "a.bmp";  // unchanged: nothing to do, nothing to report
  Trigger("RenameFile1");
  // Still the one message from the refused rename.
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(fs::exists(folder_ / "a.bmp"));

  typed = "z.png";
  Trigger("RenameFile1");
  EXPECT_TRUE(fs::exists(folder_ / "z.png"));
  EXPECT_FALSE(fs::exists(folder_ / "a.bmp"));
  // The row was changed in place: after a new listing z.png would sort last, not stand at row 0.
  QTreeWidgetItem* item = List()->topLevelItem(0);
  EXPECT_EQ(item->text(0), "z.png");
  EXPECT_EQ(item->text(2), "BMP");  // the type column keeps its text until a refresh

  // Several selected: the command needs exactly one and does nothing.
  Select({"b.png", "c.bmp"});
  int shown = 0;
  // The comma expression counts the call and then returns false, so a dialog that did open would
  // be both noticed and cancelled.
  fillDialog_ = [&](QDialog&) { return ++shown, false; };
  Trigger("RenameFile2");
  EXPECT_EQ(shown, 0);
}

TEST_F(FileCommandsTest, AttributesShowAndChangeReadOnly) {
  Select({"c.bmp"});
  // Starts as true so that the check for false also proves that the script ran.
  bool hiddenEnabled = true;
  fillDialog_ = [&](QDialog& d) {
    auto* readOnly = d.findChild<QCheckBox*>("ReadOnly");
    hiddenEnabled = d.findChild<QCheckBox*>("Hidden")->isEnabled();
    // Flips whatever the dialog shows. The first run turns the box on; the second turns it off
    // again, which works only if the dialog loaded the read-only state from the file.
    readOnly->setChecked(!readOnly->isChecked());
    return true;
  };
  Trigger("FileAttributes2");
  EXPECT_FALSE(hiddenEnabled);
  EXPECT_TRUE(HasAttribute(folder_ / "c.bmp", faReadOnly));
  Trigger("FileAttributes1");
  EXPECT_FALSE(HasAttribute(folder_ / "c.bmp", faReadOnly));
  // Cancel changes nothing.
  fillDialog_ = [](QDialog& d) {
    d.findChild<QCheckBox*>("ReadOnly")->setChecked(true);
    return false;
  };
  // The file is writable at this point, so a ticked box that was stored despite Cancel would show
  // as read-only.
  Trigger("FileAttributes1");
  EXPECT_FALSE(HasAttribute(folder_ / "c.bmp", faReadOnly));
}

TEST_F(FileCommandsTest, FoldersAreAddedAndOnlyEmptyOnesDeleted) {
  fillDialog_ = [](QDialog& d) {
    QTest::keyClicks(d.findChild<QLineEdit*>("NewFolder"), "new one");
    return true;
  };
  Trigger("AddFolder1");
  EXPECT_TRUE(fs::is_directory(folder_ / "new one"));
  EXPECT_EQ(form_->TreeFolder(), folder_ / "new one");
  // Adding a folder moves the tree into it. Without this step back the next command would make
  // "new one" inside "new one" and meet no clash.
  form_->SelectFolder(folder_.Path().string());
  Trigger("AddFolder1");  // it exists now
  EXPECT_EQ(messages_, std::vector<std::string>{"!Cannot create directory " + folder_ / "new one"});
  messages_.clear();

  form_->SelectFolder(folder_ / "new one");
  Trigger("DeleteFolder1");  // the new, empty folder
  EXPECT_EQ(questions_.back(), "Delete folder " + folder_ / "new one" + "?");
  EXPECT_FALSE(fs::exists(folder_ / "new one"));
  // With its folder gone the tree falls back to the parent.
  EXPECT_EQ(form_->TreeFolder(), folder_.Path().string());
  Trigger("DeleteFolder1");  // the test folder still holds files
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Directory can't be deleted - there might be files in it!"});
  EXPECT_TRUE(fs::exists(folder_ / "a.bmp"));
  // The tree has moved to the parent here too, although the folder and its files are still there.
  EXPECT_EQ(form_->TreeFolder(), folder_.Path().parent_path().string());
}

// The editor gets the file's full path as one argument, blanks and quotes and all.
TEST_F(FileCommandsTest, TheExternalEditorGetsTheFullPath) {
  // A blank, both kinds of quotes and a $( ) would each be altered or split if the path went
  // through a shell unquoted.
  const std::string odd = "it's \"odd\" $(x).bmp";
  test::WritePicture(folder_ / odd, 4, 4);
  const std::string script = folder_ / "editor.sh";
  const std::string got = folder_ / "got.txt";
  test::WriteFileBytes(script, {});
  {
    // The inner block closes the stream before the script is started, so its text is written out
    // and the file is no longer open for writing.
    std::ofstream out(script);
    // The script writes its first two arguments with a bar between them, so a path split at its
    // blank would show up as a cut second part.
    out << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"" << got << "\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  // The setting is a command line: the quoted program path, then an argument of its own. The
  // picture's path is expected after that argument.
  WriteSetting("BMP Editor", "\"" + script + "\" --flag");
  form_->RefreshList();
  Select({odd});
  Trigger("EditwithExternalEditor1");
  // The editor runs on its own, so poll for up to 100 x 50 ms, or 5 seconds. The size is tested
  // because the shell creates the file empty before printf fills it.
  for (int i = 0; i < 100 && FileSizeOf(got) <= 0; ++i)
    QTest::qWait(50);
  EXPECT_EQ(test::ReadFileText(got), "--flag|" + folder_ / odd);

  // No editor for the type: the message, then the preferences.
  Select({"b.png"});
  Trigger("OpenExternalEditor1");
  EXPECT_EQ(messages_.back(), "File type of .PNG not supported");
  // A setting of just a blank counts as no editor chosen.
  WriteSetting("BMP Editor", " ");
  Select({"a.bmp"});
  QDialog* shown = nullptr;
  fillDialog_ = [&](QDialog& d) { return shown = &d, false; };
  Trigger("InExternalEditor1");
  EXPECT_EQ(messages_.back(), "You need to select a BMP editor under File/Set Preferences...");
  EXPECT_EQ(shown, form_->Preferences());
}

// The list's menu enables the one-file commands only for exactly one selected file, and the
// deletion for any selection.
TEST_F(FileCommandsTest, TheListMenuFollowsTheSelection) {
  auto* menu = form_->findChild<QMenu*>("PopupMenu1");
  const auto enabledWith = [&](const std::vector<std::string>& names) {
    Select(names);
    // Emits the menu's signal without opening the popup, which is enough to run the code that
    // enables the actions.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    std::vector<bool> states;
    // The order of these names is the order of the flags in the expected vectors; the fourth is
    // the deletion, the one that stays enabled for two files.
    for (const char* a :
         {"RenameFile2", "FileAttributes2", "Centered1", "DeleteFiles1", "EditwithExternalEditor1"})
      states.push_back(form_->findChild<QAction*>(a)->isEnabled());
    // Sent after the states are read, as they hold while the menu is open.
    QMetaObject::invokeMethod(menu, "aboutToHide");
    return states;
  };
  EXPECT_EQ(enabledWith({}), (std::vector<bool>{false, false, false, false, false}));
  EXPECT_EQ(enabledWith({"a.bmp"}), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(enabledWith({"a.bmp", "b.png"}), (std::vector<bool>{false, false, false, true, false}));
  // Once the menu is gone the keys work again.
  EXPECT_TRUE(form_->findChild<QAction*>("DeleteFiles1")->isEnabled());
}

TEST_F(FileCommandsTest, ImagePropertiesShowsTheSelectedFile) {
  std::string shown;
  fillDialog_ = [&](QDialog& d) {
    shown = form_->FileProperties()->FileName();
    EXPECT_EQ(&d, form_->FileProperties());
    EXPECT_EQ(d.findChild<QLabel*>("Label5")->text(), "8");  // the width, filled on show
    return true;
  };
  Select({"b.png"});
  Trigger("ImageProperties1");
  EXPECT_EQ(shown, folder_ / "b.png");
  // Cleared so that an empty string afterwards proves that the dialog never opened.
  shown.clear();
  Select({"a.bmp", "b.png"});  // one file only
  Trigger("ImageProperties1");
  EXPECT_EQ(shown, "");
}

// Records the desktop's tools instead of running them.
class RecordedPrograms {
 public:
  // SetProgramRunner returns the runner it replaces, kept for the destructor. The new one captures
  // this, so the object must stay in place while installed; it answers each call with success, so
  // the commands carry on as if the tool had run.
  RecordedPrograms()
      : previous_(SetProgramRunner([this](const TProgramCall& call) {
          calls.push_back(call);
          return TProgramResult{true, 0, ""};
        })) {}
  // Puts the old runner back even when a failed ASSERT leaves the test early.
  ~RecordedPrograms() { SetProgramRunner(previous_); }
  // Declared before previous_, whose initialiser installs the runner, so the vector exists before
  // the first call could be recorded.
  std::vector<TProgramCall> calls;

 private:
  TProgramRunner previous_;
};

TEST_F(FileCommandsTest, WallpaperOfATypeTheDesktopCannotReadGoesThroughABitmap) {
  test::TScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  RecordedPrograms programs;
  Select({"a.bmp"});
  Trigger("Centered1");
  EXPECT_TRUE(questions_.empty());
  // One wallpaper command on this desktop makes three program calls.
  ASSERT_EQ(programs.calls.size(), 3u);
  EXPECT_EQ(ReadSetting("Wallpaper", ""), folder_ / "a.bmp");
  EXPECT_EQ(ReadSetting("WallpaperStyle", ""), "0");

  // A TGA needs a bitmap; an unrelated d.bmp stays as it was.
  test::WritePicture(folder_ / "d.bmp", 2, 2);
  // With d.bmp taken, the bitmap made from d.tga has to go to "d (2).bmp"; these bytes later prove
  // that the existing file wasn't overwritten.
  const auto before = test::ReadFileBytes(folder_ / "d.bmp");
  form_->RefreshList();
  Select({"d.tga"});
  answer_ = false;
  Trigger("Stretched1");
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(ReadSetting("Wallpaper", ""), folder_ / "a.bmp");  // No changes nothing
  answer_ = true;
  Trigger("Stretched1");
  EXPECT_EQ(test::ReadFileBytes(folder_ / "d.bmp"), before);
  EXPECT_TRUE(fs::exists(folder_ / "d (2).bmp"));
  EXPECT_EQ(ReadSetting("Wallpaper", ""), folder_ / "d (2).bmp");
  EXPECT_EQ(ReadSetting("WallpaperStyle", ""), "2");
  // Again: our own bitmap is replaced, not a third one made.
  Select({"d.tga"});
  Trigger("Tiled1");
  EXPECT_FALSE(fs::exists(folder_ / "d (3).bmp"));
  EXPECT_EQ(ReadSetting("TileWallpaper", ""), "1");

  Trigger("RemoveWallpaper1");
  EXPECT_EQ(ReadSetting("Wallpaper", ""), "(None)");
  // One question for the refused Stretched1, one for the accepted one and one for Tiled1 make
  // three; the removal adds none.
  EXPECT_EQ(questions_.size(), 3u);  // no question to remove it

  // Overrides the GNOME value until the end of the test. Being declared later it is undone first,
  // so the outer object then restores the original value.
  test::TScopedEnv unknown("XDG_CURRENT_DESKTOP", "TWM");
  Select({"a.bmp"});
  Trigger("Centered1");
  EXPECT_EQ(messages_.back(), "Setting the wallpaper is not supported on this desktop");
}

TEST_F(FileCommandsTest, PreferencesEditTypesEditorsAndDeletions) {
  TfPrefs* prefs = form_->Preferences();
  // Stands in for the program picker behind the "Locate" buttons, which would otherwise need a
  // person to choose a file.
  prefs->ChooseProgram = [] { return QString("/usr/bin/gimp"); };
  fillDialog_ = [](QDialog& d) {
    d.findChild<QCheckBox*>("PNG")->setChecked(false);
    QTest::mouseClick(d.findChild<QPushButton*>("L3"), Qt::LeftButton);  // "Locate" of BMP
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit3")->text(), "/usr/bin/gimp");
    d.findChild<QLineEdit*>("Edit3")->setText("gimp");
    d.findChild<QRadioButton*>("DeletionType1")->setChecked(true);
    d.findChild<QCheckBox*>("cbConfirmDeletions")->setChecked(false);
    d.findChild<QPushButton*>("BitBtn1")->click();
    return true;
  };
  Trigger("SetPreferences1");
  // One digit per type, thirteen in all. The eighth is 0 because the PNG box was cleared; the
  // others stay at 1.
  EXPECT_EQ(ReadSetting("FileTypes", ""), "1111111011111");
  EXPECT_EQ(ReadSetting("BMP Editor", ""), "gimp");
  EXPECT_EQ(ReadSetting("Deletions", ""), "1");
  EXPECT_EQ(ReadSetting("Confirm Deletions", ""), "0");
  EXPECT_EQ(form_->DeletionMode(), 1);
  EXPECT_FALSE(form_->ConfirmDeletions());
  // The list is filled again on OK, and b.png drops out with its type.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "c.bmp", "d.tga"}));

  // Cancel after typing stores nothing; the next show shows the stored values.
  fillDialog_ = [](QDialog& d) {
    d.findChild<QLineEdit*>("Edit3")->setText("typed");
    d.findChild<QPushButton*>("BitBtn2")->click();
    return false;
  };
  Trigger("SetPreferences1");
  EXPECT_EQ(ReadSetting("BMP Editor", ""), "gimp");
  // Shown directly and not through the command, so the dialog stays open for the checks on its
  // pages; showing it reloads the stored settings.
  prefs->show();
  EXPECT_EQ(prefs->findChild<QLineEdit*>("Edit3")->text(), "gimp");
  EXPECT_FALSE(prefs->findChild<QCheckBox*>("PNG")->isChecked());

  // "Associate" shows with the types' page only.
  auto* pages = prefs->findChild<QTabWidget*>("PageControl1");
  auto* associate = prefs->findChild<QPushButton*>("Button1");
  pages->setCurrentIndex(1);
  EXPECT_FALSE(associate->isVisible());
  pages->setCurrentIndex(0);
  EXPECT_TRUE(associate->isVisible());
  prefs->hide();

  // Ten switches stored before the photo formats were listed leave those ticked.
  WriteSetting("FileTypes", "0000000000");
  prefs->show();
  // Of the thirteen types the stored text covers the first ten, JPG among them. The last three
  // have no digit and count as ticked.
  EXPECT_FALSE(prefs->findChild<QCheckBox*>("JPG")->isChecked());
  for (const char* type : {"WEBP", "HEIC", "AVIF"})
    EXPECT_TRUE(prefs->findChild<QCheckBox*>(type)->isChecked()) << type;
  prefs->hide();
}

TEST_F(FileCommandsTest, AssociateWritesTheDesktopEntryAndDefaultsForTheTickedTypes) {
  test::TTempDir xdgConfig("files_xdg_config");
  // The fixture redirects just the data folder. This test also writes mimeapps.list, so the
  // configuration folder is redirected before the dialog is used.
  test::TScopedEnv configEnv("XDG_CONFIG_HOME", xdgConfig.Path().string());
  // An existing list with a section of its own, which must survive when the defaults are added.
  test::WriteFileBytes(xdgConfig / "mimeapps.list", {'[', 'A', ']', '\n'});
  TfPrefs* prefs = form_->Preferences();
  std::vector<std::string> asked;
  // The preferences window has its own question hook, apart from the main window's, so its
  // questions are gathered here and not in questions_.
  prefs->AskYesNo = [&](const QString& q) {
    asked.push_back(q.toStdString());
    return true;
  };
  prefs->show();
  for (const char* type : TfPrefs::kTypes)
    prefs->findChild<QCheckBox*>(type)->setChecked(std::string(type) == "JPG" ||
                                                   std::string(type) == "GIF");
  QTest::mouseClick(prefs->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  prefs->hide();
  EXPECT_EQ(asked, std::vector<std::string>{
                       "Would you like to associate the selected file types with Orvella?"});
  const std::string entry = test::ReadFileText(data_.Path() / "applications/orvella.desktop");
  // The line breaks at both ends make this match the whole line, so a third type in it would fail
  // the check.
  EXPECT_NE(entry.find("\nMimeType=image/jpeg;image/gif;\n"), std::string::npos) << entry;
  EXPECT_EQ(test::ReadFileText(xdgConfig / "mimeapps.list"),
            "[A]\n\n[Default Applications]\nimage/jpeg=orvella.desktop;\n"
            "image/gif=orvella.desktop;\n");
}

// F8 takes the one selected file into the image editor with a fresh Undo; a file that does not
// load is named in the warning and leaves the editor as it was.
TEST_F(FileCommandsTest, EditWithOrvellaOpensTheSelectedFileInTheEditor) {
  TfrmAcquire* editor = form_->Editor();
  ASSERT_NE(editor, nullptr);
  // The editor's messages go through its own hook; this puts them in the same vector as the main
  // window's.
  editor->ShowMessage = [this](const QString& m) { messages_.push_back(m.toStdString()); };
  Select({"b.png"});
  QTest::keyClick(List(), Qt::Key_F8);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->StatusText(), "8 X 6");
  EXPECT_EQ(editor->SaveDialog().FileName(), folder_ / "b.png");
  EXPECT_FALSE(editor->Undo1()->isEnabled());
  // A quarter turn swaps the sides, 8 X 6 becoming 6 X 8, and gives Undo its first step.
  editor->Command("Rotate90CW1")->trigger();
  EXPECT_TRUE(editor->Undo1()->isEnabled());
  editor->hide();

  // "OrvEditor" shows the editor with what it holds.
  Trigger("OrvEditor1");
  EXPECT_TRUE(editor->isVisible());
  // The turned size shows that the picture wasn't loaded again from b.png, which is still 8 X 6 on
  // disk.
  EXPECT_EQ(editor->StatusText(), "6 X 8");
  EXPECT_TRUE(editor->Undo1()->isEnabled());

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // list is refreshed.
  std::ofstream(folder_ / "e.bmp") << "not a picture";
  form_->RefreshList();
  Select({"e.bmp"});
  Trigger("EditwithOrvella1");
  EXPECT_EQ(messages_.back(), "!Can not edit " + (folder_ / "e.bmp"));
  // Several selected files: nothing happens.
  messages_.clear();
  Select({"a.bmp", "c.bmp"});
  Trigger("EditwithOrvella1");
  EXPECT_TRUE(messages_.empty());
  editor->hide();
}

// "Thumbnail Explorer" opens the explorer on the main window's folder with the same file types.
TEST_F(FileCommandsTest, ThumbnailExplorerOpensOnTheTreesFolder) {
  TfrmThumbnails* explorer = form_->Thumbnails();
  ASSERT_NE(explorer, nullptr);
  Trigger("ThumbnailExplorer1");
  EXPECT_TRUE(explorer->isVisible());
  EXPECT_EQ(explorer->Folder(), folder_.Path().string());
  // Compares order as well as content, so the explorer has to list the same files in the same
  // sequence as the main window.
  EXPECT_EQ(explorer->Names(), Names());
  explorer->close();
}

}  // namespace
}  // namespace orv
