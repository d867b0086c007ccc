#pragma once
// TfrmFileSaveOptions, "File Save Options": the engine's reading and writing options (JPEG,
// PBM/PGM/PPM, TIFF, gamma). Its owner copies the options in before showing it and takes them
// back only when it closes with OK.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "formats/file_options.h"

namespace orv {

class TfrmFileSaveOptions : public QDialog {
 public:
  explicit TfrmFileSaveOptions(QWidget* parent = nullptr);

  // Shows `options` in the controls.
  void LoadFrom(const TFileOptions& options);
  // The options the controls show, starting from `options` for anything they do not hold; none
  // (and the reason in `problem`) when a number is not valid.
  std::optional<TFileOptions> Options(const TFileOptions& options, std::string& problem) const;

  // Says why OK was refused; tests replace it.
  std::function<void(const QString&)> ShowMessage;

 private:
  void Accept();
};

// Shows the dialog for the engine's FileOptions and stores the controls back on OK. True when
// it closed with OK. `run` shows it (modally by default).
bool EditFileOptions(TfrmFileSaveOptions& dialog,
                     const std::function<bool(QDialog&)>& run = nullptr);

}  // namespace orv
