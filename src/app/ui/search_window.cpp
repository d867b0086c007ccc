/*
 * Searches folders for files matching a pattern on a worker thread and lists the hits in sorted
 * order. btnFindClick reads the controls into a request and starts the worker, which touches no
 * widget: batches and the final outcome come back as queued calls to TakeBatch and SearchEnded on
 * the window's thread. Each search has a generation number, by which calls of another search are
 * dropped, and a stop flag of its own. StopWorker raises the flag and joins the thread; it runs
 * before a new search, on closing and in the destructor.
 */
#include "app/ui/search_window.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/help_pages.h"
#include "platform/settings_store.h"
#include "ui/guarded.h"

namespace orv {

namespace {

constexpr const char* kStartText = "Double click filename after a search to view the file";
constexpr const char* kFoundText = " files found - Double click filename to view.";
constexpr const char* kFullText = "Number of files exceeds list box capacity.";

QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

std::vector<TMountedVolume> SystemVolumes() {
  std::vector<TMountedVolume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes())
    if (info.isValid())
      volumes.push_back({ToPath(info.rootPath()), info.fileSystemType().toStdString(),
                         info.device().toStdString()});
  return volumes;
}

}  // namespace

// The result lines, kept sorted as batches arrive. Paths stay as the file system's bytes, so a
// name that is not valid text still opens the right file.
class TSearchResultModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(paths_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return FromPath(paths_[static_cast<size_t>(index.row())]);
  }

  const std::vector<std::string>& Paths() const { return paths_; }

  void Clear() {
    beginResetModel();
    paths_.clear();
    endResetModel();
  }

  // The batch has to arrive sorted by SearchPathLess, since both ways of adding it rely on that
  // order.
  void Add(std::vector<std::string> batch) {
    if (batch.empty()) return;  // sorted already, on the walker's thread
    // When the whole batch belongs after the last line it is appended, which leaves existing rows
    // and the selection alone. A list of a, c takes d, e this way, while b has to be merged.
    if (paths_.empty() || SearchPathLess(paths_.back(), batch.front())) {
      const int first = rowCount();
      // Qt expects the last new row inclusive: 3 paths added to 10 occupy rows 10 to 12.
      beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
      paths_.insert(paths_.end(), std::make_move_iterator(batch.begin()),
                    std::make_move_iterator(batch.end()));
      endInsertRows();
      return;
    }
    // Lines land between others: the selection and the current line follow their text.
    emit layoutAboutToBeChanged();
    // Read after the signal, because views may create persistent indexes in answer to it. An index
    // knows only its row number, so the paths are copied before the merge moves them.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::string> held;
    for (const QModelIndex& index : before)
      held.push_back(paths_[static_cast<size_t>(index.row())]);
    MergeSearchResults(paths_, std::move(batch));
    QModelIndexList after;
    for (const std::string& path : held) {
      // The merged list is in SearchPathLess order, so a binary search finds each held path's new
      // row. `after` is filled in the order of `before`, as changePersistentIndexList pairs the
      // two by position.
      const auto at = std::lower_bound(paths_.begin(), paths_.end(), path, SearchPathLess);
      after.push_back(index(static_cast<int>(at - paths_.begin())));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
  }

 private:
  std::vector<std::string> paths_;
};

TfSearch::TfSearch(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("fSearch");
  setWindowTitle("File Search");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // The hooks are set before FillDriveBox runs below, which already asks MountedVolumes.
  MountedVolumes = SystemVolumes;
  ShowMessage = [this](const QString& text) {
    QMessageBox(QMessageBox::Information, "Information", text, QMessageBox::Ok, this).exec();
  };
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  const int storedCap = ReadIntSetting("SearchResultCap", static_cast<int>(kSearchResultCap));
  // A stored value of zero or less is ignored and cap_ keeps its initial value.
  if (storedCap > 0) cap_ = static_cast<size_t>(storedCap);
  BuildLayout();
  // Esc anywhere in the window stops a search, whichever control has the keyboard.
  qApp->installEventFilter(this);
  // A failure is silent here because the window is not on screen yet; showEvent fills the box
  // again and reports errors.
  RunGuarded([this] { FillDriveBox(); }, [](const QString&) {});
}

TfSearch::~TfSearch() {
  // The worker uses `this`, and destroying a std::thread that is still joinable ends the program,
  // so it is joined first. Calls it had queued are discarded by Qt along with the window.
  StopWorker();
}

