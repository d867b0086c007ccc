// The file save options dialog: every control round-trips its option, and numbers that would
// break later loads and saves are refused with the reason.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "ui/file_save_options.h"

namespace orv {
namespace {

TEST(FileSaveOptionsTest, EveryControlRoundTrips) {
  TFileOptions a;  // the defaults
  TFileOptions b;
  // Sets each field compared in the loop below. The read and write DCT methods differ, as do the
  // four resolution numbers, so controls wired to the wrong option would show up.
  b.JPEGReadDCTMethod = TJPEGDCTMethod::FloatingPoint;
  b.JPEGWriteDCTMethod = TJPEGDCTMethod::IntegerFast;
  b.JPEGWriteQuality = 17;
  b.JPEGWriteProgressive = true;
  b.PXMWriteBinary = true;
  b.TIFFWriteCompression = kTIFFCompressionPackBits;
  b.TIFFWriteCMYK = true;
  b.TIFFWriteWhiteIsZero = true;
  b.TIFFWriteMotorola = true;
  b.TIFFWriteResolutionUnit = TTIFFResolutionUnit::Centimeter;
  b.TIFFWriteXResolution = {118, 3};
  b.TIFFWriteYResolution = {7, 2};
  b.WriteGamma = false;
  b.ScreenGamma = 2.2L;
  b.GammaCorrectionOnRead = false;
  // Takes the resolution unit and the read method through choices that the other two sets of
  // options do not both cover.
  TFileOptions c = a;
  c.TIFFWriteResolutionUnit = TTIFFResolutionUnit::None;
  c.JPEGReadDCTMethod = TJPEGDCTMethod::IntegerFast;
  TfrmFileSaveOptions dialog;
  // The defaults come round again at the end, so LoadFrom must also clear what the other sets
  // ticked or typed in the same dialog.
  for (const TFileOptions* o : {&a, &b, &c, &a}) {
    dialog.LoadFrom(*o);
    std::string problem;
    // The base passed in holds plain defaults, so values that differ from them can only come from
    // the controls. On refusal the result is empty, which is why it is asserted before being
    // dereferenced.
    const auto back = dialog.Options(TFileOptions{}, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->JPEGReadDCTMethod, o->JPEGReadDCTMethod);
    EXPECT_EQ(back->JPEGWriteDCTMethod, o->JPEGWriteDCTMethod);
    EXPECT_EQ(back->JPEGWriteQuality, o->JPEGWriteQuality);
    EXPECT_EQ(back->JPEGWriteProgressive, o->JPEGWriteProgressive);
    EXPECT_EQ(back->PXMWriteBinary, o->PXMWriteBinary);
    EXPECT_EQ(back->TIFFWriteCompression, o->TIFFWriteCompression);
    EXPECT_EQ(back->TIFFWriteCMYK, o->TIFFWriteCMYK);
    EXPECT_EQ(back->TIFFWriteWhiteIsZero, o->TIFFWriteWhiteIsZero);
    EXPECT_EQ(back->TIFFWriteMotorola, o->TIFFWriteMotorola);
    EXPECT_EQ(back->TIFFWriteResolutionUnit, o->TIFFWriteResolutionUnit);
    EXPECT_EQ(back->TIFFWriteXResolution, o->TIFFWriteXResolution);
    EXPECT_EQ(back->TIFFWriteYResolution, o->TIFFWriteYResolution);
    EXPECT_EQ(back->WriteGamma, o->WriteGamma);
    // The gamma is a long double edited as text, so it is compared as a double within a small
    // tolerance instead of exactly.
    EXPECT_NEAR(static_cast<double>(back->ScreenGamma), static_cast<double>(o->ScreenGamma), 1e-12);
    EXPECT_EQ(back->GammaCorrectionOnRead, o->GammaCorrectionOnRead);
  }
}

TEST(FileSaveOptionsTest, NumbersThatWouldBreakLaterWorkAreRefused) {
  TfrmFileSaveOptions dialog;
  std::vector<std::string> messages;
  // Catches the refusals through the hook so that their wording can be compared.
  dialog.ShowMessage = [&](const QString& m) { messages.push_back(m.toStdString()); };
  // Each case spoils one edit, found by its object name. Empty text and letters get the same gamma
  // message as 0 and negative numbers; for a resolution, -2 is refused with the same words as 3.5,
  // while a zero divisor has its own message.
  const struct {
    const char* edit;
    const char* text;
    const char* message;
  } cases[] = {
      {"ScreenGammaEdit", "0", "Screen Gamma must be a number above 0."},
      {"ScreenGammaEdit", "-1.8", "Screen Gamma must be a number above 0."},
      {"ScreenGammaEdit", "abc", "Screen Gamma must be a number above 0."},
      {"ScreenGammaEdit", "", "Screen Gamma must be a number above 0."},
      {"TIFFResHorizDEdit", "0", "The TIFF resolution cannot be divided by 0."},
      {"TIFFResVertNEdit", "3.5", "The TIFF resolution needs whole numbers."},
      {"TIFFResVertNEdit", "-2", "The TIFF resolution needs whole numbers."},
  };
  for (const auto& c : cases) {
    // Reloading the defaults repairs the edit spoiled by the previous case, so each message stems
    // from one bad value alone.
    dialog.LoadFrom(TFileOptions{});
    dialog.findChild<QLineEdit*>(c.edit)->setText(c.text);
    // The dialog has to be open before OK is clicked, or staying visible afterwards would prove
    // nothing.
    dialog.show();
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible()) << c.edit << " " << c.text;  // OK refused: still open
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.message) << c.edit << " " << c.text;
    dialog.hide();
  }
  // The counterpart: after all those refusals the same dialog takes a valid gamma, closes and
  // reports Accepted.
  dialog.LoadFrom(TFileOptions{});
  dialog.findChild<QLineEdit*>("ScreenGammaEdit")->setText("2.2");
  dialog.show();
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace orv
