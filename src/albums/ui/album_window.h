#pragma once
// TfAlbum, "Orvella OrvAlbum Maker": collects pictures with captions into an album, lays them
// out on printed pages, previews and prints them, saves and opens ".alb" files, and hands the
// album to the web publishing wizard.
#include <QMainWindow>
#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "albums/album_file.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QTreeWidget;

namespace orv {

class TfAPrefs;
class TfrmPubWizard;
class TPreviewPrinter;

class TfAlbum : public QMainWindow {
 public:
  explicit TfAlbum(QWidget* parent = nullptr);
  ~TfAlbum() override;

  QTreeWidget* LVAlbum() const { return list_; }
  TfAPrefs* Prefs() const { return prefs_; }
  TfrmPubWizard* Wizard() const { return wizard_; }
  TPreviewPrinter& PP() const { return *printer_; }
  // A command by its object name ("New1", "Save1", "tbPreview", "ViewImage1", ...).
  QAction* Command(const char* name) const;
  QString PanelText(int index) const;
  QLineEdit* CaptionEditor() const { return captionEdit_; }

  // The album as the window holds it: the frame setup, the caption font, the entries.
  TAlbum Album() const;
  void SetAlbum(const TAlbum& album);
  void AddEntry(const std::string& path, const std::string& caption = "");
  // The file the album was opened from or saved to; "" for a new album.
  const std::string& FileName() const { return fileName_; }

  void NewAlbum();
  void OpenAlbum(const std::string& path);
  // Writes the album to `path`, which becomes its name.
  void SaveAlbumAs(const std::string& path);
  void Preview();
  bool PreviewRunning() const { return running_; }
  // A drop of `mime` dragged from `source` (one of the program's lists).
  void DropFiles(const QObject* source, const QMimeData& mime);

  // --- Hooks (the defaults show real windows; tests replace them) ---
  std::function<void(const QString&)> ShowMessage;
  std::function<bool(const QString&)> AskYesNo;
  // The album open and save dialogs: the chosen file, "" when cancelled.
  std::function<std::string(bool save, const std::string& folder)> ChooseAlbumFile;
  // The files the main window lists, with their folders.
  std::function<QStringList()> MainListFiles;
  std::function<void(const std::string& path)> ShowFileProperties;
  std::function<void(const std::string& path)> ViewImage;
  // Runs the web publishing wizard modally.
  std::function<void()> RunWebWizard;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption,
                      const std::function<void()>& run);
  void Guarded(const std::function<void()>& command);
  void ShowCount();
  int SelectedRow() const;
  std::string SelectedPath(bool required);

  void OpenCommand();
  void SaveCommand();
  void SaveAsCommand();
  void ImportAllFiles();
  void DeleteSelection();
  void ClearEntries();
  void EditCaption();
  void FinishCaption(bool store);

  QTreeWidget* list_ = nullptr;
  QLabel* panels_[2] = {};
  QProgressBar* progress_ = nullptr;
  QLineEdit* captionEdit_ = nullptr;
  QMenu* popup_ = nullptr;
  TfAPrefs* prefs_ = nullptr;
  TfrmPubWizard* wizard_ = nullptr;
  std::unique_ptr<TPreviewPrinter> printer_;
  TAlbumFont font_;
  std::string fileName_;
  std::string lastFolder_;
  bool running_ = false;
};

}  // namespace orv
