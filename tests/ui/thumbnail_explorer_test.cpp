// The thumbnail explorer driven as a user drives it: a folder picked, the styles, thumbnails
// built and stopped, thumbnail files saved with their naming and overwrite rules, a viewer.
#include "tools/ui/thumbnail_explorer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "common/test_util.h"
#include "editing/ui/image_editor.h"
#include "engine/pixel_graphic.h"
#include "tools/ui/save_thumbnail_dialog.h"
#include "tools/ui/thumb_viewer.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

void WriteSolid(const std::string& file, int w, int h, TColor color) {
  TPixelGraphic g;
  g.SetSize(w, h, TBitCount::bc24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.SetPixels(x, y, color);
  g.SaveToFile(file);
}

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QColor ColorOf(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class ExplorerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings_.Path().string()));
    WriteSolid(folder_ / "a.bmp", 40, 30, RGB(255, 0, 0));
    WriteSolid(folder_ / "b.bmp", 200, 100, RGB(0, 0, 255));
    WriteSolid(folder_ / "c.bmp", 100, 200, RGB(0, 255, 0));
    std::ofstream(folder_ / "d.bmp") << "BM not a picture";
    explorer_.CacheRoot = (cache_.Path() / "thumbnails").string();
    explorer_.ShowMessage = [this](const QString& m) { messages_ << m; };
    explorer_.RunDialog = [this](QDialog& d) { return dialog_ ? dialog_(d) : false; };
    explorer_.AskReplace = [this](const QString& q) {
      questions_ << q;
      return answers_.empty() ? int(QMessageBox::No) : answers_.takeFirst();
    };
    explorer_.MainFolder = [this] { return folder_.Path().string(); };
    explorer_.show();
    explorer_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&explorer_));
    ASSERT_EQ(explorer_.Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
  }

  QColor PixelAt(int row, int x, int y) { return explorer_.Thumbnail(row).pixelColor(x, y); }

  test::TTempDir settings_{"explorer_settings"};
  test::TTempDir folder_{"explorer_folder"};
  test::TTempDir cache_{"explorer_cache"};
  TfrmThumbnails explorer_;
  QStringList messages_, questions_;
  QList<int> answers_;
  std::function<bool(QDialog&)> dialog_;
};

TEST_F(ExplorerTest, ThumbnailsKeepTheirPlaceAndAQuestionMarkStandsInForABrokenFile) {
  explorer_.Command("tbIcon")->trigger();
  ASSERT_EQ(explorer_.Style(), 2);
  EXPECT_FALSE(explorer_.Running());
  EXPECT_EQ(explorer_.StatusText(1), "Thumbnails loaded");
  const QColor yellow = ColorOf(TfrmThumbnails::kListColor);
  // a.bmp, 40 x 30: its own size at (12, 0).
  EXPECT_EQ(explorer_.Thumbnail(0).size(), QSize(64, 64));
  EXPECT_EQ(PixelAt(0, 12, 0), QColor(255, 0, 0));
  EXPECT_EQ(PixelAt(0, 51, 29), QColor(255, 0, 0));
  EXPECT_EQ(PixelAt(0, 11, 0), yellow);
  EXPECT_EQ(PixelAt(0, 52, 0), yellow);
  EXPECT_EQ(PixelAt(0, 20, 30), yellow);
  // b.bmp, 200 x 100: 64 x 32 at (0, 0); c.bmp, 100 x 200: 32 x 64 at (16, 0).
  EXPECT_EQ(PixelAt(1, 0, 31), QColor(0, 0, 255));
  EXPECT_EQ(PixelAt(1, 0, 32), yellow);
  EXPECT_EQ(PixelAt(2, 16, 63), QColor(0, 255, 0));
  EXPECT_EQ(PixelAt(2, 15, 0), yellow);
  EXPECT_EQ(PixelAt(2, 48, 0), yellow);
  // d.bmp does not load: a picture still stands at its place, and it is not the background.
  const QImage stand = explorer_.Thumbnail(3);
  ASSERT_FALSE(stand.isNull());
  bool drawn = false;
  for (int y = 0; y < stand.height(); ++y)
    for (int x = 0; x < stand.width(); ++x) drawn |= stand.pixelColor(x, y) != yellow;
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(messages_.isEmpty());

  // A larger size builds again; sorting by size moves the pictures with their items.
  explorer_.SetThumbnailSize(96);
  EXPECT_EQ(explorer_.Thumbnail(0).size(), QSize(96, 96));
  const QImage stand96 = explorer_.Thumbnail(3);
  explorer_.SortByColumn(1);  // size, ascending: d.bmp is the smallest file
  EXPECT_EQ(explorer_.Names().front(), "d.bmp");
  EXPECT_EQ(explorer_.Thumbnail(0), stand96);
  EXPECT_EQ(PixelAt(1, 28, 0), QColor(255, 0, 0));  // a.bmp second, at (28, 0) in 96
}