void TfSearch::BuildLayout() {
  auto* upper = new QWidget(this);
  upper->setObjectName("Panel1");
  auto* group = new QGroupBox("Search", upper);
  group->setObjectName("RG1");
  rg1_ = new QButtonGroup(group);
  auto* radios = new QHBoxLayout(group);
  const char* items[] = {"All Drives", "Selected Drive"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(items[i], group);
    radio->setObjectName(QString("RG1Item%1").arg(i));
    // The ids 0 and 1 are what RG1Click and MakeRequest test for.
    rg1_->addButton(radio, i);
    radios->addWidget(radio);
  }
  rg1_->button(1)->setChecked(true);
  connect(rg1_, &QButtonGroup::idClicked, this, [this] { RG1Click(); });

  driveComboBox1_ = new QComboBox(upper);
  driveComboBox1_->setObjectName("DriveComboBox1");
  driveComboBox1_->setEditable(true);  // any folder can be typed
  // A typed folder is used as it stands and does not become an entry of the list.
  driveComboBox1_->setInsertPolicy(QComboBox::NoInsert);
  driveComboBox1_->setMinimumContentsLength(28);

  auto* label = new QLabel("Search for", upper);
  label->setObjectName("Label1");
  searchFor_ = new QLineEdit("*.jpg", upper);
  searchFor_->setObjectName("SearchFor");
  label->setBuddy(searchFor_);
  connect(searchFor_, &QLineEdit::returnPressed, this, [this] { btnFindClick(); });

  btnFind_ = new QPushButton("Find", upper);
  btnFind_->setObjectName("btnFind");
  connect(btnFind_, &QPushButton::clicked, this, [this] { btnFindClick(); });
  btnStop_ = new QPushButton("Stop", upper);
  btnStop_->setObjectName("btnStop");
  btnStop_->hide();
  connect(btnStop_, &QPushButton::clicked, this, [this] { btnStopClick(); });

  auto* grid = new QGridLayout(upper);
  grid->addWidget(group, 0, 0, 1, 2);
  grid->addWidget(driveComboBox1_, 0, 2, 1, 2);
  grid->addWidget(label, 1, 0);
  grid->addWidget(searchFor_, 1, 1, 1, 2);
  grid->addWidget(btnFind_, 1, 3);  // the two buttons share one place
  grid->addWidget(btnStop_, 1, 3);
  grid->setColumnStretch(2, 1);

  listBox1_ = new QListView(this);
  listBox1_->setObjectName("ListBox1");
  results_ = new TSearchResultModel(listBox1_);
  listBox1_->setModel(results_);
  listBox1_->setUniformItemSizes(true);  // keeps a list of many thousand lines quick
  listBox1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(listBox1_, &QListView::doubleClicked, this, [this] { ListBox1DblClick(); });

  auto* sb1 = new QStatusBar(this);
  sb1->setObjectName("SB1");
  sb1->setSizeGripEnabled(false);
  status_ = new QLabel(kStartText, sb1);
  status_->setObjectName("SB1Panel0");
  sb1->addWidget(status_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(upper);
  layout->addWidget(listBox1_, 1);
  layout->addWidget(sb1);
  resize(560, 400);
}

const std::vector<std::string>& TfSearch::Results() const {
  return results_->Paths();
}

QString TfSearch::StatusText() const {
  return status_->text();
}

// Puts the current folder first, or the home folder when the hook is unset or returns nothing, and
// then the offered roots. A root equal to an entry already there is skipped, so "/" as the current
// folder appears once. Refilling replaces whatever was typed.
void TfSearch::FillDriveBox() {
  std::string folder = CurrentFolder ? CurrentFolder() : std::string();
  if (folder.empty()) folder = ToPath(QDir::homePath());
  QStringList items = {FromPath(folder)};
  for (const std::string& root :
       OfferedRoots(MountedVolumes ? MountedVolumes() : std::vector<TMountedVolume>()))
    if (!items.contains(FromPath(root))) items << FromPath(root);
  driveComboBox1_->clear();
  driveComboBox1_->addItems(items);
  driveComboBox1_->setCurrentIndex(0);
}

void TfSearch::RG1Click() {
  driveComboBox1_->setEnabled(rg1_->checkedId() == 1);
}

TSearchRequest TfSearch::MakeRequest() const {
  TSearchRequest request;
  request.pattern = ToPath(searchFor_->text());
  request.cap = cap_;
  const std::vector<TMountedVolume> volumes =
      MountedVolumes ? MountedVolumes() : std::vector<TMountedVolume>();
  if (rg1_->checkedId() == 0) {
    // Each file system is a root of its own, so none is walked twice.
    request.roots = SearchableRoots(volumes);
  } else {
    request.roots = {ToPath(driveComboBox1_->currentText().trimmed())};
    request.enterMounts = SearchableRoots(volumes);
  }
  return request;
}

void TfSearch::btnFindClick() {
  // Enter in the pattern field still gets here during a search, although the Find button is
  // hidden.
  if (searching_) return;
  RunGuarded(
      [this] {
        // Made first, so that an exception while reading the controls or volumes leaves the
        // earlier results in place.
        TSearchRequest request = MakeRequest();
        StopWorker();  // one that was stopped by closing the window has ended already
        results_->Clear();
        const unsigned generation = ++generation_;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // The worker holds its own reference to the flag, so replacing stop_ later cannot pull it
        // away from a running thread.
        stop_ = stop;
        worker_ = std::thread([this, generation, stop, request = std::move(request)] {
          TSearchOutcome outcome;
          QString error;
          // An exception leaving a thread function would end the program. Here it becomes a text,
          // and SearchEnded is posted on success and failure alike, since only that call brings
          // the Find button back.
          try {
            outcome = SearchFiles(request, *stop, [&](TSearchBatch&& batch) {
              // Shared so that copies of the queued call do not copy the paths.
              auto shared = std::make_shared<TSearchBatch>(std::move(batch));
              QMetaObject::invokeMethod(
                  this, [this, generation, shared] { TakeBatch(generation, *shared); },
                  Qt::QueuedConnection);
            });
          } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
          } catch (...) {
            error = "Unexpected error";
          }
          QMetaObject::invokeMethod(
              this, [this, generation, outcome, error] { SearchEnded(generation, outcome, error); },
              Qt::QueuedConnection);
        });
        // Setting this after the thread has started is in time: queued calls run only when control
        // is back in the event loop, so SearchEnded cannot come first.
        searching_ = true;
        btnFind_->hide();
        btnStop_->show();
        setCursor(Qt::BusyCursor);  // the window stays usable: Stop, Esc
      },
      ShowMessage);
}

