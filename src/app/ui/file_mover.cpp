// The file mover's window: its controls, the source lists and drive box, showing and closing.
// The commands live in file_mover_commands.cpp.
#include "app/ui/file_mover.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "app/folder_list.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_pane.h"
#include "platform/settings_store.h"
#include "ui/file_properties.h"
#include "ui/guarded.h"
#include "ui/pg_image.h"

namespace orv {

namespace {

constexpr int kListWidth = 180;
constexpr int kListHeight = 200;
// The pane leaves this margin on each side, so its fixed size below is the box plus twice this
// value: 145 + 2 * 4 = 153 pixels.
constexpr int kViewerOffset = 4;  // where the preview pane puts its viewers
// Widths of the status bar's two panels. The "Destination Directory" label takes the first one
// too, which puts the "File Size" label over the second panel.
constexpr int kPanelWidths[2] = {286, 50};

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* Heading(const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The mounted volumes as Qt sees them.
std::vector<TMountPoint> StorageVolumes() {
  std::vector<TMountPoint> mounts;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // A volume that is not ready, such as a drive without a medium, is left out.
    if (!volume.isValid() || !volume.isReady()) continue;
    mounts.push_back({volume.rootPath().toStdString(), volume.fileSystemType().toStdString(),
                      volume.device().toStdString()});
  }
  return mounts;
}

}  // namespace

TfSelectFiles::TfSelectFiles(QWidget* parent) : QWidget(parent) {
  setObjectName("fSelectFiles");
  setWindowTitle("Moving Files...");
  // A window of its own above the others, with a dialog's fixed frame (stay-on-top is up to the
  // window manager).
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  // The hooks get working defaults before the controls are built, and the owner may replace them
  // afterwards. FilesMoved and FilesChanged get none, so the commands test them before each call.
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, "OrvMover", text); };
  ShowWarning = [this](const QString& text) {
    QMessageBox::warning(this, "OrvMover", text, QMessageBox::Ok);
  };
  AskYesNo = [this](const QString& question, QMessageBox::Icon icon) {
    QMessageBox box(icon, "OrvMover", question, QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
  };
  RunDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  ConfirmDeletions = [] { return Setting("Confirm Deletions") == "1"; };
  DeletionMode = [] { return IntSetting("Deletions"); };
  FileMask = [] { return FileMaskFromTypes(Setting("FileTypes")); };
  MainFolder = [] { return std::string(); };
  MainSelectedName = [] { return std::string(); };
  // The properties dialog is made on first use and kept for later files. It goes through the
  // RunDialog member, so a replaced hook governs this dialog as well.
  ShowFileProperties = [this](const std::string& path) {
    if (!fileProp_) fileProp_ = std::make_unique<TfrmFileProp>(this);
    fileProp_->SetFileName(path);
    RunDialog(*fileProp_);
  };
  MountedVolumes = StorageVolumes;

  BuildLayout();
  BuildMenus();
}

// Defined here and not in the header because the unique_ptr needs the complete TfrmFileProp to
// delete it, and the header only declares that class.
TfSelectFiles::~TfSelectFiles() = default;

