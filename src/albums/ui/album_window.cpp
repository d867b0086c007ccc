/*
 * The album maker's main window, where the tree widget is the store of the entries, the frame
 * setup dialog that of the layout and font_ that of the caption font. Album() gathers the three
 * into a TAlbum for saving, previewing and the web wizard, and SetAlbum spreads one out again.
 * Commands run through AddCommand, which ignores them while pages are being built and passes the
 * rest to Guarded. During that build running_ is the shared flag: Preview sets it, Escape clears
 * it, and the page hook reads it to stop.
 */
#include "albums/ui/album_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "albums/ui/album_pages.h"
#include "albums/ui/album_prefs.h"
#include "albums/ui/web_wizard.h"
#include "platform/app_printer.h"
#include "platform/data_folders.h"
#include "ui/guarded.h"
#include "ui/list_drop.h"
#include "ui/wait_cursor.h"
#include "ui/preview_printer.h"

namespace orv {

namespace {

constexpr const char* kAlbumExtensions = ".JPG.GIF.BMP.ICO.TIF.PNG.PCX.TGA.WMF";
constexpr const char* kNoSelection = "You must click on a filename first";

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TfAlbum::TfAlbum(QWidget* parent)
    : QMainWindow(parent), printer_(std::make_unique<TPreviewPrinter>(ApplicationPrinter())) {
  setObjectName("fAlbum");
  setWindowTitle("Orvella OrvAlbum Maker");
  setAcceptDrops(true);
  resize(680, 440);

  list_ = new QTreeWidget;
  list_->setObjectName("LVAlbum");
  list_->setColumnCount(2);
  list_->setHeaderLabels({"Filename", "Caption"});
  list_->header()->resizeSection(0, 220);
  list_->header()->resizeSection(1, 240);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
  // Drag and drop events arrive at the viewport and key presses at the list itself, so the filter
  // is installed on both.
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  // A thin progress bar between the list and the status bar.
  auto* centre = new QWidget(this);
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  column->addWidget(list_);
  setCentralWidget(centre);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { EditCaption(); }); });

  // The caption editor: a one-line edit over the entry's Caption cell.
  captionEdit_ = new QLineEdit(list_->viewport());
  captionEdit_->setObjectName("CaptionEdit");
  captionEdit_->setFrame(false);
  // This limit counts UTF-16 units while the file's counts bytes, so a long caption outside ASCII
  // can still be cut when it is saved.
  captionEdit_->setMaxLength(static_cast<int>(kAlbumFieldMax));
  captionEdit_->hide();
  captionEdit_->installEventFilter(this);

  progress_ = new QProgressBar(centre);
  progress_->setObjectName("ProgressBar1");
  progress_->setTextVisible(false);
  progress_->setFixedHeight(5);
  progress_->setValue(0);
  column->addWidget(progress_);
  statusBar()->setObjectName("StatusBar1");
  panels_[0] = new QLabel(statusBar());
  panels_[0]->setMinimumWidth(300);
  panels_[1] = new QLabel(statusBar());
  panels_[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusBar()->addWidget(panels_[0], 1);
  statusBar()->addPermanentWidget(panels_[1]);

  prefs_ = new TfAPrefs(this);
  // The wizard shares the frame setup: it takes it on every showing and writes back the columns,
  // rows and frames clicked there; a caption option chosen here goes to it at once.
  wizard_ = new TfrmPubWizard(this);
  // Evaluated when the wizard asks, so it gets the entries and captions as they are at that
  // moment.
  wizard_->AlbumEntries = [this] { return Album().Entries; };
  wizard_->GetFrameSetup = [this] { return prefs_->Setup(); };
  wizard_->SetFrameSetup = [this](const TFrameSetup& setup) { prefs_->SetSetup(setup); };
  prefs_->OnCaptionOptionChosen = [this](int option) { wizard_->SetCaptionOption(option); };
  RunWebWizard = [this] { wizard_->exec(); };

  // Messages, questions and the file choice go through function members, so the commands below do
  // not depend on particular dialogs.
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  AskYesNo = [this](const QString& text) {
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  ChooseAlbumFile = [this](bool save, const std::string& folder) {
    QFileDialog dialog(this, save ? "Orvella Save Album" : "Orvella Open Album", Q(folder),
                       "Orvella Photo Album (*.alb)");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("alb");
    if (!fileName_.empty()) dialog.selectFile(Q(fileName_));
    // A cancelled dialog gives an empty string, which the callers take as no choice made.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0).toStdString()
                                              : std::string();
  };

  BuildMenus();
  BuildToolBar();
  // Has to follow the creation of the list, the panels and the frame setup dialog, because
  // SetAlbum writes to them all.
  NewAlbum();
}

TfAlbum::~TfAlbum() = default;

// The lambda reads ShowMessage when an error is reported, so a handler assigned later is the one
// used.
void TfAlbum::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& text) { ShowMessage(text); });
}

