/*
 * Turns an edit step into calls on the filters, the buffer effects, the bevel and the palette
 * code. ApplyEditStep changes the caller's image and EditedImage returns a separate one, and each
 * hands over to the other for the kinds it does not handle itself. MakesNewImage decides which
 * side does the work, so its list has to match both switches. Steps that make a new image build it
 * completely before it replaces the old one.
 */
#include "editing/edit_steps.h"

#include "editing/bevel.h"
#include "editing/effects.h"
#include "editing/fast_bmp.h"
#include "editing/filters.h"

namespace orv {

namespace {

// The fraction is cut off, not rounded: 7.9 gives 7.
int Amount(const TEditStep& step) {
  return static_cast<int>(step.values[0]);
}

// A point filter on the image itself.
void InPlace(TPixelGraphic& image, TPGFilter& filter) {
  ApplyFilter(image, filter, image);
}

// A filter from the image into a new true-colour image.
std::unique_ptr<TPixelGraphic> IntoTrueColor(const TPixelGraphic& image, TPGFilter& filter) {
  auto next = std::make_unique<TPixelGraphic>();
  // Sets the bit count to 24 before the filter runs, so a palette source does not decide the
  // format of the result.
  next->SetSize(0, 0, TBitCount::bc24);
  ApplyFilter(*next, filter, image);
  return next;
}

// The buffer effects: the image as a 24-bit source and work buffer, the work buffer back.
template <class Effect>
std::unique_ptr<TPixelGraphic> OnBuffers(const TPixelGraphic& image, Effect effect) {
  // Two buffers let an effect read untouched source pixels while it writes others. The work buffer
  // starts as a copy, so effects that take only that buffer also begin with the picture.
  const TFastBMP source(image);
  TFastBMP work(source);
  effect(source, work);
  auto next = std::make_unique<TPixelGraphic>();
  work.CopyTo(*next);
  return next;
}

// The three step values go to the three tables in order, with fractions cut off. For HLS and HSV
// the first table holds hues, which need their own fill because they run round a circle.
void ShiftTables(TXXXFilter& f, const TEditStep& step, bool hueFirst) {
  TChannelTable* tables[3] = {&f.Table1, &f.Table2, &f.Table3};
  for (int i = 0; i < 3; ++i) {
    const int v = static_cast<int>(step.values[i]);
    if (i == 0 && hueFirst)
      FillHueTable(*tables[i], v);
    else
      FillPercentTable(*tables[i], v);
  }
}

}  // namespace

std::unique_ptr<TPixelGraphic> PencilDrawing(const TPixelGraphic& image) {
  TConvFilter contour;
  // Deviation 1.16 gives a disc of 13 cells: a centre of 13 and twelve of -1. A pixel of 100 among
  // pixels of 110 sums to 1300 - 1320 = -20, which the factor 792 drives to black. Channels are
  // handled separately, so lines can be coloured until the grey filter runs.
  contour.SetContour(TDistributionShape::dsRect, true, 1.16L, 792, true);
  auto drawing = std::make_unique<TPixelGraphic>();
  drawing->SetSize(0, 0, TBitCount::bc24);
  ApplyFilter(*drawing, contour, image);
  TGrayScaleFilter grey;
  InPlace(*drawing, grey);
  return drawing;
}

std::unique_ptr<TPixelGraphic> Posterize(const TPixelGraphic& image) {
  auto poster = std::make_unique<TPixelGraphic>();
  poster->SetDither(false);
  poster->SetRGBWeighting(false);
  poster->SetSize(image.Width(), image.Height(), TBitCount::bc4);
  // The palette has to exist before CopyFrom, which maps the picture's colours onto it; dithering
  // is switched off earlier for the same reason.
  BuildOptimizedPalette(*poster, image, 8, false);
  poster->CopyFrom(image);
  return poster;
}

std::unique_ptr<TPixelGraphic> EditedImage(const TPixelGraphic& image, const TEditStep& step) {
  const long double* v = step.values;
  switch (step.kind) {
    case TEditKind::Sharpen:
    case TEditKind::Detail:
    case TEditKind::Smooth:
    case TEditKind::Contour:
    case TEditKind::Blur: {
      TConvFilter f;
      if (step.kind == TEditKind::Sharpen) f.SetSharpen(step.shape, step.radial, v[0], v[1]);
      if (step.kind == TEditKind::Detail) f.SetDetail(step.shape, step.radial, v[0], v[1]);
      if (step.kind == TEditKind::Smooth) f.SetSmooth(step.shape, step.radial, v[0], v[1]);
      if (step.kind == TEditKind::Contour)
        f.SetContour(step.shape, step.radial, v[0], v[1], step.whiteBackground);
      if (step.kind == TEditKind::Blur) f.SetBlur(v[0], v[1]);
      return IntoTrueColor(image, f);
    }
    case TEditKind::Pencil:
      return PencilDrawing(image);
    case TEditKind::Posterize:
      return Posterize(image);
    case TEditKind::Emboss:
      return OnBuffers(image, [](const TFastBMP&, TFastBMP& work) { Emboss(work); });
    case TEditKind::Fisheye:
      return OnBuffers(image, [](const TFastBMP& s, TFastBMP& w) { Fisheye(s, w, 1.0f); });
    case TEditKind::Swirl:
      return OnBuffers(image, [](const TFastBMP& s, TFastBMP& w) { Swirl(s, w, 100.0f); });
    case TEditKind::Spray:
      return OnBuffers(image,
                       [&](const TFastBMP& s, TFastBMP& w) { SprayPaint(s, w, Amount(step)); });
    case TEditKind::MonoNoise:
      return OnBuffers(image, [&](const TFastBMP&, TFastBMP& w) { MonoNoise(w, Amount(step)); });
    case TEditKind::ColorNoise:
      return OnBuffers(image, [&](const TFastBMP&, TFastBMP& w) { ColorNoise(w, Amount(step)); });
    case TEditKind::Mosaic:
      return OnBuffers(
          image, [&](const TFastBMP&, TFastBMP& w) { Mosaic(w, Amount(step), Amount(step)); });
    case TEditKind::Bevel: {
      auto next = std::make_unique<TPixelGraphic>();
      // Bevel3D leaves other bit counts untouched, so the picture is first copied into a 24-bit
      // image. A width of 250 gives Trunc(7.5) = 7 rings.
      next->SetSize(image.Width(), image.Height(), TBitCount::bc24);
      next->CopyFrom(image);
      Bevel3D(*next, BevelRings(next->Width()));
      return next;
    }
    // Only kinds for which MakesNewImage returns false may get here. Another kind would be sent
    // back by ApplyEditStep and the two functions would call each other without end, so a new kind
    // needs a case above or an entry in that list.
    default:
      break;
  }
  // The point filters change a copy.
  auto copy = std::make_unique<TPixelGraphic>();
  copy->Assign(&image);
  ApplyEditStep(copy, step);
  return copy;
}

bool MakesNewImage(TEditKind kind) {
  switch (kind) {
    case TEditKind::Negative:
    case TEditKind::GrayScale:
    case TEditKind::GrayScaleUnweighted:
    case TEditKind::BCG:
    case TEditKind::BCGY:
    case TEditKind::RGB:
    case TEditKind::CMY:
    case TEditKind::YCbCr:
    case TEditKind::HLS:
    case TEditKind::HSV:
      return false;
    default:
      return true;
  }
}

void ApplyEditStep(std::unique_ptr<TPixelGraphic>& image, const TEditStep& step) {
  if (MakesNewImage(step.kind)) {
    // The old image is released only after the new one is finished, so an exception on the way
    // leaves the caller's image in place. The pointer must not be null.
    image = EditedImage(*image, step);
    return;
  }
  const long double* v = step.values;
  switch (step.kind) {
    case TEditKind::Negative: {
      TNegativeFilter f;
      return InPlace(*image, f);
    }
    case TEditKind::GrayScale:
    case TEditKind::GrayScaleUnweighted: {
      TGrayScaleFilter f;
      f.SetRGBWeighting(step.kind == TEditKind::GrayScale);
      return InPlace(*image, f);
    }
    case TEditKind::BCG:
    case TEditKind::BCGY: {
      TBCGFilter f;
      f.SetUseY(step.kind == TEditKind::BCGY);
      // Brightness is cut to a whole number, while contrast and gamma keep their fractions.
      f.SetBrightness(static_cast<int32_t>(v[0]));
      f.SetContrast(v[1]);
      f.SetGamma(v[2]);
      return InPlace(*image, f);
    }
    case TEditKind::RGB: {
      TRGBFilter f;
      ShiftTables(f, step, false);
      return InPlace(*image, f);
    }
    case TEditKind::CMY: {
      TCMYFilter f;
      ShiftTables(f, step, false);
      return InPlace(*image, f);
    }
    case TEditKind::YCbCr: {
      TYCbCrFilter f;
      ShiftTables(f, step, false);
      return InPlace(*image, f);
    }
    case TEditKind::HLS: {
      THLSFilter f;
      ShiftTables(f, step, true);
      return InPlace(*image, f);
    }
    case TEditKind::HSV: {
      THSVFilter f;
      ShiftTables(f, step, true);
      return InPlace(*image, f);
    }
    // Not reached for the kinds that make a new image, since they have returned above.
    default:
      return;
  }
}

}  // namespace orv