void TfSelectFiles::BuildLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);  // a dialog's frame: not resizable
  auto* top = new QHBoxLayout;
  outer->addLayout(top);

  // Source folder: the drive box above the folder list.
  auto* sourceColumn = new QVBoxLayout;
  sourceColumn->addWidget(Heading("SOURCE DIRECTORY", this));
  driveComboBox1_ = new QComboBox(this);
  driveComboBox1_->setObjectName("DriveComboBox1");
  driveComboBox1_->setFixedWidth(kListWidth);
  sourceColumn->addWidget(driveComboBox1_);
  directoryListBox1_ = new QTreeWidget(this);
  directoryListBox1_->setObjectName("DirectoryListBox1");
  directoryListBox1_->setHeaderHidden(true);
  directoryListBox1_->setRootIsDecorated(false);
  // The user can neither fold nor unfold rows, so ShowFolders has to expand the tree itself after
  // each fill.
  directoryListBox1_->setItemsExpandable(false);
  directoryListBox1_->setIndentation(10);
  directoryListBox1_->setFixedSize(kListWidth, kListHeight);
  directoryListBox1_->setContextMenuPolicy(Qt::CustomContextMenu);
  sourceColumn->addWidget(directoryListBox1_);
  sourceColumn->addStretch();
  top->addLayout(sourceColumn);

  // The source folder's files, with the preview switches and the LED under them.
  auto* fileColumn = new QVBoxLayout;
  fileColumn->addSpacing(driveComboBox1_->sizeHint().height());
  fileListBox1_ = new QListWidget(this);
  fileListBox1_->setObjectName("FileListBox1");
  fileListBox1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileListBox1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fileListBox1_->setFixedSize(kListWidth, kListHeight);
  fileListBox1_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see the list's key events, which is how the Delete key reaches
  // DeleteSelected.
  fileListBox1_->installEventFilter(this);
  fileColumn->addWidget(fileListBox1_);
  auto* switches = new QHBoxLayout;
  autoPreview_ = new QCheckBox("A Preview", this);
  autoPreview_->setObjectName("AutoPreview");
  autoPreview_->setChecked(true);
  autoUpdate_ = new QCheckBox("A Update", this);
  autoUpdate_->setObjectName("AutoUpdate");
  aLed1_ = new TALed(this);
  aLed1_->setFixedSize(16, 16);
  switches->addWidget(autoPreview_);
  switches->addWidget(autoUpdate_);
  switches->addWidget(aLed1_);
  fileColumn->addLayout(switches);
  fileColumn->addStretch();
  top->addLayout(fileColumn);

  auto* buttonColumn = new QWidget(this);
  BuildButtons(buttonColumn);
  top->addWidget(buttonColumn, 0, Qt::AlignTop);

  // The preview box: the preview pane's four viewers in one 145-pixel place.
  preview_ = new TPreviewPane(this);
  preview_->setObjectName("MoverPreview");
  preview_->setFixedSize(kMoverBox + 2 * kViewerOffset, kMoverBox + 2 * kViewerOffset);
  preview_->SetZoomable(false);
  TPGImage* pgImage1 = preview_->PGImage1();
  pgImage1->SetAutoSize(false);
  pgImage1->SetCenter(true);
  pgImage1->resize(kMoverBox, kMoverBox);
  // Animations play once here.
  QMovie* movie = preview_->Movie();
  // Frames count from 0, so a movie of 5 frames is paused when frame 4 appears and keeps showing
  // it. A count of 0 or 1 is left alone: there is no last frame to wait for.
  QObject::connect(movie, &QMovie::frameChanged, this, [movie](int frame) {
    if (movie->frameCount() > 1 && frame == movie->frameCount() - 1) movie->setPaused(true);
  });
  top->addWidget(preview_, 0, Qt::AlignTop);

  auto* labels = new QHBoxLayout;
  auto* destination = new QLabel("Destination Directory", this);
  destination->setFixedWidth(kPanelWidths[0]);
  labels->addWidget(destination);
  labels->addWidget(new QLabel("File Size", this));
  labels->addStretch();
  outer->addLayout(labels);

  auto* statusBar1 = new QStatusBar(this);
  statusBar1->setObjectName("StatusBar1");
  statusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(statusBar1);
    panels_[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
    panels_[i]->setFixedWidth(kPanelWidths[i]);
    statusBar1->addWidget(panels_[i]);
  }
  outer->addWidget(statusBar1);

  // Only a mouse click previews by itself. Moving through the list with the arrow keys does not
  // emit this signal and needs the Preview command.
  QObject::connect(fileListBox1_, &QListWidget::itemClicked, this, [this] {
    if (autoPreview_->isChecked()) Guarded([this] { PreviewCurrent(); });
  });
  QObject::connect(
      directoryListBox1_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The path is copied out of the item first, since SetSourceFolder rebuilds the tree and
        // thereby deletes the item that was activated.
        const std::string folder = item->data(0, Qt::UserRole).toString().toStdString();
        Guarded([this, folder] { SetSourceFolder(folder); });
      });
  // `activated` comes only from a choice by the user. ShowDrive changes the box from code without
  // emitting it, so SetSourceFolder does not call itself again through this slot.
  QObject::connect(driveComboBox1_, &QComboBox::activated, this, [this](int index) {
    const std::string drive = driveComboBox1_->itemText(index).toStdString();
    Guarded([this, drive] {
      try {
        SetSourceFolder(drive);
      } catch (...) {
        ShowDrive();  // the box goes back to the folder still listed
        // Passed on to Guarded, which shows the message.
        throw;
      }
    });
  });
}

