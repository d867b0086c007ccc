#include "editing/edit_steps.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/test_util.h"

namespace orv {
namespace {

std::unique_ptr<TPixelGraphic> Flat8(int w, int h, uint32_t grey) {
  auto g = std::make_unique<TPixelGraphic>();
  g->SetSize(w, h, TBitCount::bc8);
  g->SetPaletteIdent(TPaletteIdent::pGray256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g->SetPixelIndex(x, y, grey);
  return g;
}

// The editor's commands as steps: what each makes of a palette image.
TEST(EditStepsTest, EachStepGivesTheEditorsFormat) {
  const struct {
    TEditKind kind;
    TBitCount format;
  } cases[] = {
      {TEditKind::Negative, TBitCount::bc8},  {TEditKind::BCG, TBitCount::bc8},
      {TEditKind::Sharpen, TBitCount::bc24},  {TEditKind::Pencil, TBitCount::bc24},
      {TEditKind::Posterize, TBitCount::bc4}, {TEditKind::Emboss, TBitCount::bc24},
      {TEditKind::Mosaic, TBitCount::bc24},   {TEditKind::Bevel, TBitCount::bc24},
  };
  for (const auto& c : cases) {
    auto image = Flat8(40, 30, 100);
    TEditStep step{c.kind, {0.75L, 50, 1}};
    if (c.kind == TEditKind::BCG) step.values[0] = 0;
    if (c.kind == TEditKind::Mosaic) step.values[0] = 10;
    ApplyEditStep(image, step);
    EXPECT_EQ(image->BitCount(), c.format) << static_cast<int>(c.kind);
    EXPECT_EQ(image->Width(), 40);
  }
}

TEST(EditStepsTest, PencilPosterizeAndBevel) {
  // A flat picture has no edges: the pencil leaves white paper.
  auto pencil = PencilDrawing(*Flat8(9, 7, 60));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(pencil->Pixels(x, y), Gray(255));

  TPixelGraphic photo;
  test::FillPattern(photo, 50, 40, TBitCount::bc24, TPaletteIdent::pTrueColor);
  auto poster = Posterize(photo);
  EXPECT_EQ(poster->BitCount(), TBitCount::bc4);
  EXPECT_LE(poster->PaletteCount(), 8);
  EXPECT_FALSE(poster->Dither());

  // Three rings on a 100-pixel-wide image: the top edge lighter, the bottom darker.
  auto image = Flat8(100, 60, 100);
  ApplyEditStep(image, TEditStep{TEditKind::Bevel});
  EXPECT_EQ(image->Pixels(50, 0), Gray(155));
  EXPECT_EQ(image->Pixels(50, 59), Gray(70));
  EXPECT_EQ(image->Pixels(50, 3), Gray(100));  // inside the rings
}

}  // namespace
}  // namespace orv
