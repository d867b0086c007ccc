// The image properties dialog: the header facts of each kind of file, the size text, the
// preview that large files do not get.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <filesystem>
#include <string>

#include "common/exif_fixture.h"
#include "common/gif_fixture.h"
#include "common/test_util.h"
#include "ui/file_properties.h"
#include "ui/pg_image.h"
#include "ui_fixtures.h"

namespace orv {
namespace {

// Looks the label up by its object name. The name must belong to a QLabel of the dialog, because
// the result is used unchecked.
QString Text(const TfrmFileProp& d, const char* label) {
  return d.findChild<QLabel*>(label)->text();
}

// The results fit whole kilobytes plus one: 1023 / 1024 + 1 = 1, 1024 / 1024 + 1 = 2, and 7 << 20
// is 7168 kilobytes, shown as 7169K. Zero bytes therefore still read 1K, and an exact multiple of
// 1024 shows one more.
TEST(FilePropertiesTest, SizeTexts) {
  EXPECT_EQ(TfrmFileProp::SizeText(0), "1K");
  EXPECT_EQ(TfrmFileProp::SizeText(1023), "1K");
  EXPECT_EQ(TfrmFileProp::SizeText(1024), "2K");
  EXPECT_EQ(TfrmFileProp::SizeText(7 << 20), "7169K");
}

TEST(FilePropertiesTest, FactsPreviewAndUnknownFiles) {
  test::TTempDir dir("file_prop");
  test::gif::TGifSpec spec;
  // Three frames of different sizes, so that a width of 12 and a height of 8 below cannot have
  // come from the second or third frame.
  spec.frames = {test::gif::Pattern(12, 8, 2), test::gif::Pattern(5, 5, 2),
                 test::gif::Pattern(6, 4, 2)};
  test::WriteFileBytes(dir / "anim.gif", test::gif::MakeGif(spec));
  test::WritePicture(dir / "big.bmp", 1500, 1400);  // 6.3 MB: no preview
  test::WriteFileBytes(dir / "notes.txt", {'h', 'i'});

  TfrmFileProp dialog;
  const auto* background = dialog.findChild<TPGImage*>("PGImage1");
  // The background must be there as soon as the dialog is built, before a file is set or the
  // window is shown. Its red falls from 140 at the left edge to 1 at column 363.
  ASSERT_NE(background->CurrentPixelGraphic(), nullptr);
  EXPECT_EQ(background->CurrentPixelGraphic()->Pixels(0, 0), RGB(140, 0, 0));
  EXPECT_EQ(background->CurrentPixelGraphic()->Pixels(363, 0), RGB(1, 0, 0));
  auto* preview = dialog.findChild<TPGImage*>("PGImage2");

  // One dialog serves all three files, each going through SetFileName, show, checks and hide.
  // Facts left over from the file before would fail the next checks.
  dialog.SetFileName(dir / "anim.gif");
  dialog.show();
  EXPECT_EQ(Text(dialog, "Label17"), QString::fromStdString(dir / "anim.gif"));
  EXPECT_EQ(Text(dialog, "Label2"), "GIF");
  EXPECT_EQ(Text(dialog, "Label3"), "89a");
  EXPECT_EQ(Text(dialog, "Label4"), "Non-interlaced");
  EXPECT_EQ(Text(dialog, "Label5"), "12");
  EXPECT_EQ(Text(dialog, "Label6"), "8");
  EXPECT_EQ(Text(dialog, "Label7"), "4");
  EXPECT_EQ(Text(dialog, "Label19"), "3");
  EXPECT_EQ(Text(dialog, "Label22"), "1K");
  EXPECT_FALSE(Text(dialog, "Label1").isEmpty());
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->ImageWidth(), 12);
  dialog.hide();

  dialog.SetFileName(dir / "big.bmp");
  dialog.show();
  EXPECT_EQ(Text(dialog, "Label2"), "Bitmap");
  EXPECT_EQ(Text(dialog, "Label5"), "1500");
  // 1500 x 1400 pixels at three bytes each are 6,300,000 bytes; divided by 1024 that is 6152 whole
  // kilobytes, plus one.
  EXPECT_EQ(Text(dialog, "Label22"), "6153K");
  // Asked while the dialog is shown, since a child of a hidden window counts as invisible anyway.
  EXPECT_FALSE(preview->isVisible());
  dialog.hide();

