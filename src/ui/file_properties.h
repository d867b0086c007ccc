#pragma once
// TfrmFileProp, "Image Properties": one file's name, date and size, the header facts its reader
// reports, and a small preview, on a gradient from dark red to black; below them the camera's EXIF
// facts when the file has any. Made once and shown modally by the windows that list files, each
// setting the path first.
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace orv {

class TPGImage;
struct TExifFacts;

class TfrmFileProp : public QDialog {
 public:
  explicit TfrmFileProp(QWidget* parent = nullptr);

  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& path) { fileName_ = path; }

  // Files of this many bytes or more get no preview.
  static constexpr int64_t kPreviewLimit = 6145024;
  // (size div 1024) + 1 followed by "K".
  static QString SizeText(int64_t bytes);

  // Fills the labels and the preview for the file (showing the dialog does this).
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowExifFacts(const TExifFacts& facts);

  std::string fileName_;
  TPGImage* pgImage1_ = nullptr;
  TPGImage* pgImage2_ = nullptr;
  QLabel* values_[11] = {};
  // The EXIF rows: camera, date taken, exposure, focal length, orientation.
  QLabel* exifCaptions_[5] = {};
  QLabel* exifValues_[5] = {};
  QPushButton* ok_ = nullptr;
};

}  // namespace orv