// Makes an action owned by the window and named so that Command can find it. `run` is copied into
// the connection and may outlive the caller's object. With a null menu the action is only
// returned, which is how the tool bar gets its buttons.
QAction* TfAlbum::AddCommand(QMenu* menu, const char* name, const char* caption,
                             const std::function<void()>& run) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [this, run] {
    // Entries stay as they are while a preview reads them.
    if (!running_) Guarded(run);
  });
  if (menu != nullptr) menu->addAction(action);
  return action;
}

// Gives null when no action has this name.
QAction* TfAlbum::Command(const char* name) const {
  return findChild<QAction*>(name);
}

// The index is not checked: 0 is the status text and 1 the entry count or build progress.
QString TfAlbum::PanelText(int index) const {
  return panels_[index]->text();
}

void TfAlbum::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  AddCommand(file, "New1", "&New", [this] { NewAlbum(); });
  AddCommand(file, "Open1", "&Open...", [this] { OpenCommand(); });
  AddCommand(file, "Save1", "&Save", [this] { SaveCommand(); });
  AddCommand(file, "SaveAs1", "Save &as...", [this] { SaveAsCommand(); });
  file->addSeparator();
  AddCommand(file, "SelectPrinter1", "Select &Printer...", [this] {
    printer_->PageSetup(this);
  });
  AddCommand(file, "PageSetup1", "Page Set&up...", [this] { printer_->PageSetup(this); });
  AddCommand(file, "PreviewCurrentAlbum1", "Pre&view Current Album", [this] { Preview(); });
  AddCommand(file, "PrintCurrentAlbum1", "P&rint Current Album", [] {})->setVisible(false);
  file->addSeparator();
  AddCommand(file, "Close1", "&Close", [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  AddCommand(edit, "ClearAllEntries1", "&Clear All Entries", [this] { ClearEntries(); });
  AddCommand(edit, "ImportAllFiles1", "&Import All Files", [this] { ImportAllFiles(); });
  AddCommand(edit, "FrameSetup1", "&Frame Setup...", [this] { prefs_->exec(); });

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  AddCommand(popup_, "PreviewAlbum1", "Preview Album...", [this] { Preview(); });
  AddCommand(popup_, "DeleteAll1", "Delete All", [this] { ClearEntries(); });
  AddCommand(popup_, "FrameSetup2", "Frame Setup...", [this] { prefs_->exec(); });
  popup_->addSeparator();
  AddCommand(popup_, "ViewImage1", "View Image", [this] {
    // SelectedPath has already told the user when nothing is selected, so an empty path just ends
    // the command.
    const std::string path = SelectedPath(true);
    if (!path.empty() && ViewImage) ViewImage(path);
  });
  AddCommand(popup_, "ImageProperties1", "Image Properties", [this] {
    const std::string path = SelectedPath(true);
    if (!path.empty() && ShowFileProperties) ShowFileProperties(path);
  });
  AddCommand(popup_, "DeleteSelection1", "Delete Selection", [this] { DeleteSelection(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates, hence the mapping through the
  // viewport and not through the list.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
}

void TfAlbum::BuildToolBar() {
  QToolBar* bar = addToolBar("Tools");
  bar->setObjectName("ToolBar1");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(AddCommand(nullptr, "tbPageSetup", "Page Setup", [this] {
    printer_->PageSetup(this);
  }));
  bar->addAction(AddCommand(nullptr, "tbPreview", "Preview", [this] { Preview(); }));
  bar->addAction(AddCommand(nullptr, "tbClearList", "Clear List", [this] { ClearEntries(); }));
  bar->addAction(AddCommand(nullptr, "tbImport", "Import Directory", [this] { ImportAllFiles(); }));
  bar->addAction(AddCommand(nullptr, "tbFrameSetup", "Frame Setup", [this] { prefs_->exec(); }));
  bar->addSeparator();
  bar->addAction(AddCommand(nullptr, "tbWebAlbum", "Create Web Photo Album", [this] {
    if (RunWebWizard) RunWebWizard();
  }));
}

// Returns a copy, so later changes to the list do not reach an album already taken.
TAlbum TfAlbum::Album() const {
  TAlbum album;
  album.Frames = prefs_->Setup();
  album.Font = font_;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    album.Entries.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
  }
  return album;
}

void TfAlbum::SetAlbum(const TAlbum& album) {
  list_->clear();
  prefs_->SetSetup(album.Frames);
  // Kept for the next Album(), so opening and saving a file preserves its caption font.
  font_ = album.Font;
  for (const TAlbumEntry& entry : album.Entries)
    AddEntry(entry.Path, entry.Caption);
  // AddEntry updates the count per entry, but an album without entries still needs this call to
  // show 0.
  ShowCount();
}

void TfAlbum::AddEntry(const std::string& path, const std::string& caption) {
  // Giving the list as parent appends the item and makes the list its owner.
  auto* item = new QTreeWidgetItem(list_, {Q(path), Q(caption)});
  item->setToolTip(0, Q(path));
  ShowCount();
}

void TfAlbum::ShowCount() {
  panels_[1]->setText(QString::number(list_->topLevelItemCount()));
}

// The row in the list, or -1 when nothing is selected.
int TfAlbum::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

std::string TfAlbum::SelectedPath(bool required) {
  const int row = SelectedRow();
  if (row < 0) {
    if (required) ShowMessage(kNoSelection);
    return "";
  }
  return list_->topLevelItem(row)->text(0).toStdString();
}

// Resets the frame setup and font to their defaults and forgets the file name, whereas
// ClearEntries removes the entries alone.
void TfAlbum::NewAlbum() {
  SetAlbum(TAlbum{});
  fileName_.clear();
}

void TfAlbum::OpenAlbum(const std::string& path) {
  // Read completely before the window changes; a file that fails to parse leaves the current album
  // and its name in place.
  const TAlbum album = ReadAlbumFile(path);
  SetAlbum(album);
  fileName_ = path;
  lastFolder_ = QFileInfo(Q(path)).absolutePath().toStdString();
}

void TfAlbum::SaveAlbumAs(const std::string& path) {
  // The name is adopted after the write, so a failed save does not make a later Save aim at this
  // path.
  WriteAlbumFile(Album(), path);
  fileName_ = path;
  lastFolder_ = QFileInfo(Q(path)).absolutePath().toStdString();
}

void TfAlbum::OpenCommand() {
  const std::string path =
      ChooseAlbumFile(false, lastFolder_.empty() ? DocumentsFolder() : lastFolder_);
  if (!path.empty()) OpenAlbum(path);
}

void TfAlbum::SaveCommand() {
  // An album without a name is saved under a new one, so "Save" never does nothing.
  if (fileName_.empty()) {
    SaveAsCommand();
    return;
  }
  // Answering No leads to a new name instead of giving up the save.
  if (AskYesNo("Replace " + Q(fileName_) + "?"))
    SaveAlbumAs(fileName_);
  else
    SaveAsCommand();
}

void TfAlbum::SaveAsCommand() {
  // Checked before the dialog so that the user does not choose a name for an album WriteAlbumFile
  // would refuse.
  if (list_->topLevelItemCount() == 0) {
    ShowMessage("You need to have entries in the Album to save");
    return;
  }
  const std::string path =
      ChooseAlbumFile(true, lastFolder_.empty() ? DocumentsFolder() : lastFolder_);
  if (!path.empty()) SaveAlbumAs(path);
}

void TfAlbum::ImportAllFiles() {
  // Without a source of files the command does nothing.
  if (!MainListFiles) return;
  for (const QString& path : MainListFiles()) {
    // Videos in the main list are passed over, whatever the case of their suffix.
    if (QFileInfo(path).suffix().compare("avi", Qt::CaseInsensitive) == 0) continue;
    AddEntry(path.toStdString());
  }
}

void TfAlbum::DeleteSelection() {
  const int row = SelectedRow();
  // takeTopLevelItem hands the item over to the caller, so it must be deleted here.
  if (row >= 0) delete list_->takeTopLevelItem(row);
  ShowCount();
}

void TfAlbum::ClearEntries() {
  list_->clear();
  ShowCount();
}

void TfAlbum::DropFiles(const QObject* source, const QMimeData& mime) {
  for (const QString& path : ListDroppedFiles(source, mime, kAlbumExtensions)) {
    // Caught per file, so the rest of a drop is still added after one failure.
    try {
      AddEntry(path.toStdString());
    } catch (const std::exception&) {
      ShowMessage("Can't edit " + path);
    }
  }
}

void TfAlbum::EditCaption() {
  const int row = SelectedRow();
  if (row < 0) return;
  QTreeWidgetItem* item = list_->topLevelItem(row);
  // Scrolling comes first because the cell rectangle is relative to the viewport and would be out
  // of date afterwards.
  list_->scrollToItem(item);
  const QRect cell = list_->visualItemRect(item);
  const int left = list_->header()->sectionViewportPosition(1);
  captionEdit_->setGeometry(left, cell.top(), list_->header()->sectionSize(1), cell.height());
  captionEdit_->setText(item->text(1));
  captionEdit_->selectAll();
  captionEdit_->show();
  captionEdit_->setFocus();
}

// Ends caption editing, storing the text or dropping it. The visibility test makes a call without
// an open editor harmless, such as a focus loss after the editor has closed.
void TfAlbum::FinishCaption(bool store) {
  if (!captionEdit_->isVisible()) return;
  const int row = SelectedRow();
  // Stored before the editor is hidden: hiding can take the focus away, and the resulting FocusOut
  // calls this method again with `store` false.
  if (store && row >= 0) list_->topLevelItem(row)->setText(1, captionEdit_->text());
  captionEdit_->hide();
  list_->setFocus();
}

// Builds the pages from a snapshot and then opens the preview. A build stopped with Escape goes
// the same way and shows the pages finished so far.
void TfAlbum::Preview() {
  const TAlbum album = Album();  // the entries are read once, at the start
  const int count = static_cast<int>(album.Entries.size());
  TWaitCursor wait;
  // The lower bound matters for an empty album, since a range of 0 to 0 turns the bar into a busy
  // indicator.
  progress_->setRange(0, std::max(1, count));
  progress_->setValue(0);
  running_ = true;
  TAlbumPageHooks hooks;
  // The hooks capture locals by reference, which holds because BuildAlbumPages returns before they
  // go out of scope.
  hooks.beforeEntry = [&](int k) {
    panels_[0]->setText("Hit ESC to break - " + Q(album.Entries[static_cast<size_t>(k)].Path));
    panels_[1]->setText(QString("%1/%2    ").arg(k + 1).arg(count));
  };
  hooks.afterEntry = [&](int k) {
    progress_->setValue(k);
    // Lets the window repaint and the Escape key arrive; keyPressEvent may clear running_ here,
    // and the next line then returns false.
    QApplication::processEvents();
    return running_;
  };
  hooks.onError = [this](const std::string& message) { ShowMessage(Q(message)); };
  try {
    BuildAlbumPages(*printer_, album, hooks);
  } catch (...) {
    // Left set, the flag would keep the commands and list keys blocked after a failed build. The
    // exception goes on to Guarded.
    running_ = false;
    progress_->setValue(0);
    throw;
  }
  running_ = false;
  // The wait cursor is taken back before the preview opens, where the user works with the mouse
  // again.
  wait.Release();
  progress_->setValue(0);
  panels_[0]->setText("Done");
  repaint();
  printer_->Preview(this);
}

void TfAlbum::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsListDrag(event->source(), *event->mimeData())) event->acceptProposedAction();
}

void TfAlbum::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsListDrag(event->source(), *event->mimeData())) event->acceptProposedAction();
}