  // A file that is no picture still gets its size, but the text facts go empty and the numbers to
  // 0, replacing the 1500 left by the bitmap.
  dialog.SetFileName(dir / "notes.txt");
  dialog.show();
  EXPECT_EQ(Text(dialog, "Label22"), "1K");
  EXPECT_EQ(Text(dialog, "Label2"), "");
  EXPECT_EQ(Text(dialog, "Label7"), "");
  EXPECT_EQ(Text(dialog, "Label5"), "0");
  EXPECT_EQ(Text(dialog, "Label19"), "0");
  EXPECT_FALSE(preview->isVisible());
  dialog.hide();
}

// A photo's camera facts show below the header facts, the window growing by the rows it needs;
// a file without them keeps the window's first size.
TEST(FilePropertiesTest, CameraFactsOfAPhoto) {
  test::TTempDir dir("file_prop_exif");
  test::TExifSpec spec;
  spec.orientation = 6;
  spec.make = "Canon";
  spec.model = "EOS 5D";
  spec.dateOriginal = "2024:05:01 12:30:00";
  // Only the dimensions matter here, so nothing is painted. Width and height differ to make a
  // quarter turn visible in the preview's width.
  TPixelGraphic picture;
  picture.SetSize(40, 20, TBitCount::bc24);
  TMemoryStream jpeg;
  picture.SaveToStreamAs(jpeg, "jpg");
  test::WriteFileBytes(dir / "photo.jpg", test::WithExif(jpeg.Data(), test::ExifBlock(spec)));
  test::WritePicture(dir / "plain.bmp", 10, 10);

  TfrmFileProp dialog;
  dialog.SetFileName(dir / "plain.bmp");
  dialog.show();
  // The height without camera rows, measured before any photo was loaded; the later checks compare
  // against it.
  const int plainHeight = dialog.height();
  EXPECT_FALSE(dialog.findChild<QLabel*>("lbExifCamera")->isVisible());
  dialog.hide();

  dialog.SetFileName(dir / "photo.jpg");
  dialog.show();
  EXPECT_EQ(Text(dialog, "lbExifCameraValue"), "Canon EOS 5D");
  EXPECT_EQ(Text(dialog, "lbExifDateValue"), "2024:05:01 12:30:00");
  EXPECT_EQ(Text(dialog, "lbExifOrientationValue"), "6 (shown turned 90° clockwise)");
  EXPECT_FALSE(dialog.findChild<QLabel*>("lbExifExposure")->isVisible());
  // Three rows, packed under each other, and the OK button below them.
  const QLabel* orientation = dialog.findChild<QLabel*>("lbExifOrientation");
  EXPECT_TRUE(orientation->isVisible());
  // Camera, date and orientation take consecutive rows 17 pixels apart, so the third starts 34
  // below the first.
  EXPECT_EQ(orientation->y() - dialog.findChild<QLabel*>("lbExifCamera")->y(), 2 * 17);
  EXPECT_GT(dialog.height(), plainHeight);
  EXPECT_GT(dialog.findChild<QWidget*>("BitBtn1")->y(), orientation->y());
  // The background fills the taller window without scroll bars.
  const auto* background = dialog.findChild<TPGImage*>("PGImage1");
  EXPECT_EQ(background->height(), dialog.height());
  EXPECT_FALSE(background->verticalScrollBar()->isVisible());
  // The preview shows the photo upright, the header facts as stored.
  EXPECT_EQ(dialog.findChild<TPGImage*>("PGImage2")->ImageWidth(), 20);
  // Orientation 6 turns the stored 40 x 20 picture into 20 x 40 for the preview, while this label
  // keeps the stored width.
  EXPECT_EQ(Text(dialog, "Label5"), "40");
  dialog.hide();

  // Back to the file without camera facts in the same dialog: the growth must be undone, not kept
  // or added to.
  dialog.SetFileName(dir / "plain.bmp");
  dialog.show();
  EXPECT_EQ(dialog.height(), plainHeight);
  dialog.hide();
}

}  // namespace
}  // namespace orv
