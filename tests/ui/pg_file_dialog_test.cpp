// The open and save dialogs: the format lists' filters, the preview of the selected picture
// after the selection settles (never a file that is no longer selected), the header facts, and
// the save dialog's extensions.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "common/test_util.h"
#include "formats/format_registry.h"
#include "platform/screen_depth.h"
#include "ui/pg_file_dialog.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
  for (int waited = 0; waited < ms && !done(); waited += 10)
    QTest::qWait(10);
  return done();
}

// Shows `dialog` on `folder` and waits until its list holds `files` entries.
QAbstractItemView* ShowFolder(TPGOpenDialog& dialog, const std::filesystem::path& folder,
                              int files) {
  dialog.setDirectory(QString::fromStdString(folder.string()));
  dialog.show();
  QCoreApplication::processEvents();
  auto* view = dialog.findChild<QAbstractItemView*>("listView");
  if (view == nullptr ||
      !WaitFor([&] { return view->model()->rowCount(view->rootIndex()) == files; }))
    return nullptr;
  return view;
}

// Clicks on a file's name in the list, as the user does.
void Pick(QAbstractItemView* view, const QString& name) {
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    if (index.data().toString() == name)
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  }
}

TEST(PGFileDialogTest, FiltersFromTheFormatLists) {
  const QStringList open = QtFilters(DefaultOpenFilter());
  ASSERT_GE(open.size(), 3);
  // The filter lists the readers by extension, so "avif" comes first.
  EXPECT_TRUE(open.front().startsWith("Image files (*.avif *.bmp ")) << open.front().toStdString();
  EXPECT_EQ(open.back(), "All files (*.*)");
  EXPECT_EQ(QtFilters("BMP - Bitmap|*.bmp|PNG - Portable Network Graphics|*.png|"),
            (QStringList{"BMP - Bitmap (*.bmp)", "PNG - Portable Network Graphics (*.png)"}));
  TPGSaveDialog save;
  EXPECT_EQ(save.nameFilters(), QtFilters(DefaultSaveFilter()));
}

TEST(PGFileDialogTest, PreviewOfTheSelectedFileOnly) {
  test::TTempDir dir("file_dialog");
  test::WritePicture(dir / "big.jpg", 600, 300);
  test::WritePicture(dir / "small.bmp", 20, 10);
  test::WritePicture(dir / "other.png", 40, 40);
  TPGOpenDialog dialog;
  std::set<std::string> shown;
  QAbstractItemView* view = ShowFolder(dialog, dir.Path(), 3);
  ASSERT_NE(view, nullptr);
  const auto pick = [&](const char* name) { Pick(view, name); };
  pick("big.jpg");
  ASSERT_TRUE(WaitFor([&] { return !dialog.PreviewFile().isEmpty(); }, 1000));
  EXPECT_EQ(dialog.PreviewFile().toStdString(), dir / "big.jpg");
  EXPECT_EQ(dialog.PreviewImage().size(), QSize(138, 69));  // shrunk, aspect kept
  const QStringList lines = dialog.InfoLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.front(), "JPEG (JFIF compliant)");
  EXPECT_EQ(lines.back(), "600x300x16.7M 24 bit");

  // Quick changes: only the file selected last ever shows.
  for (int round = 0; round < 3; ++round) {
    pick("other.png");
    QTest::qWait(60 + 40 * round);
    pick("small.bmp");
    if (!dialog.PreviewFile().isEmpty()) shown.insert(dialog.PreviewFile().toStdString());
    ASSERT_TRUE(WaitFor([&] { return !dialog.PreviewFile().isEmpty(); }));
    shown.insert(dialog.PreviewFile().toStdString());
  }
  EXPECT_EQ(shown, std::set<std::string>{dir / "small.bmp"});
  EXPECT_EQ(dialog.PreviewImage().size(), QSize(20, 10));  // small pictures keep their size
  dialog.reject();
}

// On screens with few colours the preview is reduced as the view would show it; a load long
// enough to report progress shows it first.
TEST(PGFileDialogTest, PreviewFitsTheScreenDepth) {
  test::TTempDir dir("file_dialog_depth");
  test::WritePicture(dir / "photo.bmp", 1200, 900);
  struct Case {
    int depth;
    TPaletteIdent for24;
    int bits;
  } cases[] = {
      {24, TPaletteIdent::pOptimized252Sys16, 24},
      {8, TPaletteIdent::pOptimized252Sys16, 8},
      {8, TPaletteIdent::pSpecial216, 8},
      {4, TPaletteIdent::pOptimized252Sys16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    ForceScreenColorDepth(c.depth);
    TPGOpenDialog dialog;
    dialog.SetPalette8BitSys24BitGraphic(c.for24);
    QAbstractItemView* view = ShowFolder(dialog, dir.Path(), 1);
    ASSERT_NE(view, nullptr);
    Pick(view, "photo.bmp");
    ASSERT_TRUE(WaitFor([&] { return !dialog.PreviewFile().isEmpty(); }, 10000));
    EXPECT_EQ(dialog.PreviewBits(), c.bits);
    EXPECT_EQ(dialog.PreviewImage().size(), QSize(138, 104));
    EXPECT_GE(dialog.PreviewPercent(), 0);
    // The 216-colour palette holds only its own colours.
    if (c.for24 == TPaletteIdent::pSpecial216) {
      const QColor c0 = dialog.PreviewImage().pixelColor(10, 10);
      EXPECT_EQ(c0.red() % 51, 0);
      EXPECT_EQ(c0.green() % 51, 0);
    }
    dialog.reject();
  }
  ForceScreenColorDepth(0);
}

TEST(PGFileDialogTest, FirstShownCentredAThirdDown) {
  TPGOpenDialog dialog;
  dialog.resize(500, 300);
  dialog.show();
  QCoreApplication::processEvents();
  const QRect free = dialog.screen()->availableGeometry();
  const QRect frame = dialog.frameGeometry();
  EXPECT_NEAR(frame.center().x(), free.center().x(), 1);
  EXPECT_NEAR(frame.top() - free.top(), (free.height() - frame.height()) / 3, 1);
  // Later showings keep where the user put it.
  dialog.hide();
  dialog.move(free.left() + 7, free.top() + 9);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.pos(), QPoint(free.left() + 7, free.top() + 9));
  dialog.reject();
}

TEST(PGFileDialogTest, SaveDialogExtensions) {
  test::TTempDir dir("save_dialog");
  TPGSaveDialog dialog;
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  const QStringList filters = dialog.nameFilters();
  const auto find = [&](const char* ext) {
    for (const QString& f : filters)
      if (f.contains(QString("*.") + ext + ")")) return f;
    return QString();
  };
  dialog.show();
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText("holiday.png");
  dialog.selectNameFilter(find("bmp"));
  emit dialog.filterSelected(find("bmp"));
  EXPECT_EQ(edit->text(), "holiday.bmp");
  edit->setText("plain");
  dialog.selectNameFilter(find("tga"));
  emit dialog.filterSelected(find("tga"));
  EXPECT_EQ(edit->text(), "plain.tga");
  EXPECT_EQ(dialog.SelectedExtension(), "tga");
  dialog.reject();

  // Accepted without an extension: the selected type's is appended.
  dialog.SetFileName(dir / "report.png");
  QTimer::singleShot(200, &dialog, [&] {
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText("report");
    dialog.selectNameFilter(find("jpg"));
    QTest::keyClick(dialog.findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), dir / "report.jpg");
}

}  // namespace
}  // namespace orv
