#pragma once
// TfrmPubWizard, "OrvAlbum Web Publishing Wizard": six pages of settings for a web album of the
// album maker's entries, and on the last page the generation (albums/web_album.h). The album
// maker shares its frame setup through the hooks below and calls SetCaptionOption when its own
// caption option changes; it shows the wizard modally.
#include <QColor>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "albums/album_file.h"
#include "albums/web_album.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

namespace orv {

class TPGOpenDialog;

class TfrmPubWizard : public QDialog {
 public:
  explicit TfrmPubWizard(QWidget* parent = nullptr);
  ~TfrmPubWizard() override;

  // --- Set by the album maker ---
  std::function<std::vector<TAlbumEntry>()> AlbumEntries;
  std::function<TFrameSetup()> GetFrameSetup;
  std::function<void(const TFrameSetup&)> SetFrameSetup;
  // The album's Frame Setup chose caption option 0..2.
  void SetCaptionOption(int option);

  // --- Hooks (the defaults show real windows; tests replace them) ---
  std::function<void(const QString&)> ShowMessage;
  // A colour chooser; an invalid colour keeps the old one.
  std::function<QColor(const QColor&)> ChooseColor;
  // A folder chooser starting at the given folder; empty when cancelled.
  std::function<QString(const QString&)> ChooseFolder;
  // Runs the background picture's open dialog; true when a file was chosen.
  std::function<bool(TPGOpenDialog&)> RunFileDialog;
  // Shows the finished album's first page (in the user's browser).
  std::function<void(const std::string&)> OpenResult;
  // Opens the help page.
  std::function<bool(const QUrl&)> OpenUrl;

  // The page on show, 0..5.
  int PageIndex() const;
  // Every setting as the generation takes it.
  TWebAlbumOptions Options() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildSizesPage();
  QWidget* BuildQualityPage();
  QWidget* BuildFolderPage();
  QWidget* BuildTextPage();
  QWidget* BuildColorsPage();
  QWidget* BuildFinishPage();
  // An edit with its up-down: the up-down holds the value, the edit shows it.
  QSpinBox* AddUpDown(QWidget* page, QLineEdit*& edit, const char* editName, const char* udName,
                      int low, int high, int step, int value, bool readOnly);

  void Guarded(const std::function<void()>& command);
  void TakeSharedSettings();
  void UpdatePageCount();
  int EntryCount() const;
  // A click on the columns (or rows) up-down.
  void GridClicked(bool cols);
  void Back();
  void Next();
  // Makes the folder of the folder field with all its parents; false (and the message) when it
  // cannot.
  bool MakeFolder(const QString& folder);
  void FolderFieldLeft();
  void FolderError(const QString& folder);
  void Generate();
  void PickColor(QPushButton* button, QColor& color);
  void ShowColor(QPushButton* button, const QColor& color);
  void BrowseFolder();
  void BrowseBackground();
  void Help();

  QStackedWidget* pages_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QLineEdit* eThumbnailSize_ = nullptr;
  QSpinBox* udThumbnailSize_ = nullptr;
  QLineEdit* eMaxSize_ = nullptr;
  QSpinBox* udMaxSize_ = nullptr;
  QLineEdit* eCols_ = nullptr;
  QSpinBox* udCols_ = nullptr;
  QLineEdit* eRows_ = nullptr;
  QSpinBox* udRows_ = nullptr;
  QCheckBox* cbPrintFrames_ = nullptr;
  QLineEdit* ePageCount_ = nullptr;
  QSlider* tbImageQuality_ = nullptr;
  QCheckBox* cbAutoSharpen_ = nullptr;
  QSlider* tbSharpeningFactor_ = nullptr;
  QCheckBox* cbProgressive_ = nullptr;
  QButtonGroup* rgCaption_ = nullptr;
  QLineEdit* eWebFolder_ = nullptr;
  QLineEdit* ePageName_ = nullptr;
  QLineEdit* eTitle_ = nullptr;
  QLineEdit* eHeader_ = nullptr;
  QLineEdit* eFooter_ = nullptr;
  QPushButton* backgroundButton_ = nullptr;
  QPushButton* textButton_ = nullptr;
  QColor background_ = Qt::white;
  QColor text_ = Qt::black;
  QCheckBox* cbUseBGImage_ = nullptr;
  QLineEdit* eBGImage_ = nullptr;
  QCheckBox* cbDisplayResults_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  std::unique_ptr<TPGOpenDialog> backgroundDialog_;
  bool takingSettings_ = false;  // values set on showing are not clicks
  bool checkingFolder_ = false;
  bool generating_ = false;
  bool stop_ = false;
};

}  // namespace orv
