#pragma once
// TfSearch: the file search window. It finds files by a name pattern on every local file
// system or below one folder and lists their full paths, sorted; a double click shows the file
// in the main window. The walk runs on a worker thread that hands its finds over in batches,
// so the window stays responsive and Stop or Esc take effect at once.
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/file_search.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QUrl;

namespace orv {

class TSearchResultModel;

class TfSearch : public QWidget {
 public:
  explicit TfSearch(QWidget* parent = nullptr);
  ~TfSearch() override;

  // --- What the main window provides ---
  // Shows a found file: selects its folder in the tree and the file in the list, and previews
  // it. Runs guarded; what it raises is shown.
  std::function<void(const std::string& path)> ShowFoundFile;
  // The folder "Selected Drive" offers first (the tree's folder); empty or unset: the user's
  // home folder.
  std::function<std::string()> CurrentFolder;

  // --- Replaceable for tests ---
  // The mounted file systems (QStorageInfo by default).
  std::function<std::vector<TMountedVolume>()> MountedVolumes;
  // Shows an information message.
  std::function<void(const QString&)> ShowMessage;
  // Opens the help page with the desktop's handler.
  std::function<bool(const QUrl&)> OpenUrl;

  // The handlers, as the controls call them.
  void btnFindClick();  // starts a search and returns; a search already running goes on
  void btnStopClick();  // the walk ends soon after; what it found stays
  void RG1Click();
  void ListBox1DblClick();

  // True from "Find" until the walk has ended and its count is shown.
  bool Searching() const { return searching_; }
  // True once Stop, Esc or closing has asked the running walk to end.
  bool StopRequested() const { return stop_ && *stop_; }
  // The result lines, in list order.
  const std::vector<std::string>& Results() const;
  QString StatusText() const;
  // The most results a search keeps (the "SearchResultCap" setting, else 100,000).
  void SetResultCap(size_t cap) { cap_ = cap; }
  // Fills the drive box again: the current folder, then the mounted file systems.
  void FillDriveBox();

  QListView* ListBox1() const { return listBox1_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  TSearchRequest MakeRequest() const;
  // Where the worker's batches and its end arrive; those of an earlier search are dropped.
  void TakeBatch(unsigned generation, TSearchBatch& batch);
  void SearchEnded(unsigned generation, const TSearchOutcome& outcome, const QString& error);
  void StopWorker();
  void OpenHelp();

  QButtonGroup* rg1_ = nullptr;
  QComboBox* driveComboBox1_ = nullptr;
  QLineEdit* searchFor_ = nullptr;
  QPushButton* btnFind_ = nullptr;
  QPushButton* btnStop_ = nullptr;
  QListView* listBox1_ = nullptr;
  TSearchResultModel* results_ = nullptr;
  QLabel* status_ = nullptr;

  bool searching_ = false;
  bool placed_ = false;
  size_t cap_ = kSearchResultCap;
  unsigned generation_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread worker_;
};

}  // namespace orv