// Serves drops on the window and, called from eventFilter, drops on the list. Errors are reported
// inside Guarded, so the event is accepted in either case.
void TfAlbum::dropEvent(QDropEvent* event) {
  const QObject* source = event->source();
  const QMimeData* mime = event->mimeData();
  Guarded([&] { DropFiles(source, *mime); });
  event->acceptProposedAction();
}

void TfAlbum::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The flag is merely cleared; the build ends at its next check, after the entry being drawn.
    running_ = false;  // stops a running page build
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// Returning true keeps the event from its target; what is not handled here goes on to the base
// class.
bool TfAlbum::eventFilter(QObject* watched, QEvent* event) {
  if (watched == captionEdit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // Enter and Return store the caption, Escape drops it. Consuming the key also keeps Escape
      // from reaching keyPressEvent.
      FinishCaption(key != Qt::Key_Escape);
      return true;
    }
  }
  // Clicking elsewhere discards the typed text. The event is not consumed, so the editor still
  // handles its own loss of focus.
  if (watched == captionEdit_ && event->type() == QEvent::FocusOut) FinishCaption(false);
  // These keys bypass AddCommand and so need their own test of running_.
  if (watched == list_ && event->type() == QEvent::KeyPress && !running_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete) {
      Guarded([this] { DeleteSelection(); });
      return true;
    }
    if (key == Qt::Key_Insert) {
      Guarded([this] { EditCaption(); });
      return true;
    }
  }
  // Drops on the list reach the window.
  if (watched == list_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both kinds.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (AcceptsListDrag(drag->source(), *drag->mimeData())) drag->acceptProposedAction();
      // Consumed even when the drag is not accepted, so the tree's own drag handling does not take
      // part.
      return true;
    }
    if (event->type() == QEvent::Drop) {
      dropEvent(static_cast<QDropEvent*>(event));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace orv
