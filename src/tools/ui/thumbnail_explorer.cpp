// The thumbnail explorer's window: tree, list in three styles, tool bar, menus, status bar. The
// two long jobs (building and saving thumbnails) are in thumbnail_explorer_jobs.cpp.
#include "tools/ui/thumbnail_explorer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <unordered_map>

#include "app/ui/file_list_view.h"
#include "platform/settings_store.h"
#include "tools/ui/save_thumbnail_dialog.h"
#include "tools/ui/thumb_viewer.h"
#include "ui/folder_tree.h"
#include "ui/guarded.h"

namespace orv {

namespace {

// Only the items of column 0 carry this role; mimeData reads it from there.
constexpr int kPathRole = Qt::UserRole + 1;
// Each size also names its menu action ("Size64" and so on), by which SetThumbnailSize finds it
// again.
constexpr int kSizes[5] = {64, 80, 96, 128, 256};

// The list's rows as files other windows can take: each row carries its full path.
class TThumbListModel : public QStandardItemModel {
 public:
  using QStandardItemModel::QStandardItemModel;
  QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
  // A selected row arrives as one index per column, so only column 0 adds a URL; otherwise a file
  // would be listed four times. Returning null keeps the view from starting a drag. The caller
  // takes ownership of the result.
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    QList<QUrl> urls;
    for (const QModelIndex& i : indexes)
      if (i.column() == 0) urls << QUrl::fromLocalFile(i.data(kPathRole).toString());
    if (urls.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return (QStandardItemModel::flags(index) | Qt::ItemIsDragEnabled) & ~Qt::ItemIsEditable;
  }
};

QColor ListColor() {
  return QColor(GetRValue(TfrmThumbnails::kListColor), GetGValue(TfrmThumbnails::kListColor),
                GetBValue(TfrmThumbnails::kListColor));
}

}  // namespace

TfrmThumbnails::TfrmThumbnails(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmThumbnails");
  setWindowTitle("Thumbnail Explorer");
  // The hooks get working defaults here and can be replaced afterwards. The slots read them at the
  // moment of use, so a later replacement takes effect without reconnecting anything.
  RunDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  AskReplace = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                                     QMessageBox::Cancel);
  };
  saveDialog_ = new TfrmSaveThumbnail(this);
  // The layout comes first: BuildMenus connects its popup menu to the two list views created
  // there.
  BuildLayout();
  BuildMenus();
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, [this] { StopJob(); });
  resize(760, 480);
}

TfrmThumbnails::~TfrmThumbnails() {
  running_ = false;
}

void TfrmThumbnails::BuildLayout() {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("Splitter1");
  stv2_ = new TFolderTree(splitter);
  stv2_->setObjectName("STV2");
  // Clearing running_ asks the current job to end, and rebuildPending_ records that the new folder
  // still needs its pictures. The list itself is refilled at once, whether or not a job was under
  // way.
  stv2_->OnFolderChanged = [this](const std::string&) {
    if (building_) {
      // The job ends after the file it is on; the new folder's thumbnails follow.
      running_ = false;
      rebuildPending_ = true;
    }
    RunGuarded([this] { RefreshList(); }, ShowMessage);
  };
  slv2_ = new QStackedWidget(splitter);
  slv2_->setObjectName("SLV2");
  // Both views share this model. The tree view shows all four columns, while the list view shows
  // column 0 alone, so names and icons belong on that column's items.
  model_ = new TThumbListModel(0, 4, this);
  model_->setHorizontalHeaderLabels({"Name", "Size (KB)", "Type", "Modified"});
  details_ = new QTreeView(slv2_);
  details_->setObjectName("SLV2Details");
  icons_ = new QListView(slv2_);
  icons_->setObjectName("SLV2Icons");
  QPalette yellow = details_->palette();
  yellow.setColor(QPalette::Base, ListColor());
  for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{details_, icons_}) {
    // setModel gives each view a selection model of its own, so the shared one can be installed
    // only after this loop.
    v->setModel(model_);
    v->setPalette(yellow);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setDragEnabled(true);
    v->setDragDropMode(QAbstractItemView::DragOnly);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setProperty("tag", kTag);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    // With Ctrl or Shift held, a double click can leave several rows selected or none; the viewer
    // opens only for exactly one.
    connect(v, &QAbstractItemView::doubleClicked, this, [this] {
      if (SelectedCount() == 1) RunGuarded([this] { ViewImage(); }, ShowMessage);
    });
    slv2_->addWidget(v);
  }
  // One selection for both views, so a change of style keeps it.
  icons_->setSelectionModel(details_->selectionModel());
  details_->setRootIsDecorated(false);
  details_->setSelectionBehavior(QAbstractItemView::SelectRows);
  details_->setColumnWidth(0, 160);
  details_->setColumnWidth(1, 60);
  details_->setColumnWidth(3, 120);
  details_->header()->setSectionsClickable(true);
  // The catch is needed because no exception may leave a Qt slot.
  connect(details_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    try {
      SortByColumn(column);
    } catch (...) {
      ShowMessage("Error sorting items");
    }
  });
  icons_->setResizeMode(QListView::Adjust);
  splitter->addWidget(stv2_);
  splitter->addWidget(slv2_);
  splitter->setSizes({180, 580});
  setCentralWidget(splitter);

  const int widths[4] = {0, 140, 100, 50};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QString("Panel%1").arg(i));
    panels_[i]->setMinimumWidth(widths[i]);
    if (i == 2) panels_[i]->setAlignment(Qt::AlignCenter);
    // Panel 0 is never added to the status bar, but it exists so that StatusText can read it; the
    // window owns it as parent. Panel 3 has the stretch factor and takes the remaining width.
    if (i == 0)
      panels_[i]->hide();
    else
      statusBar()->addWidget(panels_[i], i == 3 ? 1 : 0);
  }
  statusBar()->setObjectName("SB1");
}

