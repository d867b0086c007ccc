#pragma once
// The preview pane's arithmetic: when a picture is fitted, the fitted size, the small box for
// large videos, and the status-bar texts of a load. Viewers sit at (4, 4) inside the pane.
#include <cstdint>
#include <optional>
#include <string>

namespace orv {

struct TViewerSize {
  int width = 0;
  int height = 0;
  bool operator==(const TViewerSize&) const = default;
};

// The viewer size that fits a picture into the pane with its aspect kept and a 4-pixel margin;
// nothing when the picture has no width.
std::optional<TViewerSize> FitToPaneSize(int imageWidth, int imageHeight, int paneWidth,
                                         int paneHeight);

// True when a picture shown at its natural size would not keep the 4-pixel margins.
bool PictureNeedsFit(int imageWidth, int imageHeight, int paneWidth, int paneHeight);

// A video larger than the pane starts in a 145-pixel square, aspect kept.
TViewerSize FitAviToBox(int frameWidth, int frameHeight);

// Panel texts of a load: "<(bytes div 1024) + 1>K" (a missing file, size -1, reads "1K"),
// " name" and " name  (W x H)".
std::string SizePanelText(int64_t fileSize);
std::string PreviewLabel(const std::string& path);
std::string PreviewSizeText(const std::string& label, int width, int height);

// The status bar's zoom: "100%", "33%", below 10 % with one decimal ("6.3%"); empty for 0.
std::string ZoomText(double zoom);

// Upper-cased characters 2 to 4 of the extension of the path's file name; the whole extension
// when it is longer and those characters name a viewer of their own ("AVIF", not "AVI").
std::string PreviewFileType(const std::string& path);

}  // namespace orv