TEST_F(ExplorerTest, EscStopsTheBuild) {
  for (int i = 0; i < 30; ++i) WriteSolid(folder_ / ("z" + std::to_string(i) + ".bmp"), 300, 200, RGB(9, 9, 9));
  explorer_.RefreshList();
  // Esc arrives while the job lets events run.
  QTimer::singleShot(0, &explorer_, [this] { QTest::keyClick(&explorer_, Qt::Key_Escape); });
  explorer_.SetStyle(2);
  EXPECT_EQ(explorer_.StatusText(1), "Stopped by user!");
  EXPECT_FALSE(explorer_.Running());
  int made = 0;
  for (size_t i = 0; i < explorer_.Names().size(); ++i) made += !explorer_.Thumbnail(static_cast<int>(i)).isNull();
  EXPECT_LT(made, static_cast<int>(explorer_.Names().size()));
}

TEST_F(ExplorerTest, SavingThumbnailsNamesThemAndNeverReplacesASource) {
  explorer_.SaveThumbnails();
  EXPECT_EQ(messages_.value(0), "Select files to convert by clicking on them");

  explorer_.SelectNames({"a.bmp", "b.bmp"});
  QString selectedText;
  dialog_ = [&](QDialog& d) {
    auto& s = dynamic_cast<TfrmSaveThumbnail&>(d);
    selectedText = s.Selected()->text();
    EXPECT_EQ(s.FolderEdit()->text().toStdString(), folder_.Path().string() + "/");
    EXPECT_EQ(s.PrefixEdit()->text(), "thm_");
    s.TypeBox()->setCurrentIndex(1);  // JPG
    return true;
  };
  explorer_.SaveThumbnails();
  EXPECT_EQ(selectedText, "Files to save: 2");
  EXPECT_EQ(explorer_.StatusText(1), "Done processing");
  TPixelGraphic thumb;
  thumb.LoadFromFile(folder_ / "thm_a.jpg");
  EXPECT_EQ(thumb.Width(), 64);
  EXPECT_EQ(thumb.Height(), 64);
  EXPECT_TRUE(fs::exists(folder_ / "thm_b.jpg"));
  // The list was filled again with the new files.
  EXPECT_EQ(explorer_.Names().size(), 6u);

  // Again: the files exist; No keeps one, Yes to all replaces the rest without asking again.
  explorer_.SelectNames({"a.bmp", "b.bmp", "c.bmp"});
  std::ofstream(folder_ / "thm_c.jpg") << "keep";
  const std::string before = FileBytes(folder_ / "thm_a.jpg");
  answers_ = {QMessageBox::No, QMessageBox::YesToAll};
  explorer_.SaveThumbnails();
  EXPECT_EQ(questions_.size(), 2);
  EXPECT_EQ(FileBytes(folder_ / "thm_a.jpg"), before);
  EXPECT_NE(FileBytes(folder_ / "thm_c.jpg"), "keep");

  // An empty prefix and the source's own type would write onto the source: refused.
  const std::string source = FileBytes(folder_ / "a.bmp");
  explorer_.SelectNames({"a.bmp"});
  messages_.clear();
  dialog_ = [&](QDialog& d) {
    auto& s = dynamic_cast<TfrmSaveThumbnail&>(d);
    s.PrefixEdit()->clear();
    s.TypeBox()->setCurrentIndex(0);  // BMP
    return true;
  };
  explorer_.SaveThumbnails();
  EXPECT_EQ(FileBytes(folder_ / "a.bmp"), source);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_.front().contains("a.bmp")) << messages_.front().toStdString();
}

TEST_F(ExplorerTest, StylesKeepTheSelectionAndTheListDragsFiles) {
  explorer_.SelectNames({"b.bmp"});
  explorer_.SetStyle(1);
  EXPECT_EQ(explorer_.SelectedPaths(), std::vector<std::string>{folder_ / "b.bmp"});
  explorer_.SetStyle(0);
  EXPECT_EQ(explorer_.SelectedPaths(), std::vector<std::string>{folder_ / "b.bmp"});
  // The editor takes a file dragged from this list (tag 2).
  QListView* list = explorer_.IconView();
  EXPECT_EQ(list->property("tag").toInt(), 2);
  std::unique_ptr<QMimeData> mime(
      list->model()->mimeData(list->selectionModel()->selectedIndexes()));
  ASSERT_NE(mime, nullptr);
  TfrmAcquire editor;
  editor.ShowMessage = [this](const QString& m) { messages_ << m; };
  editor.DropFile(list, *mime);
  EXPECT_EQ(editor.PGImage1()->ImageWidth(), 200);
}

TEST_F(ExplorerTest, ViewerShowsTheOneSelectedPicture) {
  explorer_.SelectNames({"a.bmp"});
  explorer_.Command("View1")->trigger();
  auto* viewer = dynamic_cast<TfrmThumbOrv*>(explorer_.findChild<QWidget*>("frmThumbOrv"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), "a.bmp");
  EXPECT_EQ(viewer->size(), QSize(44, 34));
  EXPECT_EQ(viewer->PGImage1()->ImageWidth(), 40);
  viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(explorer_.findChild<QWidget*>("frmThumbOrv"), nullptr);
  // A double-click on a file that does not load says so and opens nothing.
  explorer_.SelectNames({"d.bmp"});
  QTreeView* details = explorer_.DetailsView();
  emit details->doubleClicked(details->model()->index(3, 0));
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_EQ(explorer_.findChild<QWidget*>("frmThumbOrv"), nullptr);
}

}  // namespace
}  // namespace orv