void TfrmThumbnails::BuildMenus() {
  QToolBar* bar = addToolBar("Tools");
  bar->setObjectName("ToolBar1");
  // The object name given here is the key that Command looks up.
  auto add = [&](const char* name, const char* hint) {
    QAction* a = bar->addAction(hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    return a;
  };
  connect(add("tbOrvToDisk", "Save thumbnails to disk"), &QAction::triggered, this,
          [this] { RunGuarded([this] { SaveThumbnails(); }, ShowMessage); });
  connect(add("tbThumbOrv", "ThumbOrv Creator"), &QAction::triggered, this, [this] {
    if (ShowThumbOrvCreator) RunGuarded(ShowThumbOrvCreator, ShowMessage);
  });
  bar->addSeparator();
  auto* styles = new QActionGroup(this);
  const char* names[3] = {"tbReport", "tbList", "tbIcon"};
  const char* hints[3] = {"Details", "List", "Thumbnails"};
  // The index is the style number used by SetStyle and Style (0 details, 1 list, 2 thumbnails);
  // only the order on the bar differs.
  for (int i : {1, 0, 2}) {  // List, Details, Thumbnails on the bar
    styleActions_[i] = add(names[i], hints[i]);
    styleActions_[i]->setCheckable(true);
    styles->addAction(styleActions_[i]);
    connect(styleActions_[i], &QAction::triggered, this,
            [this, i] { RunGuarded([this, i] { SetStyle(i); }, ShowMessage); });
  }
  // setChecked does not emit triggered, so this marks the button without running SetStyle. It
  // matches the stack, whose first page is details_.
  styleActions_[0]->setChecked(true);

  // The size and load-mode choices have a drop-down of their own on the bar.
  pmSize_ = new QMenu(this);
  pmSize_->setObjectName("pmSize");
  auto* sizes = new QActionGroup(this);
  for (int size : kSizes) {
    QAction* a = pmSize_->addAction(QString("%1 X %1").arg(size));
    a->setObjectName(QString("Size%1").arg(size));
    a->setCheckable(true);
    a->setChecked(size == 64);
    sizes->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, size] { RunGuarded([this, size] { SetThumbnailSize(size); }, ShowMessage); });
  }
  pmSize_->addSeparator();
  // The exclusive group keeps exactly one of the two modes checked once Fast Load is set below.
  auto* modes = new QActionGroup(this);
  fastLoad_ = pmSize_->addAction("Fast Load");
  fastLoad_->setObjectName("FastLoad1");
  liveUpdate_ = pmSize_->addAction("Live Update");
  liveUpdate_->setObjectName("LiveUpdate1");
  for (QAction* a : {fastLoad_, liveUpdate_}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  fastLoad_->setChecked(true);
  auto* sizeButton = new QToolButton(bar);
  sizeButton->setObjectName("tbSize");
  sizeButton->setText("Thumbnail Size");
  sizeButton->setToolTip("Thumbnail size and loading");
  sizeButton->setMenu(pmSize_);
  sizeButton->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(sizeButton);
  progress_ = new QProgressBar(bar);
  progress_->setObjectName("ProgressBar1");
  progress_->setMaximumWidth(160);
  progress_->setTextVisible(false);
  // A widget placed on a tool bar is shown and hidden through the action addWidget returns, not
  // through the widget, so that action is kept for SetProgress.
  progressAction_ = bar->addWidget(progress_);
  progressAction_->setVisible(false);

  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  struct Item {
    const char* caption;
    const char* name;
    std::function<void()> run;
  };
  // An entry without a caption stands for a separator.
  for (const Item& item : {Item{"View Image...", "View1", [this] { ViewImage(); }},
                           Item{"Image Properties...", "Info1", [this] { ShowProperties(); }},
                           Item{"Save As Thumbnail...", "SaveAsThumbnail1",
                                [this] { SaveThumbnails(); }},
                           Item{nullptr, "", nullptr},
                           Item{"Refresh", "Refresh2", [this] {
                                  // Unlike RefreshList and SetStyle, this does not compare
                                  // builtFor_, so the pictures are built again for an unchanged
                                  // folder too. In the other two styles it does nothing.
                                  if (Style() == 2) BuildThumbnails();
                                }}}) {
    if (item.caption == nullptr) {
      popup->addSeparator();
      continue;
    }
    QAction* a = popup->addAction(item.caption);
    a->setObjectName(item.name);
    // The function is copied into the slot, since the item list is gone when the loop ends.
    connect(a, &QAction::triggered, this, [this, run = item.run] { RunGuarded(run, ShowMessage); });
  }
  // The commands are enabled just before the menu opens, so selection changes need no tracking:
  // viewing and properties take exactly one file, saving takes one or more.
  connect(popup, &QMenu::aboutToShow, this, [this] {
    const int selected = SelectedCount();
    Command("View1")->setEnabled(selected == 1);
    Command("Info1")->setEnabled(selected == 1);
    Command("SaveAsThumbnail1")->setEnabled(selected >= 1);
  });
  for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{details_, icons_})
    connect(v, &QWidget::customContextMenuRequested, this,
            [v, popup](const QPoint& at) { popup->popup(v->viewport()->mapToGlobal(at)); });
}

