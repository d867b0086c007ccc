/*
 * Draws an album onto the pages of a preview printer. BuildAlbumPages computes the frames once,
 * sets the caption font on each page and hands one entry at a time to DrawAlbumEntry, which loads
 * the picture, fits it and draws frame, picture and caption. A failed entry is reported through a
 * hook and building goes on, while the hook after each entry can end it early.
 */
#include "albums/ui/album_pages.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "engine/numeric.h"
#include "engine/pixel_graphic.h"
#include "engine/text.h"
#include "platform/metafile_formats.h"
#include "platform/pg_draw.h"
#include "ui/preview_printer.h"
#include "formats/photo_orientation.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// Pictures are resampled by the engine to at most this many dots per inch of paper: enough
// for a photo print, and it keeps a page of large photos small in memory.
constexpr double kPictureDpi = 300;

QColor ColorOf(int32_t value) {
  const auto c = static_cast<uint32_t>(value);
  // Negative values name system colours; they print black.
  if (value < 0) return Qt::black;
  // Red is the low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

bool IsWindowsMetafile(const std::string& path) {
  return LowerAscii(std::filesystem::path(path).extension().string()) == ".wmf";
}

void DrawPicture(QPainter& painter, const TFrameRect& rect, const TPixelGraphic& picture,
                 int dpi) {
  // At 600 dpi the scale is 0.5, so a rectangle 1800 dots wide gets 900 pixels. At 300 dpi or less
  // it stays 1, and the lower bound on dpi avoids a division by zero.
  const double scale = std::min(1.0, kPictureDpi / std::max(1, dpi));
  const int w = std::max(1, static_cast<int>(Round(rect.Width() * scale)));
  const int h = std::max(1, static_cast<int>(Round(rect.Height() * scale)));
  TPixelGraphic sized;
  sized.SetStretchMode(TStretchMode::smPrecise);
  // The target size is fixed before the copy, so the picture is resampled to w x h; Draw then
  // spreads it over the full rectangle in printer dots.
  sized.SetSize(w, h, TBitCount::bc24);
  sized.CopyFrom(picture);
  Draw(painter, {rect.Left, rect.Top, rect.Right, rect.Bottom}, sized);
}

}  // namespace

// The picture is loaded and checked before anything is drawn, so an unreadable file leaves its
// frame empty, without even an outline.
void DrawAlbumEntry(TPreviewPrinter& printer, const TFrameRect& frame, const TAlbum& album,
                    const TAlbumEntry& entry) {
  QPainter& canvas = printer.Canvas();
  std::optional<TMetafile> metafile;
  TPixelGraphic picture;
  double aspect = 1;
  if (IsWindowsMetafile(entry.Path)) {
    metafile = LoadMetafileFile(entry.Path);
    if (!metafile) throw std::runtime_error("not a metafile");
    // Only the ratio of the two sides is used, so the 96 does not affect the printed size.
    const QSize size = metafile->PixelSize(96);
    aspect = double(size.height()) / size.width();
  } else {
    LoadPicture(picture, entry.Path, 0, RotatePhotos());
    if (picture.Width() <= 0 || picture.Height() <= 0) throw std::runtime_error("empty picture");
    aspect = double(picture.Height()) / picture.Width();
  }
  const TFrameRect rect = AlbumImageRect(frame, album.Frames.Border, aspect);
  if (album.Frames.PrintFrames) canvas.drawRect(frame.Left, frame.Top, frame.Width(), frame.Height());
  if (metafile) {
    // The translation and clip must be undone before the caption is drawn, because its position is
    // in page coordinates.
    canvas.save();
    canvas.translate(rect.Left, rect.Top);
    canvas.setClipRect(0, 0, rect.Width(), rect.Height());
    metafile->Play(canvas, QSize(rect.Width(), rect.Height()), QPoint(0, 0), [] { return false; });
    canvas.restore();
  } else {
    DrawPicture(canvas, rect, picture, printer.Dpi());
  }
  const QString caption =
      QString::fromStdString(AlbumCaptionText(entry, album.Frames.CaptionOption));
  if (caption.isEmpty()) return;
  // Measured with the font already on the canvas, which BuildAlbumPages has to set before this
  // call.
  const QFontMetrics metrics = canvas.fontMetrics();
  const TCaptionPos pos =
      AlbumCaptionPos(frame, metrics.horizontalAdvance(caption), metrics.tightBoundingRect("X").height());
  canvas.save();
  canvas.setPen(ColorOf(album.Font.Color));
  // The position is the text's top-left corner.
  canvas.drawText(pos.X, pos.Y + metrics.ascent(), caption);
  canvas.restore();
}

void BuildAlbumPages(TPreviewPrinter& printer, const TAlbum& album, const TAlbumPageHooks& hooks) {
  printer.BeginDoc();
  const std::vector<TFrameRect> frames = AlbumPageLayout(
      printer.Dpi(), printer.PageWidth(), printer.PageHeight(),
      {printer.Margins.left(), printer.Margins.top(), printer.Margins.right(),
       printer.Margins.bottom()},
      album.Frames);
  // Run for the first page and again after each NewPage, so that captions on later pages are
  // measured and drawn in the album's font. Without captions the canvas font is left alone.
  const auto setCaptionFont = [&] {
    if (album.Frames.CaptionOption == 0) return;
    printer.Canvas().setFont(printer.PageFont(QString::fromStdString(album.Font.Name),
                                              album.Font.Size, album.Font.Bold,
                                              album.Font.Italic));
  };
  setCaptionFont();
  const int count = static_cast<int>(album.Entries.size());
  size_t frame = 0;
  for (int k = 0; k < count; ++k) {
    if (hooks.beforeEntry) hooks.beforeEntry(k);
    const TAlbumEntry& entry = album.Entries[static_cast<size_t>(k)];
    // Caught per entry, so one bad file does not cost the remaining pages. The hooks stand outside
    // this block, and what they throw leaves the function.
    try {
      DrawAlbumEntry(printer, frames[frame], album, entry);
    } catch (const std::exception&) {
      if (hooks.onError) hooks.onError("Can't load graphic file " + entry.Path);
    }
    // Advances after a failure too, so the following pictures keep their places.
    ++frame;
    // The test for the last entry avoids an empty page at the end: with 6 frames and 12 entries a
    // page is added after the sixth entry and none after the twelfth.
    if (frame == frames.size() && k != count - 1) {
      printer.NewPage();
      setCaptionFont();
      frame = 0;
    }
    // Leaves the loop rather than the function, so EndDoc still closes the document with the pages
    // made so far.
    if (hooks.afterEntry && !hooks.afterEntry(k)) break;
  }
  printer.EndDoc();
}

}  // namespace orv