// Builds the command column from a table, one row for each button. The name becomes the object
// name that Button() looks up, so renaming a row also changes what callers must ask for.
void TfSelectFiles::BuildButtons(QWidget* column) {
  struct TSpeedButton {
    const char* name;
    const char* caption;
    const char* hint;
    int tag;
    std::function<void()> run;
  };
  const TSpeedButton buttons[] = {
      {"SpeedButton1", "All", "Select All", 0, [this] { SelectAllFiles(true); }},
      {"SpeedButton2", "None", "Select None", 0, [this] { SelectAllFiles(false); }},
      {"SpeedButton7", "Update", "Update Source Directory File List", 0,
       [this] { UpdateFileList(); }},
      {"SpeedButton3", "Move", "Move selected files to Target Directory", 1,
       [this] { TransferSelected(TMoverOperation::Move); }},
      {"SpeedButton9", "Copy", "Copy selected files to Target Directory", 2,
       [this] { TransferSelected(TMoverOperation::Copy); }},
      {"SpeedButton8", "Delete", "Delete selected files from Source Directory", 0,
       [this] { DeleteSelected(); }},
      {"SpeedButton11", "Rename", "Rename the selected file", 0, [this] { RenameCurrent(); }},
      {"SpeedButton5", "Preview", "Preview selected file (when Auto Preview is off)", 0,
       [this] { PreviewCurrent(); }},
      {"SpeedButton6", "Set Path", "Save Source Directory path", 0, [this] { SavePath(); }},
      {"SpeedButton10", "Help", "Help for Graphic File Manager", 0, [this] { ShowHelp(); }},
      {"SpeedButton4", "Close", "Close Graphic File Manager screen", 0, [this] { close(); }},
  };
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(Heading("SELECT", column), 0, Qt::AlignHCenter);
  for (const TSpeedButton& b : buttons) {
    auto* button = new QToolButton(column);
    button->setObjectName(b.name);
    button->setText(b.caption);
    button->setToolTip(b.hint);
    button->setAutoRaise(true);  // flat
    button->setProperty("tag", b.tag);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `run` is copied into the slot because the table is local and gone once this method returns.
    // Guarded keeps whatever the command raises from leaving the slot.
    QObject::connect(button, &QToolButton::clicked, this, [this, run = b.run] { Guarded(run); });
    layout->addWidget(button);
  }
}

void TfSelectFiles::BuildMenus() {
  struct TItem {
    const char* name;  // nullptr: a separator
    const char* caption;
    std::function<void()> run;
  };
  // Turns a list of entries into menu actions. As with the buttons, each command is copied into
  // its slot, since the entries live only for the duration of the call, and it runs guarded.
  const auto fill = [this](QMenu* menu, std::initializer_list<TItem> items) {
    for (const TItem& item : items) {
      if (item.name == nullptr) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(item.caption);
      action->setObjectName(item.name);
      QObject::connect(action, &QAction::triggered, this, [this, run = item.run] { Guarded(run); });
    }
  };
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  fill(popupMenu1_, {{"Update1", "Update", [this] { UpdateFileList(); }},
                     {"Move1", "Move", [this] { TransferSelected(TMoverOperation::Move); }},
                     {"Copy1", "Copy", [this] { TransferSelected(TMoverOperation::Copy); }},
                     {"Delete1", "Delete", [this] { DeleteSelected(); }},
                     {"Rename1", "Rename", [this] { RenameCurrent(); }},
                     {"Preview1", "Preview", [this] { PreviewCurrent(); }},
                     {nullptr, nullptr, {}},
                     {"ImageProperties1", "Image Properties...", [this] { ShowImageProperties(); }},
                     {"FileAttributes1", "File Attributes...", [this] { EditFileAttributes(); }}});
  popupMenu2_ = new QMenu(this);
  popupMenu2_->setObjectName("PopupMenu2");
  fill(popupMenu2_, {{"AddFolder1", "Add Folder...", [this] { AddFolder(); }},
                     {"DeleteFolder1", "Delete Folder", [this] { DeleteFolder(); }}});
  // For a scrolling view the requested position is relative to the viewport and not to the outer
  // widget, hence the mapping through viewport() here and for the folder menu.
  QObject::connect(
      fileListBox1_, &QWidget::customContextMenuRequested, this,
      [this](const QPoint& at) { popupMenu1_->popup(fileListBox1_->viewport()->mapToGlobal(at)); });
  QObject::connect(directoryListBox1_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) {
                     popupMenu2_->popup(directoryListBox1_->viewport()->mapToGlobal(at));
                   });
}

// --- State ---

QToolButton* TfSelectFiles::Button(const char* name) const {
  // Null when no button has that object name.
  return findChild<QToolButton*>(name);
}

QAction* TfSelectFiles::Command(const char* name) const {
  // The search goes down through the children, so it finds the actions although their parents are
  // the two popup menus and not the window. Null when the name is unknown.
  return findChild<QAction*>(name);
}

QString TfSelectFiles::PanelText(int index) const {
  // `index` must be 0 or 1, here and in SetPanel.
  return panels_[index]->text();
}