QAction* TfrmThumbnails::Command(const char* name) const {
  // Searches all descendants and gives null for an unknown name, so object names of actions must
  // stay unique within the window.
  return findChild<QAction*>(name);
}

QString TfrmThumbnails::StatusText(int panel) const {
  // The index must be 0 to 3; it is not checked.
  return panels_[panel]->text();
}

void TfrmThumbnails::SetProgress(bool visible, int maximum) {
  if (visible) {
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty job gets 0 to 1.
    // Hiding the bar leaves range and value alone.
    progress_->setRange(0, std::max(1, maximum));
    progress_->setValue(0);
  }
  progressAction_->setVisible(visible);
}

// --- The list ---

std::string TfrmThumbnails::Folder() const {
  return stv2_->Folder();
}

bool TfrmThumbnails::SelectFolder(const std::string& folder) {
  // The folder already shown is listed again directly. For another folder the tree makes the
  // change, and its OnFolderChanged handler refreshes the list.
  if (stv2_->Folder() == folder) {
    RefreshList();
    return true;
  }
  return stv2_->SelectFolder(folder);
}

// FillList clears builtFor_, so in the thumbnail style a refresh builds the pictures anew even
// when the folder is the same. With no folder chosen, FillList returns early and keeps the earlier
// rows.
void TfrmThumbnails::RefreshList() {
  FillList();
  if (Style() == 2 && Folder() != builtFor_) BuildThumbnails();
}

