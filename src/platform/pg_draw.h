#pragma once
// Drawing TPixelGraphic with Qt: conversion to QImage (cached per image), stretched and mirrored
// drawing, a QPainter that draws into an image's pixels, exchange with QImage, the clipboard and
// printing.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdint>

#include "engine/pixel_graphic.h"

class QPrinter;
class QWidget;

namespace orv {

// The image as Qt draws it: 24 bits as Format_RGB888; 1, 4 and 8 bits as Format_Indexed8 with
// the image's DIB colour table, so the picture shows what a DIB of the same data shows. Rows come
// top first. An empty image gives a null QImage.
QImage ToQImage(const TPixelGraphic& graphic);

// The QImage that drawing reads an image through, kept for the image drawn last so repainting
// and scrolling reuse it; made again when the image's ChangeStamp, address, storage, size or
// format changed. For 1-, 8- and 24-bit images it is a view of the storage itself, rows in
// stored (bottom-up) order, so a new picture is drawn without converting it first; 4-bit images
// are converted.
class TPGDrawCache {
 public:
  const QImage& Get(const TPixelGraphic& graphic);
  // True when the image from Get has its rows bottom-up.
  bool StoredOrder() const { return storedOrder_; }
  void Clear();

 private:
  const uint8_t* bits_ = nullptr;
  bool storedOrder_ = false;
  const TPixelGraphic* graphic_ = nullptr;
  uint64_t stamp_ = 0;
  int width_ = 0;
  int height_ = 0;
  TBitCount bitCount_ = TBitCount::bc24;
  QImage image_;
};

// A target rectangle as edges. Unlike QRect it keeps right < left (or bottom < top), which draws
// the picture mirrored: the covered columns are then right + 1 .. left, image column 0 at left.
// So a tile at [l, r) drawn mirrored is {r - 1, top, l - 1, bottom} and covers the same pixels.
struct TDrawRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

inline TDrawRect ToDrawRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Paints the whole image stretched into `rect` with nearest-neighbour sampling (no blending), or
// interpolated between neighbours with `smooth` (for modest enlargements). `rect` is in the
// painter's (logical) coordinates, so an image as large as the device pixels the rectangle
// covers lands on them one to one. Nothing happens without storage or with a zero-sized
// rectangle. The painter's state is kept.
void Draw(QPainter& painter, const TDrawRect& rect, const TPixelGraphic& graphic,
          TPGDrawCache* cache = nullptr, bool smooth = false);

// A QPainter drawing into an image's pixels. The painter works on a copy (RGB888 for 24 bits;
// RGB32 for palette images, whose changed pixels are stored back as the nearest palette entry,
// since Qt cannot paint into indexed images); Release writes the copy back and calls Changed.
// The image must outlive the canvas and must not be changed through other ways while it is
// open. For an empty image the painter is inactive and Release changes nothing.
class TPGCanvas {
 public:
  explicit TPGCanvas(TPixelGraphic& graphic);
  // A canvas over `region` of the image only (cut to the image): just those pixels are copied
  // and stored back, which keeps small drawings on large images cheap. The painter still speaks
  // the whole image's coordinates; what falls outside the region is lost. An empty region gives
  // an inactive painter.
  TPGCanvas(TPixelGraphic& graphic, const QRect& region);
  ~TPGCanvas();
  TPGCanvas(const TPGCanvas&) = delete;
  TPGCanvas& operator=(const TPGCanvas&) = delete;

  QPainter& Painter() { return painter_; }
  // Ends painting and stores the pixels; later calls do nothing.
  void Release();

 private:
  TPixelGraphic& graphic_;
  QRect region_;  // the image pixels image_ holds
  QImage image_;
  QPainter painter_;
  bool released_ = false;
};

// The image as a QImage the way a BMP file of it would load: 24 bits as RGB888, 1 bit as
// Format_Mono, 4 and 8 bits as Indexed8, with a colour table of PaletteCount entries (the DIB
// colour table when the palette is empty).
void AssignToBitmap(const TPixelGraphic& graphic, QImage& bitmap);
// Makes the image a copy of `bitmap`: Indexed8 becomes 8 bits and Mono 1 bit with the colour
// table as palette, anything else 24 bits. ImageGamma becomes ScreenGamma; the palette is
// identified; listeners hear one change. A null bitmap empties the image.
void AssignFromBitmap(TPixelGraphic& graphic, const QImage& bitmap);

// The MIME type under which the clipboard carries a BMP file (14-byte file header, packed DIB).
inline constexpr const char* kClipboardBMPMime = "image/bmp";

// Puts the image on the clipboard as a QImage and as a BMP file; nothing for an empty image.
void CopyToClipboard(const TPixelGraphic& graphic);
// Loads the clipboard's BMP data when it has any (a packed DIB without file header is accepted
// too), else its image. False when the clipboard holds no picture. Faulty BMP data raises the
// reader's exception and leaves the image empty, as any failed load does.
bool PasteFromClipboard(TPixelGraphic& graphic);

// Where a picture goes on a page of pageW x pageH device pixels whose pixels have the relative
// width aspectX and height aspectY: across the whole width when the picture is at least as wide
// (in physical proportion) as the page, otherwise across the whole height, centred on the other
// axis.
QRect PrintRect(int imageW, int imageH, int pageW, int pageH, int aspectX, int aspectY);

// Prints the image on one page, optionally after a print dialog owned by `owner`. With
// `autoOrientation` a wide image prints landscape and a tall one portrait. The job is named
// "<applicationTitle> Graphic <W>x<H>x<colours>". The printer's orientation is restored
// afterwards, also on failure. False when there is nothing to print, the dialog was cancelled or
// printing could not start.
bool Print(const TPixelGraphic& graphic, QPrinter& printer, bool showDialog, bool autoOrientation,
           QWidget* owner, const QString& applicationTitle);

// The job name Print gives.
QString PrintJobTitle(const TPixelGraphic& graphic, const QString& applicationTitle);

}  // namespace orv
