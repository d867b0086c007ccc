// The open and save dialogs: the format lists' filters, the preview of the selected picture
// after the selection settles (never a file that is no longer selected), the header facts, and
// the save dialog's extensions.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <set>

#include "common/test_util.h"
#include "formats/format_registry.h"
#include "ui/pg_file_dialog.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
  for (int waited = 0; waited < ms && !done(); waited += 10)
    QTest::qWait(10);
  return done();
}

TEST(PGFileDialogTest, FiltersFromTheFormatLists) {
  const QStringList open = QtFilters(DefaultOpenFilter());
  ASSERT_GE(open.size(), 3);
  EXPECT_TRUE(open.front().startsWith("Image files (*.bmp ")) << open.front().toStdString();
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
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  dialog.show();
  QCoreApplication::processEvents();

  auto* view = dialog.findChild<QAbstractItemView*>("listView");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 3; }));
  // Clicks on a file's name in the list, as the user does.
  const auto pick = [&](const char* name) {
    for (int row = 0; row < 3; ++row) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      if (index.data().toString() == name)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
  };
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