void TfrmThumbnails::FillList() {
  const std::string folder = Folder();
  if (folder.empty()) return;
  // The FileMask hook decides which files are listed; without it the mask covers kAllFileTypes.
  rows_ = ListFolder(folder, FileMask ? FileMask() : FileMaskFromTypes(kAllFileTypes), false);
  SortRows(rows_, sort_);
  // thumbnails_ is matched to rows_ by index, so pictures of the old listing must not outlive it.
  // The empty builtFor_ marks the folder as not built.
  thumbnails_.clear();
  builtFor_.clear();
  ShowRows();
}

void TfrmThumbnails::ShowRows() {
  // The selected names are taken before the rows are removed, because removing them drops the
  // selection. SelectNames restores it at the end by name, as row numbers may have changed.
  const std::vector<std::string> selected = [&] {
    std::vector<std::string> names;
    for (const QModelIndex& i : details_->selectionModel()->selectedRows())
      names.push_back(i.data().toString().toStdString());
    return names;
  }();
  // Removing the rows, rather than calling clear(), keeps the column headers.
  model_->removeRows(0, model_->rowCount());
  const std::string folder = AddBackslash(Folder());
  for (const TFileRow& row : rows_) {
    QList<QStandardItem*> items;
    items << new QStandardItem(QString::fromStdString(row.name));
    items.front()->setData(QString::fromStdString(folder + row.name), kPathRole);
    items << new QStandardItem(QString::fromStdString(SizeText(row.size)));
    items << new QStandardItem(QString::fromStdString(TypeText(row.name)));
    items << new QStandardItem(ModifiedText(row.modified));
    for (int c = 1; c < 4; ++c) items[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model_->appendRow(items);
  }
  panels_[2]->setText(QString("%1 files").arg(rows_.size()));
  SelectNames(selected);
}

std::vector<std::string> TfrmThumbnails::Names() const {
  std::vector<std::string> names;
  for (const TFileRow& row : rows_) names.push_back(row.name);
  return names;
}

// The row must be a valid index into rows_. ShowRows adds the model's rows in the order of rows_,
// so a view's row number can be used here directly.
std::string TfrmThumbnails::ItemPath(int row) const {
  return AddBackslash(Folder()) + rows_[static_cast<size_t>(row)].name;
}

// Walking the rows from the top returns the paths in list order, not in the order they were
// selected.
std::vector<std::string> TfrmThumbnails::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int row = 0; row < model_->rowCount(); ++row)
    if (details_->selectionModel()->isRowSelected(row, QModelIndex())) paths.push_back(ItemPath(row));
  return paths;
}