void TfSelectFiles::SetPanel(int index, const std::string& text) {
  panels_[index]->setText(Text(text));
}

std::vector<std::string> TfSelectFiles::FileNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < fileListBox1_->count(); ++i)
    names.push_back(fileListBox1_->item(i)->text().toStdString());
  return names;
}

std::vector<std::string> TfSelectFiles::SelectedNames() const {
  // Walks the rows from top to bottom, so the names come in list order whatever order they were
  // clicked in.
  std::vector<std::string> names;
  for (int i = 0; i < fileListBox1_->count(); ++i)
    if (fileListBox1_->item(i)->isSelected())
      names.push_back(fileListBox1_->item(i)->text().toStdString());
  return names;
}

std::string TfSelectFiles::CurrentFile() const {
  // Focus and selection are separate in this list: after Select None the focused file is still the
  // current one, and after Select All there may be no current file at all.
  const QListWidgetItem* item = fileListBox1_->currentItem();
  return item == nullptr ? std::string() : JoinFolder(sourceFolder_, item->text().toStdString());
}

std::string TfSelectFiles::Mask() const {
  // The fallback serves an owner that has cleared the hook; the default set in the constructor
  // reads the "FileTypes" setting.
  return FileMask ? FileMask() : FileMaskFromTypes(kAllFileTypes);
}

// --- The source lists ---

void TfSelectFiles::SetSourceFolder(const std::string& folder) {
  // Uses the same exception type as an unreadable folder, so FormShow moves on to its next
  // candidate in this case too.
  if (folder.empty()) throw EFolderReadError("Cannot read folder: no folder given");
  std::error_code ec;
  const std::string normal = NormalFolder(std::filesystem::absolute(folder, ec).string());
  // Both lists are read before anything changes, so a folder that cannot be read costs nothing.
  const std::vector<std::string> files = ListMoverFiles(normal, Mask());
  const std::vector<std::string> subFolders = SubFolders(normal);
  // Must be set before the three calls below: ShowFolders builds its chain from it, and ShowDrive
  // looks up its mount point.
  sourceFolder_ = normal;
  ShowFolders(subFolders);
  ShowFiles(files);
  ShowDrive();
}

void TfSelectFiles::RefreshFiles() {
  // The folder is read before ShowFiles starts, so if reading it throws, the old rows stay. The
  // folder list and the drive box are not touched.
  ShowFiles(ListMoverFiles(sourceFolder_, Mask()));
}

void TfSelectFiles::ShowFiles(const std::vector<std::string>& names) {
  const QIcon glyph = style()->standardIcon(QStyle::SP_FileIcon);
  // Deletes the old items, so pointers to them must not be used after this call. Selection and
  // focus go with them; UpdateFileList restores the focused file by name.
  fileListBox1_->clear();
  for (const std::string& name : names)
    new QListWidgetItem(glyph, Text(name), fileListBox1_);
  // Leaves no file focused, so CurrentFile gives "" until the user picks one.
  fileListBox1_->setCurrentItem(nullptr);
}

// Rebuilds the tree for sourceFolder_. For /home/pics with a subfolder "new" the rows are "/",
// "home", "pics" and "new", each one level deeper than the row above. Two subfolders would sit
// side by side under "pics".
void TfSelectFiles::ShowFolders(const std::vector<std::string>& subFolders) {
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  directoryListBox1_->clear();
  // The folders from the root down, each open inside the one above; the subfolders below.
  QTreeWidgetItem* parent = nullptr;
  for (const std::string& folder : FolderChain(sourceFolder_)) {
    // The first folder keeps its full path as caption because the file name part of "/" is empty;
    // the ones below it show just their last part.
    const std::string caption =
        parent == nullptr ? folder : std::filesystem::path(folder).filename().string();
    auto* item =
        parent == nullptr ? new QTreeWidgetItem(directoryListBox1_) : new QTreeWidgetItem(parent);
    item->setText(0, Text(caption));
    item->setIcon(0, open);
    // The row carries its full path, since the caption alone does not tell where the folder is.
    // Activating a row reads this value.
    item->setData(0, Qt::UserRole, Text(folder));
    parent = item;
  }
  // After the loop above, `parent` is the last folder of the chain, so the subfolders hang below
  // it.
  for (const std::string& name : subFolders) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, Text(name));
    item->setIcon(0, closed);
    item->setData(0, Qt::UserRole, Text(JoinFolder(sourceFolder_, name)));
  }
  // Items start out collapsed, and the rows below the root would stay hidden without this.
  directoryListBox1_->expandAll();
  directoryListBox1_->setCurrentItem(parent);
  directoryListBox1_->scrollToItem(parent);
}