void TfSearch::btnStopClick() {
  // Only asks the walk to end; the buttons and cursor change when SearchEnded arrives. There is no
  // flag before the first search.
  if (stop_) *stop_ = true;
}

void TfSearch::TakeBatch(unsigned generation, TSearchBatch& batch) {
  if (generation != generation_) return;
  RunGuarded(
      [&] {
        // Batches already queued when Stop was pressed are still added, so the final count
        // includes them.
        results_->Add(std::move(batch.paths));
        if (searching_ && !batch.folder.empty()) status_->setText(FromPath(batch.folder));
      },
      ShowMessage);
}

void TfSearch::SearchEnded(unsigned generation, const TSearchOutcome& outcome,
                           const QString& error) {
  if (generation != generation_) return;
  if (worker_.joinable()) worker_.join();  // its last act was to post this
  searching_ = false;
  btnStop_->hide();
  btnFind_->show();
  unsetCursor();
  status_->setText(QString::number(results_->rowCount()) + kFoundText);
  // The window is back in its idle state before any message, because a message box runs its own
  // event loop and the user may be able to go on from there. An error takes precedence over the
  // full list notice.
  if (!error.isEmpty()) {
    ShowMessage(error);
  } else if (outcome.end == TSearchEnd::kCapReached) {
    ShowMessage(kFullText);
  }
}

// Blocks until the walk notices the flag and returns. Calling it again, or before any search, does
// nothing. Calls the worker has posted stay queued, so searching_ remains set until SearchEnded
// runs.
void TfSearch::StopWorker() {
  if (stop_) *stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void TfSearch::ListBox1DblClick() {
  if (searching_) return;
  const QModelIndex index = listBox1_->currentIndex();
  // The current line can be one that is not selected, and such a line is not opened.
  if (!index.isValid() || !listBox1_->selectionModel()->isSelected(index)) return;
  // Copied, so the path does not depend on the list while the hook runs.
  const std::string path = results_->Paths()[static_cast<size_t>(index.row())];
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors stack, so each one set needs exactly one restore. The error handler does it
  // early, and this flag keeps the line at the end from doing it twice.
  bool restored = false;
  RunGuarded(
      [&] {
        if (ShowFoundFile) ShowFoundFile(path);
      },
      [&](const QString& message) {
        QApplication::restoreOverrideCursor();  // the message shows with the normal cursor
        restored = true;
        ShowMessage(message);
      });
  if (!restored) QApplication::restoreOverrideCursor();
}

void TfSearch::OpenHelp() {
  const std::string page = FindHelpPage("search.html");
  if (page.empty()) {
    ShowMessage("The help pages (search.html) are not installed.");
    return;
  }
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
  if (!OpenUrl(url)) ShowMessage("Cannot open " + url.toString());
}

void TfSearch::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centred on the first showing only; later the window returns to where the user left it.
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = this->screen()) {
      // The frame includes the title bar, so the whole window is centred: a frame of 560 x 430 on
      // a free area of 1920 x 1040 goes to (680, 305).
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  // During a search the box is left as it is, so it keeps the folder the search was started with.
  if (!searching_) RunGuarded([this] { FillDriveBox(); }, ShowMessage);
}

void TfSearch::closeEvent(QCloseEvent* event) {
  // Closing only hides the window and keeps its results; the walk ends here, and its end
  // still arrives and shows the count.
  StopWorker();
  QWidget::closeEvent(event);
}

bool TfSearch::eventFilter(QObject* watched, QEvent* event) {
  // Installed on the application, the filter sees the events of every window. Only key presses to
  // widgets of this window count, and the widget test comes before the cast that depends on it.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
      static_cast<QWidget*>(watched)->window() != this)
    return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) {
    btnStopClick();  // the control still gets the key
    // An ignored key travels on to the parent widgets and may pass here again, which only raises
    // the same flag once more.
    return false;
  }
  if (key == Qt::Key_F1) {
    RunGuarded([this] { OpenHelp(); }, ShowMessage);
    // Consumed, so help opens once and the key does not travel on to a parent.
    return true;
  }
  return false;
}

}  // namespace orv
