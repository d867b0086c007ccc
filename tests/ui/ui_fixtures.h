#pragma once
// Small picture files for the window tests, made on the spot.
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <memory>
#include <string>

#include "engine/types.h"

#include "engine/pixel_graphic.h"

namespace orv::test {

// A true-colour picture saved through our own writers (the extension picks the format).
inline void WritePicture(const std::string& fileName, int width, int height) {
  TPixelGraphic g;
  g.SetSize(width, height, TBitCount::bc24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      g.SetPixels(x, y, static_cast<TColor>(((x * 7) & 0xFF) | ((y * 5) & 0xFF) << 8));
  g.SaveToFile(fileName);
}

// A GIF of 1 x 1 pixels with `frames` frames, with or without the extension that asks for
// endless looping.
inline std::string GifBytes(int frames, bool loopExtension = true) {
  using namespace std::string_literals;
  std::string gif = "GIF89a\x01\0\x01\0\x80\0\0"s + "\0\0\0\xff\xff\xff"s;
  if (loopExtension) gif += "\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"s;
  for (int i = 0; i < frames; ++i) {
    gif += "\x21\xf9\x04\0\x0a\0\0\0"s;                  // 0.1 s per frame
    gif += "\x2c\0\0\0\0\x01\0\x01\0\0"s;              // the frame covers the picture
    gif += "\x02\x02"s + static_cast<char>(i % 2 ? 0x4c : 0x44) + "\x01\0"s;  // one pixel
  }
  return gif + ";";
}

// A printer that writes PDF on portrait letter pages.
inline std::unique_ptr<QPrinter> LetterPdfPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setPageSize(QPageSize(QPageSize::Letter));
  printer->setPageOrientation(QPageLayout::Portrait);
  return printer;
}

// The page objects of a PDF file's text (not the page tree, "/Type /Pages").
inline int PdfPageCount(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at + 11, 1, "s") != 0) ++pages;
  return pages;
}

}  // namespace orv::test
