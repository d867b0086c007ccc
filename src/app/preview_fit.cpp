/*
 * Turns picture, video and pane dimensions into viewer sizes, and sizes, names and zoom factors
 * into short display texts. PictureNeedsFit and FitToPaneSize share one margin, so the test and
 * the fitted size agree on the room a viewer has. The functions keep no state and can be called in
 * any order; pictures are not opened here, their measurements come in as arguments.
 */
#include "app/preview_fit.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/folder_list.h"
#include "engine/numeric.h"
#include "engine/text.h"

namespace orv {

namespace {
constexpr int kMargin = 8;  // 4 pixels each side
constexpr int kAviBox = 145;
}  // namespace

std::optional<TViewerSize> FitToPaneSize(int imageWidth, int imageHeight, int paneWidth,
                                         int paneHeight) {
  if (imageWidth == 0 || paneWidth == 0) return std::nullopt;
  const long double r = static_cast<long double>(imageHeight) / imageWidth;
  const long double p = static_cast<long double>(paneHeight) / paneWidth;
  TViewerSize size;
  // A pane relatively taller than the picture is limited by its width: 400 x 200 in a 208 x 208
  // pane has r = 0.5 and p = 1, giving 200 x 100.
  if (p >= r) {
    size.width = paneWidth - kMargin;
    size.height = static_cast<int>(Round(r * (paneWidth - kMargin)));
  } else {
    size.height = paneHeight - kMargin;
    size.width = static_cast<int>(Round((paneHeight - kMargin) / r));
  }
  return size;
}

bool PictureNeedsFit(int imageWidth, int imageHeight, int paneWidth, int paneHeight) {
  return paneWidth < imageWidth + kMargin || paneHeight < imageHeight + kMargin;
}

TViewerSize FitAviToBox(int frameWidth, int frameHeight) {
  if (frameWidth <= 0 || frameHeight <= 0) return {kAviBox, kAviBox};
  const long double r = static_cast<long double>(frameHeight) / frameWidth;
  // The longer side gets the full 145 pixels: 640 x 480 has r = 0.75 and becomes 145 x 109.
  if (r > 1) return {static_cast<int>(Round(kAviBox / r)), kAviBox};
  return {kAviBox, static_cast<int>(Round(kAviBox * r))};
}

std::string SizePanelText(int64_t fileSize) {
  // Integer division cuts toward zero, so a missing file (-1) reads "1K".
  return std::to_string(fileSize / 1024 + 1) + "K";
}

std::string PreviewLabel(const std::string& path) {
  return " " + std::filesystem::path(path).filename().string();
}

std::string PreviewSizeText(const std::string& label, int width, int height) {
  return label + "  (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

std::string ZoomText(double zoom) {
  // Written as a negation so that NaN gives an empty text too, along with zero and negative zooms.
  if (!(zoom > 0)) return {};
  const double percent = zoom * 100;
  char text[32];
  // From 9.95 up one decimal would print as "10.0%", so those values go to the whole-number form.
  if (percent < 9.95)
    std::snprintf(text, sizeof text, "%.1f%%", percent);
  else
    std::snprintf(text, sizeof text, "%.0f%%", std::round(percent));
  return text;
}

std::string PreviewFileType(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string type = TypeText(name);
  // A longer extension whose first three letters name a viewer of its own (.avif is no AVI
  // video) keeps all its letters, so the picture viewer takes it.
  const std::string whole = UpperAscii(std::filesystem::path(name).extension().string());
  // The size counts the dot: ".AVIF" has 5 characters and becomes "AVIF", while ".AVI" has 4 and
  // keeps its type.
  const bool special = type == "AVI" || type == "GIF" || type == "WMF" || type == "ICO";
  return special && whole.size() > 4 ? whole.substr(1) : type;
}

}  // namespace orv
