// The filter dialogs driven as a user would: sliders moved, the preview after a pause, Cancel
// putting everything back, closing while a preview is computed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "common/test_util.h"
#include "editing/ui/filter_dialog.h"
#include "ui/pg_image.h"

namespace orv {
namespace {

using K = TFilterDialogKind;

void Picture(TPixelGraphic& g, int w, int h) {
  test::FillPattern(g, w, h, TBitCount::bc24, TPaletteIdent::pTrueColor);
}

// Waits until `done` holds or two seconds pass.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i)
    QTest::qWait(10);
  return done();
}

TEST(FilterDialogTest, PreviewAfterAPauseAndCancelRestores) {
  TPixelGraphic image;
  Picture(image, 1000, 500);
  TFilterDialog dialog(K::RGB);
  dialog.SetSlider(0, 20);
  const TFilterParams before = dialog.Params();
  const TChannelTable tableBefore = dynamic_cast<TRGBFilter&>(dialog.Filter()).Table1;
  dialog.RunForm = [&](TFilterDialogForm& form) {
    form.show();
    EXPECT_TRUE(WaitFor([&] { return form.PreviewsShown() == 1; }));
    const TPixelGraphic* shown = form.Preview()->CurrentPixelGraphic();
    EXPECT_NE(shown, nullptr);
    if (shown != nullptr) {
      EXPECT_EQ(shown->Width(), 140);
      EXPECT_EQ(shown->Height(), 70);
    }
    // A fast drag: no preview while the slider keeps moving, one after it stops.
    for (int v = 0; v <= 60; v += 10) {
      form.Slider(0)->setValue(v);
      QCoreApplication::processEvents();  // events flow, but no 100 ms pause comes
    }
    EXPECT_EQ(form.PreviewsShown(), 1);
    EXPECT_EQ(form.ValueLabel(0)->text(), "+60%");
    EXPECT_TRUE(WaitFor([&] { return form.PreviewsShown() == 2; }));
    QTest::qWait(150);
    EXPECT_EQ(form.PreviewsShown(), 2);
    form.Slider(1)->setValue(-150);  // clamped by the slider itself
    EXPECT_EQ(form.ValueLabel(1)->text(), "-100%");
    EXPECT_EQ(dialog.Params().sliders[1], -100);
    return static_cast<int>(QDialog::Rejected);
  };
  EXPECT_FALSE(dialog.Execute(&image));
  EXPECT_EQ(dialog.Params(), before);
  EXPECT_EQ(dynamic_cast<TRGBFilter&>(dialog.Filter()).Table1, tableBefore);

  dialog.RunForm = [&](TFilterDialogForm& form) {
    form.Slider(2)->setValue(-40);
    return static_cast<int>(QDialog::Accepted);
  };
  EXPECT_TRUE(dialog.Execute(&image));
  EXPECT_EQ(dialog.Params().sliders[2], -40);
  EXPECT_EQ(dynamic_cast<TRGBFilter&>(dialog.Filter()).Table3[200], 200 - 102);
}

TEST(FilterDialogTest, ControlsPerFamily) {
  TPixelGraphic image;
  Picture(image, 50, 30);
  const struct {
    K kind;
    int sliders;
    bool check, radios;
  } cases[] = {{K::HLS, 3, false, false},      {K::BCG, 3, false, true},
               {K::GrayScale, 0, true, false}, {K::Negative, 0, false, false},
               {K::Sharpen, 2, false, false},  {K::Contour, 2, false, true},
               {K::Blur, 2, false, false}};
  for (const auto& c : cases) {
    TFilterDialog dialog(c.kind);
    dialog.RunForm = [&](TFilterDialogForm& form) {
      int sliders = 0;
      for (int i = 0; i < 3; ++i)
        sliders += form.Slider(i) != nullptr ? 1 : 0;
      EXPECT_EQ(sliders, c.sliders) << static_cast<int>(c.kind);
      EXPECT_EQ(form.findChild<QCheckBox*>("CheckBox") != nullptr, c.check);
      EXPECT_EQ(form.findChild<QRadioButton*>("Radio2") != nullptr, c.radios);
      EXPECT_EQ(form.Preview() != nullptr, FilterDialogSpec(c.kind).preview);
      if (form.Preview() != nullptr) {
        form.show();
        EXPECT_TRUE(WaitFor([&] { return form.PreviewsShown() == 1; }));
        EXPECT_EQ(form.Preview()->CurrentPixelGraphic()->Width(), 50);  // small pictures keep size
      }
      if (c.kind == K::Contour) form.findChild<QRadioButton*>("Radio2")->click();  // "Black"
      if (c.kind == K::HLS) form.Slider(0)->setValue(170);
      return static_cast<int>(QDialog::Accepted);
    };
    EXPECT_TRUE(dialog.Execute(&image));
    if (c.kind == K::Contour) {
      EXPECT_EQ(dynamic_cast<TConvFilter&>(dialog.Filter()).Factor(), -100);
    }
    if (c.kind == K::HLS) {
      EXPECT_EQ(dialog.Params().sliders[0], 170);
    }
  }
  // The component's setter wraps a hue the slider never could.
  TFilterDialog hls(K::HLS);
  hls.SetSlider(0, 190);
  EXPECT_EQ(hls.Params().sliders[0], -170);
}

// Closing while a preview is being computed: the late result is neither shown nor leaked.
TEST(FilterDialogTest, ClosingDuringAPreviewLeavesNoLateResult) {
  TPixelGraphic image;
  Picture(image, 2000, 1500);
  TFilterDialog dialog(K::HSV);
  for (int round = 0; round < 5; ++round) {
    dialog.RunForm = [&](TFilterDialogForm& form) {
      form.show();
      WaitFor([&] { return form.SourceReady(); });
      form.Slider(0)->setValue(10 * round + 5);
      QTest::qWait(110 + round);  // the computation has just started
      form.reject();
      return form.result();
    };
    EXPECT_FALSE(dialog.Execute(&image));
    QTest::qWait(30);  // anything posted late would arrive now, to a window that is gone
  }
}

}  // namespace
}  // namespace orv