void TfSelectFiles::FillDrives() {
  std::vector<TMountPoint> folders;
  for (const TMountPoint& m : MountedVolumes ? MountedVolumes() : std::vector<TMountPoint>{})
    if (QFileInfo(Text(m.path)).isDir()) folders.push_back(m);  // not the files bound in
  // Kept as a member because ShowDrive and DeleteFolder look up a folder's mount point in the same
  // list that the box offers.
  drives_ = RealMountPoints(folders);
  driveComboBox1_->clear();
  for (const std::string& drive : drives_)
    driveComboBox1_->addItem(Text(drive));
  // Refilling moves the box to its first entry, so the drive of the listed folder is chosen again.
  ShowDrive();
}

void TfSelectFiles::ShowDrive() {
  // The box is not editable, so a text that matches no entry leaves the choice as it is.
  driveComboBox1_->setCurrentText(Text(MountRootOf(sourceFolder_, drives_)));
}

void TfSelectFiles::Deselect(const std::string& name) {
  // The match is exact and minds case: "a.jpg" leaves "A.JPG" selected.
  for (QListWidgetItem* item : fileListBox1_->findItems(Text(name), Qt::MatchExactly))
    item->setSelected(false);
}

// --- Showing and closing ---

void TfSelectFiles::ShowMover() {
  // Showing a hidden window leads through showEvent to FormShow, which opens the stored folder
  // again. If the window is already visible, it is only brought forward and keeps its folder.
  show();
  raise();
  activateWindow();
}

void TfSelectFiles::MainFolderChanged(const std::string& folder) {
  // Changes that arrive while the window is hidden can be dropped, because FormShow asks
  // MainFolder again on the next showing.
  if (isVisible()) SetPanel(0, folder);
}

void TfSelectFiles::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // brought back from an icon: nothing to reopen
  // Only the first showing centres the window; later ones leave it where the user put it. The size
  // is settled first, since the centre is worked out from rect().
  if (!placed_) {
    placed_ = true;
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
  }
  // A Qt event handler must not let an exception out any more than a slot may.
  Guarded([this] { FormShow(); });
}

void TfSelectFiles::FormShow() {
  // Comes before the folder is opened, because SetSourceFolder ends in ShowDrive, which needs the
  // drives.
  FillDrives();
  const std::string start = ExpandDefaultFolder(Setting("SourceDir"));
  // A stored folder that is gone or cannot be read counts as missing.
  bool opened = false;
  // The stored folder is tried first, then the expanded default, then the root. The loop stops at
  // the first that can be read. If none can, the lists and the title stay as they were.
  for (const std::string& folder : {start, ExpandDefaultFolder("C:\\"), std::string("/")}) {
    try {
      SetSourceFolder(folder);
      opened = true;
      break;
    } catch (const EFolderReadError&) {
    }
  }
  // The title names the folder opened at this showing; SetSourceFolder itself does not change it.
  if (opened) setWindowTitle(Text(sourceFolder_));
  SetPanel(0, MainFolder ? MainFolder() : std::string());
}

void TfSelectFiles::closeEvent(QCloseEvent* event) {
  preview_->HideViewers();  // stops the video and the animation too
  autoUpdate_->setChecked(false);
  preview_->Image1()->clear();
  QWidget::closeEvent(event);
}

bool TfSelectFiles::eventFilter(QObject* watched, QEvent* event) {
  // Only the release of the key counts; the press still goes to the list. Returning true keeps the
  // release from the list.
  if (watched == fileListBox1_ && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    Guarded([this] { DeleteSelected(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// --- Messages ---

void TfSelectFiles::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) { Say(message); });
  // A command that throws between BeginWait and EndWait would otherwise leave the hourglass on.
  // Calls may nest, as in DeleteSelected, because a second EndWait does nothing.
  EndWait();
}

void TfSelectFiles::BeginWait() {
  // Qt stacks override cursors, and each one needs its own restore. The flag allows one at a time,
  // so BeginWait called twice is still undone by a single EndWait.
  if (!waiting_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waiting_ = true;
}

void TfSelectFiles::EndWait() {
  if (waiting_) QApplication::restoreOverrideCursor();
  waiting_ = false;
}

void TfSelectFiles::Say(const QString& text) {
  // A modal message box would otherwise appear under the hourglass. The wait is not taken up again
  // afterwards, so the rest of a long command runs with the normal cursor.
  EndWait();
  if (ShowMessage) ShowMessage(text);
}

void TfSelectFiles::Warn(const QString& text) {
  EndWait();
  if (ShowWarning) ShowWarning(text);
}

}  // namespace orv
