// The desktop integration with private XDG folders and recorded commands: trash, wallpaper,
// file-type association, external editors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/test_util.h"
#include "platform/external_editor.h"
#include "platform/file_association.h"
#include "platform/run_program.h"
#include "platform/trash.h"
#include "platform/wallpaper.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The file has to leave its folder and turn up byte for byte in Trash/files under its own name,
// space included, with a matching .trashinfo in Trash/info. For the info file just the section
// header and the presence of a Path key are checked, not the path's value.
TEST(TrashTest, AFileGoesToTheUsersTrashWithItsInfo) {
  test::TTempDir data("trash_data"), folder("trash_folder");
  // Has to be set before RecycleFile runs, so that the trash is looked for under the private
  // folder. The test makes no Trash folder there, so the call has to create it.
  test::TScopedEnv env("XDG_DATA_HOME", data.Path().string());
  const fs::path file = folder.Path() / "holiday photo.jpg";
  test::WriteFileBytes(file, {1, 2, 3});
  ASSERT_TRUE(RecycleFile(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(test::ReadFileBytes(data.Path() / "Trash/files/holiday photo.jpg"),
            (std::vector<uint8_t>{1, 2, 3}));
  const std::string info =
      test::ReadFileText(data.Path() / "Trash/info/holiday photo.jpg.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path="), std::string::npos);
  // A file that does not exist is reported with false, not with an exception.
  EXPECT_FALSE(RecycleFile((folder.Path() / "gone.jpg").string()));
}

// Records every call instead of running it; `outputs` answers by program.
class RecordedPrograms {
 public:
  // Installs the recorder at once. The runner is shared by the whole program, so the object must
  // live until the last call under test has returned.
  explicit RecordedPrograms(std::map<std::string, std::string> outputs = {})
      : outputs_(std::move(outputs)) {
    // The lambda keeps a pointer to this object, which is why the destructor has to put the
    // previous runner back.
    previous_ = SetProgramRunner([this](const TProgramCall& call) {
      calls.push_back(call);
      // A program without an entry gets an empty output, because operator[] adds one, and it still
      // counts as having succeeded.
      return TProgramResult{true, 0, outputs_[call.program]};
    });
  }
  ~RecordedPrograms() { SetProgramRunner(previous_); }
  std::vector<TProgramCall> calls;

 private:
  // Keyed by the program's name alone: a listing call and a setting call of the same program get
  // the same text.
  std::map<std::string, std::string> outputs_;
  TProgramRunner previous_;
};

TEST(WallpaperTest, DesktopsAreKnownByTheirNames) {
  // A name may be a list separated by colons, and one known part is enough: "ubuntu:GNOME" gives
  // Gnome. An unlisted desktop and an empty name both give Unknown.
  const std::pair<const char*, TDesktopKind> cases[] = {
      {"GNOME", TDesktopKind::Gnome},        {"ubuntu:GNOME", TDesktopKind::Gnome},
      {"Budgie:GNOME", TDesktopKind::Gnome}, {"X-Cinnamon", TDesktopKind::Cinnamon},
      {"MATE", TDesktopKind::Mate},          {"KDE", TDesktopKind::Kde},
      {"XFCE", TDesktopKind::Xfce},          {"LXQt", TDesktopKind::Unknown},
      {"", TDesktopKind::Unknown},
  };
  for (const auto& [name, kind] : cases)
    EXPECT_EQ(DesktopFromName(name), kind) << name;
}

TEST(WallpaperTest, EachBackendGetsItsValues) {
  const std::string file = "/pictures/my \"best\" shot.jpg";
  // The same path as a URI: the space becomes %20 and each double quote %22, while the slashes
  // stay. Backends that take a plain file name get `file` unchanged.
  const std::string uri = "file:///pictures/my%20%22best%22%20shot.jpg";
  using Calls = std::vector<TProgramCall>;
  const auto gsettings = [](const std::string& schema, const std::string& key,
                            const std::string& value) {
    return TProgramCall{"gsettings", {"set", schema, key, value}};
  };
  const std::string gnome = "org.gnome.desktop.background";
  // The answer to "xfconf-query -l". The second monitor has a last-image but no image-style, so
  // the expected calls pass -n, which creates a missing property.
  const std::string xfceList =
      "/backdrop/screen0/monitor0/workspace0/last-image\n"
      "/backdrop/screen0/monitor0/workspace0/image-style\n"
      "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n";
  const auto xfce = [](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", "xfce4-desktop"};
    all.insert(all.end(), args.begin(), args.end());
    return TProgramCall{"xfconf-query", all};
  };
  // The listed properties without their last part; the calls expected for each monitor are built
  // from these.
  const std::string m0 = "/backdrop/screen0/monitor0/workspace0",
                    m1 = "/backdrop/screen0/monitorHDMI-1/workspace0";
  const struct {
    const char* name;
    TDesktopKind desktop;
    TWallpaperPlacement placement;
    // The exact calls in order. Removing differs by desktop: GNOME just sets its option to "none",
    // MATE empties the file name, and Xfce sets image-style to 0 on each monitor; the picture's
    // name is left alone on GNOME and Xfce.
    Calls want;
  } cases[] = {
      {"GNOME centred",
       TDesktopKind::Gnome,
       TWallpaperPlacement::Centered,
       {gsettings(gnome, "picture-uri", uri), gsettings(gnome, "picture-uri-dark", uri),
        gsettings(gnome, "picture-options", "centered")}},
      {"GNOME tiled",
       TDesktopKind::Gnome,
       TWallpaperPlacement::Tiled,
       {gsettings(gnome, "picture-uri", uri), gsettings(gnome, "picture-uri-dark", uri),
        gsettings(gnome, "picture-options", "wallpaper")}},
      {"GNOME removed",
       TDesktopKind::Gnome,
       TWallpaperPlacement::Removed,
       {gsettings(gnome, "picture-options", "none")}},
      {"Cinnamon stretched",
       TDesktopKind::Cinnamon,
       TWallpaperPlacement::Stretched,
       {gsettings("org.cinnamon.desktop.background", "picture-uri", uri),
        gsettings("org.cinnamon.desktop.background", "picture-options", "stretched")}},
      {"MATE tiled",
       TDesktopKind::Mate,
       TWallpaperPlacement::Tiled,
       {gsettings("org.mate.background", "picture-filename", file),
        gsettings("org.mate.background", "picture-options", "wallpaper")}},
      {"MATE removed",
       TDesktopKind::Mate,
       TWallpaperPlacement::Removed,
       {gsettings("org.mate.background", "picture-filename", "")}},
      {"Xfce stretched on two monitors",
       TDesktopKind::Xfce,
       TWallpaperPlacement::Stretched,
       {xfce({"-l"}), xfce({"-p", m0 + "/last-image", "-s", file}),
        xfce({"-p", m0 + "/image-style", "-n", "-t", "int", "-s", "3"}),
        xfce({"-p", m1 + "/last-image", "-s", file}),
        xfce({"-p", m1 + "/image-style", "-n", "-t", "int", "-s", "3"})}},
      {"Xfce removed",
       TDesktopKind::Xfce,
       TWallpaperPlacement::Removed,
       {xfce({"-l"}), xfce({"-p", m0 + "/image-style", "-n", "-t", "int", "-s", "0"}),
        xfce({"-p", m1 + "/image-style", "-n", "-t", "int", "-s", "0"})}},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so the calls of one case never count towards the next.
    RecordedPrograms programs({{"xfconf-query", xfceList}});
    EXPECT_TRUE(ApplyWallpaper(c.desktop, file, c.placement)) << c.name;
    EXPECT_EQ(programs.calls, c.want) << c.name;
  }
}

// Plasma gets a script; the name reaches it as a JSON string, quotes escaped.
TEST(WallpaperTest, PlasmaGetsAScriptWithTheQuotedUri) {
  RecordedPrograms programs;
  ASSERT_TRUE(ApplyWallpaper(TDesktopKind::Kde, "/p/a\"b'.png", TWallpaperPlacement::Tiled));
  // Stops the test here if nothing ran, since the next line takes the first call.
  ASSERT_EQ(programs.calls.size(), 1u);
  const TProgramCall& call = programs.calls[0];
  EXPECT_EQ(call.program, "dbus-send");
  ASSERT_EQ(call.arguments.size(), 6u);
  EXPECT_EQ(call.arguments[4], "org.kde.PlasmaShell.evaluateScript");
  const std::string& script = call.arguments[5];
  // The double quote arrives as %22 and so cannot end the JSON string; the apostrophe stays as it
  // is, harmless between double quotes.
  EXPECT_NE(script.find("d.writeConfig('Image', [\"file:///p/a%22b'.png\"][0]);"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("d.writeConfig('FillMode', 3);"), std::string::npos) << script;
}

TEST(WallpaperTest, UnknownDesktopsAndFailingToolsFail) {
  RecordedPrograms programs;
  EXPECT_FALSE(ApplyWallpaper(TDesktopKind::Unknown, "/a.jpg", TWallpaperPlacement::Centered));
  // An unknown desktop is refused before any program is started.
  EXPECT_TRUE(programs.calls.empty());
  // Takes the recorder's place with a program that runs but ends with 1. The recorder is put back
  // below, before its own destructor restores the runner that came before it.
  const TProgramRunner previous = SetProgramRunner([](const TProgramCall&) {
    return TProgramResult{true, 1, ""};
  });
  EXPECT_FALSE(ApplyWallpaper(TDesktopKind::Gnome, "/a.jpg", TWallpaperPlacement::Centered));
  SetProgramRunner(previous);
  // Only the name is judged, as no such files exist here: the case of the extension is ignored and
  // the last extension decides, so "d.jpg.gif" is refused.
  for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.bmp"})
    EXPECT_TRUE(DesktopReadsPicture(name)) << name;
  for (const char* name : {"a.pcx", "b.tif", "c", "d.jpg.gif"})
    EXPECT_FALSE(DesktopReadsPicture(name)) << name;
}

TEST(FileAssociationTest, TypesDesktopEntryAndDefaults) {
  // Each character switches a file type by its position; the first two are JPEG and GIF.
  EXPECT_EQ(MimeTypesOf("1100000000000"),
            (std::vector<std::string>{"image/jpeg", "image/gif"}));
  // Two switches give three types here, so a switch can stand for more than one MIME type.
  EXPECT_EQ(MimeTypesOf("0000100001000"),
            (std::vector<std::string>{"image/wmf", "image/emf", "image/tiff"}));
  EXPECT_TRUE(MimeTypesOf("0000000000000").empty());
  // Ten switches stored before the photo formats came leave those on.
  EXPECT_EQ(MimeTypesOf("0000000000"),
            (std::vector<std::string>{"image/webp", "image/heic", "image/heif", "image/avif"}));

  const std::string entry = DesktopEntryText("/opt/my apps/orvella", {"image/jpeg", "image/gif"});
  EXPECT_NE(entry.find("\nExec=\"/opt/my apps/orvella\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=image/jpeg;image/gif;\n"), std::string::npos) << entry;
  // Two layers of escaping: quoting the argument puts a backslash before the double quote and the
  // dollar sign, then the desktop file's string rules double that backslash. The file therefore
  // holds two backslashes before each.
  EXPECT_NE(DesktopEntryText("/x/a\"b$", {}).find("Exec=\"/x/a\\\\\"b\\\\$\" %f"),
            std::string::npos);

  // Merging touches nothing but the [Default Applications] section. Old lines for our types go,
  // and the new ones are added at that section's end: image/jpeg=eog.desktop is replaced, while
  // image/jpeg=gimp.desktop under [Added Associations] stays. A missing section is appended after
  // a blank line, except in an empty file.
  const struct {
    const char* name;
    std::string existing, want;
  } cases[] = {
      {"no file", "",
       "[Default Applications]\nimage/jpeg=orvella.desktop;\nimage/gif=orvella.desktop;\n"},
      {"other lines kept, ours replaced",
       "[Added Associations]\nimage/jpeg=gimp.desktop;\n\n[Default Applications]\n"
       "text/plain=gedit.desktop;\nimage/jpeg=eog.desktop;\nimage/png=eog.desktop;\n",
       "[Added Associations]\nimage/jpeg=gimp.desktop;\n\n[Default Applications]\n"
       "text/plain=gedit.desktop;\nimage/png=eog.desktop;\nimage/jpeg=orvella.desktop;\n"
       "image/gif=orvella.desktop;\n"},
      {"defaults before another section",
       "[Default Applications]\ntext/plain=gedit.desktop;\n[Removed Associations]\n"
       "image/gif=x.desktop;\n",
       "[Default Applications]\ntext/plain=gedit.desktop;\nimage/jpeg=orvella.desktop;\n"
       "image/gif=orvella.desktop;\n[Removed Associations]\nimage/gif=x.desktop;\n"},
      {"no defaults section yet", "[Added Associations]\nimage/gif=x.desktop;\n",
       "[Added Associations]\nimage/gif=x.desktop;\n\n[Default Applications]\n"
       "image/jpeg=orvella.desktop;\nimage/gif=orvella.desktop;\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MergeMimeApps(c.existing, {"image/jpeg", "image/gif"}, "orvella.desktop"), c.want)
        << c.name;
}

TEST(FileAssociationTest, AssociatingWritesBothFilesAndUpdatesTheDatabase) {
  test::TTempDir data("assoc_data"), config("assoc_config");
  const std::string apps = data / "applications", mimeApps = config / "mimeapps.list";
  // A list that already has foreign content, "[X]" with "a=b", which must survive the merge.
  test::WriteFileBytes(mimeApps, {'[', 'X', ']', '\n', 'a', '=', 'b', '\n'});
  // Keeps the programs AssociateTypes starts from running on the real system.
  RecordedPrograms programs;
  AssociateTypes("/usr/bin/orvella", MimeTypesOf("1100000000000"), apps, mimeApps);
  EXPECT_NE(test::ReadFileText(apps + "/orvella.desktop").find("MimeType=image/jpeg;image/gif;"),
            std::string::npos);
  EXPECT_EQ(test::ReadFileText(mimeApps),
            "[X]\na=b\n\n[Default Applications]\nimage/jpeg=orvella.desktop;\n"
            "image/gif=orvella.desktop;\n");
  // Refused where the folder cannot be made: a file stands in its way.
  EXPECT_THROW(AssociateTypes("/usr/bin/orvella", {"image/png"}, mimeApps + "/apps", mimeApps),
               std::runtime_error);
}

TEST(ExternalEditorTest, TheFileIsOneArgumentWhateverItsName) {
  // The command is split into words, with double quotes holding a word together, and the file is
  // added as the last argument. No shell reads it, so "$(id)" and "; rm -rf ~" stay plain text. An
  // empty or blank command gives an empty call, without even the file.
  const struct {
    const char* command;
    const char* file;
    TEditorCall want;
  } cases[] = {
      {"gimp", "/p/a b.jpg", {"gimp", {"/p/a b.jpg"}}},
      {"gimp --new-instance",
       "/p/it's \"x\"; rm -rf ~.jpg",
       {"gimp", {"--new-instance", "/p/it's \"x\"; rm -rf ~.jpg"}}},
      {"\"/opt/My Editor/edit\" -x \"two words\"",
       "/p/$(id).bmp",
       {"/opt/My Editor/edit", {"-x", "two words", "/p/$(id).bmp"}}},
      {"", "/p/a.jpg", {"", {}}},
      {"   ", "/p/a.jpg", {"", {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditorCall(c.command, c.file), c.want) << c.command;
}

}  // namespace
}  // namespace orv
