#pragma once
// TfrmThumbOrvOptions, "ThumbOrv Options": the contact-sheet creator's settings in four pages
// (Basic, Background, Border FX, Title/Footer). The creator reads them when it generates a sheet.
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <optional>

#include "engine/color.h"
#include "tools/contact_sheet.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace orv {

class TPGOpenDialog;

// A button showing a colour; a click asks for another through `PickColor`.
class TSheetColorButton : public QPushButton {
 public:
  TSheetColorButton(const QString& caption, TColor color, QWidget* parent);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // Asks for a colour starting from the current one; none when the choice was cancelled.
  std::function<std::optional<TColor>(TColor)> PickColor;

 private:
  TColor color_;
};

class TfrmThumbOrvOptions : public QDialog {
 public:
  explicit TfrmThumbOrvOptions(QWidget* parent = nullptr);
  ~TfrmThumbOrvOptions() override;

  // The settings as the controls hold them now. A size typed but not yet checked counts as 96
  // when out of range.
  TContactSheetOptions Options() const;
  void SetOptions(const TContactSheetOptions& options);

  // eSize on leaving: outside 30..900 the message, the text "96" and the focus back. False when
  // the value was refused.
  bool CheckSize();
  // btnBGImage: a picture chosen in the open dialog goes into eBGImage.
  void ChooseBackgroundImage();
  TPGOpenDialog& OpenDialog() const { return *openDialog_; }

  // --- Hooks (real dialogs by default; tests replace them) ---
  std::function<void(const QString&)> ShowMessage;
  std::function<bool(TPGOpenDialog&)> RunFileDialog;
  // Given to every colour button.
  std::function<std::optional<TColor>(TColor)> PickColor;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BasicPage();
  QWidget* BackgroundPage();
  QWidget* BorderPage();
  QWidget* TitlePage();
  TSheetColorButton* ColorButton(const char* name, const QString& caption, TColor color,
                                 QWidget* parent);

  QTabWidget* pages_ = nullptr;
  QLineEdit* eSize_ = nullptr;
  QSpinBox* udCols_ = nullptr;
  QSpinBox* udHSpace_ = nullptr;
  QSpinBox* udVSpace_ = nullptr;
  TSheetColorButton* bgColor_ = nullptr;
  TSheetColorButton* fontColor_ = nullptr;
  QCheckBox* fileNames_ = nullptr;
  QCheckBox* autoSharpen_ = nullptr;
  QSlider* sharpening_ = nullptr;
  QCheckBox* useBGImage_ = nullptr;
  QLineEdit* eBGImage_ = nullptr;
  QCheckBox* addBorder_ = nullptr;
  TSheetColorButton* borderColor_ = nullptr;
  QCheckBox* dropShadow_ = nullptr;
  QCheckBox* bevel_ = nullptr;
  QCheckBox* title_ = nullptr;
  QFontComboBox* titleFont_ = nullptr;
  QSpinBox* udTitleSize_ = nullptr;
  TSheetColorButton* titleColor_ = nullptr;
  QLineEdit* eTitle_ = nullptr;
  QCheckBox* footer_ = nullptr;
  QFontComboBox* footerFont_ = nullptr;
  QSpinBox* udFooterSize_ = nullptr;
  TSheetColorButton* footerColor_ = nullptr;
  QLineEdit* eFooter_ = nullptr;
  TPGOpenDialog* openDialog_ = nullptr;
};

}  // namespace orv