// Replaces the whole selection; names no longer in the list are ignored. The Rows flag selects all
// the columns, which selectedRows requires before it reports a row.
void TfrmThumbnails::SelectNames(const std::vector<std::string>& names) {
  QItemSelectionModel* selection = details_->selectionModel();
  selection->clearSelection();
  for (int row = 0; row < model_->rowCount(); ++row)
    for (const std::string& name : names)
      if (rows_[static_cast<size_t>(row)].name == name)
        selection->select(model_->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int TfrmThumbnails::SelectedCount() const {
  return static_cast<int>(details_->selectionModel()->selectedRows().size());
}

// Gives -1 both for no selection and for several rows, so the single-file commands do nothing
// then.
int TfrmThumbnails::CurrentRow() const {
  const QModelIndexList rows = details_->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : -1;
}

void TfrmThumbnails::SortByColumn(int column) {
  ClickColumn(sort_, column);
  // The pictures move with their items.
  std::unordered_map<std::string, QImage> pictures;
  // Pictures are filed under their names before sorting, while thumbnails_[i] still belongs to
  // rows_[i]. With rows b, a and pictures B, A, sorting gives a, b and the lookup below returns A,
  // B. The second bound covers a picture list shorter than the rows.
  for (size_t i = 0; i < rows_.size() && i < thumbnails_.size(); ++i)
    pictures.emplace(rows_[i].name, thumbnails_[i]);
  SortRows(rows_, sort_);
  ShowRows();
  if (pictures.empty()) return;
  thumbnails_.assign(rows_.size(), QImage());
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto found = pictures.find(rows_[i].name);
    // A file without a picture yet keeps a null image and no icon.
    if (found == pictures.end() || found->second.isNull()) continue;
    thumbnails_[i] = found->second;
    // ShowRows has created new items, so the icons must be set again.
    model_->item(static_cast<int>(i))->setIcon(QIcon(QPixmap::fromImage(thumbnails_[i])));
  }
}

QImage TfrmThumbnails::Thumbnail(int row) const {
  return row >= 0 && static_cast<size_t>(row) < thumbnails_.size() ? thumbnails_[static_cast<size_t>(row)]
                                                                   : QImage();
}

// --- Styles and sizes ---

int TfrmThumbnails::Style() const {
  // The style is read from the widgets themselves, so there is no separate field to keep in step.
  if (slv2_->currentWidget() == details_) return 0;
  return icons_->viewMode() == QListView::IconMode ? 2 : 1;
}

void TfrmThumbnails::SetStyle(int style) {
  // Keeps the tool bar right when the style is set from code and not by a click.
  styleActions_[style]->setChecked(true);
  if (style == 0) {
    slv2_->setCurrentWidget(details_);
    return;
  }
  if (style == 1) {
    icons_->setViewMode(QListView::ListMode);
    icons_->setIconSize(QSize(16, 16));
    // An empty size turns off the grid that the thumbnail style has set.
    icons_->setGridSize(QSize());
    icons_->setFlow(QListView::TopToBottom);
    icons_->setWrapping(true);
  } else {
    icons_->setViewMode(QListView::IconMode);
    icons_->setMovement(QListView::Static);
    icons_->setWordWrap(true);
    ApplyThumbnailGrid();
  }
  slv2_->setCurrentWidget(icons_);
  // Pictures already built for this folder are kept, so switching to details and back does not
  // start the job again.
  if (style == 2 && Folder() != builtFor_) BuildThumbnails();
}

void TfrmThumbnails::ApplyThumbnailGrid() {
  // Each cell holds the picture and two lines of its name.
  icons_->setIconSize(QSize(thumbSize_, thumbSize_));
  // With 64-pixel thumbnails and a font 16 pixels high, a cell is 64 + 24 = 88 wide and 64 + 32 +
  // 8 = 104 high.
  icons_->setGridSize(QSize(thumbSize_ + 24, thumbSize_ + 2 * icons_->fontMetrics().height() + 8));
}

void TfrmThumbnails::SetThumbnailSize(int size) {
  for (int s : kSizes)
    if (QAction* a = findChild<QAction*>(QString("Size%1").arg(s))) a->setChecked(s == size);
  thumbSize_ = size;
  // In the other styles the size is only stored; SetStyle applies the grid on the next switch to
  // thumbnails.
  if (Style() == 2) ApplyThumbnailGrid();
  if (Style() == 2 && !rows_.empty()) BuildThumbnails();
}

// --- Commands ---

void TfrmThumbnails::StopJob() {
  // Without a running job, Escape must not replace the status text.
  if (!running_) return;
  running_ = false;
  // Drops a rebuild queued by a folder change, so a stop by the user is final.
  rebuildPending_ = false;
  panels_[1]->setText("Stopped by user!");
}

void TfrmThumbnails::ViewImage() {
  const int row = CurrentRow();
  if (row < 0) return;
  // If the picture does not load, the constructor throws, new releases the memory and RunGuarded
  // reports the error. Otherwise the viewer deletes itself when closed.
  auto* viewer = new TfrmThumbOrv(this, ItemPath(row), rows_[static_cast<size_t>(row)].name);
  viewer->show();
}

void TfrmThumbnails::ShowProperties() {
  const int row = CurrentRow();
  if (row >= 0 && ShowFileProperties) ShowFileProperties(ItemPath(row));
}

void TfrmThumbnails::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Every showing starts sorted by name.
  sort_ = TSortState{};
  // On the first showing the tree has no folder yet and starts at the main window's. The sort
  // order is reset before this because FillList sorts with it.
  if (Folder().empty() && MainFolder) {
    SelectFolder(MainFolder());
  } else if (!rows_.empty()) {
    SortRows(rows_, sort_);
    ShowRows();
  }
}

void TfrmThumbnails::closeEvent(QCloseEvent* event) {
  // Closing ends a running job and drops the selection, but keeps rows_ for the next showing.
  running_ = false;
  details_->selectionModel()->clearSelection();
  QMainWindow::closeEvent(event);
}

}  // namespace orv
